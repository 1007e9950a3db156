// The music and card-sound devices: looping as the game drives it, the card
// sound from its start, and every damaged input leaving them silent.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/mci.h"
#include "support/fixture.h"

namespace {
using platform::MMControl;

// Four quarter notes at 120 beats a minute: 384 ticks, two seconds.
constexpr long songTicks = 384;
constexpr unsigned ticksPerQuarter = 96;  // one byte of delta time

QByteArray bytes(std::initializer_list<unsigned> values) {
  QByteArray b;
  for (unsigned v : values) b += static_cast<char>(v & 0xFF);
  return b;
}

QByteArray be32(uint32_t v) { return bytes({v >> 24, v >> 16, v >> 8, v}); }

QByteArray songFile() {
  QByteArray track;
  track += bytes({0, 0xC0, 0});  // piano
  for (int note : {60, 62, 64, 65}) {
    track += bytes({0, 0x90, unsigned(note), 100});
    track += bytes({ticksPerQuarter, 0x80, unsigned(note), 0});
  }
  track += bytes({0, 0xFF, 0x2F, 0});
  return "MThd" + be32(6) + bytes({0, 0, 0, 1, 0, ticksPerQuarter}) + "MTrk" +
         be32(static_cast<uint32_t>(track.size())) + track;
}

// A fifth of a second of a tone, 16-bit mono at 22050 Hz: the card sound's
// kind of file, at another rate than the output's.
constexpr long soundMs = 200;

QByteArray soundFile() {
  const int frames = 22050 * soundMs / 1000;
  QByteArray pcm;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    pcm += char(v & 0xFF);
    pcm += char((v >> 8) & 0xFF);
  }
  auto le32 = [](uint32_t v) { return bytes({v, v >> 8, v >> 16, v >> 24}); };
  auto le16 = [](unsigned v) { return bytes({v, v >> 8}); };
  return "RIFF" + le32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
         le32(22050) + le32(44100) + le16(2) + le16(16) + "data" + le32(static_cast<uint32_t>(pcm.size())) + pcm;
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Pumps events in the game's own small steps of virtual time until cond
// holds or the time is up.
bool runUntil(const std::function<bool()>& cond, double seconds) {
  const double end = platform::now() + seconds;
  while (!cond() && platform::now() < end) platform::waitUntil(cond, std::min(end, platform::now() + 0.05));
  return cond();
}

void runFor(double seconds) {
  runUntil([] { return false; }, seconds);
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    platform::useVirtualTime();
    write(path("Scopa.mid"), songFile());
    write(path("carta.wav"), soundFile());
    platform::audio::takePeak();
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // The music device as the game prepares it, with its Done handler: read
  // position and length, and start again only when they are equal.
  void prepareMusic(MMControl& m, const QString& file) {
    m.setNotify(true);
    m.setUpdateInterval(0);
    m.onDone = [this, &m](int) {
      dones.emplace_back(m.Position(), m.Length());
      if (m.Position() == m.Length()) {
        m.setFrom(0);
        m.setCommand("Play");
      }
    };
    m.setFileName(file);
    m.setCommand("Open");
  }

  QTemporaryDir dir;
  std::vector<std::pair<long, long>> dones;  // position and length read at each Done
};

TEST_F(Devices, SongPlayedToItsEndRaisesDoneAtTheEndAndStartsAgain) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  runFor(1);
  ASSERT_EQ(dones.size(), 1u) << "the Done of the Open";
  EXPECT_EQ(dones[0], std::make_pair(0L, songTicks)) << "short of the length: the game must not start it";
  EXPECT_EQ(music.Position(), 0) << "the Done of the Open started nothing";

  music.setCommand("Play");
  runFor(1);
  EXPECT_NEAR(music.Position(), songTicks / 2, 8) << "120 beats a minute: half the song in a second";

  ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 10));
  EXPECT_EQ(dones[1], std::make_pair(songTicks, songTicks));
  runFor(1);
  EXPECT_GT(music.Position(), 0) << "started again by the game's rule";
  EXPECT_LT(music.Position(), songTicks);

  ASSERT_TRUE(runUntil([&] { return dones.size() == 4; }, 20)) << "and it goes on looping";
  EXPECT_EQ(dones[3], std::make_pair(songTicks, songTicks));
}

TEST_F(Devices, PlayStartsAtFromElseWhereTheDeviceStands) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  music.setFrom(songTicks / 2);
  music.setCommand("play");
  EXPECT_EQ(music.Position(), songTicks / 2);
  runFor(0.5);
  EXPECT_NEAR(music.Position(), songTicks * 3 / 4, 8);

  music.setCommand("Stop");
  const long stoppedAt = music.Position();
  runFor(1);
  EXPECT_EQ(music.Position(), stoppedAt) << "a stop keeps the place";
  music.setCommand("Play");
  runFor(0.25);
  EXPECT_NEAR(music.Position(), stoppedAt + songTicks / 8, 8) << "and the next play goes on from there";

  // a play from the very end has nothing to play: it completes at once
  music.setCommand("Stop");
  runFor(0.1);  // the Done of the Stop
  dones.clear();
  music.onDone = [&](int) { dones.emplace_back(music.Position(), music.Length()); };
  music.setFrom(songTicks);
  music.setCommand("Play");
  runFor(0.1);
  ASSERT_EQ(dones.size(), 1u);
  EXPECT_EQ(dones[0], std::make_pair(songTicks, songTicks));
}

TEST_F(Devices, StopRaisesStopCompletedAndTheGameRewinds) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  music.onStopCompleted = [&](long) { music.setFrom(0); };
  music.setCommand("Play");
  runFor(1);
  music.setCommand("Stop");
  runFor(0.1);
  music.setCommand("Play");
  runFor(0.1);
  EXPECT_LT(music.Position(), songTicks / 8);
}

TEST_F(Devices, FileNamesMatchInAnyLetterCaseAndWithBackslashes) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("music"));
  write(path("music/Scopa.mid"), songFile());
  for (const QString& spelling : {path("music/Scopa.MID"), path("MUSIC/scopa.mid"), dir.path() + "\\music\\Scopa.MID",
                                  dir.path() + "\\\\music\\Scopa.mid"}) {
    MMControl music("Sequencer");
    music.setFileName(spelling);
    music.setCommand("OPEN");
    EXPECT_EQ(music.Length(), songTicks) << spelling.toStdString();
  }
}

TEST_F(Devices, CloseOnAClosedDeviceAndCommandsItCannotCarryOutAreHarmless) {
  for (const char* type : {"Sequencer", "WaveAudio", "CDAudio"}) {
    SCOPED_TRACE(type);
    MMControl device(type);
    int raised = 0;
    device.onDone = [&](int) { ++raised; };
    device.setNotify(true);
    device.setCommand("Close");
    device.setCommand("Play");
    device.setCommand("Stop");
    device.setCommand("Eject");
    device.setCommand("");
    device.setCommand("Close");
    runFor(1);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.Length(), 0);
  }
}

TEST_F(Devices, CloseStopsThePlayAndItsEndIsNeverReported) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  music.setCommand("Play");
  runFor(1);
  dones.clear();
  music.setCommand("Close");
  music.setCommand("close");
  runFor(6);
  EXPECT_TRUE(dones.empty());
  EXPECT_EQ(music.Position(), 0);
  EXPECT_EQ(music.Length(), 0);
}

TEST_F(Devices, ADeviceDestroyedWithItsDoneStillQueuedRaisesNothing) {
  int raised = 0;
  {
    MMControl sound("WaveAudio");
    sound.setNotify(true);
    sound.onDone = [&](int) { ++raised; };
    sound.setFileName(path("carta.wav"));
    sound.setCommand("Open");  // its Done is queued, not yet delivered
    sound.setCommand("Play");
  }
  runFor(1);
  EXPECT_EQ(raised, 0);
}

TEST_F(Devices, EveryCardSoundPlaysFromItsStart) {
  MMControl sound("WaveAudio");
  sound.setNotify(true);
  int ends = 0;
  sound.onDone = [&](int) { ends += sound.Position() == sound.Length(); };
  sound.setFileName(path("carta.wav"));
  sound.setCommand("Open");
  EXPECT_NEAR(sound.Length(), soundMs, 1);

  auto playCard = [&] {  // as a card played does it
    sound.setCommand("Play");
    sound.setFrom(0);
  };
  playCard();
  runFor(0.1);
  EXPECT_NEAR(sound.Position(), 100, 30);
  EXPECT_GT(platform::audio::takePeak(), 0.1f) << "the sound is heard";

  playCard();  // a second card before the first sound is over
  EXPECT_EQ(sound.Position(), 0);
  runFor(0.5);
  EXPECT_EQ(sound.Position(), sound.Length());
  EXPECT_EQ(ends, 1) << "the first play was cut short by the second";

  playCard();  // and after it has ended
  EXPECT_EQ(sound.Position(), 0);
  runFor(0.5);
  EXPECT_EQ(ends, 2);
}

// A valid file and the ways a file can be damaged, for either device.
struct Damage {
  const char* name;
  std::function<QByteArray(const QByteArray& good)> make;  // none: the file is missing
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> d = {
      {"missing", nullptr},
      {"empty", [](const QByteArray&) { return QByteArray(); }},
      {"truncated", [](const QByteArray& good) { return good.left(good.size() * 2 / 3); }},
      {"header only", [](const QByteArray& good) { return good.left(14); }},
      {"garbage",
       [](const QByteArray&) {
         QByteArray junk;
         for (int i = 0; i < 4096; ++i) junk += char((i * 7919 + 13) % 251);
         return junk;
       }},
      {"garbage after the header", [](const QByteArray& good) { return good.left(22) + QByteArray(200, '\x55'); }},
      {"the other device's file",
       [](const QByteArray& good) { return good.startsWith("MThd") ? soundFile() : songFile(); }},
  };
  return d;
}

TEST_F(Devices, EveryDamagedFileLeavesTheDeviceSilentAndTheGameRunning) {
  for (const auto& [type, good, extension] :
       {std::tuple{"Sequencer", songFile(), ".mid"}, std::tuple{"WaveAudio", soundFile(), ".wav"}}) {
    for (const Damage& damage : damages()) {
      SCOPED_TRACE(std::string(type) + ", " + damage.name);
      const QString file = path(QString("%1 %2%3").arg(type, damage.name, extension));
      if (damage.make) write(file, damage.make(good));

      MMControl device(type);
      // a sound file opened before: the failed open must not leave it playing
      device.setFileName(path(extension == std::string(".mid") ? "Scopa.mid" : "carta.wav"));
      device.setCommand("Open");
      device.setCommand("Play");
      runFor(0.05);
      dones.clear();
      testing::internal::CaptureStderr();
      prepareMusic(device, file);
      device.setCommand("Open");
      const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
      platform::audio::takePeak();

      device.setFrom(0);
      device.setCommand("Play");
      runFor(5);
      EXPECT_TRUE(dones.empty());
      EXPECT_EQ(device.Length(), 0);
      EXPECT_EQ(device.Position(), 0);
      EXPECT_EQ(platform::audio::takePeak(), 0.0f);
      EXPECT_EQ(said.count('\n'), 1) << "one line, naming the file, however often it is opened: " << said.toStdString();
      EXPECT_TRUE(said.contains(file)) << said.toStdString();
    }
  }
}

long peakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(Devices, AHugeFileIsRefusedWithoutBeingRead) {
  for (const auto& [type, extension] : {std::pair{"Sequencer", ".mid"}, std::pair{"WaveAudio", ".wav"}}) {
    SCOPED_TRACE(type);
    // 3 GB that cost no disk: reading it whole would exhaust the memory
    const QString file = path(QString("huge%1").arg(extension));
    write(file, QByteArray("MThd"));
    QFile f(file);
    ASSERT_TRUE(f.resize(3LL * 1024 * 1024 * 1024));
    MMControl device(type);
    const long peakBefore = peakResidentKb();
    testing::internal::CaptureStderr();
    prepareMusic(device, file);
    device.setCommand("Open");
    device.setCommand("Play");
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    runFor(1);
    EXPECT_LT(peakResidentKb() - peakBefore, 256 * 1024) << "the file was read into memory";
    EXPECT_EQ(device.Length(), 0);
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(file)) << said.toStdString();
  }
}

TEST_F(Devices, WithASoundFontTheSongIsHeardAndWithoutOneItStillLoopsInSilence) {
  const QString font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!QFile::exists(font)) GTEST_SKIP() << "no small soundfont here";
  write(path("junk.sf2"), QByteArray(5000, 'x'));
  struct Case {
    QString font;
    bool heard;
  };
  for (const Case& c : {Case{font, true}, Case{path("none.sf2"), false}, Case{path("junk.sf2"), false}}) {
    SCOPED_TRACE(c.font.toStdString());
    platform::setSoundFont(c.font);
    dones.clear();
    MMControl music("Sequencer");
    prepareMusic(music, path("Scopa.mid"));
    testing::internal::CaptureStderr();
    music.setCommand("Play");
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 20));
    platform::audio::takePeak();  // the second time round, with nothing left of the case before
    ASSERT_TRUE(runUntil([&] { return dones.size() == 3; }, 20)) << "the Open, then two ends";
    EXPECT_EQ(dones[2], std::make_pair(songTicks, songTicks));
    if (c.heard) {
      EXPECT_GT(platform::audio::takePeak(), 0.01f);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(platform::audio::takePeak(), 0.0f);
      EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
      EXPECT_TRUE(said.contains(c.font)) << said.toStdString();
    }
  }
  platform::setSoundFont({});
}

// The project's own songs and card sound: each opens with a length and is
// played to its end by the game's rule.
TEST_F(Devices, TheProjectsSongsAndCardSoundPlayToTheirEnd) {
  QStringList files;
  const QDir music(assetsFolder() + "/music");
  for (const QString& f : music.entryList({"*.mid", "*.MID"}, QDir::Files)) files << music.filePath(f);
  if (QFile::exists(assetsFolder() + "/carta.wav")) files << assetsFolder() + "/carta.wav";
  if (files.isEmpty()) GTEST_SKIP() << "no songs in the assets yet";
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    dones.clear();
    MMControl device(file.endsWith(".wav") ? "WaveAudio" : "Sequencer");
    prepareMusic(device, file);
    EXPECT_GT(device.Length(), 0);
    device.setCommand("Play");
    ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 20 * 60));
    EXPECT_EQ(dones[0].first, 0);
    EXPECT_EQ(dones[1].first, dones[1].second);
  }
}

}  // namespace
