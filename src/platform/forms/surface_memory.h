#pragma once
#include <QImage>
#include <QSize>

namespace platform {

/// A fresh RGB32 image for a form's drawing surface, its pixels in 2 MB
/// pages where the system allows (contents undefined).
QImage freshSurface(QSize size);

}  // namespace platform
