// The Music menu, and the song that starts again whenever it has played out.
#include "platform/core/files.h"
#include "table/frmscopa.h"

void FrmScopa::wireMusic() {
  canzoni.setOnClick([this](int i) { canzoni_Click(i); });
  MMC1.onDone = [this](int code) { MMC1_Done(code); };
  MMC1.onStopCompleted = [this](long code) { MMC1_StopCompleted(code); };
}

QString FrmScopa::songFile(int Index) {
  const QString folder = platform::programFolder();
  // a program in the root folder already ends in the separator
  const QString songFolder = folder.endsWith(QLatin1Char('/')) ? QStringLiteral("music/") : QStringLiteral("/music/");
  return folder + songFolder + canzoni(Index).Caption() + QStringLiteral(".mid");
}

void FrmScopa::canzoni_Click(int Index) {
  if (!canzoni.exists(Index)) return;
  const bool changed = canzone != Index;
  canzone = static_cast<std::uint8_t>(Index);
  songFromMenu = true;
  // the song that plays starts again from its beginning, chosen again
  MMC1.setCommand(QStringLiteral("close"));
  // "None" too takes the mark: a song checked while none plays would be a lie
  for (int i = canzoni.LBound(); i <= canzoni.UBound(); ++i)
    if (canzoni.exists(i)) canzoni(i).setChecked(i == Index);
  if (Index != 0) {
    MMC1.setFileName(songFile(Index));
    // a run that started on "None" never switched the reports on, and
    // without the report of the song's end it would not loop
    MMC1.setNotify(true);
    MMC1.setCommand(QStringLiteral("open"));
    MMC1.setFrom(0);
    MMC1.setCommand(QStringLiteral("play"));
  }
  if (changed) saveSettings(1, Index);
}

void FrmScopa::MMC1_Done(int /*NotifyCode*/) {
  // only the report of a song played to its end starts it again; the one
  // that follows an "open" comes with the song still at its start
  if (MMC1.Position() == MMC1.Length()) {
    MMC1.setFrom(0);
    MMC1.setCommand(QStringLiteral("Play"));
  }
}

void FrmScopa::MMC1_StopCompleted(long /*Errorcode*/) { MMC1.setFrom(0); }
