#pragma once
// The settings file "config.kzq": song, play rate and card scale, three
// numbers on three lines, read at start-up; a menu choice rewrites its own line.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

struct Settings {
  std::uint8_t song = 0;      // 0 none, 1..12 the Music menu's songs
  std::uint8_t playRate = 2;  // 1 Low, 2 Middle, 3 High
  float scalePercent = 100;   // card size in percent of the pictures' own
};

// What was read, with every bad line already replaced by its default, and one
// readable line per fault found (readSettingsFile names the file in each).
struct SettingsRead {
  Settings values;
  QStringList problems;
};

// The largest card scale accepted, in percent. At 800 percent a card is
// already taller than the whole table, so nothing above 1000 is a real choice;
// refusing it keeps absurd values such as 1e30 out of the card-size arithmetic.
inline constexpr float maxScalePercent = 1000;

// The smallest card scale the game plays at, in percent. The selection mark is
// a frame 3 units inside the card's edges, so a card must be more than 6 units
// wide for the player to see what is chosen: at 10 percent it is 6.2 x 11
// units, 6 x 11 pixels or more on a screen of 800 x 600. A smaller scale in
// the file is played at this one, and the file keeps what it holds.
inline constexpr float minPlayableScalePercent = 10;

// Line by line: CR LF, LF or CR, a leading byte order mark skipped, blanks
// around each number; a bad line costs only its own value.
SettingsRead parseSettings(const QByteArray& content);
// A file that is missing or cannot be read gives the defaults and one problem;
// a scale too small to play is kept, and said.
SettingsRead readSettingsFile(const QString& path);

// The three lines, " 3 \r\n 2 \r\n 100 \r\n", with "." whatever the locale.
QByteArray formatSettings(int song, float playRateIndex, float scalePercent);
// Replaces the file whole, never leaving it half written (see
// platform::writeFileAtomically); false when it could not be written.
bool writeSettingsFile(const QString& path, int song, float playRateIndex, float scalePercent);

// The file after a menu choice: line `line` (1 song, 2 play rate) set to
// `value`, every other line that reads as a good number written back with
// that number's own digits, and one that does not read given the game's own
// value from `held`. So a choice changes only its own line, and two copies of
// the game in one folder keep each other's choices.
QByteArray settingsWithChoice(const QByteArray& content, int line, double value, const Settings& held);
// Reads the file as it stands now and writes it back with the choice, as
// writeSettingsFile writes.
bool writeSettingsChoice(const QString& path, int line, double value, const Settings& held);
