#pragma once
// Small tables laid out on the real main window, as a hand would leave them:
// the designed card size (62 x 116 at scale 100), the table grid a hand lays out,
// cards painted at their places with their images moved there.
#include <initializer_list>

#include "engine/game_table.h"

/// A card by value (1 ace .. 10 re) and suit (1 denari .. 4 spade).
constexpr int card(int value, int suit = 1) { return (suit - 1) * 10 + value; }

/// Sizes the hidden window as maximised on the test screen, sets the geometry of a hand (card 62 x 116, centre 400 x
/// 300, grid, pile rows), builds the subset table and wipes the surface to table green.
void setUpTable(GameTable& t);

/// Empties every place (spares included) and clears the cards' tags.
void clearTable(GameTable& t);

/// Puts a card on a place of the grid, painted and with its image there.
void placeCard(GameTable& t, int riga, int colonna, int code);

/// Lays the cards on the places in scan order (row 1 first); 0 leaves a place empty.
void layTable(GameTable& t, std::initializer_list<int> codes);

/// Puts a card at the played-card spot, painted, as a click or the computer would.
void showPlayed(GameTable& t, int code);

/// The index of a control's widget among its siblings: larger is more in front.
int stackingOf(const platform::Control& c);

/// Whether the card carries the red selection frame, 3 units inside its
/// edges (read from the surface, allowing for the pixel grid).
bool hasFrame(GameTable& t, int code);
