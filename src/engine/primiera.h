#pragma once
// The primiera: each side's best card of every suit, and who has the higher total.

/// The primiera points of a card's digit (code mod 10, 0 for a re); any other number is worth 0.
int valoresettanta(int digit);

/// From prese and carteGiocatore, writes totSettanta, settanta and vincitorePrimiera.
void calcsettanta();
