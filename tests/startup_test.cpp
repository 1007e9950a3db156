// Start-up: what the settings file, good or damaged, makes of the menus, the
// play rate, the card scale and the music, and what is said about it; the
// first dealer; and a start with no display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <optional>
#include <string>

#include "engine/modScopa.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/random.h"
#include "support/fixture.h"
#include "support/match_watch.h"
#include "support/scripted_player.h"
#include "table/settings.h"

namespace {

class StartUp : public GameFixture {
 protected:
  // Unloads the window so that the next reference starts the program afresh.
  void restart() {
    if (frmscopaForm().isLoaded()) frmscopaForm().form().unload(platform::Form::vbFormCode);
    pump();
  }

  std::optional<QByteArray> settingsFile() const {
    QFile f(folder() + "/config.kzq");
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
  }

  static int checkedItem(platform::MenuArray& menu) {
    int checked = -1;
    for (int i = menu.LBound(); i <= menu.UBound(); ++i)
      if (menu.exists(i) && menu(i).Checked()) checked = checked == -1 ? i : -2;  // -2: more than one
    return checked;
  }
};

TEST_F(StartUp, SettingsFileGoodAndDamaged) {
  struct Case {
    const char* name;
    std::optional<QByteArray> file;  // nothing: there is no file
    int song, rate;
    float scale;
    int lines;  // said on standard error, one for each bad line
  };
  const Case cases[] = {
      // clang-format off
      {"no song, Low",                  " 0 \r\n 1 \r\n 100 \r\n",          0, 1, 1.0f, 0},
      {"last song, High, small cards",  " 12 \r\n 3 \r\n 80 \r\n",          12, 3, 0.8f, 0},
      {"a song, Middle",                " 3 \r\n 2 \r\n 100 \r\n",          3, 2, 1.0f, 0},
      {"as an editor saves it",         "\xEF\xBB\xBF 3 \r\n 3 \r\n 90 \r\n", 3, 3, 0.9f, 0},
      {"carriage returns only",         " 5 \r 1 \r 70 \r",                 5, 1, 0.7f, 0},
      {"missing",                       std::nullopt,                       0, 2, 1.0f, 1},
      {"empty",                         "",                                 0, 2, 1.0f, 3},
      {"one line only",                 " 5 \r\n",                          5, 2, 1.0f, 2},
      {"a stray word on line 1",        "x 3 \r\n 2 \r\n 100 \r\n",         0, 2, 1.0f, 1},
      {"words",                         "five\r\nfast\r\nbig\r\n",          0, 2, 1.0f, 3},
      {"out of range",                  " 13 \r\n 0 \r\n 0 \r\n",           0, 2, 1.0f, 3},
      {"past 8 bits",                   " 257 \r\n 258 \r\n 100 \r\n",      0, 2, 1.0f, 2},
      {"rate too high, negative scale", " 7 \r\n 4 \r\n -20 \r\n",          7, 2, 1.0f, 2},
      {"an absurd scale",               " 1 \r\n 3 \r\n 1e30 \r\n",         1, 3, 1.0f, 1},
      {"a scale too small to play",     " 1 \r\n 3 \r\n 1 \r\n",            1, 3, 0.01f, 1},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    if (c.file)
      writeSettings(*c.file);
    else
      QFile::remove(folder() + "/config.kzq");

    testing::internal::CaptureStderr();
    FrmScopa& t = table();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_EQ(checkedItem(t.canzoni), c.song);
    EXPECT_EQ(checkedItem(t.velocita_gioco), c.rate);
    EXPECT_EQ(t.canzone, c.song);
    EXPECT_EQ(t.velocita, 10 * c.rate);
    EXPECT_FLOAT_EQ(t.scalaCarte, c.scale);
    // a song is opened from the music folder under its menu caption; "None" opens nothing
    const QString song = c.song == 0 ? QString() : folder() + "/music/" + t.canzoni(c.song).Caption() + ".mid";
    EXPECT_EQ(t.MMC1.FileName(), song);
    showTableAside();  // the devices load their files after the first frame
    EXPECT_EQ(t.MMC1.Length() > 0, c.song != 0) << "the song is open exactly when one is chosen";
    EXPECT_EQ(t.MMC1.Position(), 0) << "opened, not played";
    EXPECT_EQ(t.MMCw.FileName(), folder() + "/carta.wav");
    EXPECT_GT(t.MMCw.Length(), 0) << "the card sound is open";

    const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), c.lines) << said.toStdString();
    for (const QString& line : lines)
      EXPECT_TRUE(line.startsWith("spazzatavolo: ") && line.contains("config.kzq")) << line.toStdString();
    EXPECT_LE(said.count(folder()), 1) << "the folder named more than once: " << said.toStdString();
    EXPECT_EQ(settingsFile(), c.file) << "start-up never writes the file";
  }
}

// The devices load their files once the window has shown its first frame,
// each once; a choice in the Music menu before that is the one that plays.
TEST_F(StartUp, TheDevicesOpenOnceAfterTheFirstFrame) {
  struct Case {
    const char* name;
    int menuBefore;  // the Music item chosen before the first frame, -1 none
    int song;        // the song open after it, 0 none
    bool playing;
  };
  const Case cases[] = {
      // clang-format off
      {"the song of the settings",        -1, 3, false},
      {"another song from the menu",       5, 5, true},
      {"the same song from the menu",      3, 3, true},
      {"None from the menu",               0, 0, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    writeSettings(" 3 \r\n 2 \r\n 100 \r\n");
    FrmScopa& t = table();
    int opens = 0;  // an "Open" with the reports on raises one Done
    t.MMC1.onDone = [&](int) { ++opens; };
    EXPECT_EQ(t.MMC1.Length(), 0) << "a song loaded before the first frame";
    EXPECT_EQ(t.MMCw.Length(), 0) << "the card sound loaded before the first frame";
    if (c.menuBefore >= 0) t.canzoni(c.menuBefore).click();
    const long before = t.MMC1.Position();

    showTableAside();
    platform::waitUntil([] { return false; }, platform::now() + 0.5);
    t.Cls();  // frames after the first open nothing more
    platform::waitUntil([] { return false; }, platform::now() + 0.5);

    EXPECT_GT(t.MMCw.Length(), 0) << "the card sound is not open";
    EXPECT_EQ(opens, c.song != 0 ? 1 : 0);
    const QString song = c.song == 0 ? QString() : t.canzoni(c.song).Caption();
    EXPECT_EQ(t.MMC1.Length() > 0, c.song != 0);
    if (c.song != 0) {
      EXPECT_TRUE(t.MMC1.FileName().contains("/music/" + song + ".", Qt::CaseInsensitive))
          << t.MMC1.FileName().toStdString();
    }
    // the menu's song plays on from where it stood; the start-up's waits for the deal
    if (c.playing)
      EXPECT_GT(t.MMC1.Position(), before);
    else
      EXPECT_EQ(t.MMC1.Position(), 0);
  }
}

// A scale the file asks for that is too small to play is played at the
// smallest playable one, whole hands with every card once; and it is what
// the menus write back.
TEST_F(StartUp, TinyScalesPlayAtTheSmallestPlayableScale) {
  for (const char* percent : {"1", "10"}) {
    SCOPED_TRACE(percent);
    restart();
    writeSettings(QByteArray(" 0 \r\n 3 \r\n ") + percent + " \r\n");
    ScriptedPlayer player(3);
    player.gameType = 1;
    player.install();
    MatchWatch watch;
    testing::internal::CaptureStderr();
    table().Show();
    ASSERT_TRUE(watch.waitForScoredHand());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(watch.faults, 0);

    FrmScopa& t = table();
    const float smallest = minPlayableScalePercent / 100;
    EXPECT_NEAR(t.larghezzaCarta, t.fattoreX * t.carta(1).Width() * smallest, 1e-4);
    EXPECT_NEAR(t.altezzaCarta, t.fattoreY * t.carta(1).Height() * smallest, 1e-4);
    t.velocita_gioco(2).click();
    EXPECT_EQ(settingsFile(), QByteArray(" 0 \r\n 2 \r\n ") + percent + " \r\n");
  }
}

// A song that is missing, opened at start-up as ".mid" and from the menu as
// ".MID", chosen again and again: said once.
TEST_F(StartUp, AMissingSongIsSaidOnce) {
  writeSettings(" 4 \r\n 2 \r\n 100 \r\n");
  testing::internal::CaptureStderr();
  const QString song = table().canzoni(4).Caption();  // the menus' captions come with the window
  restart();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(QFile::remove(folder() + "/music/" + song + ".mid")) << "no song 4 to take away";

  testing::internal::CaptureStderr();
  FrmScopa& t = table();
  t.canzoni(4).click();
  t.canzoni(4).click();
  const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
  EXPECT_EQ(said.count(song, Qt::CaseInsensitive), 1) << said.toStdString();
}

// Started where there is no display, the game says so in one line and ends
// with status 1, whatever platform Qt would have tried.
TEST(NoDisplay, OneLineAndStatusOne) {
  const struct {
    const char* name;
    QStringList env;
  } cases[] = {
      // clang-format off
      {"nothing set",                    {}},
      {"an X display with no server",    {"DISPLAY=:97"}},
      {"xcb asked for, no display",      {"QT_QPA_PLATFORM=xcb"}},
      {"wayland asked for, none there",  {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-97"}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess game;
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    for (const QString& kv : c.env) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(SPAZZA_GAME), {});
    ASSERT_TRUE(game.waitForStarted());
    if (!game.waitForFinished(30000)) {
      game.kill();
      game.waitForFinished();
      FAIL() << "the game did not end";
    }
    const QString said = QString::fromLocal8Bit(game.readAllStandardError());
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit) << "crashed: " << said.toStdString();
    EXPECT_EQ(game.exitCode(), 1);
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith("spazzatavolo: needs a graphical display")) << said.toStdString();
    EXPECT_TRUE(said.contains("xvfb-run")) << said.toStdString();
  }
}

TEST_F(StartUp, EachSideDealsTheFirstHandAboutHalfTheRuns) {
  constexpr int runs = 200;
  int playerDeals = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    restart();
    platform::useFixedSeed(static_cast<unsigned long long>(seed));
    table();
    ASSERT_TRUE(mazziere == 1 || mazziere == 2) << "seed " << seed << ": " << int(mazziere);
    if (mazziere == 1) ++playerDeals;
  }
  EXPECT_GT(playerDeals, runs * 35 / 100);
  EXPECT_LT(playerDeals, runs * 65 / 100);
}

}  // namespace
