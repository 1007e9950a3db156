#pragma once
// The shuffle as a plain rule: the deck drawn card by card from a pool.

/// One draw of the whole deck: `pool`(1..40) is filled with the codes, the
/// generator is seeded from the clock, and every position takes a card still
/// in the pool, each equally likely. The pool is all 0 afterwards.
void drawDeck(int (&deck)[41], int (&pool)[41]);

/// Draws decks until the four first codes do not add up to exactly 40.
/// Returns how many decks were drawn.
int shuffleDeck(int (&deck)[41], int (&pool)[41]);
