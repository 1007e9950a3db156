#include <cmath>

#include "engine/cards.h"
#include "engine/game_table.h"
#include "platform/core/events.h"

void GameTable::spazzatavolo() {
  if (postiVuoti == 12) return;  // an empty table: the ace is simply laid

  // the mover's mascot plays through once before the table is taken
  if (turno == 1) {
    Timer2.setEnabled(true);
    for (int i = 1; i <= 5; ++i) {
      Mask2(i).setVisible(true);
      Mask2(1).ZOrder();
    }
    platform::waitUntil([] { return giriMaschera != 0; });
    Timer2.setEnabled(false);  // frame 5 stays in front
    ritardo(2);
    for (int i = 1; i <= 5; ++i) Mask2(i).setVisible(false);
    giriMaschera = 0;
  } else {
    Timer1.setEnabled(true);
    for (int i = 1; i <= 10; ++i) {
      Gorilla(i).setVisible(true);
      Gorilla(1).ZOrder();
    }
    platform::waitUntil([] { return giriGorilla >= 6; });
    giriGorilla = 0;
    fotoGorilla = 0;
    Timer1.setEnabled(false);
    for (int i = 1; i <= 10; ++i) Gorilla(i).setVisible(false);
  }

  // every table card is marked; the computer lists them, the player's target is their total
  valoreGiocata = 0;
  int n = 0;
  for (const TablePlace& posto : scanOrder) {
    const int code = tavolo[posto.riga][posto.colonna];
    if (code != 0) {
      segnaCarta(code);
      if (turno == 2) {
        ++n;
        listToMove(n, code);
      } else {
        valoreGiocata += cardValue(code);
      }
    }
    nCarteDaMuovere = n;
  }
  presa = true;
}
