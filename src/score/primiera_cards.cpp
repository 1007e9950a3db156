// The cards each side made its primiera with, along the top of the sheet.
#include "engine/game_table.h"
#include "engine/modScopa.h"
#include "engine/primiera.h"
#include "score/frmscore.h"

void FrmScore::mostrasettanta() {
  auto* table = dynamic_cast<GameTable*>(&frmscopaHandle().form());
  for (int side = 1; side <= 2; ++side) {
    for (int suit = 1; suit <= 4; ++suit) {
      const int i = suit + (side - 1) * 4;
      auto& image = imgset(i);
      image.Move(static_cast<float>(side == 1 ? 50 * i : 500 + 50 * (i - 4)), 5);
      // 11: the side has no card of the suit; anything else out of 1..10 is no hand's result
      const int p = settanta[side][suit];
      if (p < 1 || p > 10) {
        image.setVisible(false);
        continue;
      }
      const int digit = primieraOrder[p - 1] - '0';
      const int code = (suit - 1) * 10 + (digit == 0 ? 10 : digit);
      if (!table || !table->carta.exists(code)) {
        image.setVisible(false);
        continue;
      }
      image.setPicture(table->carta(code).Picture());
      image.setVisible(true);
    }
  }
}
