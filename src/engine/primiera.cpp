#include "engine/primiera.h"

#include "engine/modScopa.h"

namespace {
// the digits from the best primiera card to the worst; a digit's rank is its place here, from 1
constexpr char ordine[] = "7615432890";
constexpr int noCard = 11;  // the rank of a suit the side lacks

int rankOf(int digit) {
  for (int r = 0; ordine[r] != '\0'; ++r)
    if (ordine[r] - '0' == digit) return r + 1;
  return noCard;
}

// one side's pass over its cards prese(first..last)
void passOf(int side, int first, int last) {
  int bestRank[5] = {0, noCard, noCard, noCard, noCard};
  int bestPoints[5] = {};
  for (int i = first; i <= last; ++i) {
    const int c = prese[i];
    if (c < 1 || c > 40) continue;  // not a card: a pile being built, never a finished hand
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
  switch (digit) {
    case 7: return 21;
    case 6: return 18;
    case 1: return 16;
    case 5: return 15;
    case 4: return 14;
    case 3: return 13;
    case 2: return 12;
    case 8:
    case 9:
    case 0: return 10;
    default: return 0;
  }
}

void calcsettanta() {
  totSettanta[1] = 0;
  totSettanta[2] = 0;
  const int split = carteGiocatore < 0 ? 0 : carteGiocatore > 40 ? 40 : carteGiocatore;
  passOf(1, 1, split);
  passOf(2, split + 1, 40);
  if (totSettanta[1] > totSettanta[2]) vincitorePrimiera = 1;
  else if (totSettanta[1] < totSettanta[2]) vincitorePrimiera = 2;
  else vincitorePrimiera = 0;
}
