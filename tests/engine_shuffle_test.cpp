// The shuffle and lay-out (Mescola) and the deal (daicarte) on the main window.
#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/cards.h"
#include "engine/shuffle.h"
#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// Every test starts from a laid-out table with player 1 as dealer.
class ShuffleTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setUpTable(table());
    mazziere = 1;
  }
  // mazzo uses indices 1..40 and leaves index 0 unused. Forty distinct values whose least is 1 and
  // greatest is 40 can only be a permutation of 1..40.
  bool isPermutation() {
    std::set<int> codes(mazzo + 1, mazzo + 41);
    return codes.size() == 40 && *codes.begin() == 1 && *codes.rbegin() == 40;
  }
};

// Stale values are planted before each shuffle to show that Mescola resets them. It must empty
// prese, set carteDistribuite to 4 and put mazzo[1..4] in row 2, columns 1..4, leaving every other
// cell zero.
TEST_F(ShuffleTest, AlwaysAPermutationAndTheTableSetOut) {
  auto& t = table();
  for (int seed = 1; seed <= 200; ++seed) {
    platform::useFixedSeed(static_cast<unsigned long long>(seed));
    t.carteDistribuite = 17;
    prese[5] = 9;
    t.tavolo[1][1] = 3;
    t.Mescola();
    ASSERT_TRUE(isPermutation()) << seed;
    EXPECT_NE(mazzo[1] + mazzo[2] + mazzo[3] + mazzo[4], 40);
    EXPECT_EQ(t.carteDistribuite, 4);
    for (int i = 0; i <= 40; ++i) EXPECT_EQ(prese[i], 0);
    for (int r = 1; r <= 3; ++r)
      for (int c = 0; c <= 4; ++c) EXPECT_EQ(t.tavolo[r][c], r == 2 && c >= 1 ? mazzo[c] : 0) << r << "," << c;
  }
}

// drawDeck replays Mescola's draw from the same seed. When that first deck starts with four codes
// summing to 40, Mescola must count at least two attempts and keep a different deck. The scan
// stops after five such seeds or at seed 3000.
TEST_F(ShuffleTest, FourFirstCodesSummingToFortyNeverReachTheTable) {
  // find seeds whose first draw puts a sum of 40 on top, by drawing as Mescola does
  auto& t = table();
  int found = 0;
  for (unsigned long long seed = 1; seed <= 3000 && found < 5; ++seed) {
    int deck[41], pool[41];
    platform::useFixedSeed(seed);
    drawDeck(deck, pool);
    if (deck[1] + deck[2] + deck[3] + deck[4] != 40) continue;
    ++found;
    platform::useFixedSeed(seed);
    t.Mescola();
    EXPECT_GE(t.tentativiMescola, 2) << seed;
    EXPECT_NE(mazzo[1] + mazzo[2] + mazzo[3] + mazzo[4], 40) << seed;
    EXPECT_FALSE(std::equal(deck + 1, deck + 41, mazzo + 1)) << "the rejected deck came back, seed " << seed;
    EXPECT_TRUE(isPermutation());
  }
  EXPECT_GT(found, 0) << "no seed up to 3000 draws a sum of 40 first";
}

// Two shuffles in the same virtual instant must still give different decks.
TEST_F(ShuffleTest, ARepeatedShuffleGivesAnotherDeckWhileTheClockStandsStill) {
  auto& t = table();
  const double before = platform::now();
  t.Mescola();
  int first[41];
  std::copy(mazzo, mazzo + 41, first);
  t.Mescola();
  EXPECT_EQ(platform::now(), before);  // virtual time: not a tick has passed
  EXPECT_FALSE(std::equal(first + 1, first + 41, mazzo + 1));
}

// The failure message prints the actual deck so it can be set against the golden one.
TEST_F(ShuffleTest, GoldenDeckForSeedOne) {
  auto& t = table();
  platform::useFixedSeed(1);
  t.Mescola();
  const int golden[41] = {0, 34, 13, 26, 16, 8, 11, 12, 22, 10, 21, 38, 20, 17, 32, 36, 33, 18, 23, 40, 1,
                          2, 31, 37, 4,  27, 9, 14, 15, 7,  3,  30, 35, 5,  6,  29, 25, 19, 39, 28, 24};
  std::string deck;
  for (int p = 1; p <= 40; ++p) deck += std::to_string(mazzo[p]) + ", ";
  EXPECT_TRUE(std::equal(golden + 1, golden + 41, mazzo + 1)) << "deck for seed 1: " << deck;
}

TEST_F(ShuffleTest, TheFourCardsAndTheDeckArePaintedOnGreen) {
  auto& t = table();
  // The surface is flooded with orange first, so any green found afterwards was painted by
  // Mescola.
  t.filledBox(0, 0, 800, 600, 0xFF5000);  // whatever was there before
  for (std::uint8_t dealer : {1, 2}) {
    mazziere = dealer;
    t.Mescola();
    EXPECT_EQ(t.BackColor(), verdeTavolo);
    EXPECT_EQ(t.yMazzo[1], 479);  // 600 - 116 - 5
    EXPECT_EQ(t.yMazzo[2], 5);
    for (int c = 1; c <= 4; ++c) {
      auto& img = t.carta(mazzo[c]);
      // Cards are 62 × 116 with a gap of 6, so the step is 68. Card 1 sits at 400 − 124 − 9 = 267
      // and card 4 at 471, with its top at 300 − 58 = 242 to centre it vertically.
      EXPECT_FLOAT_EQ(img.Left(), 400 - 124 - 9 + (c - 1) * 68.0f);
      EXPECT_FLOAT_EQ(img.Top(), 300 - 58);
      EXPECT_NE(t.Point(img.Left() + 31, img.Top() + 58), verdeTavolo);
    }
    // the deck on the dealer's side, nothing on the other
    const float yDeck = dealer == 1 ? 479 : 5, yOther = dealer == 1 ? 5 : 479;
    EXPECT_NE(t.Point(680 + 31, yDeck + 58), verdeTavolo);
    EXPECT_EQ(t.Point(680 + 31, yOther + 58), verdeTavolo);
    // rows 1 and 3 and the margins are bare table
    EXPECT_EQ(t.Point(t.xPosto(2) + 31, t.yPosto(1) + 58), verdeTavolo);
    EXPECT_EQ(t.Point(t.xPosto(3) + 31, t.yPosto(3) + 58), verdeTavolo);
    EXPECT_EQ(t.Point(20, 300), verdeTavolo);
    for (int i : {0, 1}) {
      EXPECT_TRUE(t.Verde(i).Visible());
      EXPECT_TRUE(t.Rosso(i).Visible());
    }
  }
}

// Each daicarte gives the player mazzo[n+1..n+3] face up at y 479 and the computer backs tagged
// with mazzo[n+19..n+21] at y 5, where n is carteDistribuite before the deal. n then grows by 3,
// so it is 7 after the first deal and 22 after six.
TEST_F(ShuffleTest, DealsAlternateAndTagsHoldBareDigits) {
  auto& t = table();
  t.Mescola();
  t.daicarte();
  EXPECT_EQ(t.carteDistribuite, 7);
  const float w = 62, h = 116;
  for (int k = 0; k <= 2; ++k) {
    // For k = 0, 1, 2 the left edge is 400 − 93 − 6 + 68k, that is 301, 369 and 437, so the middle
    // card's centre is 369 + 31 = 400.
    const float x = 400 - 1.5f * w - 6 + (w + 6) * k;
    EXPECT_FLOAT_EQ(t.carta(mazzo[5 + k]).Left(), x);
    EXPECT_FLOAT_EQ(t.carta(mazzo[5 + k]).Top(), 595 - h);
    EXPECT_EQ(t.dorso(k).Tag(), QString::number(mazzo[23 + k]));
    EXPECT_FLOAT_EQ(t.dorso(k).Left(), x);
    EXPECT_FLOAT_EQ(t.dorso(k).Top(), 5);
    EXPECT_NE(t.Point(x + 31, 595 - 58), verdeTavolo);
    EXPECT_NE(t.Point(x + 31, 5 + 58), verdeTavolo);
  }
  // the middle card of the hand is centred on the window
  EXPECT_FLOAT_EQ(t.carta(mazzo[6]).Left() + w / 2, 400);
  for (int deal = 2; deal <= 6; ++deal) t.daicarte();
  EXPECT_EQ(t.carteDistribuite, 22);
  // The sixth deal, from n = 19, tags the backs with the last three codes, mazzo[38..40].
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(t.dorso(k).Tag(), QString::number(mazzo[38 + k]));
}

// Planted codes check that a tag is the number's digits alone, with no leading blank, for both
// one-digit and two-digit codes.
TEST_F(ShuffleTest, ATagHasNoBlank) {
  auto& t = table();
  t.Mescola();
  mazzo[23] = 7;
  mazzo[24] = 23;
  t.carteDistribuite = 4;
  t.daicarte();
  EXPECT_EQ(t.dorso(0).Tag(), "7");
  EXPECT_EQ(t.dorso(1).Tag(), "23");
}

}  // namespace
