// The player's move: a card from the hand, then, when it has something to
// take, the table cards the player marks until they make a legal capture.
#include <QLatin1String>
#include <cmath>

#include "engine/cards.h"
#include "engine/game_table.h"
#include "platform/core/events.h"

namespace {
bool segnata(GameTable& t, int code) { return t.carta(code).Tag() == QLatin1String("SEL"); }

// Every table card painted afresh where it lies: frames go, marks stay.
void ridipingiTavolo(GameTable& t) {
  for (const TablePlace& posto : scanOrder) {
    const int code = t.tavolo[posto.riga][posto.colonna];
    if (code != 0) t.dipingiCarta(code, t.carta(code).Left(), t.carta(code).Top());
  }
}
}  // namespace

void GameTable::gioco1() {
  stato = Stato::gioco1;
  platform::waitUntil([this] { return cartaGiocata != 0; });
  ++mosseMano;
  // the phase stays "gioco1" through the capture search and an ace sweep
}

void GameTable::verifica() {
  combina();
  if (!presa) {
    ridipingiTavolo(*this);
    nCarteDaMuovere = 0;
  } else {
    // The marks as one pass found them, place by place (0: not marked).
    int segni[tablePlaces] = {};
    auto stessiSegni = [this, &segni] {
      for (int i = 0; i < tablePlaces; ++i) {
        const int code = tavolo[scanOrder[i].riga][scanOrder[i].colonna];
        if ((code != 0 && segnata(*this, code) ? code : 0) != segni[i]) return false;
      }
      return true;
    };

    for (;;) {
      int n = 0;
      for (int i = 0; i < tablePlaces; ++i) {
        const int code = tavolo[scanOrder[i].riga][scanOrder[i].colonna];
        segni[i] = code != 0 && segnata(*this, code) ? code : 0;
        if (segni[i] == 0) continue;
        ++n;
        listToMove(n, code);
      }
      nCarteDaMuovere = n;
      stato = Stato::selezione;
      sommaSelezione = 0;
      for (int k = 1; k <= n; ++k) sommaSelezione += cardValue(carteDaMuovere[k]);

      // A card of the played value on the table must be taken alone.
      const bool legale = sommaSelezione == valoreGiocata && !(stessoValore && n > 1);
      if (!legale) {
        // Passes over the same marks all end alike, so wait for a press to
        // change them rather than spinning; the next pass looks afresh.
        platform::waitUntil([&stessiSegni] { return !stessiSegni(); });
        continue;
      }
      // One look at the events: a press arriving in this very pass means the
      // player is still choosing, and the capture waits for the next pass.
      platform::doEvents();
      // The same cards still marked, not merely as many: otherwise the move
      // list would take cards the table no longer shows as chosen.
      if (stessiSegni()) break;
      ridipingiTavolo(*this);
    }
  }
  stato = Stato::nessuno;
  ritardo(1);
}
