#include <cmath>

#include "engine/cards.h"
#include "engine/game_table.h"
#include "engine/pause.h"
#include "platform/core/events.h"
#include "platform/core/random.h"

// positions in the move list are whole units, halves to even
void GameTable::listToMove(int entry, int code) {
  carteDaMuovere[entry] = code;
  xDaMuovere[entry] = static_cast<int>(std::lrint(carta(code).Left()));
  yDaMuovere[entry] = static_cast<int>(std::lrint(carta(code).Top()));
}

void GameTable::muovicarte(bool spazzataFinale) {
  const float w = larghezzaCarta, h = altezzaCarta;
  const float xCarta = carta(cartaGiocata).Left();
  const float yCarta = carta(cartaGiocata).Top();

  if (nCarteDaMuovere == 0) {
    // a discard: the card goes to a random free place of the grid
    bool libero = false;
    for (int i = 0; i < gridPlaces; ++i) libero = libero || tavolo[scanOrder[i].riga][scanOrder[i].colonna] == 0;
    int riga = 0, colonna = 0;
    if (libero) {
      do {
        riga = static_cast<int>(3 * platform::rnd() + 1);
        colonna = static_cast<int>(4 * platform::rnd() + 1);
      } while (tavolo[riga][colonna] != 0);
    } else {
      // All twelve places taken (a card laid past more than eight candidates,
      // or one that finds nothing on a full table): the card goes to the first
      // free spare place, in the column left of the grid, where the capture
      // search, the ace sweep and the end-of-hand sweep find it like any other
      // table card. Every scan of the table goes through scanOrder.
      for (int i = gridPlaces; i < tablePlaces && riga == 0; ++i)
        if (tavolo[scanOrder[i].riga][scanOrder[i].colonna] == 0) {
          riga = scanOrder[i].riga;
          colonna = scanOrder[i].colonna;
        }
    }
    if (riga != 0) {
      carta(cartaGiocata).Move(xPosto(colonna), yPosto(riga));
      dipingiCarta(cartaGiocata, xPosto(colonna), yPosto(riga));
      filledBox(xCarta, yCarta - 1, xCarta + w, yCarta + h, verdeTavolo);
      tavolo[riga][colonna] = cartaGiocata;
      carta(cartaGiocata).setTag(QString());
    } else {
      // Fifteen cards on the table and none for this one to take: it cannot
      // be laid, so it goes face down to its own side's pile, counted there
      // at the end of the hand; no capture, no scopa, ultimaPresa unchanged.
      filledBox(xCarta, yCarta - 1, xCarta + w, yCarta + h, verdeTavolo);
      paintPicture(Mazzo.Picture(), 100, yMazzo[turno], w, h);
      carta(cartaGiocata).setTag(QString());
      if (turno == 1) prese[++carteGiocatore] = cartaGiocata;
    }
  } else {
    int n = nCarteDaMuovere;
    // the taken cards pile up above the played card, 0.3 card heights apart
    for (int k = 1; k <= n; ++k) {
      ritardo(1);
      const int code = carteDaMuovere[k];
      if (code == 0) continue;  // a hole keeps its step of the stack empty
      filledBox(static_cast<float>(xDaMuovere[k] - 1), static_cast<float>(yDaMuovere[k] - 1),
                static_cast<float>(xDaMuovere[k]) + w, static_cast<float>(yDaMuovere[k]) + h, verdeTavolo);
      const float y = yCarta - 0.3f * static_cast<float>(k) * h;
      dipingiCarta(code, xCarta, y);
      carta(code).Move(xCarta, y);
    }
    ritardo(2);
    ultimaPresa = turno;

    while (n > 0 && carteDaMuovere[n] == 0) --n;
    nCarteDaMuovere = n;

    // the top card slides down onto the played card, one 2-unit step a frame
    if (n > 0) {
      const int cima = carteDaMuovere[n];
      float yScorri = carta(cima).Top();
      while (yScorri < yCarta) {
        yScorri += 2;
        dipingiCarta(cima, xCarta, yScorri + 1);
        filledBox(xCarta, yScorri - 3, xCarta + w, yScorri, verdeTavolo);
        platform::doEvents();  // shows this step and waits for the next frame
      }
    }
    ritardo(1);
    paintPicture(Mazzo.Picture(), xCarta, yCarta + 2, w, h);
    ritardo(2);
    filledBox(xCarta, yCarta - 1, xCarta + w, yCarta + h + 3, verdeTavolo);
    paintPicture(Mazzo.Picture(), 100, yMazzo[turno], w, h);

    if (turno == 1) {
      if (!spazzataFinale) prese[++carteGiocatore] = cartaGiocata;
      for (int k = 1; k <= n; ++k)
        if (carteDaMuovere[k] != 0) prese[++carteGiocatore] = carteDaMuovere[k];
    }
  }

  // the taken cards leave the table
  int vuoti = 0;
  for (const TablePlace& posto : scanOrder) {
    int& code = tavolo[posto.riga][posto.colonna];
    if (code != 0 && carta(code).Tag() == QLatin1String("SEL")) {
      carta(code).setTag(QString());
      code = 0;
    }
    if (code == 0) ++vuoti;
  }

  // a table left empty is a scopa, except on the hand's last play and in its final sweep
  const bool ultimaGiocata = carteDistribuite == 22 && mosseMano == 6;
  if (vuoti == tablePlaces && !ultimaGiocata && !spazzataFinale) {
    ++scope[turno];
    const float segno = turno == 1 ? -1.0f : 1.0f;
    dipingiCarta(cartaGiocata, w + 100, yMazzo[turno] + segno * static_cast<float>(scope[turno] - 1) * 25);
    Picture2.setVisible(true);
    ritardo(120.0f / static_cast<float>(effectiveRate(velocita)));
    Picture2.setVisible(false);
  }

  for (int k = 1; k <= nCarteDaMuovere; ++k) carteDaMuovere[k] = 0;
}
