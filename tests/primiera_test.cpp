// The primiera of both sides from the captured cards.
#include "engine/primiera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/modScopa.h"

namespace {
// The player's pile as given, then every other card in ascending order, as a
// finished hand leaves prese.
void captured(const std::vector<int>& player) {
  carteGiocatore = static_cast<int>(player.size());
  int n = 0;
  for (int c : player) prese[++n] = c;
  for (int c = 1; c <= 40; ++c)
    if (std::find(player.begin(), player.end(), c) == player.end()) prese[++n] = c;
}

std::vector<int> allCards() {
  std::vector<int> v;
  for (int c = 1; c <= 40; ++c) v.push_back(c);
  return v;
}

struct PrimieraCase {
  const char* what;
  std::vector<int> player;
  std::array<int, 4> playerRanks;  // denari, coppe, bastoni, spade; 11 none
  int playerTotal;
  std::array<int, 4> computerRanks;
  int computerTotal;
  int winner;
};
}  // namespace

TEST(Primiera, BestCardOfEachSuitAndTheWinner) {
  const std::vector<PrimieraCase> cases = {
      {"the player took nothing", {}, {11, 11, 11, 11}, 0, {1, 1, 1, 1}, 84, 2},
      {"the player took everything", allCards(), {1, 1, 1, 1}, 84, {11, 11, 11, 11}, 0, 1},
      {"seven, six and re of three suits", {7, 16, 30}, {1, 2, 10, 11}, 49, {2, 1, 1, 1}, 18 + 21 + 21 + 21, 2},
      // taken re first: the fante still ranks best of the figures
      {"only the denari figures", {10, 9, 8}, {8, 11, 11, 11}, 10, {1, 1, 1, 1}, 84, 2},
      {"equal totals score for nobody", {7, 17, 26, 36}, {1, 1, 2, 2}, 78, {2, 2, 1, 1}, 78, 0},
  };
  // the cases run one after another, so nothing may carry over from the last
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    captured(c.player);
    const std::vector<int> before(prese, prese + 41);
    const int cardsBefore = carteGiocatore;

    calcsettanta();

    for (int suit = 1; suit <= 4; ++suit) {
      EXPECT_EQ(settanta[1][suit], c.playerRanks[suit - 1]) << "player, suit " << suit;
      EXPECT_EQ(settanta[2][suit], c.computerRanks[suit - 1]) << "computer, suit " << suit;
    }
    EXPECT_EQ(totSettanta[1], c.playerTotal);
    EXPECT_EQ(totSettanta[2], c.computerTotal);
    EXPECT_EQ(vincitorePrimiera, c.winner);
    EXPECT_EQ(std::vector<int>(prese, prese + 41), before);
    EXPECT_EQ(carteGiocatore, cardsBefore);
  }
}

TEST(Primiera, PointsOfEachDigitAndNothingForOtherNumbers) {
  const std::vector<std::pair<int, int>> points = {{7, 21}, {6, 18}, {1, 16}, {5, 15}, {4, 14}, {3, 13}, {2, 12},
                                                   {8, 10}, {9, 10}, {0, 10}, {10, 0}, {-1, 0}, {17, 0}};
  for (auto [digit, value] : points) EXPECT_EQ(valoresettanta(digit), value) << "digit " << digit;
}
