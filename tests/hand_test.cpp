// Whole hands in virtual time, the scripted player against the computer, on
// the real main window; and the end of a hand on a last deal laid by hand.
#include <QLatin1String>
#include <algorithm>
#include <set>
#include <vector>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/random.h"
#include "platform/core/timer.h"
#include "support/fixture.h"
#include "support/scripted_player.h"
#include "support/table_layout.h"

namespace {

// What a hand looked like, seen at every step of virtual time: each play
// once, with the side that made it and the deal it belongs to.
struct Play {
  int side;
  int card;
  int deal;  // carteDistribuite while it was played: 7, 10 .. 22
};

class HandWatcher {
 public:
  explicit HandWatcher(FrmScopa& t) : t_(t) {
    id_ = platform::addTimeListener([this](double, double) { look(); });
  }
  ~HandWatcher() { platform::removeTimeListener(id_); }
  HandWatcher(const HandWatcher&) = delete;
  HandWatcher& operator=(const HandWatcher&) = delete;

  std::vector<Play> plays;
  int mostMoves = 0;       // the largest mosseMano seen
  int signsShown[3] = {};  // the "Scopa" sign going up, by the side on move
  int scopeBeforeLastPlay = -1;

 private:
  void look() {
    mostMoves = std::max(mostMoves, t_.mosseMano);
    const bool sign = t_.Picture2.Visible();
    if (sign && !signUp_) ++signsShown[t_.turno];
    signUp_ = sign;
    const int c = t_.cartaGiocata;
    // before the first deal the card is still the last one of the hand before
    if (c == 0 || t_.carteDistribuite < 7 || seen_.count(c)) return;
    seen_.insert(c);
    // every card is played once, so a new code is a new play; the sweep at
    // the end reuses the last one and is no play
    plays.push_back({t_.turno, c, t_.carteDistribuite});
    if (plays.size() == 36) scopeBeforeLastPlay = scope[1] + scope[2];
  }

  FrmScopa& t_;
  int id_;
  std::set<int> seen_;
  bool signUp_ = false;
};

class HandTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setUpTable(table());
  }

  // One hand as the hand entry plays it, with the scripted player at the mouse.
  void playHand() {
    auto& t = table();
    t.Mescola();
    t.daicarte();
    t.gioco();
  }

  // The sheet is shown and, once its activation has run, has scored the
  // hand. It is closed again, so that the next hand's show activates it.
  void expectScoreSheetShown() {
    EXPECT_TRUE(handToScore) << "the sheet must be asked to score the hand";
    EXPECT_TRUE(sheet().Visible());
    pumpUntil([] { return !handToScore; }, 5);
    sheet().unload();
    pump();
  }

  static void expectPilesWhole() {
    ASSERT_GE(carteGiocatore, 0);
    ASSERT_LE(carteGiocatore, 40);
    std::vector<int> all(prese + 1, prese + 41);
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 40; ++i) ASSERT_EQ(all[i], i + 1) << "prese is not a permutation of the deck";
    // the computer's pile: everything else, in ascending order
    EXPECT_TRUE(std::is_sorted(prese + carteGiocatore + 1, prese + 41));
    int denari = 0;
    bool sette = false;
    for (int i = 1; i <= carteGiocatore; ++i) {
      denari += prese[i] <= 10;
      sette = sette || prese[i] == settebello;
    }
    EXPECT_EQ(denariGiocatore, denari);
    EXPECT_EQ(settebelloGiocatore, sette);
  }

  static void expectDealsAndTurns(const HandWatcher& w, int dealer) {
    ASSERT_EQ(w.plays.size(), 36u);
    EXPECT_LE(w.mostMoves, 6);
    for (int deal = 0; deal < 6; ++deal) {
      for (int move = 0; move < 6; ++move) {
        const Play& p = w.plays[static_cast<std::size_t>(deal * 6 + move)];
        EXPECT_EQ(p.deal, 7 + 3 * deal) << "play " << deal * 6 + move + 1;
        // the side that did not deal leads, and the two alternate
        const int side = move % 2 == 0 ? 3 - dealer : dealer;
        EXPECT_EQ(p.side, side) << "deal " << deal + 1 << ", move " << move + 1;
      }
    }
  }
};

TEST_F(HandTest, AWholeHandForEitherDealer) {
  int wrongMarks = 0;
  for (int dealer : {1, 2}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "dealer " << dealer << ", seed " << seed);
      platform::useFixedSeed(seed);
      mazziere = static_cast<std::uint8_t>(dealer);
      ScriptedPlayer player(seed);
      player.install();
      HandWatcher watch(table());

      playHand();  // returns: the sheet does not hold the hand up

      expectDealsAndTurns(watch, dealer);
      expectPilesWhole();
      if (carteGiocatore > 0) {
        // the player's part opens with a card the player played
        auto played =
            std::find_if(watch.plays.begin(), watch.plays.end(), [](const Play& p) { return p.card == prese[1]; });
        ASSERT_NE(played, watch.plays.end());
        EXPECT_EQ(played->side, 1);
      }
      EXPECT_EQ(scope[1], watch.signsShown[1]);
      EXPECT_EQ(scope[2], watch.signsShown[2]);
      EXPECT_EQ(scope[1] + scope[2], watch.scopeBeforeLastPlay) << "a scopa on the last play or in the sweep";
      wrongMarks += player.wrongMarks;
      EXPECT_EQ(table().stato, Stato::nessuno);
      expectScoreSheetShown();
    }
  }
  EXPECT_GT(wrongMarks, 0) << "the hands never had a card marked by mistake and taken back";
}

TEST_F(HandTest, NothingOfAHandLeaksIntoTheNext) {
  mazziere = 1;
  ScriptedPlayer player(7);
  player.install();
  playHand();
  expectScoreSheetShown();

  // what a hand broken off or an earlier one could leave behind
  auto& t = table();
  carteGiocatore = 9;
  denariGiocatore = 4;
  scope[1] = 3;
  scope[2] = 2;
  t.mosseMano = 4;
  t.ultimaPresa = 2;
  mazziere = 1;  // the sheet passed the deal on; the same dealer again
  HandWatcher watch(t);
  playHand();

  expectDealsAndTurns(watch, 1);
  expectPilesWhole();
  EXPECT_EQ(scope[1], watch.signsShown[1]);
  EXPECT_EQ(scope[2], watch.signsShown[2]);
  expectScoreSheetShown();
}

TEST_F(HandTest, AHandEndedWhileThePlayerLooksAtTheSheetIsScoredOnce) {
  tipoPartita = 1;
  rigaPunti = 0;
  mazziere = 2;
  sheet().Show();  // the sheet of an earlier hand, still open
  pump();
  ScriptedPlayer player(5);
  player.install();
  // midway through the hand the player switches to the sheet and stays there
  platform::Timer look(20000, true);
  look.onTimer = [&] {
    look.setEnabled(false);
    sheet().userActivate();
  };
  playHand();
  pumpUntil([] { return !handToScore; }, 5);
  EXPECT_EQ(rigaPunti, 10) << "the finished hand is scored exactly once";
}

// ---------------------------------------------------------------- the hand's end

// The last deal laid by hand: the table, both hands, and the player's
// presses (a hand slot, then the table cards to mark) move by move.
constexpr int anyRe = -1;  // in an expected pile: a re of whichever suit

struct LastDeal {
  const char* what;
  int dealer;
  std::vector<int> table;                 // in scan order
  std::vector<int> player, computer;      // the hands, slots 1..3
  std::vector<std::vector<int>> presses;  // per player move: the slot, then the table cards to mark
  int lastCapturer;
  std::vector<int> playerPile;  // prese(1..carteGiocatore) after the hand
};

class HandEndTest : public HandTest {
 protected:
  // Plays the sixth deal only, the deck spent down to it.
  void playLastDeal(const LastDeal& d) {
    auto& t = table();
    mazziere = static_cast<std::uint8_t>(d.dealer);
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    int i = 0;
    for (int code : d.table) {
      if (code != 0) placeCard(t, scanOrder[i].riga, scanOrder[i].colonna, code);
      ++i;
    }
    for (int k = 0; k < 3; ++k) {
      mazzo[20 + k] = d.player[static_cast<std::size_t>(k)];
      mazzo[38 + k] = d.computer[static_cast<std::size_t>(k)];
    }
    t.carteDistribuite = 19;
    t.daicarte();

    std::size_t move = 0, step = 0;
    auto next = [&] {
      if (++step == d.presses[move].size()) ++move, step = 0;
    };
    platform::setIdleHook([&] {
      if (move >= d.presses.size()) return false;
      const std::vector<int>& mine = d.presses[move];
      if (t.stato == Stato::gioco1 && t.cartaGiocata == 0 && step == 0) {
        const float w = t.larghezzaCarta;
        t.pressMouse(t.centroX - 1.5f * w - 6 + static_cast<float>(mine[0] - 1) * (w + 6) + w / 2,
                     595 - t.altezzaCarta / 2);
        next();
        return true;
      }
      if (t.stato == Stato::selezione && step >= 1) {
        const int code = mine[step];
        t.pressMouse(t.carta(code).Left() + 20, t.carta(code).Top() + 20);
        next();
        return true;
      }
      return false;
    });
    t.gioco();
    platform::setIdleHook(nullptr);
  }
};

TEST_F(HandEndTest, TheCardsLeftGoToTheLastCapturerWithNoScopa) {
  const int fante = 8, cavallo = 9, re = 10;
  const int coppe = 2, bastoni = 3, spade = 4;
  // the computer holds three re: it takes a re when one lies there, else lays one
  const std::vector<int> threeRe = {card(re, coppe), card(re, bastoni), card(re, spade)};
  const std::vector<LastDeal> cases = {
      // 2 takes 2; re laid; 3 laid; re takes re; 4 laid; the last re laid:
      // the fante, 3, 4 and a re are left, and the computer took last
      {"the computer took last",
       2,
       {card(2, bastoni), card(fante, bastoni)},
       {card(2, coppe), card(3, coppe), card(4, coppe)},
       threeRe,
       {{1, card(2, bastoni)}, {2}, {3}},
       2,
       {card(2, coppe), card(2, bastoni)}},
      // re laid; 3 takes ace + 2; re takes re; 5 laid; re laid; the cavallo
      // takes 4 + 5 on the last play, and the re left comes to the player
      {"the player took last",
       1,
       {card(1, bastoni), card(2, bastoni), card(4, bastoni)},
       {card(3, coppe), card(5, coppe), card(cavallo, coppe)},
       threeRe,
       {{1, card(1, bastoni), card(2, bastoni)}, {2}, {3, card(4, bastoni), card(5, coppe)}},
       1,
       {card(3, coppe), card(1, bastoni), card(2, bastoni), card(cavallo, coppe), card(4, bastoni), card(5, coppe),
        anyRe}},
  };
  for (const LastDeal& d : cases) {
    SCOPED_TRACE(d.what);
    HandWatcher watch(table());
    playLastDeal(d);
    ASSERT_EQ(watch.plays.size(), 6u);
    EXPECT_EQ(table().ultimaPresa, d.lastCapturer);
    EXPECT_EQ(scope[1] + scope[2], 0);
    EXPECT_EQ(watch.signsShown[1] + watch.signsShown[2], 0);
    ASSERT_EQ(carteGiocatore, static_cast<int>(d.playerPile.size()));
    for (int k = 1; k <= carteGiocatore; ++k) {
      const int want = d.playerPile[static_cast<std::size_t>(k - 1)];
      if (want == anyRe) {
        EXPECT_EQ(cardValue(prese[k]), re) << "prese(" << k << ")";
      } else {
        EXPECT_EQ(prese[k], want) << "prese(" << k << ")";
      }
    }
    expectPilesWhole();
    expectScoreSheetShown();
  }
}

}  // namespace
