#include "engine/cards.h"
#include "engine/game_table.h"
#include "platform/core/random.h"

void GameTable::gioco2() {
  carteMano = 0;
  assiMano = 0;

  // a fresh table: no marks, no frames left from before
  for (const TablePlace& posto : scanOrder) {
    const int code = tavolo[posto.riga][posto.colonna];
    if (code != 0) {
      dipingiCarta(code, carta(code).Left(), carta(code).Top());
      carta(code).setTag(QString());
    }
  }
  ritardo(2);

  auto codice = [this](int slot) { return dorso(slot).Tag().toInt(); };
  for (int slot = 0; slot <= 2; ++slot) {
    if (codice(slot) != 0) {
      ++carteMano;
      if (isAce(codice(slot))) ++assiMano;
    }
  }

  // the first card in slot order that the capture search does not turn down
  bool trovata = false;
  for (postoMano = 0; postoMano <= 2; ++postoMano) {
    if (codice(postoMano) == 0) continue;
    cartaGiocata = codice(postoMano);
    valoreGiocata = cardValue(cartaGiocata);
    combina();
    if (cartaGiocata != 0) {
      trovata = true;
      break;
    }
  }

  if (!trovata) {
    int sette = 0;
    for (int slot = 0; slot <= 2; ++slot)
      if (isSeven(codice(slot))) ++sette;
    // a random discard: never the settebello from a hand of sevens, never an
    // ace while a card that is not an ace is held
    for (;;) {
      postoMano = static_cast<int>(platform::rnd() * 3);
      if (codice(postoMano) == 0) continue;
      cartaGiocata = codice(postoMano);
      if (carteMano == 1) break;
      if (carteMano == sette) {
        if (cartaGiocata == settebello) continue;
        break;
      }
      if (carteMano > assiMano && isAce(cartaGiocata)) continue;
      break;
    }
    valoreGiocata = cardValue(cartaGiocata);
    nCarteDaMuovere = 0;
    if (isAce(cartaGiocata) && postiVuoti < 12) spazzatavolo();
  }

  // show the play
  suonaCarta();
  const float x = dorso(postoMano).Left(), y = dorso(postoMano).Top();
  filledBox(x, y - 1, x + larghezzaCarta, y + altezzaCarta, verdeTavolo);
  const float xSpot = centroX + 178, ySpot = centroY - altezzaCarta / 2;
  dipingiCarta(cartaGiocata, xSpot, ySpot);
  carta(cartaGiocata).Move(xSpot, ySpot);
  dorso(postoMano).setTag(QStringLiteral("0"));
  ritardo(2);
}
