// Where everything goes: the window is always 800 x 600 units, and the card
// size and the table grid are worked out afresh at every hand entry.
#include <algorithm>

#include "table/frmscopa.h"
#include "table/settings.h"

namespace {
// the outer size, in twips, of the window the card pictures were drawn for
constexpr float designOuterWidth = 15432;
constexpr float designOuterHeight = 12360;
}  // namespace

void FrmScopa::Form_Resize() {
  if (WindowState() != vbMinimized) {
    setScaleWidth(800);
    setScaleHeight(600);
  }
}

void FrmScopa::measureWindow() {
  fattoreX = Width() / designOuterWidth;
  fattoreY = Height() / designOuterHeight;
  centroX = ScaleWidth() / 2;
  centroY = ScaleHeight() / 2;
}

void FrmScopa::measureCards() {
  // The window again, as it stands now: a window manager may maximise it
  // only after the hand entry measured it, and the player may restore and
  // maximise it during the title and the start screen. A card measured in
  // one window and scaled by another comes out of any size.
  measureWindow();
  const float scala = std::max(scalaCarte, minPlayableScalePercent / 100);
  larghezzaCarta = fattoreX * carta(1).Width() * scala;
  altezzaCarta = fattoreY * carta(1).Height() * scala;
  const TableOrigin origin = tableOrigin(centroX, centroY, larghezzaCarta, altezzaCarta);
  xTavolo = origin.x;
  yTavolo = origin.y;
}

TableOrigin tableOrigin(float centreX, float centreY, float cardWidth, float cardHeight) {
  // four columns and three rows with gaps of 6 units, centred
  return {centreX - 2 * cardWidth - 9, centreY - 1.5f * cardHeight - 6};
}
