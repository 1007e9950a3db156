/*
 * Lays out small tables on the real main window for tests. setUpTable comes first: it fixes the
 * card size, centre and grid origin that xPosto and yPosto read, then wipes the surface and
 * empties the grid. placeCard and layTable put a card in the grid, move its image and paint its
 * face, and hasFrame reads the selection frame back from the painted surface.
 */
#include "table_layout.h"

#include <QLayout>
#include <QWidget>

#include "engine/cards.h"
#include "platform/core/events.h"
#include "platform/forms/window.h"

void setUpTable(GameTable& t) {
  // the size of a maximised window on the test screen, without showing it
  // (showing would raise the window's activation, which starts a hand)
  if (t.window()->width() != 1024) {
    t.window()->resize(1024, 768);
    t.window()->layout()->activate();
    platform::doEvents();
  }
  t.larghezzaCarta = 62;
  t.altezzaCarta = 116;
  t.centroX = 400;
  t.centroY = 300;
  // With these values the grid starts at 400 - 124 - 9 = 267 across and 300 - 174 - 6 = 120 down.
  t.xTavolo = t.centroX - 2 * t.larghezzaCarta - 9;
  t.yTavolo = t.centroY - 1.5f * t.altezzaCarta - 6;
  t.yMazzo[1] = 2 * t.centroY - t.altezzaCarta - 5;
  t.yMazzo[2] = 5;
  t.Trova_Combinazioni();
  t.filledBox(0, 0, 800, 600, verdeTavolo);
  clearTable(t);
}

void clearTable(GameTable& t) {
  for (auto& riga : t.tavolo)
    for (int& posto : riga) posto = 0;
  for (int code = 1; code <= 40; ++code) t.carta(code).setTag(QString());
}

void placeCard(GameTable& t, int riga, int colonna, int code) {
  t.tavolo[riga][colonna] = code;
  t.carta(code).Move(t.xPosto(colonna), t.yPosto(riga));
  t.dipingiCarta(code, t.xPosto(colonna), t.yPosto(riga));
}

void layTable(GameTable& t, std::initializer_list<int> codes) {
  int i = 0;
  for (int code : codes) {
    // The index moves on 0 too, so each code keeps its place in scan order.
    if (code != 0) placeCard(t, scanOrder[i].riga, scanOrder[i].colonna, code);
    ++i;
  }
}

void showPlayed(GameTable& t, int code) {
  // Here 578 x 242, the spot the scripted player searches for the card in play.
  const float x = t.centroX + 178, y = t.centroY - t.altezzaCarta / 2;
  t.dipingiCarta(code, x, y);
  t.carta(code).Move(x, y);
}

int stackingOf(const platform::Control& c) {
  QWidget* w = c.widget();
  if (!w || !w->parentWidget()) return -1;
  return static_cast<int>(w->parentWidget()->children().indexOf(w));
}

namespace {
bool redNear(GameTable& t, float x, float y, bool alongX) {
  // Nine samples from -1 to +1 in steps of 0.25, so a frame line rounded onto a neighbouring pixel
  // still counts.
  for (float d = -1; d <= 1; d += 0.25f)
    if (t.Point(alongX ? x + d : x, alongX ? y : y + d) == rossoSelezione) return true;
  return false;
}
}  // namespace

bool hasFrame(GameTable& t, int code) {
  const float x = t.carta(code).Left(), y = t.carta(code).Top();
  const float w = t.larghezzaCarta, h = t.altezzaCarta;
  return redNear(t, x + 3, y + h / 2, true) && redNear(t, x + w - 3, y + h / 2, true) &&
         redNear(t, x + w / 2, y + 3, false) && redNear(t, x + w / 2, y + h - 3, false);
}
