// The pause `ritardo` in virtual time, and the colour wipe `tendina`.
#include <vector>

#include "engine/modScopa.h"
#include "engine/pause.h"
#include "engine/tendina.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// Each test gets the game window from table(), and platform::now() reads a virtual clock, so pause
// lengths are compared to 1e-6 s.
class PauseTest : public GameFixture {};

TEST_F(PauseTest, LengthsAtTheThreeRates) {
  auto& t = table();
  // Each case gives a rate, a pause argument and the expected seconds, which equal t × 10 /
  // velocita; for example, rate 20 with t = 2 gives 2 × 10 / 20 = 1 s.
  const struct {
    int velocita;
    float t;
    double seconds;
  } cases[] = {{10, 1, 1.0},  {20, 1, 0.5},       {30, 1, 1.0 / 3}, {10, 10, 10.0},
               {20, 10, 5.0}, {30, 10, 10.0 / 3}, {20, 2, 1.0}};
  for (const auto& c : cases) {
    t.velocita = static_cast<std::uint8_t>(c.velocita);
    const double start = platform::now();
    t.ritardo(c.t);
    EXPECT_NEAR(platform::now() - start, c.seconds, 1e-6) << c.velocita << " " << c.t;
  }
}

// Only 10, 20 and 30 are used as they stand; any other byte, 0 and 255 included, is treated as 20,
// so ritardo(1) lasts 0.5 s.
TEST_F(PauseTest, AnUnknownRateCountsAsMiddle) {
  auto& t = table();
  for (int v : {0, 1, 15, 40, 255}) {
    EXPECT_EQ(effectiveRate(v), 20);
    t.velocita = static_cast<std::uint8_t>(v);
    const double start = platform::now();
    t.ritardo(1);
    EXPECT_NEAR(platform::now() - start, 0.5, 1e-6) << v;
  }
}

// A zero or negative pause returns before the event queue is pumped. The posted event stays
// pending until pump(), and the clock does not move.
TEST_F(PauseTest, APauseOfNothingReturnsAtOnceWithoutEvents) {
  auto& t = table();
  bool ran = false;
  platform::post([&] { ran = true; });
  const double start = platform::now();
  t.ritardo(0);
  t.ritardo(-3);
  EXPECT_FALSE(ran);
  EXPECT_EQ(platform::now(), start);
  pump();
  EXPECT_TRUE(ran);
}

// The queue runs while the pause waits, but the length is fixed by the rate read when the pause
// starts. At rate 10 the first pause takes the full 1 s even though its event switches to 30, and
// only the next pause takes 1/3 s.
TEST_F(PauseTest, EventsRunDuringThePauseAndARateChangeWaitsForTheNext) {
  auto& t = table();
  t.velocita = 10;
  bool ran = false;
  platform::post([&] {
    ran = true;
    t.velocita = 30;  // as the Play rate menu would, in the middle of the pause
  });
  const double start = platform::now();
  t.ritardo(1);
  EXPECT_TRUE(ran);
  EXPECT_NEAR(platform::now() - start, 1.0, 1e-6);
  const double next = platform::now();
  t.ritardo(1);
  EXPECT_NEAR(platform::now() - next, 1.0 / 3, 1e-6);
}

// ---------------------------------------------------------------- the wipe

struct Recorder {
  // Recorder provides the surface calls tendinaOn uses: the 800 × 600 scale, line and
  // setBackColor. It records every line in the order it is drawn.
  struct Line {
    float x1, y1, x2, y2;
    platform::Colour c;
  };
  std::vector<Line> lines;
  // The value -1 is no colour the wipe passes, so a test can tell whether setBackColor was
  // reached.
  platform::Colour back = -1;
  float ScaleWidth() const { return 800; }
  float ScaleHeight() const { return 600; }
  void line(float x1, float y1, float x2, float y2, platform::Colour c) { lines.push_back({x1, y1, x2, y2, c}); }
  void setBackColor(platform::Colour c) { back = c; }
};

// The columns run x = 0..800 inclusive, which makes 801 columns of two lines each. The upper line
// runs from y 0 down to 301 at x, and the lower one from y 600 up to 300 at 800 − x. The two
// halves overlap on rows 300–301 and sweep towards each other, and the background is set after the
// last pair.
TEST(Tendina, TwiceEightHundredOneLinesInAlternation) {
  Recorder r;
  tendinaOn(r, 0x7000);
  ASSERT_EQ(r.lines.size(), 2u * 801);
  for (int x = 0; x <= 800; ++x) {
    const auto& up = r.lines[2 * x];
    const auto& down = r.lines[2 * x + 1];
    EXPECT_EQ(up.x1, x);
    EXPECT_EQ(up.x2, x);
    EXPECT_EQ(up.y1, 0);
    EXPECT_EQ(up.y2, 301);
    EXPECT_EQ(down.x1, 800 - x);
    EXPECT_EQ(down.x2, 800 - x);
    EXPECT_EQ(down.y1, 600);
    EXPECT_EQ(down.y2, 300);
    EXPECT_EQ(up.c, 0x7000);
    EXPECT_EQ(down.c, 0x7000);
  }
  EXPECT_EQ(r.back, 0x7000);
}

class TendinaWindow : public GameFixture {};

// The wipe is checked on the real window. The sampled points reach every corner and both sides of
// the middle rows, and each control's place and visibility must come through unchanged.
TEST_F(TendinaWindow, TheColourBecomesTheBackgroundAndControlsStayPut) {
  auto& t = table();
  setUpTable(t);
  struct Seen {
    float l, tp;
    bool v;
  };
  std::vector<Seen> before;
  for (auto* c : t.Controls()) before.push_back({c->Left(), c->Top(), c->Visible()});
  tendina(t, 0xFF5000);
  for (float x : {0.f, 399.f, 799.f})
    for (float y : {0.f, 299.f, 300.f, 599.f}) EXPECT_EQ(t.Point(x, y), 0xFF5000);
  EXPECT_EQ(t.BackColor(), 0xFF5000);
  // Cls repaints with BackColor, so the wipe colour survives it; this holds for green as well as
  // for orange.
  t.Cls();
  EXPECT_EQ(t.Point(400, 300), 0xFF5000);
  tendina(t, verdeTavolo);
  t.Cls();
  EXPECT_EQ(t.Point(400, 300), verdeTavolo);
  std::size_t i = 0;
  for (auto* c : t.Controls()) {
    EXPECT_EQ(c->Left(), before[i].l) << c->Name().toStdString();
    EXPECT_EQ(c->Top(), before[i].tp) << c->Name().toStdString();
    EXPECT_EQ(c->Visible(), before[i].v) << c->Name().toStdString();
    ++i;
  }
}

}  // namespace
