#pragma once
#include <QProxyStyle>

namespace platform {

/// A style that draws like the one it wraps, with the pictures it keeps in
/// Qt's pixmap cache shared by every control of the same colours.
///
/// The style names a cached picture (a button's face, an arrow) after the
/// palette it was drawn with, and every widget given colours of its own holds
/// a palette of its own: a window made again (the score sheet, every match)
/// draws all its pictures anew and leaves the old ones to fill the cache. Here
/// every palette is swapped for the first one seen with the same colours
/// before the wrapped style draws.
class SharedPaletteStyle : public QProxyStyle {
 public:
  explicit SharedPaletteStyle(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;

 private:
  const QPalette& shared(const QPalette& palette) const;
  mutable std::vector<QPalette> palettes_;
};

}  // namespace platform
