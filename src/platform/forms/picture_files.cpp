#include "platform/forms/picture_files.h"

#include <QImageReader>

namespace platform {

QImage readPictureFile(const QString& path, QSize iconSize) {
  QImageReader reader(path);
  if (!iconSize.isValid()) {
    // Opaque pictures are kept at three bytes a pixel, not four: the 40
    // faces alone are 3 MB the other way.
    QImage image = reader.read();
    if (image.format() == QImage::Format_RGB32) image.convertTo(QImage::Format_RGB888);
    return image;
  }
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.size() == iconSize) return image;
  }
  return {};
}

QImage asDrawn(const QImage& picture) {
  return picture.format() == QImage::Format_RGB888 ? picture.convertToFormat(QImage::Format_RGB32) : picture;
}

}  // namespace platform
