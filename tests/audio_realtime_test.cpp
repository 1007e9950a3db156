// The sound output on the real clock (SDL's silent driver): after a while of
// silence the card is closed, so that no thread of it wakes while nothing
// sounds, and the next sound must still be heard and end as it should; a song played while the soundfont still
// loads on its own thread begins when it is ready, and loops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci.h"

namespace {

int threadsNamed(const QByteArray& name) {
  int n = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(name)) ++n;
  }
  return n;
}

// SDL names the thread that feeds a card SDLAudioP...
int soundCardThreads() { return threadsNamed("SDLAudio"); }

// Each test meets the output as the game does, open and silent, whatever the
// one before left: the last notes of its song ring on after their Close and
// are let fade, and the idle card close, before the output is shut.
class RealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::virtualTime());
    platform::audio::open();
  }
  void TearDown() override {
    EXPECT_TRUE(platform::waitUntil([] { return soundCardThreads() == 0; }, platform::now() + 10))
        << "the output never fell silent";
    platform::audio::close();
    platform::setSoundFont({});
  }
};
using RealTimeOutput = RealTime;
using RealTimeSongs = RealTime;

TEST_F(RealTimeOutput, ACardSoundAfterLongSilenceIsStillHeardToItsEnd) {
  platform::MMControl sound("WaveAudio");
  int dones = 0;
  sound.setNotify(true);
  sound.onDone = [&dones](int) { ++dones; };
  sound.setFileName(QStringLiteral(SPAZZA_ASSETS_DIR "/carta.wav"));
  sound.setCommand("Open");
  const auto heard = [&](int expected) {
    platform::audio::takePeak();
    sound.setFrom(0);
    sound.setCommand("Play");
    const bool ended = platform::waitUntil([&] { return dones == expected; }, platform::now() + 10);
    EXPECT_TRUE(ended) << "sound " << expected << " never ended";
    EXPECT_GT(platform::audio::takePeak(), 0.01f) << "sound " << expected << " was not mixed";
  };
  platform::waitUntil([&] { return dones == 1; }, platform::now() + 10);  // the Done of the Open
  heard(2);
  EXPECT_EQ(soundCardThreads(), 1);
  // long enough for the idle card to be closed
  platform::waitUntil([] { return false; }, platform::now() + 2.5);
  EXPECT_EQ(soundCardThreads(), 0) << "the card is fed while nothing sounds";
  heard(3);
  sound.setCommand("Close");
}

TEST_F(RealTimeOutput, ASongPlayedBeforeTheSoundFontIsReadyBeginsThenAndLoops) {
  const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
  if (!QFile::exists(font)) GTEST_SKIP() << "no small soundfont here";
  platform::setSoundFont(font);
  platform::MMControl music("Sequencer");
  int ends = 0;
  music.setNotify(true);
  music.onDone = [&](int) {
    if (music.Position() != music.Length()) return;
    ++ends;
    music.setFrom(0);
    music.setCommand("Play");
  };
  music.setFileName(QStringLiteral(SPAZZA_ASSETS_DIR "/music/Scopa.mid"));
  music.setCommand("Open");
  ASSERT_TRUE(platform::waitUntil([&] { return music.Length() > 0; }, platform::now() + 10)) << "never read";
  platform::audio::takePeak();
  music.setFrom(music.Length() - music.Length() / 50);  // near the end, so that it loops soon
  music.setCommand("Play");
  EXPECT_TRUE(platform::waitUntil([&] { return ends == 1; }, platform::now() + 20)) << "it never reached its end";
  EXPECT_GT(platform::audio::takePeak(), 0.01f) << "it was not heard";
  EXPECT_TRUE(platform::waitUntil([&] { return music.Position() > 0; }, platform::now() + 5))
      << "it did not start again";
  music.setCommand("Close");
}

// A song is read off the window thread: "Open" returns before it is read, a
// play asked for meanwhile begins once it is, the Open's Done comes then, on
// the window thread; a song closed or replaced while it is read never opens.
TEST_F(RealTimeSongs, ASongIsReadOffTheWindowThreadAndPlaysWhenRead) {
  platform::setSoundFont(QStringLiteral("/no soundfont.sf2"));  // the songs keep their time in silence
  const QString song = QStringLiteral(SPAZZA_ASSETS_DIR "/music/Scopa.mid");
  const QString other = QStringLiteral(SPAZZA_ASSETS_DIR "/music/Astro.mid");
  const struct {
    const char* name;
    std::function<void(platform::MMControl&)> meanwhile;  // before the song is read
    int dones;                                            // the Open's, once the song is read, and a stop's
    bool plays;
  } cases[] = {
      // clang-format off
      {"played at once",         [](platform::MMControl& m) { m.setFrom(0); m.setCommand("Play"); },          1, true},
      {"closed at once",         [](platform::MMControl& m) { m.setCommand("Play"); m.setCommand("Close"); }, 0, false},
      {"stopped at once",        [](platform::MMControl& m) { m.setCommand("Play"); m.setCommand("Stop"); },  2, false},
      {"another song asked for", [&](platform::MMControl& m) { m.setFileName(other); m.setCommand("Open"); m.setCommand("Play"); }, 1, true},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MMControl music("Sequencer");
    int dones = 0;
    music.setNotify(true);
    music.onDone = [&](int) {
      ++dones;
      EXPECT_TRUE(music.Length() == 0 || music.Position() < music.Length()) << "an end reported";
    };
    music.setFileName(song);
    music.setCommand("Open");
    EXPECT_EQ(music.Length(), 0) << "read on the window thread";
    c.meanwhile(music);
    platform::waitUntil([] { return false; }, platform::now() + 2);
    EXPECT_EQ(dones, c.dones);
    EXPECT_EQ(music.Position() > 0, c.plays);
    if (c.dones > 0) {
      const long length = music.Length();
      music.setFileName(c.name == std::string("another song asked for") ? song : other);
      music.setCommand("Open");  // the other one: the lengths differ
      platform::waitUntil([&] { return music.Length() > 0; }, platform::now() + 10);
      EXPECT_NE(music.Length(), length) << "not the song asked for last";
    }
    music.setCommand("Close");
  }
}

// A song is measured on a thread of its own; at exit the measure stops at
// its next block, leaves nothing half written, and the thread is joined, not
// left running while the program's statics go. No measure starts after it,
// which no other test here needs.
TEST_F(RealTimeSongs, AMeasureUnderWayAtExitStopsAndIsJoined) {
  const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
  QTemporaryDir home;
  const QByteArray before = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
  platform::setSoundFont(font);
  const auto measuring = [] { return threadsNamed("spazza measure") > 0; };
  {
    platform::MMControl music("Sequencer");
    music.setFileName(QStringLiteral(SPAZZA_ASSETS_DIR "/music/Lastday.mid"));
    music.setCommand("Open");
    ASSERT_TRUE(platform::waitUntil([&] { return music.Length() > 0; }, platform::now() + 10)) << "never read";
    music.setCommand("Play");
    EXPECT_TRUE(platform::waitUntil(measuring, platform::now() + 20)) << "no measure began";
    platform::stopMeasuring();
    EXPECT_FALSE(measuring()) << "the measure's thread runs on";
    music.setCommand("Close");
  }
  const QDir levels(home.filePath("spazzatavolo/levels"));
  EXPECT_LE(levels.entryList(QDir::Files).size(), 1) << "the song's level was written though stopped";
  if (before.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", before);
}

}  // namespace
