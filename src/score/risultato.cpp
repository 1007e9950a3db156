// Scoring a hand on the sheet: its row, the totals, the dealer and the token.
#include <QString>

#include "engine/modScopa.h"
#include "score/frmscore.h"
#include "score/scoring.h"
#include "score/sheet_colours.h"

namespace {
// a number as the sheet writes it: a blank where a minus would stand
QString asNumber(int n) { return n < 0 ? QString::number(n) : QStringLiteral(" ") + QString::number(n); }

QString yesNo(bool b) { return b ? QStringLiteral("YES") : QStringLiteral("NO"); }
}  // namespace

void FrmScore::risultato() {
  if (tipoPartita == 0) {  // a single game shows this hand's points alone
    totGiocatore = 0;
    totComputer = 0;
  }

  Command1.Move(125, 520, 150, 30);
  Command2.Move(525, 520, 150, 30);
  Command1.setVisible(true);
  Command2.setVisible(true);
  LBLtit.setVisible(true);

  mazziere = mazziere == 1 ? 2 : 1;  // the deal passes after every hand

  LBLdat(1).setCaption(nomeGiocatore);
  LBLdat(2).setCaption(QStringLiteral("Computer"));
  for (int i = 1; i <= 2; ++i) {
    LBLdat(i).setForeColor(sheetMaroon);
    LBLdat(i).setVisible(true);
  }

  // one side always holds the settebello; a primiera tie gives it to nobody
  const QString player[5] = {asNumber(carteGiocatore), asNumber(denariGiocatore), yesNo(vincitorePrimiera == 1),
                             yesNo(settebelloGiocatore), asNumber(scope[1])};
  const QString computer[5] = {asNumber(40 - carteGiocatore), asNumber(10 - denariGiocatore),
                               yesNo(vincitorePrimiera == 2), yesNo(!settebelloGiocatore), asNumber(scope[2])};
  const int riga = rigaPunti;
  for (int i = riga + 13; i <= riga + 22; ++i) {
    const int colonna = i - riga - 13;  // 0..4 the player's half, 5..9 the computer's
    // a single game played again rewrites its row: the cell is the one already there
    auto& cell = LBLdat.Load(i);
    cell.Move(static_cast<float>(colonna * 70 + (colonna < 5 ? 20 : 82)), static_cast<float>(2 * riga + 91), 67.8f, 15);
    cell.setForeColor(sheetMaroon);
    cell.setFontSize(8);
    cell.setCaption(colonna < 5 ? player[colonna] : computer[colonna - 5]);
    cell.setVisible(true);
  }

  const float yTotali = LBLdat(LBLdat.UBound()).Top() + 16;  // top of the totals line
  lblTot(0).Move(20, yTotali, 348, lblTot(0).Height());
  lblTot(1).Move(432, yTotali, 348, lblTot(1).Height());
  lblTot(0).setVisible(true);
  lblTot(1).setVisible(true);

  scoreHand(currentHand(), totGiocatore, totComputer);
  const int p = totGiocatore, c = totComputer;
  lblTot(0).setForeColor(p > c ? sheetRed : sheetMaroon);
  lblTot(1).setForeColor(p < c ? sheetRed : sheetMaroon);
  lblTot(0).setCaption(asNumber(p));
  lblTot(1).setCaption(asNumber(c));

  Command1.setCaption(matchOver(tipoPartita, p, c) ? QStringLiteral("NEW GAME") : QStringLiteral("CONTINUE"));
  // a match writes each hand a row lower; past the 26th row the byte stays at 250
  if (tipoPartita > 0 && rigaPunti + 10 <= 255) rigaPunti = static_cast<std::uint8_t>(rigaPunti + 10);
}
