// One whole hand: turns, deals, the cards left to the last capturer, the
// hand's counts and primiera, then the score sheet.
#include <cmath>

#include "engine/cards.h"
#include "engine/game_table.h"
#include "engine/modScopa.h"
#include "engine/primiera.h"
#include "platform/core/events.h"

void GameTable::gioco() {
  const float w = larghezzaCarta, h = altezzaCarta;

  // the side on move shows green, the other red
  Verde(0).Move(620, 600 - h / 2 - 32);
  Rosso(0).Move(620, 600 - h / 2 - 32);
  Verde(1).Move(620, h / 2);
  Rosso(1).Move(620, h / 2);

  mosseMano = 0;
  denariGiocatore = 0;
  carteGiocatore = 0;
  scope[1] = 0;
  scope[2] = 0;
  // nobody has captured yet in this hand, whatever the last one left
  ultimaPresa = 0;

  auto nuovaMossa = [this](int lato) {
    turno = lato;
    cartaGiocata = 0;
    valoreGiocata = 0;
    nCarteDaMuovere = 0;
    sommaSelezione = 0;
  };
  auto mossaGiocatore = [this, &nuovaMossa] {
    nuovaMossa(1);
    Verde(0).ZOrder();
    Rosso(1).ZOrder();
    gioco1();
    verifica();
    muovicarte();
  };
  auto mossaComputer = [this, &nuovaMossa] {
    nuovaMossa(2);
    Verde(1).ZOrder();
    Rosso(0).ZOrder();
    ritardo(1);
    gioco2();
    ++mosseMano;
    muovicarte();
  };

  // the side that did not deal leads every deal; the dealer plays last
  const int primo = mazziere == 1 ? 2 : 1;
  int lato = primo;
  for (;;) {
    if (lato == 1) {
      mossaGiocatore();
    } else {
      mossaComputer();
    }
    if (mosseMano != 6) {
      lato = 3 - lato;
      continue;
    }
    if (carteDistribuite == 22) break;
    ritardo(1);
    mosseMano = 0;
    daicarte();
    // the deck is spent: the dealer, on move now, has it on their side
    if (carteDistribuite == 22) filledBox(680, yMazzo[turno], 680 + w, yMazzo[turno] + h, verdeTavolo);
    lato = primo;
  }

  // the cards left on the table go to the last capturer, with no scopa
  ritardo(1);
  int n = 0;
  for (const TablePlace& posto : scanOrder) {
    const int code = tavolo[posto.riga][posto.colonna];
    if (code == 0) continue;
    ++n;
    listToMove(n, code);
  }
  nCarteDaMuovere = n;
  // A hand with no capture at all would need thirty-six plays that take
  // nothing; should it come, the dealer, who played last, gets the table.
  turno = ultimaPresa != 0 ? ultimaPresa : mazziere;
  if (n >= 1) muovicarte(true);

  settebelloGiocatore = false;
  for (int i = 1; i <= carteGiocatore; ++i) {
    if (prese[i] <= 10) ++denariGiocatore;
    if (prese[i] == settebello) settebelloGiocatore = true;
  }

  // the computer's pile: every card the player did not take, in order
  bool delGiocatore[41] = {};
  for (int i = 1; i <= carteGiocatore; ++i) delGiocatore[prese[i]] = true;
  int k = carteGiocatore;
  for (int code = 1; code <= 40; ++code)
    if (!delGiocatore[code]) prese[++k] = code;

  calcsettanta();
  ritardo(2);
  // this show, and no other activation of the sheet, scores the hand
  handToScore = true;
  frmscoreHandle().form().Show();
  // The show's activation may never come: the sheet was already the active
  // window, or the player switched away before it was delivered. The hand is
  // scored all the same, before anything queued after it; a second call
  // finds nothing left to score.
  platform::post([] {
    if (frmscoreHandle().isLoaded()) frmscoreHandle().form().Form_Activate();
  });
}
