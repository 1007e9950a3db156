// What the music costs a player: the CPU of the sound output while a song
// plays, how long after "Open" the song is first heard, and the gap when a
// song loops. Real time, on the sound card when there is one, else on SDL's
// silent driver.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cpu_time.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci.h"
#include "platform/sound/mci_device.h"

namespace {
void sleepFor(double seconds) {
  platform::waitUntil([] { return false; }, platform::now() + seconds);
}

// Cores used while the window thread sleeps, so the sound output's share.
double coresFor(double seconds, const std::function<void()>& every100ms = {}) {
  const double cpu0 = cpuSeconds();
  const double wall0 = platform::now();
  while (platform::now() - wall0 < seconds) {
    if (every100ms) every100ms();
    sleepFor(0.1);
  }
  return (cpuSeconds() - cpu0) / (platform::now() - wall0);
}

QStringList songs() {
  const QDir music(QString::fromStdString(
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "music").string()));
  QStringList files;
  for (const QString& f : music.entryList({"*.mid"}, QDir::Files, QDir::Name)) files << music.filePath(f);
  return files;
}

// A second of organ whose note is still held when the track ends.
QString heldNoteSong(const QString& folder) {
  const char track[] = {0, '\xC0', 19, 0, '\x90', 60, 100, '\x81', '\x40', '\xFF', 0x2F, 0};
  const QByteArray song =
      QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21) + char(sizeof track) + QByteArray(track, sizeof track);
  const QString path = QDir(folder).filePath("held.mid");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(song);
  return path;
}

// From a song reaching its length to its first note again, under the game's
// rule (on Done, position equal to length: From 0 and Play), in ms of the
// mix's own clock; the worst of `loops` loops, each played from near the end.
// `hold`: the window thread is busy that long from just before the end.
double loopGapMs(const QString& song, int loops = 3, double hold = 0) {
  platform::MMControl music("Sequencer");
  music.setNotify(true);
  music.onDone = [&](int) {
    if (music.Position() != music.Length()) return;
    music.setFrom(0);
    music.setCommand("Play");
  };
  music.setFileName(song);
  music.setCommand("Open");
  // the song is read on a thread of its own: its length is known once it is
  if (!platform::waitUntil([&] { return music.Length() > 0; }, platform::now() + 10)) return -1;
  double worst = 0;
  for (int loop = 0; loop < loops; ++loop) {
    const long long before = platform::mci::loopMarks().ended;
    music.setFrom(music.Length() - std::min(music.Length() / 50, music.Length()));
    music.setCommand("Play");
    if (hold > 0) {
      while (music.Position() < music.Length() - music.Length() / 500) sleepFor(0.001);
      std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    }
    const bool looped = platform::waitUntil(
        [&] {
          const auto marks = platform::mci::loopMarks();
          return marks.ended != before && marks.restarted >= marks.ended;
        },
        platform::now() + 30);
    if (!looped) return -1;
    const auto marks = platform::mci::loopMarks();
    worst = std::max(worst, static_cast<double>(marks.restarted - marks.ended) * 1000 / platform::audio::sampleRate);
  }
  return worst;
}

QString cardSound() {
  return QString::fromStdString(
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "carta.wav").string());
}

struct StartTimes {
  double open, play, firstSound;
};

// Open, then Play at once, as a menu choice does; times from the "Open".
StartTimes start(platform::MMControl& music, const QString& song) {
  platform::audio::takePeak();
  const double t0 = platform::now();
  music.setFileName(song);
  music.setCommand("Open");
  const double opened = platform::now();
  music.setFrom(0);
  music.setCommand("Play");
  const double playing = platform::now();
  while (platform::audio::takePeak() == 0 && platform::now() < t0 + 10) sleepFor(0.001);
  return {opened - t0, playing - t0, platform::now() - t0};
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // named, not the machine's default: that may be any soundfont
  platform::setSoundFont(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));
  const QStringList all = songs();
  if (all.isEmpty()) {
    std::fprintf(stderr, "no song in assets/music\n");
    return 1;
  }
  const QString song = all.first();
  std::printf("song: %s\n\n", qPrintable(QDir(song).dirName()));
  std::printf("%-44s %10s\n", "from \"Open\" of the song", "ms");

  // The standard soundfont loads on its own thread; a "Play" right after the
  // "Open" returns at once and the song begins when the font is ready.
  platform::MMControl music("Sequencer");
  const StartTimes cold = start(music, song);
  std::printf("%-44s %10.1f\n", "  Open returns (first song, cold)", cold.open * 1000);
  std::printf("%-44s %10.1f\n", "  Play returns (soundfont still loading)", cold.play * 1000);
  std::printf("%-44s %10.1f\n", "  first sound", cold.firstSound * 1000);
  music.setCommand("Close");
  const StartTimes warm = start(music, song);
  std::printf("%-44s %10.1f\n", "  Open returns (again, soundfont loaded)", warm.open * 1000);
  std::printf("%-44s %10.1f\n", "  Play returns", warm.play * 1000);
  std::printf("%-44s %10.1f\n", "  first sound", warm.firstSound * 1000);

  std::printf("\n%-44s %10s\n", "CPU over 5 s, fraction of one core", "cores");
  const double playing = coresFor(5);
  platform::MMControl card("WaveAudio");
  card.setFileName(cardSound());
  card.setCommand("Open");
  int tick = 0;
  const double withCards = coresFor(5, [&] {
    if (++tick % 5 == 0) {  // a card every half second, as in a quick hand
      card.setCommand("Play");
      card.setFrom(0);
    }
  });
  music.setCommand("Close");
  sleepFor(2);  // the last notes fade
  const double idle = coresFor(5);
  std::printf("%-44s %10.3f\n", "  song playing", playing);
  std::printf("%-44s %10.3f\n", "  song and a card sound every 0.5 s", withCards);
  std::printf("%-44s %10.3f\n", "  output open, nothing playing", idle);

  std::printf("\n%-44s %10s\n", "music loop gap, worst of 3 loops", "ms");
  double worst = 0;
  for (const QString& s : all) {
    const double gap = loopGapMs(s);
    std::printf("  %-42s %10.1f\n", qPrintable(QDir(s).dirName()), gap);
    worst = gap < 0 || worst < 0 ? -1 : std::max(worst, gap);
  }
  double busy = 0;
  for (const QString& s : all) {
    const double gap = loopGapMs(s, 1, 0.5);
    busy = gap < 0 || busy < 0 ? -1 : std::max(busy, gap);
  }
  const QTemporaryDir scratch;
  const double held = loopGapMs(heldNoteSong(scratch.path()));
  std::printf("%-44s %10.1f\n", "  worst of our songs", worst);
  std::printf("%-44s %10.1f\n", "  a song ending on a held note", held);
  std::printf("%-44s %10.1f\n", "  worst, window thread busy 0.5 s at the end", busy);
  platform::audio::close();
  return 0;
}
