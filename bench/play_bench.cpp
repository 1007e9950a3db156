// The whole game measured as a player meets it. Prints "key value" lines
// that bench/run puts in its table.
//
//   play_bench realtime   the real clock, a song chosen as the game comes:
//                         memory and CPU on the start screen (3 s after it
//                         shows) and while a hand waits for the player's card,
//                         CPU in a pause, against a busy event loop; from GO
//                         to the song's first sound; how close ritardo ends
//                         at each play rate and how the mascot timers tick
//   play_bench matches N  N matches to 21 points in virtual time, the scripted
//                         player at the mouse: matches a second
//   play_bench memory     one match to 21 with the standard soundfont and a
//                         song playing: peak resident size
//   play_bench growth N   N matches to 21 in virtual time, a song playing
//                         (without a soundfont: synthesising hours of music
//                         would take hours): resident and anonymous memory
//                         after every tenth match, and how far the last
//                         stands from the tenth
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/files.h"
#include "platform/core/random.h"
#include "platform/forms/app.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci.h"
#include "score/frmscore.h"
#include "support/scripted_player.h"
#include "table/frmscopa.h"
#include "table/settings.h"

namespace {
long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A line of /proc/self/status in kB ("VmRSS", "RssAnon").
long statusKb(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
  return -1;
}

// Named, not the machine's default: that may be any soundfont.
const QString soundFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

QString assets() {
  return QString::fromStdString((std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string());
}

// A program folder of the bench's own: the card sound, the songs and a
// settings file with the song and play rate asked for.
void prepareFolder(const QTemporaryDir& dir, int song, int rate) {
  QDir().mkpath(dir.filePath("music"));
  QFile::copy(assets() + "/carta.wav", dir.filePath("carta.wav"));
  const QDir music(assets() + "/music");
  for (const QString& f : music.entryList(QDir::Files)) QFile::copy(music.filePath(f), dir.filePath("music/" + f));
  writeSettingsFile(dir.filePath("config.kzq"), song, static_cast<float>(rate), 100);
  platform::setProgramFolder(dir.path());
}

void say(const char* key, double value) { std::printf("%s %.4f\n", key, value); }

// ---------------------------------------------------------------- real clock

struct Ticks {
  std::vector<std::pair<double, int>> at;  // when, and the interval set for the next tick
};

void watchTimer(platform::Timer& timer, Ticks& ticks) {
  auto inner = timer.onTimer;
  timer.onTimer = [inner, &timer, &ticks] {
    const double t = platform::now();
    inner();
    ticks.at.emplace_back(t, timer.Interval());
  };
}

// The worst distance, in ms, of a tick from the interval it was set to, per interval.
void sayTicks(const Ticks& ticks, int interval, const char* key) {
  double worst = 0;
  int n = 0;
  for (std::size_t i = 1; i < ticks.at.size(); ++i) {
    if (ticks.at[i - 1].second != interval) continue;
    worst = std::max(worst, std::fabs((ticks.at[i].first - ticks.at[i - 1].first) * 1000 - interval));
    ++n;
  }
  if (n > 0) say(key, worst);
}

double cpuOver(double seconds) {
  const double c0 = cpuSeconds(), t0 = platform::now();
  platform::waitUntil([] { return false; }, t0 + seconds);
  return (cpuSeconds() - c0) / (platform::now() - t0);
}

// Times the sound output's threads were woken so far: SDL names them
// SDLAudioP..., and closes them with the output.
long audioThreadWakeups() {
  long n = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("SDLAudio")) continue;
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(task));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.contains("ctxt_switches:")) n += line.split(':').last().trimmed().toLong();
  }
  return n;
}

// Where the player waits, for `seconds`: CPU, and how often the sound
// output woke.
void sayWaiting(const char* where, double seconds) {
  const long w0 = audioThreadWakeups();
  const double t0 = platform::now();
  say(QByteArray("cpu_").append(where).constData(), cpuOver(seconds));
  say(QByteArray("audio_wakeups_per_s_").append(where).constData(),
      static_cast<double>(audioThreadWakeups() - w0) / (platform::now() - t0));
}

void sayMemory(const char* where) {
  say(QByteArray("rss_mb_").append(where).constData(), static_cast<double>(statusKb("VmRSS")) / 1024);
  say(QByteArray("anon_mb_").append(where).constData(), static_cast<double>(statusKb("RssAnon")) / 1024);
}

// From GO to the first sound of the song, which the deal after it starts:
// watched from a thread of its own, the window thread being busy drawing.
class FirstSound {
 public:
  void start() {
    platform::audio::takePeak();
    watcher_ = std::thread([this] {
      const auto t0 = std::chrono::steady_clock::now();
      while (!stop_ && platform::audio::takePeak() == 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
      ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    });
  }
  // -1 when no sound came
  double ms() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    return ms_;
  }

 private:
  std::thread watcher_;
  std::atomic<bool> stop_ = false;
  double ms_ = -1;
};

int realtime(double seconds) {
  QTemporaryDir dir;
  prepareFolder(dir, 1, 3);  // a song, as the game comes
  platform::setSoundFont(soundFont);
  Ticks mascot1, mascot2;
  FirstSound firstSound;
  int phase = 0;
  double started = 0;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    FrmScopa& t = frmscopa();
    if (phase == 0 && t.GO.Visible()) {
      // the start screen: the mascots tick, the synthesiser is made, nothing
      // sounds; weighed from its own wait on, not from the events it pumps
      // while it comes up
      phase = 1;
      started = platform::now();
    } else if (phase == 1 && platform::now() - started > 3) {
      poll.stop();
      sayMemory("start_screen");
      watchTimer(t.Timer1, mascot1);
      watchTimer(t.Timer2, mascot2);
      sayWaiting("start_screen", seconds);
      sayTicks(mascot1, 80, "tick80_worst_ms");
      sayTicks(mascot2, 120, "tick120_worst_ms");
      sayTicks(mascot2, 2400, "tick2400_worst_ms");
      std::fflush(stdout);
      firstSound.start();
      t.GO.click();
      phase = 2;
      poll.start();
    } else if (phase == 2 && t.stato == Stato::gioco1 && t.cartaGiocata == 0) {
      // the player's turn: the game waits for a press, the song plays
      poll.stop();
      phase = 3;
      say("first_song_ms", firstSound.ms());
      platform::waitUntil([] { return false; }, platform::now() + 3);
      sayMemory("hand");
      sayWaiting("player_turn", seconds);
      t.velocita = 10;
      const double c0 = cpuSeconds(), t0 = platform::now();
      t.ritardo(static_cast<float>(seconds));
      say("cpu_pause", (cpuSeconds() - c0) / (platform::now() - t0));
      for (int rate : {10, 20, 30}) {
        t.velocita = static_cast<std::uint8_t>(rate);
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
          const double s0 = platform::now();
          t.ritardo(1);
          worst = std::max(worst, std::fabs((platform::now() - s0) - 10.0 / rate) * 1000);
        }
        say(rate == 10   ? "ritardo_low_worst_ms"
            : rate == 20 ? "ritardo_middle_worst_ms"
                         : "ritardo_high_worst_ms",
            worst);
      }
      const double c1 = cpuSeconds(), t1 = platform::now();
      while (platform::now() < t1 + 2) QCoreApplication::processEvents();
      say("cpu_busy_loop", (cpuSeconds() - c1) / (platform::now() - t1));
      std::fflush(stdout);
      platform::End();
    }
  });
  poll.start();
  frmscopa().Show();
  return QApplication::exec();
}

// ---------------------------------------------------------------- virtual time

// Plays matches to 21 from the start screen, pressing CONTINUE and NEW GAME;
// `ended` hears of each match over, its number counted from 1.
int playMatches(int matches, const std::function<void(int)>& ended = {}) {
  ScriptedPlayer player(7);
  player.gameType = 2;
  player.install();
  frmscopa().Show();
  int done = 0, hands = 0;
  while (done < matches) {
    const std::uint8_t dealer = mazziere;
    // the sheet passes the deal on when it scores a hand
    if (!platform::waitUntil([&] { return mazziere != dealer && !handRunning && !handToScore; },
                             platform::now() + 3600)) {
      std::fprintf(stderr, "a hand did not end\n");
      return -1;
    }
    ++hands;
    const bool over = frmscore().Command1.Caption() == QLatin1String("NEW GAME");
    frmscore().Command1.click();
    if (over && ++done && ended) ended(done);
  }
  return hands;
}

int matchesPerSecond(int matches) {
  QTemporaryDir dir;
  prepareFolder(dir, 0, 2);
  platform::useVirtualTime();
  platform::useFixedSeed(1);
  const auto start = std::chrono::steady_clock::now();
  const int hands = playMatches(matches);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (hands < 0) return 1;
  say("matches_per_s", matches / s);
  say("hands_per_s", hands / s);
  std::fflush(stdout);
  platform::End();
}

int memory() {
  QTemporaryDir dir;
  prepareFolder(dir, 1, 2);
  platform::useVirtualTime();
  platform::useFixedSeed(1);
  platform::setSoundFont(soundFont);
  if (playMatches(1) < 0) return 1;
  say("peak_rss_mb", static_cast<double>(peakRssKb()) / 1024);
  std::fflush(stdout);
  platform::End();
}
// An evening's play: what a match leaves behind shows as memory that grows
// from one match to the next. Every sample goes to stdout, for the record.
int growth(int matches) {
  QTemporaryDir dir;
  prepareFolder(dir, 1, 2);
  platform::useVirtualTime();
  platform::useFixedSeed(1);
  long rssAt10 = 0, anonAt10 = 0;
  const auto sample = [&](int match) {
    if (match % 10 != 0 && match != matches) return;
    const long rss = statusKb("VmRSS"), anon = statusKb("RssAnon");
    std::printf("sample match %d rss_kb %ld anon_kb %ld\n", match, rss, anon);
    if (match == 10) rssAt10 = rss, anonAt10 = anon;
    std::fflush(stdout);
  };
  if (playMatches(matches, sample) < 0) return 1;
  say("rss_at_10_mb", static_cast<double>(rssAt10) / 1024);
  say("rss_last_mb", static_cast<double>(statusKb("VmRSS")) / 1024);
  say("growth_after_10_mb", static_cast<double>(statusKb("VmRSS") - rssAt10) / 1024);
  say("anon_growth_after_10_mb", static_cast<double>(statusKb("RssAnon") - anonAt10) / 1024);
  std::fflush(stdout);
  platform::End();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::initApplication();
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("realtime");
  if (mode == QLatin1String("matches")) return matchesPerSecond(argc > 2 ? std::atoi(argv[2]) : 20);
  if (mode == QLatin1String("memory")) return memory();
  if (mode == QLatin1String("growth")) return growth(argc > 2 ? std::atoi(argv[2]) : 500);
  return realtime(argc > 2 ? std::atof(argv[2]) : 10);
}
