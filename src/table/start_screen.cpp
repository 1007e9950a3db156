// The start screen of a match: a blue panel with the banner, the three game
// types, GO and both mascots at play, until the player presses GO.
#include "platform/core/events.h"
#include "table/frmscopa.h"

namespace {
constexpr platform::Colour panelBlue = 0xFF0000;
constexpr platform::Colour black = 0x000000;
}  // namespace

void FrmScopa::presentazione() {
  totGiocatore = 0;
  totComputer = 0;

  const float cx = centroX, cy = centroY;
  filledBox(cx - 200, cy - 250, cx + 200, cy + 210, panelBlue);
  box(cx - 202, cy - 252, cx + 202, cy + 212, black);

  // The banner squeezed to three times the sign's box, as the sign measures
  // in the window at its full size, the size the drawing is kept at: measured
  // in a window shrunk for now, it stays too large on the drawing once the
  // window is maximised again.
  const auto w = static_cast<float>(Picture2.Width() * pixelsPerUnitX() / fullSizePixelsPerUnitX());
  const auto h = static_cast<float>(Picture2.Height() * pixelsPerUnitY() / fullSizePixelsPerUnitY());
  paintPicture(Picture4.Picture(), cx - 1.5f * w, cy - 100, 3 * w, 3 * h);

  for (int i = 0; i <= 2; ++i) Option1(i).setVisible(true);
  GO.setVisible(true);

  for (int i = 1; i <= 10; ++i) {
    Gorilla(i).Move(cx - 100, GO.Top() + GO.Height() + 10);
    Gorilla(i).setVisible(true);
  }
  Timer1.setEnabled(true);
  for (int i = 1; i <= 5; ++i) {
    Mask2(i).Move(cx + 10, GO.Top() + GO.Height() + 20);
    Mask2(i).setVisible(true);
  }
  Timer2.setEnabled(true);

  avvio = false;
  platform::doEvents();  // the screen is up before the first look at GO
  // a deal and its song follow GO: the synthesiser loads while the player chooses
  MMC1.prepare();
  platform::waitUntil([this] { return avvio; });

  for (int i = 0; i <= 2; ++i) Option1(i).setVisible(false);
  GO.setVisible(false);
  Timer1.setEnabled(false);
  Timer2.setEnabled(false);

  // parked where the ace sweep shows them during play
  for (int i = 1; i <= 10; ++i) {
    Gorilla(i).setVisible(false);
    Gorilla(i).Move(100, cy - 180);
  }
  for (int i = 1; i <= 5; ++i) {
    Mask2(i).setVisible(false);
    Mask2(i).Move(100, cy + 100);
  }
}

void FrmScopa::GO_Click() {
  closeTextBoxes();
  avvio = true;
}

void FrmScopa::Option1_Click(int Index) {
  rigaPunti = 0;
  tipoPartita = static_cast<std::uint8_t>(Index);
}
