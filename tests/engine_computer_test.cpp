// The computer player (gioco2): slot order, held-back aces, the discard rules.
#include <map>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/random.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// Each test starts from a reset table at speed 30, with fotoGorilla and giriGorilla at 0.
class ComputerTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto& t = table();
    setUpTable(t);
    t.velocita = 30;
    fotoGorilla = giriGorilla = 0;
  }
  // the computer's hand: three codes (0 a played slot), backs painted in the top row
  void hand(int a, int b, int c) {
    auto& t = table();
    const int codes[] = {a, b, c};
    for (int k = 0; k <= 2; ++k) {
      // Slots sit 68 units apart, starting at x = 400 - 93 - 6 = 301, so they are at 301, 369 and
      // 437. Each tag carries the slot's code, "0" for a played slot.
      const float x = 400 - 1.5f * 62 - 6 + 68 * k;
      t.dorso(k).Move(x, 5);
      t.dorso(k).setTag(QString::number(codes[k]));
      if (codes[k])
        t.paintPicture(t.dorso(k).Picture(), x, 5, 62, 116);
      else
        t.filledBox(x, 4, x + 62, 121, verdeTavolo);
    }
  }
  // Plays one computer turn from cleared play state and returns the card that gioco2 left as
  // played.
  int move() {
    auto& t = table();
    t.turno = 2;
    t.cartaGiocata = t.valoreGiocata = t.nCarteDaMuovere = 0;
    t.gioco2();
    return t.cartaGiocata;
  }
  // which card is discarded from this hand on this table, over many seeded draws
  std::map<int, int> discards(std::initializer_list<int> tableCards, int a, int b, int c, int draws = 300) {
    std::map<int, int> seen;
    // Each draw resets the table and hand and fixes the seed to seed × 7919, so the counts are
    // reproducible and the draws independent.
    for (int seed = 1; seed <= draws; ++seed) {
      platform::useFixedSeed(static_cast<unsigned long long>(seed) * 7919);
      clearTable(table());
      layTable(table(), tableCards);
      hand(a, b, c);
      ++seen[move()];
    }
    return seen;
  }
};

TEST_F(ComputerTest, TheFirstSlotThatCapturesIsPlayed) {
  auto& t = table();
  // slot 0 takes the 3; slot 2 would take the settebello and clear the table
  layTable(t, {card(3, 2), card(7)});
  hand(card(3), card(9), card(7, 3));
  // Slot 0 is played: postoMano is 0, its tag becomes "0", its back is erased, and its face moves
  // to the played-card spot at (578, 242).
  EXPECT_EQ(move(), card(3));
  EXPECT_EQ(t.postoMano, 0);
  EXPECT_EQ(t.nCarteDaMuovere, 1);
  EXPECT_EQ(t.carteDaMuovere[1], card(3, 2));
  EXPECT_TRUE(hasFrame(t, card(3, 2)));
  EXPECT_EQ(t.dorso(0).Tag(), "0");
  EXPECT_EQ(t.dorso(1).Tag(), QString::number(card(9)));
  // the back erased, the face at the played-card spot with its image
  EXPECT_EQ(t.Point(t.dorso(0).Left() + 31, 60), verdeTavolo);
  EXPECT_FLOAT_EQ(t.carta(card(3)).Left(), 578);
  EXPECT_FLOAT_EQ(t.carta(card(3)).Top(), 242);
  EXPECT_NE(t.Point(578 + 31, 242 + 58), verdeTavolo);
  EXPECT_EQ(t.carteMano, 3);
}

// Slot 0 is empty, so slot 1's 4 takes the table 4. With only slot 1 filled, every discard over 30
// seeds is that card.
TEST_F(ComputerTest, APlayedSlotIsNeitherTriedNorDrawn) {
  auto& t = table();
  layTable(t, {card(4, 2)});
  hand(0, card(4), card(8));
  EXPECT_EQ(move(), card(4));
  EXPECT_EQ(t.postoMano, 1);
  for (auto [code, n] : discards({card(10, 2)}, 0, card(5), 0, 30)) EXPECT_EQ(code, card(5));
}

// A mark left from an earlier turn must be gone after gioco2, both tag and frame.
TEST_F(ComputerTest, OldMarksAndFramesAreCleared) {
  auto& t = table();
  layTable(t, {card(2, 2), card(9, 4)});
  t.segnaCarta(card(9, 4));
  hand(card(2), 0, 0);
  EXPECT_EQ(move(), card(2));
  EXPECT_EQ(t.carta(card(9, 4)).Tag(), "");
  EXPECT_FALSE(hasFrame(t, card(9, 4)));
}

// Nine candidates for the 7 mean no search: slot 0 is laid at once even though slot 1's 5 could
// take the table 5, and nothing is listed or tagged.
TEST_F(ComputerTest, MoreThanEightCandidatesLaysSlotZeroAtOnce) {
  auto& t = table();
  layTable(t, {card(1), card(1, 2), card(2), card(2, 2), card(3), card(3, 2), card(4), card(4, 2), card(5)});
  hand(card(7), card(5, 3), 0);  // slot 1 could take the 5
  EXPECT_EQ(move(), card(7));
  EXPECT_EQ(t.nCarteDaMuovere, 0);
  for (int code : {card(1), card(5)}) EXPECT_EQ(t.carta(code).Tag(), "");
}

TEST_F(ComputerTest, TheDiscardRules) {
  const int settebello = card(7), otherSeven = card(7, 3);
  struct Case {
    const char* name;
    std::initializer_list<int> table;
    int a, b, c;
    std::map<int, double> share;  // expected share of each discard
  };
  const Case cases[] = {
      {"settebello and another seven: the other seven", {card(10, 2)}, settebello, otherSeven, 0, {{otherSeven, 1.0}}},
      {"settebello and a figure: either, half each",
       {card(9, 2)},
       settebello,
       card(8, 4),
       0,
       {{settebello, 0.5}, {card(8, 4), 0.5}}},
      {"settebello and an ace: the settebello",
       {card(10, 2), card(1, 2)},
       settebello,
       card(1, 3),
       0,
       {{settebello, 1.0}}},
      {"an ace and a non-ace: the non-ace", {card(10, 2), card(1, 2)}, card(1, 3), card(4), 0, {{card(4), 1.0}}},
      {"three cards, no sevens or aces: a third each",
       {card(10, 2)},
       card(2),
       card(3, 3),
       card(9, 4),
       {{card(2), 1 / 3.0}, {card(3, 3), 1 / 3.0}, {card(9, 4), 1 / 3.0}}},
      {"three sevens with the settebello: the other two",
       {card(10, 2)},
       otherSeven,
       settebello,
       card(7, 4),
       {{otherSeven, 0.5}, {card(7, 4), 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int draws = 300;
    const auto seen = discards(c.table, c.a, c.b, c.c, draws);
    // Any discard outside the expected shares fails.
    for (auto [code, n] : seen) EXPECT_TRUE(c.share.count(code)) << "discarded " << code;
    for (auto [code, p] : c.share) {
      const double got = seen.count(code) ? seen.at(code) / static_cast<double>(draws) : 0;
      // within four standard deviations of a fair draw
      const double sd = std::sqrt(p * (1 - p) / draws);
      // For p = 0.5 and 300 draws, sd = sqrt(0.25 / 300) ≈ 0.029, so the band is about ±0.115. The
      // 1e-9 keeps p = 1, where sd is 0, from demanding an exact float match.
      EXPECT_NEAR(got, p, 4 * sd + 1e-9) << code;
    }
    EXPECT_EQ(table().nCarteDaMuovere, 0);
  }
}

// Two aces and no table ace: every seed sweeps both table cards into entries 1 and 2 with the hole
// dropped, and either ace may be played.
TEST_F(ComputerTest, TwoAcesOnATableWithoutAnAceSweep) {
  auto& t = table();
  std::map<int, int> seen;
  for (int seed = 1; seed <= 40; ++seed) {
    platform::useFixedSeed(static_cast<unsigned long long>(seed));
    clearTable(t);
    layTable(t, {card(6), 0, card(8, 3)});
    hand(card(1, 2), card(1, 4), 0);
    ++seen[move()];
    EXPECT_EQ(t.nCarteDaMuovere, 2);
    EXPECT_EQ(t.carteDaMuovere[1], card(6));
    EXPECT_EQ(t.carteDaMuovere[2], card(8, 3));
    EXPECT_EQ(giriGorilla, 0);  // the mascot played and was reset
  }
  // Both aces must come up, each more than 8 times in 40 seeds.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen[card(1, 2)], 8);
  EXPECT_GT(seen[card(1, 4)], 8);
}

TEST_F(ComputerTest, TwoAcesOnAnEmptyTableLayOneWithoutAnimation) {
  auto& t = table();
  hand(card(1, 2), card(1, 4), 0);
  int ticks = 0;
  // Wraps Timer1's handler to count ticks and restores it after the move; zero ticks means the ace
  // was laid without animation.
  auto previous = t.Timer1.onTimer;
  t.Timer1.onTimer = [&] {
    ++ticks;
    previous();
  };
  const int played = move();
  t.Timer1.onTimer = previous;
  EXPECT_TRUE(played == card(1, 2) || played == card(1, 4));
  EXPECT_EQ(t.nCarteDaMuovere, 0);
  EXPECT_EQ(ticks, 0);
}

// Even with a table ace present, the ace stays in slot 0 on all 20 seeds while the 4 is discarded.
TEST_F(ComputerTest, AnAceIsHeldBackBesideANonAce) {
  auto& t = table();
  for (int seed = 1; seed <= 20; ++seed) {
    platform::useFixedSeed(static_cast<unsigned long long>(seed));
    clearTable(t);
    layTable(t, {card(1), card(9, 2)});
    hand(card(1, 3), card(4), 0);  // the four takes nothing
    EXPECT_EQ(move(), card(4));
    EXPECT_EQ(t.dorso(0).Tag(), QString::number(card(1, 3)));
  }
}

// Last card an ace on a table without aces: both table cards are listed and presa is set.
TEST_F(ComputerTest, TheLastCardAnAceSweepsATableWithoutAces) {
  auto& t = table();
  layTable(t, {card(5), card(9, 2)});
  hand(0, 0, card(1, 3));
  EXPECT_EQ(move(), card(1, 3));
  EXPECT_EQ(t.nCarteDaMuovere, 2);
  EXPECT_TRUE(t.presa);
}

}  // namespace
