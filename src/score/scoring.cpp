#include "score/scoring.h"

#include "engine/modScopa.h"

namespace {
// the totals are bytes: a sum that does not fit is dropped, never wrapped
void add(std::uint8_t& total, int points) {
  if (points >= 0 && total + points <= 255) total = static_cast<std::uint8_t>(total + points);
}
}  // namespace

HandResult currentHand() {
  return {carteGiocatore, denariGiocatore, settebelloGiocatore, vincitorePrimiera, scope[1], scope[2]};
}

void scoreHand(const HandResult& hand, std::uint8_t& player, std::uint8_t& computer) {
  // 20 cards or 5 denari each give that point to nobody
  if (hand.cards > 20) add(player, 1);
  if (hand.denari > 5) add(player, 1);
  if (hand.cards < 20) add(computer, 1);
  if (hand.denari < 5) add(computer, 1);
  if (hand.primieraWinner == 1) add(player, 1);
  if (hand.primieraWinner == 2) add(computer, 1);
  add(hand.settebello ? player : computer, 1);
  add(player, hand.playerScope);
  add(computer, hand.computerScope);
}

HandPoints handPoints(const HandResult& hand) {
  std::uint8_t p = 0, c = 0;
  scoreHand(hand, p, c);
  return {p, c};
}

bool matchOver(int type, int player, int computer) {
  if (player == computer) return false;  // nobody wins level, in any game
  switch (type) {
    case 0:
      return true;
    case 1:
      return player > 10 || computer > 10;
    case 2:
      return player > 20 || computer > 20;
    default:
      return false;
  }
}
