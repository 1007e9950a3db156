// The menu bar during play: the check marks and the settings file after each
// choice, the songs, a play rate changed inside a pause, the rules and
// information boxes, and QUIT or the close box ending the program cleanly.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/timer.h"
#include "platform/forms/form.h"
#include "platform/forms/window.h"
#include "support/fixture.h"
#include "table/settings.h"

namespace {

class MenusTest : public GameFixture {
 protected:
  QByteArray settingsFile() {
    QFile f(folder() + "/config.kzq");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // A rewrite puts a new file in the old one's place: another inode.
  ino_t settingsInode() {
    struct stat st {};
    return ::stat((folder() + "/config.kzq").toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
  }
  static std::vector<int> checked(platform::MenuArray& menu) {
    std::vector<int> on;
    for (int i = menu.LBound(); i <= menu.UBound(); ++i)
      if (menu(i).Checked()) on.push_back(i);
    return on;
  }
};

// ---------------------------------------------------------------- both menus

// One run of choices from a file of song 1, Middle and a scale of 80 percent:
// after each, the marks of both menus, the game's values and the whole file,
// which is rewritten only when the choice changed something.
TEST_F(MenusTest, CheckMarksAndFileAfterEachChoice) {
  writeSettings(" 1 \r\n 2 \r\n 80 \r\n");
  auto& t = table();
  enum Menu { rate, song };
  const struct {
    Menu menu;
    int index;
    std::vector<int> rateMarks, songMarks;
    int canzone, velocita;
    QByteArray file;
    bool rewritten;
  } steps[] = {
      // clang-format off
      {rate, 2,  {2}, {1},  1,  20, " 1 \r\n 2 \r\n 80 \r\n",  false},  // the rate the file holds
      {rate, 3,  {3}, {1},  1,  30, " 1 \r\n 3 \r\n 80 \r\n",  true},
      {rate, 3,  {3}, {1},  1,  30, " 1 \r\n 3 \r\n 80 \r\n",  false},  // the rate already checked
      {song, 5,  {3}, {5},  5,  30, " 5 \r\n 3 \r\n 80 \r\n",  true},
      {song, 0,  {3}, {0},  0,  30, " 0 \r\n 3 \r\n 80 \r\n",  true},   // "None": no song checked while none plays
      {song, 0,  {3}, {0},  0,  30, " 0 \r\n 3 \r\n 80 \r\n",  false},  // "None" again
      {rate, 1,  {1}, {0},  0,  10, " 0 \r\n 1 \r\n 80 \r\n",  true},
      {song, 12, {1}, {12}, 12, 10, " 12 \r\n 1 \r\n 80 \r\n", true},
      {song, 12, {1}, {12}, 12, 10, " 12 \r\n 1 \r\n 80 \r\n", false},  // the song that plays, again
      {rate, 2,  {2}, {12}, 12, 20, " 12 \r\n 2 \r\n 80 \r\n", true},
      // clang-format on
  };
  for (const auto& s : steps) {
    const std::string what = std::string(s.menu == rate ? "rate " : "song ") + std::to_string(s.index);
    const ino_t before = settingsInode();
    (s.menu == rate ? t.velocita_gioco : t.canzoni)(s.index).click();
    EXPECT_EQ(settingsInode() != before, s.rewritten) << what;
    EXPECT_EQ(checked(t.velocita_gioco), s.rateMarks) << what;
    EXPECT_EQ(checked(t.canzoni), s.songMarks) << what;
    EXPECT_EQ(t.canzone, s.canzone) << what;
    EXPECT_EQ(t.velocita, s.velocita) << what;
    EXPECT_EQ(settingsFile(), s.file) << what;
    // and what was written is what the next start reads
    const SettingsRead next = parseSettings(settingsFile());
    EXPECT_TRUE(next.problems.isEmpty()) << what;
    EXPECT_EQ(next.values.song, t.canzone) << what;
    EXPECT_EQ(next.values.playRate * 10, t.velocita) << what;
    EXPECT_EQ(next.values.scalePercent / 100, t.scalaCarte) << what;
  }
}

// Through the menu bar itself: each item's action, found by the captions the
// player reads and triggered as a choice with the mouse or the keyboard
// triggers it, reaches the game's handler.
TEST_F(MenusTest, AnItemChosenOnTheMenuBarReachesTheGame) {
  writeSettings(" 1 \r\n 2 \r\n 80 \r\n");
  auto& t = table();
  const auto action = [&t](const QString& menu, const QString& item) -> QAction* {
    for (QAction* top : t.menuBar()->actions()) {
      if (top->text() != menu) continue;
      if (item.isEmpty()) return top;
      if (top->menu())
        for (QAction* a : top->menu()->actions())
          if (a->text() == item) return a;
    }
    return nullptr;
  };
  const struct {
    const char* menu;
    const char* item;  // empty: the menu bar's own item
    std::function<bool(FrmScopa&)> holds;
  } steps[] = {
      // clang-format off
      {"&Play rate",  "High",     [](FrmScopa& f) { return f.velocita == 30 && checked(f.velocita_gioco) == std::vector{3}; }},
      {"&Play rate",  "High",     [](FrmScopa& f) { return f.velocita == 30 && checked(f.velocita_gioco) == std::vector{3}; }},
      {"&Music",      "Bugs",     [](FrmScopa& f) { return f.canzone == 5 && checked(f.canzoni) == std::vector{5} && f.MMC1.Length() > 0; }},
      {"&Music",      "None",     [](FrmScopa& f) { return f.canzone == 0 && checked(f.canzoni) == std::vector{0} && f.MMC1.Length() == 0; }},
      {"&Game rules", "English",  [](FrmScopa& f) { return f.Text1.Visible() && !f.Text3.Visible(); }},
      {"&Game rules", "Italiano", [](FrmScopa& f) { return f.Text3.Visible() && !f.Text1.Visible(); }},
      {"&Info",       "",         [](FrmScopa& f) { return f.Text4.Visible(); }},
      // clang-format on
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.menu) + " " + step.item);
    QAction* a = action(QString::fromUtf8(step.menu), QString::fromUtf8(step.item));
    ASSERT_NE(a, nullptr) << "no such item on the menu bar";
    a->trigger();
    EXPECT_TRUE(step.holds(t));
  }
  EXPECT_EQ(settingsFile(), QByteArray(" 0 \r\n 3 \r\n 80 \r\n"));
}

// A choice writes only its own line over the file as it stands then: every
// other number keeps its own digits, and a second copy of the game in the
// same folder keeps the choices of the first.
TEST_F(MenusTest, AChoiceChangesOnlyItsOwnLine) {
  enum Menu { rate, song };
  const struct {
    const char* name;
    QByteArray start;
    std::optional<QByteArray> meanwhile;  // written by another copy before the choice; nothing: removed
    Menu menu;
    int index;
    QByteArray file;
  } cases[] = {
      // clang-format off
      {"a scale of 52.6",                 " 1 \r\n 2 \r\n 52.6 \r\n",  " 1 \r\n 2 \r\n 52.6 \r\n", rate, 3, " 1 \r\n 3 \r\n 52.6 \r\n"},
      {"another copy's song",             " 1 \r\n 2 \r\n 100 \r\n",   " 7 \r\n 2 \r\n 100 \r\n",  rate, 3, " 7 \r\n 3 \r\n 100 \r\n"},
      {"another copy's rate",             " 1 \r\n 2 \r\n 100 \r\n",   " 1 \r\n 1 \r\n 100 \r\n",  song, 5, " 5 \r\n 1 \r\n 100 \r\n"},
      {"numbers as an editor wrote them", "+1\n2\n0.50\n",                "+1\n2\n0.50\n",               rate, 1, " +1 \r\n 1 \r\n 0.50 \r\n"},
      {"a bad line takes the game's",     "x\r\n 2 \r\n 80 \r\n",      "x\r\n 2 \r\n 80 \r\n",     rate, 3, " 0 \r\n 3 \r\n 80 \r\n"},
      {"the file removed meanwhile",      " 1 \r\n 2 \r\n 100 \r\n",   std::nullopt,                     rate, 3, " 1 \r\n 3 \r\n 100 \r\n"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (frmscopaForm().isLoaded()) frmscopaForm().form().unload(platform::Form::vbFormCode);
    writeSettings(c.start);
    testing::internal::CaptureStderr();
    auto& t = table();
    testing::internal::GetCapturedStderr();
    if (c.meanwhile)
      writeSettings(*c.meanwhile);
    else
      QFile::remove(folder() + "/config.kzq");
    (c.menu == rate ? t.velocita_gioco : t.canzoni)(c.index).click();
    EXPECT_EQ(settingsFile(), c.file);
  }
}

// A program folder the player may not write to: the choice still holds for
// the run, the old file is left whole, and the game says so on one line.
TEST_F(MenusTest, AFolderThatCannotBeWrittenKeepsTheChoiceForTheRun) {
  auto& t = table();
  const QByteArray before = settingsFile();
  // the rename over the old file is what fails: the file itself stays writable
  const QString blocker = folder() + "/config.kzq.blocked";
  ASSERT_TRUE(QFile::rename(folder() + "/config.kzq", blocker));
  ASSERT_EQ(::mkdir((folder() + "/config.kzq").toLocal8Bit().constData(), 0755), 0);  // a folder in its place

  testing::internal::CaptureStderr();
  t.velocita_gioco(3).click();
  t.canzoni(4).click();
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(t.velocita, 30);
  EXPECT_EQ(t.canzone, 4);
  EXPECT_EQ(checked(t.velocita_gioco), std::vector<int>{3});
  EXPECT_EQ(checked(t.canzoni), std::vector<int>{4});
  EXPECT_NE(said.find("config.kzq"), std::string::npos);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // one line per choice that could not be kept
  t.ritardo(1);                                                      // the game goes on
  ::rmdir((folder() + "/config.kzq").toLocal8Bit().constData());
  ASSERT_TRUE(QFile::rename(blocker, folder() + "/config.kzq"));
  EXPECT_EQ(settingsFile(), before);
}

// ---------------------------------------------------------------- music

// Watches the song, a quarter of a virtual second at a time, until it has
// reached its end and started over.
bool playsToItsEndAndAgain(FrmScopa& t) {
  bool nearEnd = false;
  for (double waited = 0; waited < 600; waited += 0.25) {
    platform::waitUntil([] { return false; }, platform::now() + 0.25);
    const long at = t.MMC1.Position(), length = t.MMC1.Length();
    if (length <= 0) return false;
    if (at > length * 9 / 10) nearEnd = true;
    if (nearEnd && at < length / 10) return true;
  }
  return false;
}

TEST_F(MenusTest, AChosenSongPlaysAtOnceAndLoops) {
  const struct {
    const char* name;
    QByteArray settings;
  } starts[] = {
      {"a run that started with a song", " 1 \r\n 2 \r\n 100 \r\n"},
      {"a run that started on None", " 0 \r\n 2 \r\n 100 \r\n"},
  };
  for (const auto& start : starts) {
    if (frmscopaForm().isLoaded()) frmscopaForm().form().unload();
    pump();
    writeSettings(start.settings);
    auto& t = table();
    t.canzoni(7).click();
    const double from = platform::now();
    t.ritardo(2);
    EXPECT_GT(t.MMC1.Position(), 0) << start.name << ": not playing at once";
    EXPECT_LT(platform::now() - from, 2.1);
    EXPECT_TRUE(playsToItsEndAndAgain(t)) << start.name;
    EXPECT_TRUE(playsToItsEndAndAgain(t)) << start.name << ", the second time";
  }
}

// The song that plays, chosen again, starts over; there is nothing new to save.
TEST_F(MenusTest, TheSongThatPlaysChosenAgainStartsOver) {
  auto& t = table();
  t.canzoni(3).click();
  t.ritardo(4);
  const long before = t.MMC1.Position();
  ASSERT_GT(before, 0);
  const QByteArray file = settingsFile();
  const ino_t inode = settingsInode();
  t.canzoni(3).click();
  t.ritardo(1);
  EXPECT_GT(t.MMC1.Position(), 0);
  EXPECT_LT(t.MMC1.Position(), before / 2);
  EXPECT_EQ(settingsInode(), inode) << "the file was rewritten";
  EXPECT_EQ(settingsFile(), file);
}

TEST_F(MenusTest, NoneStopsTheMusic) {
  auto& t = table();
  t.canzoni(3).click();
  t.ritardo(2);
  ASSERT_GT(t.MMC1.Position(), 0);
  t.canzoni(0).click();
  const long at = t.MMC1.Position();
  t.ritardo(4);
  EXPECT_EQ(t.MMC1.Position(), at);
  EXPECT_EQ(t.canzone, 0);
}

// A song that is missing or damaged leaves the game silent and running; the
// mark and the choice move all the same.
TEST_F(MenusTest, AMissingOrDamagedSongLeavesTheGameRunning) {
  auto& t = table();
  ASSERT_TRUE(QFile::remove(folder() + "/music/Impact.mid"));
  QFile damaged(folder() + "/music/Bugs.mid");
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const char header[] = "MThd\0\0\0\6garbage";  // a header cut short
  damaged.write(header, sizeof header - 1);
  damaged.close();

  testing::internal::CaptureStderr();
  for (int song : {2, 5}) {
    t.canzoni(song).click();
    EXPECT_EQ(checked(t.canzoni), std::vector<int>{song});
    EXPECT_EQ(t.canzone, song);
    EXPECT_EQ(parseSettings(settingsFile()).values.song, song);
    const double from = platform::now();
    t.ritardo(2);
    EXPECT_NEAR(platform::now() - from, 1.0, 1e-6);
    EXPECT_EQ(t.MMC1.Position(), 0);
  }
  testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------- play rate

// "High" chosen inside a long pause at "Low" leaves that pause its length;
// the next is a third as long.
TEST_F(MenusTest, ARateChosenInAPauseHoldsFromTheNext) {
  auto& t = table();
  t.velocita_gioco(1).click();
  bool chosen = false;
  platform::post([&] {
    chosen = true;
    t.velocita_gioco(3).click();
  });
  const double start = platform::now();
  t.ritardo(10);
  ASSERT_TRUE(chosen);
  EXPECT_NEAR(platform::now() - start, 10.0, 1e-5);
  const double next = platform::now();
  t.ritardo(10);
  EXPECT_NEAR(platform::now() - next, 10.0 / 3, 1e-5);
  EXPECT_EQ(parseSettings(settingsFile()).values.playRate, 3);
}

// ---------------------------------------------------------------- the boxes

TEST_F(MenusTest, RulesAndInformationBoxes) {
  auto& t = table();
  using Action = void (*)(FrmScopa&);
  const Action English = [](FrmScopa& f) { f.english.click(); };
  const Action Italiano = [](FrmScopa& f) { f.Italiano.click(); };
  const Action Info = [](FrmScopa& f) { f.menu_about.click(); };
  const Action OnEnglishBox = [](FrmScopa& f) { f.Text1.onClick(); };
  const Action OnItalianBox = [](FrmScopa& f) { f.Text3.onClick(); };
  const Action OnGreenLamp = [](FrmScopa& f) { f.Verde(1).onClick(); };
  const Action OnRedLamp = [](FrmScopa& f) { f.Rosso(0).onClick(); };
  const Action InfoTextChanges = [](FrmScopa& f) { f.Text4.setText(f.Text4.Text() + " "); };

  const struct {
    const char* name;
    std::vector<Action> actions;
    bool english, italian, info;
    const char* front;  // of the boxes shown, the one in front
  } cases[] = {
      {"English", {English}, true, false, false, "Text1"},
      {"English then Italiano", {English, Italiano}, false, true, false, "Text3"},
      {"Italiano then English", {Italiano, English}, true, false, false, "Text1"},
      {"Info over the English rules", {English, Info}, true, false, true, "Text4"},
      {"Info twice over the English rules", {English, Info, Info}, true, false, false, "Text1"},
      {"Info with the Italian rules", {Italiano, Info}, false, false, true, "Text4"},
      {"English over the information", {Info, English}, true, false, true, "Text1"},
      {"Italiano over the information", {Info, Italiano}, false, true, true, "Text3"},
      {"a click on the English box", {Info, English, OnEnglishBox}, false, false, true, "Text4"},
      {"a click on the Italian box", {Info, Italiano, OnItalianBox}, false, false, true, "Text4"},
      {"a green lamp closes all", {Info, English, OnGreenLamp}, false, false, false, ""},
      {"a red lamp closes all", {Info, Italiano, OnRedLamp}, false, false, false, ""},
      {"the information text changed", {English, Info, InfoTextChanges}, true, false, false, "Text1"},
  };
  for (const auto& c : cases) {
    for (auto* box : {&t.Text1, &t.Text3, &t.Text4}) box->setVisible(false);
    for (auto* box : {&t.Text1, &t.Text3, &t.Text4}) box->Move(0, 0);  // as at every new match: they overlap
    for (Action a : c.actions) a(t);
    EXPECT_EQ(t.Text1.Visible(), c.english) << c.name;
    EXPECT_EQ(t.Text3.Visible(), c.italian) << c.name;
    EXPECT_EQ(t.Text4.Visible(), c.info) << c.name;
    const platform::TextBox* front = nullptr;
    int place = -1;
    for (auto* box : {&t.Text1, &t.Text3, &t.Text4}) {
      if (!box->Visible()) continue;
      const int p = static_cast<int>(t.canvasWidget()->children().indexOf(box->widget()));
      if (p > place) place = p, front = box;
    }
    EXPECT_EQ(front ? front->Name() : QString(), QString::fromLatin1(c.front)) << c.name;
  }
}

// ---------------------------------------------------------------- QUIT

// Each way of ending runs in a child: the same test program, asked for one of
// the disabled tests below, with the way in the environment.
struct Ending {
  const char* name;
  const char* test;
  bool unloaded;  // QUIT unloads the window, closing both devices; the close box ends at once
};

const Ending endings[] = {
    {"QUIT in the title pause", "TitlePause", true},
    {"QUIT on the start screen", "StartScreen", true},
    {"QUIT during a hand", "Hand", true},
    {"the close box in the title pause", "TitlePauseCloseBox", false},
    {"the close box on the start screen", "StartScreenCloseBox", false},
    {"the close box during a hand", "HandCloseBox", false},
};

TEST(Quit, EndsTheProgramCleanly) {
  for (const Ending& e : endings) {
    QProcess child;
    // a session's runtime folder, which a desktop always has: without it Qt
    // warns on stderr before the game runs at all
    QTemporaryDir runtime;
    ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=QuitChild.DISABLED_") + e.test});
    child.start();
    ASSERT_TRUE(child.waitForFinished(120000)) << e.name;
    const QByteArray out = child.readAllStandardOutput();
    QByteArray err = child.readAllStandardError();
    // the offscreen test platform's own complaint, which no real display makes
    err.replace("This plugin does not support propagateSizeHints()\n", "");
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << e.name;
    EXPECT_EQ(child.exitCode(), 0) << e.name << "\n" << out.toStdString();
    EXPECT_EQ(err, QByteArray()) << e.name;
    EXPECT_TRUE(out.contains(e.unloaded ? "ended unloaded, devices closed" : "ended at once, still loaded"))
        << e.name << "\n"
        << out.toStdString();
  }
}

class QuitChild : public GameFixture {
 protected:
  // Plays the game as a player would, pressing GO on the start screen, until
  // `time` says so (given the window and the seconds since it was shown);
  // then QUIT or the close box. Timers tick inside every wait of the game,
  // its pauses included, so a watching timer sees each moment.
  void endWhen(const std::function<bool(FrmScopa&, double)>& time, bool closeBox) {
    auto& t = table();
    platform::atEnd([&t] {
      const bool closed = t.MMC1.Length() == 0;  // "close" leaves a device with nothing to play
      std::printf("%s\n", !t.loaded() && closed ? "ended unloaded, devices closed"
                          : t.loaded()          ? "ended at once, still loaded"
                                                : "ended unloaded, devices left open");
    });
    const double shown = platform::now();
    platform::Timer watch(50);
    watch.onTimer = [&t, &time, closeBox, shown] {
      if (time(t, platform::now() - shown)) {
        if (closeBox)
          t.window()->windowHandle()->close();  // as the window manager delivers it
        else
          t.esci.action()->trigger();  // as a choice on the menu bar
      } else if (t.GO.Visible()) {
        t.GO.click();
      }
    };
    watch.setEnabled(true);
    t.Show();
    platform::waitUntil([] { return false; }, platform::now() + 3600);
    std::_Exit(3);  // never here: the program must have ended
  }
};

// the title pause lasts 5 s at "Middle", the rate of the test's settings
bool inTitlePause(FrmScopa& t, double since) { return t.Picture4.Visible() && since > 1; }
bool onStartScreen(FrmScopa& t, double since) { return t.GO.Visible() && since > 1; }
// cards dealt: the first tick after it falls in a pause, a slide or the
// player's turn of the hand
bool inAHand(FrmScopa& t, double) { return t.carteDistribuite > 0; }

TEST_F(QuitChild, DISABLED_TitlePause) { endWhen(inTitlePause, false); }
TEST_F(QuitChild, DISABLED_StartScreen) { endWhen(onStartScreen, false); }
TEST_F(QuitChild, DISABLED_Hand) { endWhen(inAHand, false); }
TEST_F(QuitChild, DISABLED_TitlePauseCloseBox) { endWhen(inTitlePause, true); }
TEST_F(QuitChild, DISABLED_StartScreenCloseBox) { endWhen(onStartScreen, true); }
TEST_F(QuitChild, DISABLED_HandCloseBox) { endWhen(inAHand, true); }

}  // namespace
