/*
 * Renders songs through FluidSynth as the game loops them and measures the renders with
 * libebur128. The figures are: loudness, range and true peak of the whole; each marker section's
 * loudness; and the intro against the rest. Beside these come MIDI-only figures for semitone
 * clashes and held notes. measureSongs parses every file first and collects the union of their
 * instruments. It then hands out one job per song, plus one per playing channel with parts, to
 * worker threads through an atomic counter. Each job builds its own synthesiser, with set-up
 * serialised by a mutex in make. A song's gain is added to its parts' loudness only after all
 * threads join.
 */
#include "song_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/files.h"
#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"
#include "platform/sound/fluid_song.h"
#include "platform/sound/mci_device.h"

namespace songmeter {
namespace {

using platform::mci::MidiSong;
namespace audio = platform::audio;

// This is 0-based channel 10; its notes are left out of the pitched notes.
constexpr int drumChannel = 9;

// A note on one channel, from its onset to its release, in ticks.
struct Note {
  long on;
  long off;
  int key;
};

// The notes as the synthesiser hears them: a note-off lets go of its key, and
// a second onset of a key that sounds ends the first. Notes still sounding at
// the end of the events are kept apart.
struct Notes {
  std::vector<Note> pitched;
  // Counts notes on any channel, drums included, that are still sounding after the last event.
  int held = 0;
};

Notes notesOf(const MidiSong& song) {
  Notes notes;
  std::array<std::array<long, 128>, 16> sounding;  // onset tick, -1 when silent
  for (auto& c : sounding) c.fill(-1);
  auto close = [&](int channel, int key, long tick) {
    long& on = sounding[channel][key];
    if (on < 0) return;
    if (channel != drumChannel) notes.pitched.push_back({on, tick, key});
    on = -1;
  };
  for (const MidiSong::Event& e : song.events()) {
    const unsigned kind = e.status & 0xF0;
    const int channel = e.status & 0x0F;
    const int key = e.data[0];
    if (kind == 0x80 || (kind == 0x90 && e.data[1] == 0)) {
      close(channel, key, static_cast<long>(e.tick));
    } else if (kind == 0x90) {
      // A second onset of a sounding key ends the first note at the new tick before the key
      // reopens.
      close(channel, key, static_cast<long>(e.tick));
      sounding[channel][key] = static_cast<long>(e.tick);
    }
  }
  for (int channel = 0; channel < 16; ++channel)
    for (int key = 0; key < 128; ++key)
      if (sounding[channel][key] >= 0) {
        ++notes.held;
        // Each still-sounding note is closed at the song's last tick, so its pitched note reaches
        // the list too.
        close(channel, key, song.ticks());
      }
  return notes;
}

// Owns the FluidSynth settings and synthesiser and deletes the synthesiser before the settings it
// was made from. Either may still be null when make stops part way.
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  const platform::mci::FluidLibrary* fl = platform::mci::fluidLibrary();
  platform::mci::ChannelLevels levels;
  ~Synth() {
    if (synth != nullptr) fl->delete_fluid_synth(synth);
    if (settings != nullptr) fl->delete_fluid_settings(settings);
  }
};

// The song as the game loops it, in order; `loudness` takes the frames as
// they come as well.
std::vector<float> render(Synth& s, const MidiSong& song, int only, platform::mci::LoopedLoudness* loudness = nullptr) {
  std::vector<float> out(static_cast<size_t>(platform::mci::frameAt(song, song.ticks())) * audio::channels);
  platform::mci::renderLooped(s.synth, song, s.levels, only, [&](const float* frames, long long at, long long count) {
    std::copy(frames, frames + count * audio::channels, out.begin() + at * audio::channels);
    if (loudness != nullptr) (*loudness)(frames, at, count);
  });
  return out;
}

struct Meter {
  // ebur128_destroy takes the address of the state pointer, hence the lambda.
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state;
  explicit Meter(int mode)
      : state(ebur128_init(audio::channels, audio::sampleRate, mode), [](ebur128_state* st) { ebur128_destroy(&st); }) {
  }
  // from and to are frame indices into interleaved frames; an empty or backward span adds nothing.
  void add(const std::vector<float>& frames, long long from, long long to) {
    if (to > from)
      ebur128_add_frames_float(state.get(), frames.data() + from * audio::channels, static_cast<size_t>(to - from));
  }
  double loudness() const {
    // The value stays -HUGE_VAL when the library fails, and silence also measures as minus
    // infinity; decibels prints either as -.
    double v = -HUGE_VAL;
    ebur128_loudness_global(state.get(), &v);
    return v;
  }
};

// An octave-wide band-pass, unity gain at its centre.
class Band {
 public:
  // A biquad band-pass with 0 dB peak gain and Q = √2, about an octave wide. Its b1 is zero and b2
  // is -b0, hence the b0 * (x - x2) term below.
  explicit Band(double centre) {
    const double w = 2 * M_PI * centre / audio::sampleRate;
    const double alpha = std::sin(w) / (2 * M_SQRT2);
    const double a0 = 1 + alpha;
    b0_ = alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  double operator()(double x) {
    // Direct form I: the previous two inputs and outputs are kept between calls.
    const double y = b0_ * (x - x2_) - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

constexpr int levelWindow = audio::sampleRate / 20;  // 50 ms

// The levels of the stereo frames in the band, in dB, 50 ms at a time.
std::vector<double> bandLevels(const std::vector<float>& frames, double centre) {
  Band left(centre);
  Band right(centre);
  std::vector<double> levels;
  double energy = 0;
  const size_t count = frames.size() / audio::channels;
  for (size_t i = 0; i < count; ++i) {
    const double l = left(frames[2 * i]);
    const double r = right(frames[2 * i + 1]);
    energy += (l * l + r * r) / 2;
    // Windows close every levelWindow frames and at the last frame. The last partial window is
    // averaged over its own length, so 2.5 windows give three levels. The frames are read as
    // interleaved stereo, and silence floors at 1e-20, which is -200 dB.
    if ((i + 1) % levelWindow == 0 || i + 1 == count) {
      const auto n = static_cast<double>(i % levelWindow + 1);
      levels.push_back(10 * std::log10(std::max(energy / n, 1e-20)));
      energy = 0;
    }
  }
  return levels;
}

// The energy average of 50 ms levels, in dB.
double meanLevel(const std::vector<double>& levels) {
  double energy = 0;
  // Averages in power, not in dB: -10 and -20 dB give (0.1 + 0.01) / 2, about -12.6 dB. An empty
  // list gives minus infinity.
  for (double l : levels) energy += std::pow(10, l / 10);
  return 10 * std::log10(energy / static_cast<double>(std::max<size_t>(levels.size(), 1)));
}

QString decibels(double v) { return std::isfinite(v) ? QString::number(v, 'f', 1) : QStringLiteral("-"); }

}  // namespace

// Returns the share of sixteenth steps with two or more pitched notes sounding in which two
// classes a semitone apart both sound. Two notes of one class make such a step but cannot clash.
// Returns nullopt without ticks per quarter, and 0 when no step holds two notes.
std::optional<double> clashShare(const MidiSong& song) {
  if (song.ticksPerQuarter() == 0) return std::nullopt;
  const double step = song.ticksPerQuarter() / 4.0;
  const auto steps = static_cast<size_t>(std::ceil(static_cast<double>(song.ticks()) / step)) + 1;
  // how many notes of each pitch class sound in each step, from their changes
  std::vector<std::array<int, 12>> change(steps + 1, std::array<int, 12>{});
  for (const Note& n : notesOf(song).pitched) {
    const auto from = static_cast<size_t>(std::lround(static_cast<double>(n.on) / step));
    const auto to = std::max(from + 1, static_cast<size_t>(std::lround(static_cast<double>(n.off) / step)));
    // A difference array: +1 at a note's first step and -1 at its end step, both clipped to steps,
    // a slot the loop never reads. Running sums then give the notes sounding per class.
    ++change[std::min(from, steps)][n.key % 12];
    --change[std::min(to, steps)][n.key % 12];
  }
  std::array<int, 12> sounding{};
  long chords = 0;
  long clashes = 0;
  for (size_t i = 0; i < steps; ++i) {
    int count = 0;
    unsigned classes = 0;
    for (int pc = 0; pc < 12; ++pc) {
      sounding[pc] += change[i][pc];
      count += sounding[pc];
      if (sounding[pc] > 0) classes |= 1u << pc;
    }
    if (count < 2) continue;
    ++chords;
    // a semitone between neighbouring classes, B and C included
    const unsigned up = ((classes << 1) | (classes >> 11)) & 0xFFFu;
    clashes += (classes & up) != 0;
  }
  return chords == 0 ? 0.0 : static_cast<double>(clashes) / static_cast<double>(chords);
}

int heldAtEnd(const MidiSong& song) { return notesOf(song).held; }

// Tries ten octave bands centred from 31.25 Hz to 16 kHz and keeps the band with the highest mean
// level. Its loudest 50 ms window becomes the card's level there. The decoded sound is kept for
// the overlay in figuresOf, and the result is nullopt when the file does not decode.
std::optional<CardSnap> cardSnap(const QString& wavPath) {
  const auto frames = platform::mci::decodeWave(wavPath);
  if (!frames) return std::nullopt;
  CardSnap best{0, -HUGE_VAL, *frames};
  double most = -HUGE_VAL;
  for (double centre = 31.25; centre < 20000; centre *= 2) {
    const std::vector<double> levels = bandLevels(*frames, centre);
    if (const double mean = meanLevel(levels); mean > most) {
      most = mean;
      best.centre = centre;
      best.level = *std::max_element(levels.begin(), levels.end());
    }
  }
  return best;
}

namespace {

// A synthesiser as the game makes it, with the `presets` of `font` loaded
// and the `instruments` at their levels; why not, or a null string.
QString make(Synth& s, const QString& font, const platform::mci::Instruments& instruments,
             const platform::mci::Presets& presets) {
  // Returns a null string on success, else the reason. A synthesiser left half-built is freed by
  // Synth's destructor.
  if (s.fl == nullptr) return QStringLiteral("FluidSynth cannot be opened");
  // the songs render side by side, but FluidSynth's set-up is not known to
  // be safe on several threads at once
  static std::mutex making;
  // The lock covers everything from routing the log to setting the gains.
  std::lock_guard held(making);
  platform::mci::routeFluidLog();
  s.settings = platform::mci::newSynthSettings(true);  // as a listener hears the songs
  s.synth = platform::mci::newFilteringSynth(s.settings);
  if (s.synth == nullptr) return QStringLiteral("FluidSynth cannot make a synthesiser");
  if (const QString fault = platform::mci::loadSoundFont(s.synth, font, presets); !fault.isNull())
    return QStringLiteral("cannot load the soundfont %1 (%2)").arg(font, fault);
  s.levels.setGains(platform::mci::instrumentGains(font, false, instruments));
  return {};
}

// Frames arrive already scaled by the song's gain. Each span between marker frames goes to whole,
// to rest unless it is an intro section, and to its own section meter. The span before the first
// marker belongs to no section.
SongFigures figuresOf(const MidiSong& song, const std::vector<float>& frames, const Options& options) {
  const auto end = static_cast<long long>(frames.size()) / audio::channels;
  // The whole song, each section, and all but the intro: every frame goes to
  // the whole and to the one section it lies in.
  Meter whole(EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  Meter rest(EBUR128_MODE_I);
  SongFigures f;
  const auto& marks = song.markers();
  auto startOf = [&](size_t i) {
    // Marker frames are clamped to the render's end, and a marker earlier than the previous one
    // adds only an empty span.
    return i < marks.size() ? std::min(platform::mci::frameAt(song, marks[i].tick), end) : end;
  };
  long long at = 0;
  for (size_t i = 0; i <= marks.size(); ++i) {
    const long long to = startOf(i);
    whole.add(frames, at, to);
    // Only a section named exactly intro counts, and only the first sets f.intro. Without one,
    // rest takes the same frames as whole.
    const bool intro = i > 0 && marks[i - 1].text == QLatin1String("intro");
    if (!intro) rest.add(frames, at, to);
    if (i > 0) {
      Meter section(EBUR128_MODE_I);
      section.add(frames, at, to);
      f.sections.push_back({marks[i - 1].text, section.loudness()});
      if (intro && !f.intro) f.intro = f.sections.back().lufs;
    }
    at = to;
  }
  f.lufs = whole.loudness();
  f.rest = rest.loudness();
  ebur128_loudness_range(whole.state.get(), &f.lra);
  double peak = 0;
  for (unsigned c = 0; c < audio::channels; ++c) {
    double p = 0;
    ebur128_true_peak(whole.state.get(), c, &p);
    peak = std::max(peak, p);
  }
  // The largest channel peak as dBFS; a silent render gives minus infinity.
  f.truePeak = 20 * std::log10(peak);
  if (options.card) {
    // How far the card's loudest 50 ms in its band stands above the song's average level in that
    // same band.
    f.cardOver = options.card->level - meanLevel(bandLevels(frames, options.card->centre));
    const std::vector<float>& card = options.card->sound;
    // Every cardEvery seconds the card is laid over the song, wrapping past the end as the loop
    // does, and the loudest summed sample is taken in dBFS. step counts interleaved samples,
    // matching the card's layout.
    const auto step = static_cast<size_t>(cardEvery * audio::sampleRate) * audio::channels;
    float loudest = 0;
    for (size_t from = 0; from < frames.size(); from += step)
      for (size_t i = 0; i < card.size(); ++i)
        loudest = std::max(loudest, std::abs(frames[(from + i) % frames.size()] + card[i]));
    f.withCards = 20 * std::log10(loudest);
  }
  f.clash = clashShare(song);
  f.held = heldAtEnd(song);
  return f;
}

// The channels that play notes, each with its first program.
std::vector<Part> partsOf(const MidiSong& song) {
  std::array<int, 16> program{};
  std::array<bool, 16> programmed{};
  std::array<bool, 16> plays{};
  for (const MidiSong::Event& e : song.events()) {
    const int channel = e.status & 0x0F;
    if ((e.status & 0xF0) == 0xC0 && !programmed[channel]) {
      programmed[channel] = true;
      program[channel] = e.data[0];
    }
    if ((e.status & 0xF0) == 0x90 && e.data[1] > 0) plays[channel] = true;
  }
  std::vector<Part> parts;
  for (int c = 0; c < 16; ++c)
    if (plays[c]) parts.push_back({c, program[c], -HUGE_VAL});
  return parts;
}

}  // namespace

// Goes through measureSongs, so a lone song's parts also render on separate threads.
Measurement measureSong(const QString& path, const Options& options) { return measureSongs({path}, options)[0]; }

std::optional<std::array<float, 129>> instrumentLevels(const QString& soundFont, QString* fault) {
  const QString font = soundFont.isEmpty() ? platform::mci::standardSoundFont() : soundFont;
  Synth s;
  // fault must point to a string, since it is written unconditionally. make only checks that the
  // font loads; the levels come from probeInstruments.
  if (*fault = make(s, font, {}, platform::mci::basePresets()); !fault->isNull()) return std::nullopt;
  return platform::mci::probeInstruments(font);
}

// Every render, of a whole song or of one part, is a job of its own, one core
// each: the parts of one long song do not hold up the rest.
std::vector<Measurement> measureSongs(const QStringList& paths, const Options& options) {
  std::vector<Measurement> out(static_cast<size_t>(paths.size()));
  std::vector<std::optional<MidiSong>> songs(out.size());
  const QString font = options.soundFont.isEmpty() ? platform::mci::standardSoundFont() : options.soundFont;
  struct Job {
    size_t song;
    int part;  // index into the song's parts, -1 for the whole
  };
  std::vector<Job> jobs;
  std::vector<std::vector<Part>> parts(out.size());
  platform::mci::Instruments instruments;
  // Every file is read and parsed before any job starts, so the instrument union is complete when
  // threads read it. A song failing here keeps only its fault and gets no job.
  for (size_t i = 0; i < out.size(); ++i) {
    const QString& path = paths[static_cast<qsizetype>(i)];
    const platform::FileRead read = platform::readRegularFile(path, platform::mci::largestMediaFile);
    if (!read.bytes) {
      out[i].fault = read.fault;
      continue;
    }
    platform::mci::MidiRead midi = platform::mci::readMidi(*read.bytes);
    if (!midi.song) {
      out[i].fault = midi.fault;
      continue;
    }
    if (font.isEmpty()) {
      out[i].fault = QStringLiteral("no General MIDI soundfont in /usr/share/sounds/sf2");
      continue;
    }
    songs[i] = std::move(*midi.song);
    // Every synthesiser gets gains for the instruments of all the given songs together, so the
    // gains depend on the whole set of files.
    instruments |= platform::mci::instrumentsOf(*songs[i]);
    jobs.push_back({i, -1});
    if (!options.parts) continue;
    parts[i] = partsOf(*songs[i]);
    for (size_t p = 0; p < parts[i].size(); ++p) jobs.push_back({i, static_cast<int>(p)});
  }
  std::vector<QString> faults(jobs.size());
  std::vector<float> songGains(out.size());
  std::atomic<size_t> next = 0;
  auto work = [&] {
    // next++ hands out each job index once. A job writes only its own faults slot and either its
    // song's figures and gain or its own part, so no written element is shared.
    for (size_t j; (j = next++) < jobs.size();) {
      const Job& job = jobs[j];
      const MidiSong& song = *songs[job.song];
      Synth s;
      if (faults[j] = make(s, font, instruments, platform::mci::presetsOf(song)); !faults[j].isNull()) continue;
      if (job.part < 0) {
        // the game measures the song so, and sets its gain to bring it to the songs' loudness
        platform::mci::LoopedLoudness first;
        std::vector<float> frames = render(s, song, -1, &first);
        // The dB gain is applied as amplitude: -6 dB scales the frames by about 0.50.
        songGains[job.song] = platform::mci::songGainFor(first.lufs());
        const auto scale = static_cast<float>(std::pow(10.0, songGains[job.song] / 20));
        for (float& v : frames) v *= scale;
        out[job.song].figures = figuresOf(song, frames, options);
      } else {
        Part& part = parts[job.song][static_cast<size_t>(job.part)];
        Meter meter(EBUR128_MODE_I);
        // Parts render unscaled; their song's gain is added after the join, since the whole-song
        // job may finish after them.
        const std::vector<float> frames = render(s, song, part.channel);
        meter.add(frames, 0, static_cast<long long>(frames.size()) / audio::channels);
        part.lufs = meter.loudness();
      }
    }
  };
  // hardware_concurrency may report 0, which is clamped up to 1. There are never more threads than
  // jobs, and the calling thread works as one of them.
  const size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> threads;
  for (size_t t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  for (size_t j = 0; j < jobs.size(); ++j) {
    // A failure in any of a song's jobs drops its figures and reports that fault; with several
    // failures, the last in job order wins.
    Measurement& m = out[jobs[j].song];
    if (!faults[j].isNull()) {
      m.figures.reset();
      m.fault = faults[j];
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (!out[i].figures) continue;
    // Adding a dB gain to LUFS equals scaling the frames, and minus infinity stays as it is. The
    // parts then sort loudest first.
    for (Part& p : parts[i]) p.lufs += songGains[i];
    std::sort(parts[i].begin(), parts[i].end(), [](const Part& a, const Part& b) { return a.lufs > b.lufs; });
    out[i].figures->parts = std::move(parts[i]);
  }
  return out;
}

// Non-finite levels print as -, as do a missing clash share and a missing intro. The card
// difference gets an explicit + when it is not negative.
QString report(const QString& name, const SongFigures& f) {
  QString line = QStringLiteral("%1 LUFS %2 LRA %3 TP %4 clash %5 intro %6 sections")
                     .arg(name, decibels(f.lufs), QString::number(f.lra, 'f', 1), decibels(f.truePeak),
                          f.clash ? QString::number(*f.clash * 100, 'f', 1) + QLatin1Char('%') : QStringLiteral("-"),
                          f.intro ? decibels(*f.intro) : QStringLiteral("-"));
  for (const Section& s : f.sections) line += QStringLiteral(" %1:%2").arg(s.name, decibels(s.lufs));
  if (f.sections.empty()) line += QStringLiteral(" -");
  line += f.held == 0 ? QStringLiteral(" end:ok") : QStringLiteral(" end:held:%1").arg(f.held);
  if (f.cardOver) line += QStringLiteral(" card %1%2").arg(*f.cardOver >= 0 ? "+" : "").arg(*f.cardOver, 0, 'f', 1);
  if (f.withCards) line += QStringLiteral(" with-cards %1").arg(decibels(*f.withCards));
  if (!f.parts.empty()) line += QStringLiteral(" parts");
  for (const Part& p : f.parts)
    line += QStringLiteral(" %1/%2:%3").arg(p.channel + 1).arg(p.program).arg(decibels(p.lufs));
  return line;
}

QStringList misses(const SongFigures& f) {
  QStringList out;
  // Each test is written as not-within, so NaN or infinite figures count as misses. LUFS -23
  // misses by being 2 from -21, and -inf misses too.
  if (!(std::abs(f.lufs + 21) <= 1.5)) out << QStringLiteral("LUFS %1 outside -21 ± 1.5").arg(decibels(f.lufs));
  if (!(f.lra >= 3)) out << QStringLiteral("LRA %1 under 3").arg(f.lra, 0, 'f', 1);
  // The intro, clash and card tests run only when that figure exists.
  if (f.intro && !(std::abs(*f.intro - f.rest) <= 6))
    out << QStringLiteral("intro %1 more than 6 LU from the rest (%2)").arg(decibels(*f.intro), decibels(f.rest));
  if (!(f.truePeak < -1)) out << QStringLiteral("TP %1 not under -1").arg(decibels(f.truePeak));
  if (f.clash && !(*f.clash < 0.15)) out << QStringLiteral("clash %1% not under 15%").arg(*f.clash * 100, 0, 'f', 1);
  if (f.held != 0) out << QStringLiteral("%1 notes held past the end").arg(f.held);
  if (f.withCards && !(*f.withCards < -1))
    out << QStringLiteral("song and card reach %1 dBFS, over -1").arg(decibels(*f.withCards));
  if (f.cardOver && !(*f.cardOver >= 6))
    out << QStringLiteral("the card stands only %1 dB over the song in its band").arg(*f.cardOver, 0, 'f', 1);
  return out;
}

}  // namespace songmeter
