// The sheet's activation and its two buttons, which hand control back.
#include <QStringList>

#include "engine/modScopa.h"
#include "score/frmscore.h"
#include "score/sheet_colours.h"

void FrmScore::Form_Activate() {
  // Only the show that ends a hand scores it. Any other activation (the player
  // switching here from the table, a restore) would count the hand again or
  // score one half played: the sheet stays as it is.
  if (!handToScore) return;
  handToScore = false;

  LBLtit.Move(20, 5, ScaleWidth() - 40, 40);
  LBLdat(1).Move(20, 45, 348, 30);
  LBLdat(2).Move(432, 45, 348, 30);

  static const QStringList heads = {QStringLiteral("Carte"), QStringLiteral("Denari"), QStringLiteral("Primiera"),
                                    QStringLiteral("Settebello"), QStringLiteral("Scope")};
  int colonna = 0;                         // the half's offset among the heads: 0 the player's, 5 the computer's
  for (int lato = 1; lato <= 2; ++lato) {  // side: 1 the player, 2 the computer
    for (int i = colonna + 3; i <= colonna + 7; ++i) {
      auto& head = LBLdat.Load(i);
      head.Move(static_cast<float>((i - 3) * 70 + 20 + colonna * 62 / 5), 75, 67.8f, 15);
      head.setForeColor(sheetMaroon);
      head.setFontSize(8);
      head.setCaption(heads[i - colonna - 3]);
      head.setVisible(true);
    }
    colonna = 5;
  }

  risultato();
  mostrasettanta();
}

bool FrmScore::continues() const { return Command1.Caption() == QLatin1String("CONTINUE"); }

void FrmScore::closeMatch(bool wipe) {
  if (wipe) {
    for (platform::Control* c : Controls()) c->setVisible(false);
    tendina(*this, 0xFF0000);
  }
  rigaPunti = 0;
  unload(vbFormCode);
  totGiocatore = 0;
  totComputer = 0;
}

void FrmScore::Command1_Click() {
  // a finished hand is scored before anything is handed back
  if (handToScore) return;
  // In the middle of a hand the table only comes to the front: its activation
  // enters no hand while one runs, and the match stays as it is.
  if (!handRunning && !continues()) closeMatch(true);
  frmscopaHandle().form().Show();
}

void FrmScore::Command2_Click() {
  unload(vbFormCode);
  platform::End();
}
