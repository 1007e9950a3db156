// The player's mouse: a card of the hand to play, or table cards to mark for
// the capture. A press is told by the colour under it and by the lay-out of
// the hand row and the table grid, never by asking which picture lies there.
#include <QLatin1String>
#include <cmath>

#include "engine/cards.h"
#include "table/frmscopa.h"

void FrmScopa::Form_MouseDown(int /*Button*/, int /*Shift*/, float X, float Y) {
  // any press on the table puts the rules and the information away
  closeTextBoxes();

  // bare table, an empty place, a gap or a slot already played
  if (Point(X, Y) == verdeTavolo) return;

  const float w = larghezzaCarta, h = altezzaCarta;
  if (stato == Stato::gioco1) {
    const float L = centroX - 1.5f * w - 6;  // left edge of hand slot 1
    if (!(X > L && X < L + 3 * (w + 6) && Y > 595 - h && Y < 595)) return;
    if (cartaGiocata != 0) return;  // this move's card is already down

    // slot 2 starts a unit left of its card, slot 3 right at its card's edge
    int slot = 1;  // the hand slot pressed, 1..3
    if (X > L + w + 5 && X < L + 3 * w + 12) slot = 2;
    if (X > L + 2 * w + 12) slot = 3;

    // Only a card still in its slot: the colour alone does not say so. A
    // pixel straddling slot 3's left edge shows that card, while a press in
    // it may lie left of the edge, in slot 2, whose card may be played.
    const int code = mazzo[carteDistribuite + slot - 3];
    const float xSlot = L + static_cast<float>(slot - 1) * (w + 6);
    if (std::fabs(carta(code).Left() - xSlot) > 0.5f || std::fabs(carta(code).Top() - (595 - h)) > 0.5f) return;

    cartaGiocata = code;
    valoreGiocata = cardValue(cartaGiocata);
    suonaCarta();

    platform::Image& c = carta(cartaGiocata);
    filledBox(c.Left(), c.Top(), c.Left() + w, c.Top() + h, verdeTavolo);
    const float xSpot = centroX + 178, ySpot = centroY - h / 2;
    dipingiCarta(cartaGiocata, xSpot, ySpot);
    c.Move(xSpot, ySpot);
  } else if (stato == Stato::selezione) {
    // rounded down, so a press above row 1 or left of the spare column is
    // never taken for the first place
    const int rigaTavolo = static_cast<int>(std::floor((Y - yTavolo) / (h + 6))) + 1;
    const int colonnaTavolo = static_cast<int>(std::floor((X - xTavolo) / (w + 6))) + 1;
    if (rigaTavolo < 1 || rigaTavolo > 3 || colonnaTavolo < 0 || colonnaTavolo > 4) return;

    // Column 0 holds the spare places; elsewhere too a place may be empty
    // under a painted pixel (a scopa card fanned over the spare column).
    const int n = tavolo[rigaTavolo][colonnaTavolo];
    if (n == 0) return;

    platform::Image& c = carta(n);
    if (c.Tag() == QLatin1String("SEL")) {
      c.setTag(QString());
      dipingiCarta(n, c.Left(), c.Top());  // covers the frame
    } else {
      segnaCarta(n);
    }
  }
}
