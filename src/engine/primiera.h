#pragma once
// The primiera: each side's best card of every suit, and who has the higher total.

/// The card digits (code mod 10, 0 a re) from the best primiera card to the
/// worst; a card's rank is the place of its digit here, counted from 1.
constexpr char primieraOrder[] = "7615432890";

/// The primiera points of a card's digit (code mod 10, 0 for a re); any other number is worth 0.
int valoresettanta(int digit);

/// From prese and carteGiocatore, writes totSettanta, settanta and vincitorePrimiera.
void calcsettanta();
