/*
 * The constructor ties both timers to the mascot steps; the helpers paint a card at the card size,
 * frame and tag it as selected, and restart the card sound.
 */
#include "engine/game_table.h"

// the main window's client area as designed, in twips
GameTable::GameTable() : platform::Form(10044, 8340) {
  Timer1.onTimer = [this] { Timer1_Timer(); };
  Timer2.onTimer = [this] { Timer2_Timer(); };
}

GameTable::~GameTable() = default;

void GameTable::dipingiCarta(int code, float x, float y) {
  paintPicture(carta(code).Picture(), x, y, larghezzaCarta, altezzaCarta);
}

void GameTable::segnaCarta(int code) {
  platform::Image& c = carta(code);
  box(c.Left() + 3, c.Top() + 3, c.Left() + larghezzaCarta - 3, c.Top() + altezzaCarta - 3, rossoSelezione);
  // combina and the player's capture loop read this tag back to tell which cards are chosen.
  c.setTag(QStringLiteral("SEL"));
}

void GameTable::suonaCarta() {
  MMCw.setCommand(QStringLiteral("Play"));
  MMCw.setFrom(0);
}
