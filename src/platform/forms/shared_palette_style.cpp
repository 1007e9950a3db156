#include "platform/forms/shared_palette_style.h"

#include <QStyleOption>
#include <algorithm>
#include <utility>

namespace platform {
namespace {
// For one drawing, the option carries the shared palette. Options are the
// caller's own copies, made for the drawing; the caller's palette is back
// when the drawing is done.
class Swapped {
 public:
  Swapped(const QStyleOption* option, const QPalette& palette)
      : option_(const_cast<QStyleOption*>(option)), saved_(std::exchange(option_->palette, palette)) {}
  ~Swapped() { option_->palette = std::move(saved_); }
  Swapped(const Swapped&) = delete;
  Swapped& operator=(const Swapped&) = delete;

 private:
  QStyleOption* option_;
  QPalette saved_;
};
}  // namespace

const QPalette& SharedPaletteStyle::shared(const QPalette& palette) const {
  // a handful of colour sets in a game: the buttons', the labels', the text boxes'
  const auto it = std::find(palettes_.begin(), palettes_.end(), palette);
  return it != palettes_.end() ? *it : palettes_.emplace_back(palette);
}

void SharedPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
  if (option == nullptr) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const Swapped swapped(option, shared(option->palette));
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SharedPaletteStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (option == nullptr) return QProxyStyle::drawControl(element, option, painter, widget);
  const Swapped swapped(option, shared(option->palette));
  QProxyStyle::drawControl(element, option, painter, widget);
}

void SharedPaletteStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const {
  if (option == nullptr) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const Swapped swapped(option, shared(option->palette));
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}  // namespace platform
