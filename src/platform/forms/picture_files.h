#pragma once
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

/// The picture in a file; of an icon, which holds several images, the image
/// of the size asked for. A null image when it cannot be had.
QImage readPictureFile(const QString& path, QSize iconSize = {});
/// A picture as it is drawn: opaque pictures are kept at three bytes a pixel,
/// and drawn from four, since scaling from three gives other pixels.
QImage asDrawn(const QImage& picture);

}  // namespace platform
