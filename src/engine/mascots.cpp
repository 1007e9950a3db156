#include "engine/game_table.h"

namespace {
// A cycle counter holds at 255 instead of wrapping: a wait for "6 cycles or
// more" that is still running when the count tops out keeps seeing it done.
void addCycle(std::uint8_t& giri) {
  if (giri < 255) ++giri;
}
}  // namespace

void GameTable::Timer1_Timer() {
  ++fotoGorilla;
  if (fotoGorilla >= 11) {
    fotoGorilla = 1;
    addCycle(giriGorilla);
  }
  if (Gorilla.exists(fotoGorilla)) Gorilla(fotoGorilla).ZOrder();
}

void GameTable::Timer2_Timer() {
  Timer2.setInterval(120);
  if (fotoMaschera == 0) Timer2.setInterval(2400);
  ++fotoMaschera;
  if (Mask2.exists(fotoMaschera)) Mask2(fotoMaschera).ZOrder();
  if (fotoMaschera >= 5) {
    Timer2.setInterval(2400);
    fotoMaschera = 0;
    addCycle(giriMaschera);
  }
}
