// The sound output on the real clock (SDL's silent driver): after a while of
// silence the card is closed, so that no thread of it wakes while nothing
// sounds, and the next sound must still be heard and end as it should; a song played while the soundfont still
// loads on its own thread begins when it is ready, and loops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/mci.h"

namespace {

// SDL names the thread that feeds a card SDLAudioP...
int soundCardThreads() {
  int n = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SDLAudio")) ++n;
  }
  return n;
}

TEST(RealTimeOutput, ACardSoundAfterLongSilenceIsStillHeardToItsEnd) {
  ASSERT_FALSE(platform::virtualTime());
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
  platform::audio::close();
}

TEST(RealTimeOutput, ASongPlayedBeforeTheSoundFontIsReadyBeginsThenAndLoops) {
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
  platform::audio::takePeak();
  music.setFrom(music.Length() - music.Length() / 50);  // near the end, so that it loops soon
  music.setCommand("Play");
  EXPECT_TRUE(platform::waitUntil([&] { return ends == 1; }, platform::now() + 20)) << "it never reached its end";
  EXPECT_GT(platform::audio::takePeak(), 0.01f) << "it was not heard";
  EXPECT_TRUE(platform::waitUntil([&] { return music.Position() > 0; }, platform::now() + 5))
      << "it did not start again";
  music.setCommand("Close");
  platform::audio::close();
  platform::setSoundFont({});
}

}  // namespace
