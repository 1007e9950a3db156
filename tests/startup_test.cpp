// Start-up: what the settings file, good or damaged, makes of the menus, the
// play rate, the card scale and the music, and what is said about it; the
// first dealer; and a start with no display.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/random.h"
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
// smallest playable one, and one too large for the window at the largest that
// fits: whole hands with every card once, the hand rows clear of the table's
// middle row and the played card clear of the table. The menus write back
// what the file held.
TEST_F(StartUp, ScalesBeyondPlayableArePlayedAtTheNearestThatIs) {
  // clang-format off
  const struct { const char* percent; bool small; } cases[] = {
      {"1", true}, {"10", true}, {"200", false}, {"400", false}, {"1000", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    restart();
    writeSettings(QByteArray(" 0 \r\n 3 \r\n ") + c.percent + " \r\n");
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
    const float w = t.fattoreX * t.carta(1).Width(), h = t.fattoreY * t.carta(1).Height();
    const float scale = c.small ? minPlayableScalePercent / 100 : largestFittingScale(t.centroX, t.centroY, w, h);
    EXPECT_NEAR(t.larghezzaCarta, w * scale, 1e-4);
    EXPECT_NEAR(t.altezzaCarta, h * scale, 1e-4);
    if (!c.small) {
      EXPECT_GT(scale, 1) << "the design's own size fits";
      EXPECT_LE(5 + t.altezzaCarta, t.centroY - t.altezzaCarta / 2 + 1e-3) << "the computer's hand on the table";
      EXPECT_GE(595 - t.altezzaCarta, t.centroY + t.altezzaCarta / 2 - 1e-3) << "the player's hand on the table";
      EXPECT_LE(t.xTavolo + 4 * t.larghezzaCarta + 18, t.centroX + 178 + 1e-3) << "the played card on the table";
      EXPECT_GE(t.centroX - 1.5f * t.larghezzaCarta - 6, 100 + t.larghezzaCarta - 1e-3) << "the hand on the piles";
    }
    t.velocita_gioco(2).click();
    EXPECT_EQ(settingsFile(), QByteArray(" 0 \r\n 2 \r\n ") + c.percent + " \r\n");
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

// The game run as a player starts it, in the environment given; what it says.
struct GameRun {
  QProcess game;
  QString said;

  GameRun(const QString& program, const QStringList& vars) {
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    for (const QString& kv : vars) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    game.setProcessEnvironment(env);
    game.setReadChannel(QProcess::StandardError);
    game.start(program, {});
  }
  ~GameRun() {
    game.kill();
    game.waitForFinished();
  }
  // whether it ended by itself within the seconds given
  bool ends(int seconds) {
    const bool ended = game.waitForFinished(seconds * 1000);
    said += QString::fromLocal8Bit(game.readAllStandardError());
    return ended;
  }
  // whether it said `what` within the seconds given
  bool says(const QString& what, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!said.contains(what) && !deadline.hasExpired() && game.state() == QProcess::Running) {
      game.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
      said += QString::fromLocal8Bit(game.readAllStandardError());
    }
    return said.contains(what);
  }
};

// Started where no display can be had, the game says so in one line and ends
// with status 1, whatever platform Qt would have tried; a display whose
// server never answers is waited for a few seconds only. A platform plugin
// that is not there is named as what failed.
TEST(NoDisplay, OneLineAndStatusOne) {
  // an X display on the loopback that accepts and never answers
  const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int muteDisplay = 40;
  for (; muteDisplay < 100; ++muteDisplay) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(6000 + muteDisplay));
    if (::bind(mute, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(mute, 8) == 0) break;
  }
  ASSERT_LT(muteDisplay, 100) << "no free X display number on the loopback";
  const auto closeMute = qScopeGuard([mute] { ::close(mute); });
  const QString muteX = QStringLiteral("DISPLAY=127.0.0.1:%1").arg(muteDisplay);
  const QString noDisplay = "spazzatavolo: needs a graphical display";
  const QString noPlugin = "spazzatavolo: no Qt platform plugin \"bogus\"";
  const struct {
    const char* name;
    QStringList env;
    QString line;  // how the one line starts
  } cases[] = {
      // clang-format off
      {"nothing set",                         {},                                              noDisplay},
      {"an X display with no server",         {"DISPLAY=:97"},                                 noDisplay},
      {"an X server that never answers",      {muteX},                                         noDisplay},
      {"xcb asked for, no display",           {"QT_QPA_PLATFORM=xcb"},                         noDisplay},
      {"wayland, then xcb, neither there",    {"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=wayland-97"}, noDisplay},
      {"a platform that is not installed",    {"QT_QPA_PLATFORM=bogus", "DISPLAY=:97"},        noPlugin},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run(QStringLiteral(SPAZZA_GAME), c.env);
    ASSERT_TRUE(run.ends(30)) << "the game did not end";
    EXPECT_EQ(run.game.exitStatus(), QProcess::NormalExit) << "crashed: " << run.said.toStdString();
    EXPECT_EQ(run.game.exitCode(), 1);
    EXPECT_EQ(run.said.count('\n'), 1) << run.said.toStdString();
    EXPECT_TRUE(run.said.startsWith(c.line)) << run.said.toStdString();
    if (c.line == noDisplay) {
      EXPECT_TRUE(run.said.contains("xvfb-run")) << run.said.toStdString();
    }
  }
}

// Started from a folder whose name is not UTF-8, whatever the locale, the
// game reads the settings file and the card sound of that folder, and no other.
TEST(OwnFolder, FoundFromTheBytesOfItsPath) {
  const QTemporaryDir dir;
  const std::string latin1 = QFile::encodeName(dir.path()).toStdString() + "/caf\xe9";
  std::filesystem::create_directory(latin1);
  const auto removeLatin1 = qScopeGuard([&latin1] { std::filesystem::remove_all(latin1); });  // beyond QDir
  std::filesystem::copy_file(SPAZZA_GAME, latin1 + "/spazzatavolo");
  std::ofstream(latin1 + "/config.kzq") << " 99 \r\n 2 \r\n 100 \r\n";
  std::filesystem::create_symlink(latin1 + "/spazzatavolo", QFile::encodeName(dir.path()).toStdString() + "/game");
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    GameRun run(dir.path() + "/game", {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                                       QStringLiteral("LANG=%1").arg(locale), QStringLiteral("LC_ALL=%1").arg(locale)});
    // the card sound is missing, and said once the first frame is up
    ASSERT_TRUE(run.game.waitForStarted()) << run.game.errorString().toStdString();
    EXPECT_TRUE(run.says("carta.wav\": no such file", 30)) << run.said.toStdString();
    EXPECT_TRUE(run.said.contains("config.kzq: line 1: song \"99\"")) << run.said.toStdString();
    EXPECT_FALSE(run.said.contains("\"/carta.wav")) << run.said.toStdString();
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
