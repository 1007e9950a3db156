// The player's move: the card from the hand, and the selection loop that
// takes a capture once the marked table cards form a legal one.
#include <QLatin1String>
#include <stdexcept>
#include <vector>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/events.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// One step of the player in the selection phase: a press on a table card,
// and presses that arrive right after it, in the loop's next look at events.
struct Step {
  int press;
  std::vector<int> queued = {};
};

class HumanMoveTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto& t = table();
    setUpTable(t);
    t.turno = 1;
    t.mosseMano = 0;
    t.carteDistribuite = 10;
  }

  void pressCard(int code) {
    auto& t = table();
    t.pressMouse(t.carta(code).Left() + 20, t.carta(code).Top() + 30);
  }
  bool marked(int code) { return table().carta(code).Tag() == QLatin1String("SEL"); }

  // Plays `played` onto the table as laid out, with the player's steps
  // given in order. A wait that outlasts the steps fails the test.
  void play(int played, const std::vector<Step>& steps) {
    auto& t = table();
    t.cartaGiocata = played;
    t.valoreGiocata = cardValue(played);
    t.nCarteDaMuovere = 0;
    t.sommaSelezione = 0;
    t.stato = Stato::gioco1;
    showPlayed(t, played);
    stepsTaken = 0;
    seenSelecting = false;
    platform::setIdleHook([this, &steps] {
      auto& tt = table();
      if (tt.stato != Stato::selezione) return false;
      seenSelecting = true;
      if (stepsTaken == steps.size()) throw std::runtime_error("still waiting after the last press");
      const Step& s = steps[stepsTaken++];
      if (onStep) onStep(stepsTaken);
      pressCard(s.press);
      for (int code : s.queued) platform::post([this, code] { pressCard(code); });
      return true;
    });
    t.verifica();
    platform::setIdleHook(nullptr);
  }

  std::vector<int> taken() {
    auto& t = table();
    return {t.carteDaMuovere + 1, t.carteDaMuovere + 1 + t.nCarteDaMuovere};
  }

  std::size_t stepsTaken = 0;
  bool seenSelecting = false;
  std::function<void(std::size_t)> onStep;
};

TEST_F(HumanMoveTest, TheCardComesFromAPressOnTheHand) {
  auto& t = table();
  for (int p = 5; p <= 7; ++p) mazzo[p] = card(p - 3, 2);
  t.carteDistribuite = 4;
  t.daicarte();
  t.cartaGiocata = 0;
  t.mosseMano = 2;
  platform::setIdleHook([&t] {
    t.pressMouse(400, 537);  // slot 2
    return true;
  });
  t.gioco1();
  platform::setIdleHook(nullptr);
  EXPECT_EQ(t.cartaGiocata, card(3, 2));
  EXPECT_EQ(t.valoreGiocata, 3);
  EXPECT_EQ(t.mosseMano, 3);
  EXPECT_EQ(t.stato, Stato::gioco1) << "the phase lasts through the capture search";
}

TEST_F(HumanMoveTest, OnlyALegalSelectionIsTaken) {
  const int tre = card(3), quattro = card(4), sette = card(7, 3), altroSette = card(7, 4);
  const int due = card(2, 2), cinque = card(5, 2);
  struct Case {
    const char* what;
    std::vector<int> table;  // scan order
    std::vector<Step> steps;
    std::vector<int> taken;  // in table order
  };
  const std::vector<Case> cases = {
      {"a seven on the table: 3 + 4 is no capture, the seven is",
       {tre, quattro, sette, altroSette},
       {{tre}, {quattro}, {tre}, {quattro}, {sette}},
       {sette}},
      {"either seven will do", {tre, quattro, sette, altroSette}, {{altroSette}}, {altroSette}},
      {"no seven: 3 + 4", {due, cinque, tre, quattro}, {{quattro}, {tre}}, {tre, quattro}},
      {"no seven: 2 + 5 as well", {due, cinque, tre, quattro}, {{cinque}, {due}}, {due, cinque}},
      {"a wrong card first, taken back",
       {due, cinque, tre, quattro},
       {{cinque}, {tre}, {cinque}, {quattro}},
       {tre, quattro}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    for (std::size_t i = 0; i < c.table.size(); ++i) placeCard(t, scanOrder[i].riga, scanOrder[i].colonna, c.table[i]);

    play(card(7), c.steps);

    EXPECT_EQ(stepsTaken, c.steps.size()) << "taken before the player was done";
    EXPECT_EQ(taken(), c.taken);
    for (int k = 1; k <= t.nCarteDaMuovere; ++k) {
      const int code = t.carteDaMuovere[k];
      EXPECT_EQ(t.xDaMuovere[k], std::lrint(t.carta(code).Left()));
      EXPECT_EQ(t.yDaMuovere[k], std::lrint(t.carta(code).Top()));
      EXPECT_TRUE(marked(code));
    }
    EXPECT_EQ(t.stato, Stato::nessuno);
  }
}

TEST_F(HumanMoveTest, PressesInThePassThatFormedTheCaptureDelayIt) {
  const int tre = card(3), quattro = card(4), due = card(2, 2), cinque = card(5, 2);
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // 3 + 4 is legal, but 2 is marked in the same pass: 9, then 2 taken back
      {"one more card marked", {{tre}, {quattro, {due}}, {due}}},
      // as many cards marked as were counted, but not the same ones
      {"one card swapped for another", {{tre}, {quattro, {quattro, due}}, {due}, {quattro}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    layTable(t, {due, cinque, tre, quattro});
    bool framesWiped = false;
    onStep = [&](std::size_t step) {
      // the pass that saw the late press painted the table again: marks stay, frames go
      if (step == 3) framesWiped = marked(tre) && !hasFrame(t, tre);
    };

    play(card(7), c.steps);

    EXPECT_EQ(stepsTaken, c.steps.size()) << "taken while the player was still pressing";
    EXPECT_EQ(taken(), (std::vector<int>{tre, quattro}));
    EXPECT_FALSE(marked(due));
    EXPECT_TRUE(framesWiped);
    onStep = nullptr;
  }
}

TEST_F(HumanMoveTest, TheAceSweepsTheWholeTableWithoutAPress) {
  auto& t = table();
  placeCard(t, 1, 2, card(2, 3));
  placeCard(t, 3, 1, card(10, 4));
  giriMaschera = 0;
  fotoMaschera = 0;
  play(card(1, 2), {});
  EXPECT_FALSE(seenSelecting) << "the player was asked for a press";
  EXPECT_EQ(t.valoreGiocata, 12);
  EXPECT_EQ(taken(), (std::vector<int>{card(2, 3), card(10, 4)}));
  EXPECT_EQ(t.stato, Stato::nessuno);
}

TEST_F(HumanMoveTest, NothingToTakeMeansNoSelection) {
  auto& t = table();
  layTable(t, {card(4), card(10, 2)});
  play(card(9), {});
  EXPECT_FALSE(seenSelecting);
  EXPECT_EQ(t.nCarteDaMuovere, 0);
  EXPECT_EQ(t.stato, Stato::nessuno);
  EXPECT_FALSE(marked(card(4)));
}

}  // namespace
