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
  // A scale too small to press is played at the smallest that can be, one too
  // large for the window at the largest that fits; scalaCarte keeps what the
  // file holds, to be written back so.
  const float width = fattoreX * carta(1).Width(), height = fattoreY * carta(1).Height();
  const float smallest = minPlayableScalePercent / 100;
  const float scala =
      std::clamp(scalaCarte, smallest, std::max(smallest, largestFittingScale(centroX, centroY, width, height)));
  larghezzaCarta = width * scala;
  altezzaCarta = height * scala;
  const TableOrigin origin = tableOrigin(centroX, centroY, larghezzaCarta, altezzaCarta);
  xTavolo = origin.x;
  yTavolo = origin.y;
}

TableOrigin tableOrigin(float centreX, float centreY, float cardWidth, float cardHeight) {
  // four columns and three rows with gaps of 6 units, centred
  return {centreX - 2 * cardWidth - 9, centreY - 1.5f * cardHeight - 6};
}

float largestFittingScale(float centreX, float centreY, float cardWidth, float cardHeight) {
  // the hand rows lie 5 units inside the window's edges, the middle row on its centre
  const float tallest = (centreY - 5) / 1.5f;
  // the played card lies 178 units right of the centre, the table's last
  // column ends 2 cards and 9 units right of it; the face-down piles end a
  // card right of 100, the hand's first card starts 1.5 cards and 6 units
  // left of the centre
  const float widest = std::min((178.0f - 9) / 2, (centreX - 106) / 2.5f);
  return std::min(tallest / cardHeight, widest / cardWidth);
}
