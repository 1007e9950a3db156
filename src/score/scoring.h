#pragma once
// How a hand scores and when a match is over, with no window behind them.
#include <cstdint>

/// What a finished hand leaves for scoring; the computer's counts are the rest of the deck.
struct HandResult {
  int cards = 0;            // carteGiocatore
  int denari = 0;           // denariGiocatore
  bool settebello = false;  // settebelloGiocatore
  int primieraWinner = 0;   // vincitorePrimiera: 0 nobody, 1 the player, 2 the computer
  int playerScope = 0;      // scope(1)
  int computerScope = 0;    // scope(2)
};

/// The hand the engine has just finished, read from the module.
HandResult currentHand();

/// Adds the hand's points to the two 8-bit totals, point by point; a sum that
/// would pass 255 leaves that total as it was.
void scoreHand(const HandResult& hand, std::uint8_t& player, std::uint8_t& computer);

struct HandPoints {
  int player = 0;
  int computer = 0;
};

/// The points of the hand alone.
HandPoints handPoints(const HandResult& hand);

/// Whether the totals end a match of this type (0 single game, 1 to 11, 2 to 21):
/// a total past the target and the two totals different.
bool matchOver(int type, int player, int computer);
