// The style names the pictures it caches after the palette they were drawn
// with. Windows made anew with the same colours (the score sheet, every
// match) must reach it with the same palette, or each one's pictures are
// cached anew and the cache fills over an evening.
#include "platform/forms/shared_palette_style.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <map>
#include <memory>

namespace {

// What the wrapped style is given to draw a button's face with.
class Recording : public QProxyStyle {
 public:
  Recording() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    if (e == PE_PanelButtonCommand) keys[w] = o->palette.cacheKey();
    QProxyStyle::drawPrimitive(e, o, p, w);
  }
  mutable std::map<const QWidget*, qint64> keys;
};

std::unique_ptr<QPushButton> button(QStyle* style, QColor back) {
  auto b = std::make_unique<QPushButton>(QStringLiteral("CONTINUE"));
  b->setStyle(style);
  QPalette pal = b->palette();  // a palette of its own, as every control has
  pal.setColor(QPalette::Button, back);
  b->setPalette(pal);
  b->resize(120, 30);
  b->grab();
  return b;
}

TEST(SharedPaletteStyle, ButtonsOfTheSameColoursReachTheStyleWithOnePalette) {
  auto* recording = new Recording;
  platform::SharedPaletteStyle style(recording);
  const auto first = button(&style, Qt::gray), again = button(&style, Qt::gray), other = button(&style, Qt::yellow);
  ASSERT_EQ(recording->keys.size(), 3u);
  EXPECT_NE(first->palette().cacheKey(), again->palette().cacheKey()) << "the buttons' own palettes are one already";
  EXPECT_EQ(recording->keys[first.get()], recording->keys[again.get()]);
  EXPECT_NE(recording->keys[first.get()], recording->keys[other.get()]);
  // the widget keeps its own palette
  EXPECT_EQ(first->palette().color(QPalette::Button), QColor(Qt::gray));
}

}  // namespace
