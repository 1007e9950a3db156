#pragma once
// Cards and table places as plain rules, with no window behind them.
//
// A card code is 1..40, suit-major: (suit - 1) * 10 + value, suits denari,
// coppe, bastoni, spade; value 1 the ace, 2..7 the pips, 8 fante, 9 cavallo, 10 re.

/// The digit of a card: code mod 10, so 0 for a re. Same-value tests compare digits.
constexpr int cardDigit(int code) { return code % 10; }

/// The value of a card in a capture: its digit, a re counting 10.
constexpr int cardValue(int code) { return code % 10 == 0 ? 10 : code % 10; }

constexpr bool isAce(int code) { return code % 10 == 1; }
constexpr bool isSeven(int code) { return code % 10 == 7; }
constexpr int settebello = 7;  // the seven of denari

/// A place of the table grid `tavolo`(riga, colonna).
struct TablePlace {
  int riga;
  int colonna;
};

/// The twelve places of the 3 x 4 grid, then three spare places in a column 0
/// left of the grid. A card is laid on a spare place only when all twelve are
/// taken, so in every ordinary hand the spares stay empty and every scan
/// visits the twelve places in the order the rules give, rows 1..3, columns 1..4.
constexpr int gridPlaces = 12;
constexpr int tablePlaces = 15;
constexpr TablePlace scanOrder[tablePlaces] = {
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4},
    {3, 1}, {3, 2}, {3, 3}, {3, 4}, {2, 0}, {1, 0}, {3, 0},
};
