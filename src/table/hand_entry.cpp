// Every hand is entered through the main window's activation: a new match
// first when the score sheet's token says so, then one whole hand. The
// window's close is here too.
#include <QLatin1String>

#include "engine/modScopa.h"
#include "platform/core/random.h"
#include "score/frmscore.h"
#include "table/frmscopa.h"

namespace {
constexpr platform::Colour blue = 0xFF0000;
constexpr platform::Colour wipeBlue = 0xFF5000;  // lighter than the ground, so the wipe shows

const QString credit = QStringLiteral("Spazzatavolo, dealt by its own small team");

// A hand runs inside its activation, and every wait in it processes events;
// the flag keeps a second activation from starting a hand inside the first,
// and is down again however the hand is left.
class HandRunningFlag {
 public:
  HandRunningFlag() { handRunning = true; }
  ~HandRunningFlag() { handRunning = false; }
  HandRunningFlag(const HandRunningFlag&) = delete;
  HandRunningFlag& operator=(const HandRunningFlag&) = delete;
};
}  // namespace

void FrmScopa::Form_Activate() {
  // The player switching to the sheet and back during a hand or a start
  // screen: the hand in progress goes on, no second one starts. Nor does one
  // start as a hand ends, before the sheet has scored it: the next hand goes
  // by the token that scoring writes.
  if (!handMayStart()) return;
  const HandRunningFlag running;

  Cls();
  measureWindow();
  setBackColor(blue);

  // The player came back here from a finished match's sheet instead of
  // pressing NEW GAME: the match goes as that button would end it, unseen.
  if (FrmScore* sheet = frmscoreForm().peek(); sheet && !sheet->continues()) sheet->closeMatch(false);
  // the sheet's button is the token; at the first hand of a match the sheet
  // is loaded for it, hidden, and reads "NEW GAME"
  const bool newMatch = !frmscore().continues();

  if (newMatch) {
    Text1.Move(0, 0);
    Text3.Move(0, 0);
    Text4.Move(0, 0);
    // centred on the blue while the title stands; the start screen paints it again in its panel
    Picture4.Move(centroX - Picture4.Width() / 2, centroY - Picture4.Height() / 2);
    Picture4.setVisible(true);
    for (int i = 0; i <= 2; ++i) {
      Option1(i).Move(centroX - Option1(i).Width() / 2, static_cast<float>(100 + 30 * i));
      Option1(i).setVisible(false);
    }
    GO.Move(centroX - GO.Width() / 2, 300);
    GO.setVisible(false);
    print(centroX - 50, 2 * centroY - 50, credit);
    // out of sight until the hand places them
    Verde(0).Move(800, 600);
    Verde(1).Move(800, 600);
    Rosso(0).Move(800, 600);
    Rosso(1).Move(800, 600);
    platform::randomize();
    for (int code = 1; code <= 40; ++code) carta(code).setTag(QString());
  }

  Picture2.Move(110, centroY);
  Picture2.setVisible(false);

  if (newMatch) {
    ritardo(10);  // the title
    nomeGiocatore = QStringLiteral("Player");
    Picture4.setVisible(false);
    tendina(*this, wipeBlue);
    presentazione();
  }

  Cls();
  measureCards();
  giriGorilla = 0;
  fotoGorilla = 0;
  giriMaschera = 0;
  fotoMaschera = 0;

  Mescola();
  daicarte();
  gioco();
}

void FrmScopa::Form_QueryUnload(int& /*Cancel*/, int unloadMode) {
  // the close box quits at once, from inside whatever wait is running
  if (unloadMode == vbFormControlMenu) platform::End();
}

void FrmScopa::Form_Unload(int& /*Cancel*/) {
  MMC1.setCommand(QStringLiteral("Close"));
  MMCw.setCommand(QStringLiteral("Close"));
}
