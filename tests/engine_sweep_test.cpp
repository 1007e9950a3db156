// The mascot timers and the ace sweep (spazzatavolo) on both sides.
#include <vector>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// The mascot frame and cycle counters are zeroed, so each test counts from the start.
class SweepTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setUpTable(table());
    fotoGorilla = giriGorilla = fotoMaschera = giriMaschera = 0;
  }
  // This returns the index in first..last whose frame has the highest stacking, meaning the one
  // drawn on top. On a tie the lower index wins, and an empty range gives -1.
  template <class Array>
  int inFront(Array& frames, int first, int last) {
    int best = -1, at = -1;
    for (int i = first; i <= last; ++i)
      if (stackingOf(frames(i)) > best) {
        best = stackingOf(frames(i));
        at = i;
      }
    return at;
  }
};

// fotoGorilla steps through frames 1..10, and giriGorilla grows when the frame wraps back to 1.
// Tick 10 still reads 0 and tick 11 reads 1, so tick 61 reads 6.
TEST_F(SweepTest, GorillaFramesAndCycles) {
  auto& t = table();
  for (int tick = 1; tick <= 61; ++tick) {
    t.Timer1_Timer();
    const int frame = (tick - 1) % 10 + 1;
    EXPECT_EQ(fotoGorilla, frame) << tick;
    EXPECT_EQ(inFront(t.Gorilla, 1, 10), frame) << tick;
    EXPECT_EQ(giriGorilla, (tick - 1) / 10) << tick;
  }
  EXPECT_EQ(giriGorilla, 6);   // on the 61st tick
  EXPECT_EQ(fotoMaschera, 0);  // the other mascot untouched
}

// After frame 1 the mask timer waits 2400 ms, after frames 2–4 it waits 120 ms, and after frame 5
// it waits 2400 ms again. Frame 5 also sets fotoMaschera back to 0 and ends a cycle.
TEST_F(SweepTest, MaskFramesAndIntervals) {
  auto& t = table();
  const int expectedInterval[] = {2400, 120, 120, 120, 2400};
  for (int cycle = 1; cycle <= 2; ++cycle)
    for (int tick = 1; tick <= 5; ++tick) {
      t.Timer2_Timer();
      EXPECT_EQ(inFront(t.Mask2, 1, 5), tick);
      EXPECT_EQ(t.Timer2.Interval(), expectedInterval[tick - 1]) << tick;
      EXPECT_EQ(fotoMaschera, tick == 5 ? 0 : tick);
      EXPECT_EQ(giriMaschera, tick == 5 ? cycle : cycle - 1);
    }
  EXPECT_EQ(fotoGorilla, 0);
}

// Both cycle counters stop at 255. From 254, thirty gorilla ticks would otherwise reach 257, and
// three mask cycles from 255 would go past the byte.
TEST_F(SweepTest, CycleCountersHoldAt255) {
  auto& t = table();
  giriGorilla = 254;
  giriMaschera = 255;
  for (int i = 0; i < 30; ++i) t.Timer1_Timer();
  for (int i = 0; i < 15; ++i) t.Timer2_Timer();
  EXPECT_EQ(giriGorilla, 255);
  EXPECT_EQ(giriMaschera, 255);
  EXPECT_GE(fotoGorilla, 1);
  EXPECT_LE(fotoGorilla, 10);
}

// Real timer firing is driven for 260 × 0.8 + 1 = 209 s. At 80 ms a tick, one ten-frame gorilla
// cycle lasts 0.8 s, so more than 255 cycles elapse.
TEST_F(SweepTest, TheStartScreenRunsPast255CyclesWithoutHarm) {
  auto& t = table();
  t.Timer1.setEnabled(true);
  t.Timer2.setEnabled(true);
  const double start = platform::now();
  platform::waitUntil([] { return false; }, start + 260 * 0.8 + 1);
  EXPECT_EQ(giriGorilla, 255);
  t.Timer1.setEnabled(false);
  t.Timer2.setEnabled(false);
}

// postiVuoti = 12 means an empty table, and on either side the sweep then returns at once. No time
// passes, no capture is made and both timers stay off.
TEST_F(SweepTest, EmptyTableChangesNothing) {
  auto& t = table();
  for (int side : {1, 2}) {
    t.turno = side;
    t.postiVuoti = 12;
    t.presa = false;
    t.valoreGiocata = 1;
    t.nCarteDaMuovere = 0;
    const double start = platform::now();
    t.spazzatavolo();
    EXPECT_EQ(platform::now(), start);
    EXPECT_FALSE(t.presa);
    EXPECT_EQ(t.valoreGiocata, 1);
    EXPECT_FALSE(t.Timer1.Enabled());
    EXPECT_FALSE(t.Timer2.Enabled());
  }
}

// With the player's ace and three cards laid out, the expected capture value is 2 + 10 + 5 = 17.
TEST_F(SweepTest, ThePlayersSweep) {
  auto& t = table();
  t.velocita = 20;
  layTable(t, {0, card(2), 0, 0, 0, card(10), 0, 0, 0, 0, 0, card(5)});
  t.turno = 1;
  t.cartaGiocata = card(1);
  t.valoreGiocata = 1;
  t.nCarteDaMuovere = 0;
  t.postiVuoti = 9;
  // watch the wait end: the tick that brings frame 5 to the front
  double waitEnded = -1;
  int frontAtEnd = -1, ticks = 0;
  const double start = platform::now();
  // The wrapper keeps the mask's own handler. It notes the virtual time and the top frame on the
  // tick where giriMaschera first leaves 0, which is the frame-5 tick that ends the wait.
  auto previous = t.Timer2.onTimer;
  t.Timer2.onTimer = [&] {
    ++ticks;
    previous();
    if (waitEnded < 0 && giriMaschera != 0) {
      waitEnded = platform::now();
      frontAtEnd = inFront(t.Mask2, 1, 5);
    }
  };
  t.spazzatavolo();
  t.Timer2.onTimer = previous;
  // The timer must be switched off on the frame-5 tick, since a further tick during the 1 s pause
  // would make this count 6.
  EXPECT_EQ(ticks, 5);  // disabled at once: no tick during the pause
  EXPECT_EQ(inFront(t.Mask2, 1, 5), 5);
  // 120 ms first tick (design interval), 2400 + 3 x 120 to frame 5, then ritardo(2) = 1 s
  EXPECT_NEAR(waitEnded - start, 0.12 + 2.4 + 0.36, 1e-3);
  EXPECT_EQ(frontAtEnd, 5);
  EXPECT_NEAR(platform::now() - start, 0.12 + 2.4 + 0.36 + 1.0, 1e-3);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(t.Mask2(i).Visible());
  EXPECT_EQ(giriMaschera, 0);
  EXPECT_EQ(fotoMaschera, 0);
  EXPECT_FALSE(t.Timer2.Enabled());
  // On the player's side the captured cards are only selected and framed, so nothing is queued to
  // move.
  EXPECT_EQ(t.valoreGiocata, 17);
  EXPECT_EQ(t.nCarteDaMuovere, 0);
  EXPECT_TRUE(t.presa);
  for (int code : {card(2), card(10), card(5)}) {
    EXPECT_EQ(t.carta(code).Tag(), "SEL");
    EXPECT_TRUE(hasFrame(t, code)) << code;
  }
}

// When combina finds no ace on the table, it sweeps instead. A lone king of value 10 becomes the
// value taken, with stessoValore false.
TEST_F(SweepTest, ThePlayersAceThroughTheCaptureSearchSweepsASingleRe) {
  auto& t = table();
  layTable(t, {0, 0, 0, 0, 0, 0, 0, card(10, 3)});
  t.turno = 1;
  t.cartaGiocata = card(1, 2);
  t.valoreGiocata = 1;
  t.combina();  // no ace on the table: the sweep
  EXPECT_TRUE(t.presa);
  EXPECT_FALSE(t.stessoValore);
  EXPECT_EQ(t.valoreGiocata, 10);
  EXPECT_EQ(t.carta(card(10, 3)).Tag(), "SEL");
}

// On the computer's side the sweep is run twice to show that the gorilla counters are reset after
// each sweep. It takes 61 ticks of 80 ms, which is 4.88 s.
TEST_F(SweepTest, TheComputersSweepTwiceInAHand) {
  auto& t = table();
  for (int sweep = 1; sweep <= 2; ++sweep) {
    clearTable(t);
    layTable(t, {card(3), 0, card(9, 2), 0, card(6, 4)});
    t.turno = 2;
    t.valoreGiocata = 1;
    t.postiVuoti = 9;
    int ticks = 0;
    auto previous = t.Timer1.onTimer;
    t.Timer1.onTimer = [&] {
      ++ticks;
      previous();
    };
    const double start = platform::now();
    t.spazzatavolo();
    t.Timer1.onTimer = previous;
    EXPECT_EQ(ticks, 61) << sweep;
    EXPECT_NEAR(platform::now() - start, 61 * 0.08, 1e-3) << sweep;  // no pause on this side
    EXPECT_EQ(giriGorilla, 0);
    EXPECT_EQ(fotoGorilla, 0);
    EXPECT_FALSE(t.Timer1.Enabled());
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(t.Gorilla(i).Visible());
    EXPECT_EQ(t.valoreGiocata, 0);
    EXPECT_TRUE(t.presa);
    ASSERT_EQ(t.nCarteDaMuovere, 3);
    const int expected[] = {card(3), card(9, 2), card(6, 4)};
    for (int j = 1; j <= 3; ++j) {
      const int code = expected[j - 1];
      EXPECT_EQ(t.carteDaMuovere[j], code);
      // The queued start positions are the cards' Left and Top, each rounded to the nearest
      // integer.
      EXPECT_EQ(t.xDaMuovere[j], static_cast<int>(std::lrint(t.carta(code).Left())));
      EXPECT_EQ(t.yDaMuovere[j], static_cast<int>(std::lrint(t.carta(code).Top())));
      EXPECT_EQ(t.carta(code).Tag(), "SEL");
      EXPECT_TRUE(hasFrame(t, code));
    }
  }
}

}  // namespace
