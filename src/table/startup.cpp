// Start-up: everything the whole run needs, made ready once before the first
// hand: the subset table, the computer's hand slots, the settings, the two
// sound devices (their files loaded after the first frame) and the first dealer.

#include "platform/core/fault.h"
#include "platform/core/files.h"
#include "platform/core/random.h"
#include "table/frmscopa.h"
#include "table/settings.h"

namespace {
// One line for each fault: the game starts anyway with a sound value for
// each bad line, and the file stays as it is until a menu rewrites it.
void reportSettingsProblems(const QStringList& problems) {
  for (QString said : problems) {
    said.replace(QLatin1Char('\n'), QLatin1Char(' '));
    said.replace(QLatin1Char('\r'), QLatin1Char(' '));
    platform::reportFault(said);
  }
}
}  // namespace

void FrmScopa::Form_Load() {
  GO.onClick = [this] { GO_Click(); };
  Option1.setOnClick([this](int index) { Option1_Click(index); });

  setWindowState(vbMaximized);
  Trova_Combinazioni();

  // the computer's hand: three backs, the design holds the first
  dorso.Load(1);
  dorso.Load(2);

  const QString folder = platform::programFolder();
  const QString path = folder + QStringLiteral("/config.kzq");
  const SettingsRead read = readSettingsFile(path);
  reportSettingsProblems(read.problems);

  // the reader gives only values in range; the menus are asked anyway, so
  // that nothing from a file ever indexes an item that is not there
  std::uint8_t rate = read.values.playRate;
  if (!velocita_gioco.exists(rate)) rate = Settings{}.playRate;
  canzone = read.values.song;
  if (!canzoni.exists(canzone)) canzone = Settings{}.song;

  velocita_gioco(rate).setChecked(true);
  canzoni(canzone).setChecked(true);
  velocita = static_cast<std::uint8_t>(10 * rate);

  // the soundfont is loaded with what these songs play, whichever is chosen
  QStringList songFiles;
  for (int i = canzoni.LBound(); i <= canzoni.UBound(); ++i)
    if (i != 0 && canzoni.exists(i)) songFiles << songFile(i);
  platform::setSongFiles(songFiles);

  if (canzone != 0) {
    MMC1.setNotify(true);
    MMC1.setUpdateInterval(0);
    MMC1.setFileName(songFile(canzone));
  }

  // kept as the file holds it, to be written back so; the card size keeps
  // within what can be pressed and what fits the window (measureCards)
  scalaCarte = read.values.scalePercent / 100;

  MMCw.setNotify(true);
  MMCw.setUpdateInterval(0);
  MMCw.setCommand(QStringLiteral("Close"));
  MMCw.setFileName(folder + QStringLiteral("/carta.wav"));
  // The files are loaded once the window is up: the first frame does not
  // wait for the sound output and its libraries, nor share the machine with them.
  afterFirstFrame([this] { openDevices(); });

  platform::randomize();
  mazziere = static_cast<std::uint8_t>(static_cast<int>(2 * platform::rnd()) + 1);
}

void FrmScopa::openDevices() {
  // opened on the song but not started: every hand starts it; a choice in
  // the menu since has opened its own song, or none
  if (canzone != 0 && !songFromMenu) MMC1.setCommand(QStringLiteral("Open"));
  MMCw.setCommand(QStringLiteral("Open"));
}

// Both menus write only their own line, over the file as it stands then,
// and only when the choice changed it: choosing what is already chosen
// leaves the file alone. A folder the player may not write to costs only the
// memory of the choice: it holds for this run, and the game goes on.
void FrmScopa::saveSettings(int line, int value) {
  const QString path = platform::programFolder() + QStringLiteral("/config.kzq");
  const Settings held{canzone, static_cast<std::uint8_t>(velocita / 10), scalaCarte * 100};
  if (!writeSettingsChoice(path, line, value, held))
    platform::reportFault(
        QStringLiteral("cannot write %1; the choice holds until the game ends").arg(platform::quotedPath(path)));
}
