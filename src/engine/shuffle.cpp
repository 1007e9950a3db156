/*
 * Shuffles and deals. drawDeck fills the deck by drawing from a pool and redrawing any emptied
 * slot, and shuffleDeck repeats whole draws while the first four codes add up to 40. Mescola
 * clears the table and prese, shuffles into mazzo with prese as the pool (leaving it zero again),
 * lays mazzo 1..4 in row 2 and paints the deck.
 */
#include "engine/shuffle.h"

#include <cmath>

#include "engine/game_table.h"
#include "platform/core/random.h"

void drawDeck(int (&deck)[41], int (&pool)[41]) {
  for (int i = 1; i <= 40; ++i) pool[i] = i;
  pool[0] = 0;
  // a fresh seed on every call, even when the clock stands still, so that a
  // rejected deck is never drawn again
  platform::randomize();
  for (int p = 1; p <= 40; ++p) {
    int m;
    do {
      // pool[0] is always 0, so a draw of index 0 is rejected like a card already taken.
      m = static_cast<int>(platform::rnd() * 41);
    } while (pool[m] == 0);
    deck[p] = pool[m];
    pool[m] = 0;
  }
}

int shuffleDeck(int (&deck)[41], int (&pool)[41]) {
  int decks = 0;
  do {
    drawDeck(deck, pool);
    ++decks;
  } while (deck[1] + deck[2] + deck[3] + deck[4] == 40);
  return decks;
}

void GameTable::Mescola() {
  for (auto& riga : tavolo)
    for (int& posto : riga) posto = 0;
  for (int& p : prese) p = 0;

  tentativiMescola = shuffleDeck(mazzo, prese);

  Verde(0).setVisible(true);
  Verde(1).setVisible(true);
  Rosso(0).setVisible(true);
  Rosso(1).setVisible(true);

  carteDistribuite = 0;
  tendina(*this, verdeTavolo);

  for (int c = 1; c <= 4; ++c) {
    ++carteDistribuite;
    const int code = mazzo[carteDistribuite];
    tavolo[2][c] = code;
    const float x = xTavolo + static_cast<float>(c - 1) * (larghezzaCarta + 6);
    const float y = centroY - altezzaCarta / 2;
    carta(code).Move(x, y);
    dipingiCarta(code, x, y);
  }

  yMazzo[1] = std::nearbyint(2 * centroY - altezzaCarta - 5);
  yMazzo[2] = 5;
  paintPicture(Mazzo.Picture(), 680, yMazzo[mazziere == 2 ? 2 : 1], larghezzaCarta, altezzaCarta);

  MMC1.setCommand(QStringLiteral("Play"));
}

void GameTable::daicarte() {
  const float w = larghezzaCarta, h = altezzaCarta;
  for (int k = 0; k <= 2; ++k) {
    const int p = ++carteDistribuite;
    const float x = centroX - 1.5f * w - 6 + (w + 6) * static_cast<float>(k);
    dipingiCarta(mazzo[p], x, 595 - h);
    carta(mazzo[p]).Move(x, 595 - h);
    // Deck slots 5..22 are the player's and 23..40 the computer's, so p + 18 pairs them; with p =
    // 5, 6, 7 the backs hold codes 23, 24, 25.
    dorso(k).setTag(QString::number(mazzo[p + 18]));
    paintPicture(dorso(k).Picture(), x, 5, w, h);
    dorso(k).Move(x, 5);
  }
}
