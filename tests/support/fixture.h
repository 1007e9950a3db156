#pragma once
// The windows of the game, built afresh for each test on the offscreen
// platform, in virtual time, with a fixed seed and a program folder of its own.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "score/frmscore.h"
#include "table/frmscopa.h"

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The program folder of this test: the settings file, songs and card sound.
  QString folder() const { return dir_.path(); }
  /// Replaces the settings file before the main window loads.
  void writeSettings(const QByteArray& content);

  /// The main window, loaded on first use (its start-up runs then).
  FrmScopa& table() { return frmscopa(); }
  FrmScore& sheet() { return frmscore(); }
  /// Shows the main window on the screen without entering a hand (its
  /// activation is ignored, as it is while a hand runs): for tests of the
  /// window itself.
  void showTableAside();

  /// Clicks a control of a shown window at its middle through the window
  /// system's input, as the player would.
  void clickThroughWindow(const platform::Control& c);

  /// Processes pending events once.
  void pump();
  /// Pumps until cond holds; fails the test if it never does within the
  /// virtual seconds given.
  bool pumpUntil(const std::function<bool()>& cond, double seconds = 600);

 private:
  QTemporaryDir dir_;
};

/// Runs virtual time until the sound output mixes nothing: the last notes of
/// a song closed or destroyed ring on for a while. False if they never end.
bool letTheMixFallSilent();

/// The folder of the project's assets (pictures, songs, the card sound).
QString assetsFolder();

/// Installed for every suite: a wait in virtual time that can never end fails
/// the test at once, saying where it waits and how the table stands, then
/// stops the run, since nothing can unwind through the game's waits.
void failStuckWait(const std::string& why);
