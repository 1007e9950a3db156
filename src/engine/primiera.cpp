#include "engine/primiera.h"

#include "engine/modScopa.h"

namespace {
constexpr int noCard = 11;  // the rank of a suit the side lacks

int rankOf(int digit) {
  for (int r = 0; primieraOrder[r] != '\0'; ++r)
    if (primieraOrder[r] - '0' == digit) return r + 1;
  return noCard;
}

// one side's pass over its cards prese(first..last)
void passOf(int side, int first, int last) {
  int bestRank[5] = {0, noCard, noCard, noCard, noCard};
  int bestPoints[5] = {};
  for (int i = first; i <= last; ++i) {
    const int c = prese[i];
    if (c < 1 || c > 40) continue;  // a stray value must not reach past the four suits
    const int digit = c % 10;
    const int suit = (c - 1) / 10 + 1;
    const int rank = rankOf(digit);
    if (rank < bestRank[suit]) {
      bestRank[suit] = rank;
      bestPoints[suit] = valoresettanta(digit);
    }
  }
  for (int suit = 1; suit <= 4; ++suit) {
    settanta[side][suit] = bestRank[suit];
    totSettanta[side] += bestPoints[suit];
  }
}
}  // namespace

int valoresettanta(int digit) {
  // by digit 0..9: re, ace, two ... six, seven, fante, cavallo
  static constexpr int points[10] = {10, 16, 12, 13, 14, 15, 18, 21, 10, 10};
  return digit >= 0 && digit <= 9 ? points[digit] : 0;
}

void calcsettanta() {
  totSettanta[1] = 0;
  totSettanta[2] = 0;
  const int split = carteGiocatore < 0 ? 0 : carteGiocatore > 40 ? 40 : carteGiocatore;
  passOf(1, 1, split);
  passOf(2, split + 1, 40);
  vincitorePrimiera = totSettanta[1] > totSettanta[2] ? 1 : totSettanta[1] < totSettanta[2] ? 2 : 0;
}
