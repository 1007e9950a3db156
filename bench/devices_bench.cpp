// What the music costs a player: the CPU of the sound output while a song
// plays, and how long after "Open" the song is first heard. Real time, on the
// sound card when there is one, else on SDL's silent driver.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstdio>
#include <filesystem>

#include "cpu_time.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/mci.h"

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

QString firstSong() {
  const QDir music(QString::fromStdString(
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "music").string()));
  const QStringList songs = music.entryList({"*.mid"}, QDir::Files, QDir::Name);
  return songs.isEmpty() ? QString() : music.filePath(songs.first());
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
  const QString song = firstSong();
  if (song.isEmpty()) {
    std::fprintf(stderr, "no song in assets/music\n");
    return 1;
  }
  std::printf("song: %s\n\n", qPrintable(QDir(song).dirName()));
  std::printf("%-44s %10s\n", "from \"Open\" of the song", "ms");

  // The standard soundfont loads on its own thread; a "Play" right after the
  // "Open" waits for it, which is the worst case of a menu choice.
  platform::MMControl music("Sequencer");
  const StartTimes cold = start(music, song);
  std::printf("%-44s %10.1f\n", "  Open returns (first song, cold)", cold.open * 1000);
  std::printf("%-44s %10.1f\n", "  Play returns (waits for the soundfont)", cold.play * 1000);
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
  platform::audio::close();
  return 0;
}
