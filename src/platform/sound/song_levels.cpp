#include "platform/sound/song_levels.h"

#include <ebur128.h>
#include <malloc.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"
#include "platform/sound/fluid_song.h"

namespace platform::mci {
namespace {
const FluidLibrary& fl() { return *fluidLibrary(); }

// The probe's loudness in the soundfont the songs are written on
// (TimGM6mb), as `songmeter --instruments` prints it; programs, then the
// standard drum kit.
// clang-format off
constexpr std::array<float, 129> reference = {
#include "platform/sound/song_levels_reference.inc"
};
// clang-format on

// Two notes of the instrument where songs mostly play it, low then high.
std::pair<int, int> probeKeys(int program) {
  if (program >= 32 && program <= 39) return {33, 45};  // basses
  if (program == 43 || program == 58 || program == 70 || program == 67)
    return {36, 48};                                    // contrabass, tuba, bassoon, baritone sax
  if (program == 42 || program == 57) return {43, 55};  // cello, trombone
  if ((program >= 8 && program <= 15) || (program >= 72 && program <= 87)) return {64, 76};  // bells, pipes, leads
  return {52, 67};
}

// The probe's notes, the frames they sound, and the release after them.
constexpr int noteFrames = audio::sampleRate * 3 / 10;
constexpr int releaseFrames = audio::sampleRate / 5;
constexpr int probeVelocity = 100;
constexpr int drumChannel = 9;

void write(fluid_synth_t* synth, std::vector<float>& out, int frames) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(frames) * audio::channels);
  float* p = out.data() + at;
  fl().fluid_synth_write_float(synth, frames, p, 0, audio::channels, p, 1, audio::channels);
}

float probe(fluid_synth_t* synth, int instrument) {
  const bool drums = instrument == drumKits;
  const int channel = drums ? drumChannel : 0;
  resetChannels(synth, true);
  // as a song's channel stands: some soundfonts turn their notes up, and
  // FluidSynth turns a note no further up than its full level
  fl().fluid_synth_set_gen(synth, channel, GEN_ATTENUATION, 10 * levelHeadroomDb);
  if (!drums) fl().fluid_synth_program_change(synth, channel, instrument);
  std::vector<float> frames;
  auto strike = [&](int key, int length) {
    fl().fluid_synth_noteon(synth, channel, key, probeVelocity);
    write(synth, frames, length);
    fl().fluid_synth_noteoff(synth, channel, key);
  };
  if (drums) {
    for (int key : {36, 38, 42, 46, 49, 51, 36, 38}) strike(key, noteFrames / 2);  // kick, snare, hats, cymbals
  } else {
    const auto [low, high] = probeKeys(instrument);
    strike(low, noteFrames);
    strike(high, noteFrames);
  }
  write(synth, frames, releaseFrames);
  fl().fluid_synth_all_sounds_off(synth, -1);
  LoopedLoudness measured;
  measured(frames.data(), 0, static_cast<long long>(frames.size()) / audio::channels);
  return static_cast<float>(measured.lufs());
}

constexpr char cacheHeader[] = "spazzatavolo levels 1";

// One file a soundfont and what was measured on it (`what`), named by where
// the soundfont lies, its size and its time: a soundfont replaced in its
// place is measured again. The name is a hash: nothing read from outside
// goes into the path. `identity`: the name alone, to tell soundfonts apart
// within a run.
QString cacheFile(const QString& fontPath, const QByteArray& what, bool identity = false) {
  const QString base = identity ? QString() : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QFileInfo font(fontPath);
  if ((base.isEmpty() && !identity) || !font.exists()) return {};
  const QByteArray key = QFile::encodeName(font.canonicalFilePath()) + '\n' + QByteArray::number(font.size()) + '\n' +
                         QByteArray::number(font.lastModified().toMSecsSinceEpoch()) + '\n' + cacheHeader + '\n' + what;
  const QByteArray name = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
  if (identity) return QString::fromLatin1(name);
  return base + QStringLiteral("/spazzatavolo/levels/") + QString::fromLatin1(name);
}

// `count` numbers, "-" for silence, "?" for not measured; a damaged or
// foreign file reads as none, and is measured and written again.
std::optional<std::vector<float>> readCache(const QString& path, size_t count) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> lines = file.read(16384).split('\n');
  if (static_cast<size_t>(lines.size()) < count + 1 || lines[0] != cacheHeader) return std::nullopt;
  std::vector<float> values(count);
  for (size_t i = 0; i < count; ++i) {
    const QByteArray& line = lines[static_cast<qsizetype>(i + 1)];
    bool ok = false;
    const double v = line == "-" ? -HUGE_VAL : line == "?" ? NAN : line.toDouble(&ok);
    if (line != "-" && line != "?" && (!ok || !std::isfinite(v) || v < -200 || v > 200)) return std::nullopt;
    values[i] = static_cast<float>(v);
  }
  return values;
}

void writeCache(const QString& path, const std::vector<float>& values) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray text = QByteArray(cacheHeader) + '\n';
  for (float v : values)
    text += (std::isnan(v)      ? QByteArray("?")
             : std::isfinite(v) ? QByteArray::number(v, 'f', 2)
                                : QByteArray("-")) +
            '\n';
  file.write(text);
  file.commit();  // a cache that cannot be written is measured again next time
}

// A synthesiser of its own with the soundfont loaded, as a listener hears it;
// deleted with its settings.
struct OwnSynth {
  fluid_settings_t* settings =
      newSynthSettings(true);  // some soundfonts give an instrument much of its level in the chorus
  fluid_synth_t* synth = newFilteringSynth(settings);
  OwnSynth(const QString& fontPath, const Presets& wanted) {
    if (synth != nullptr && !loadSoundFont(synth, fontPath, wanted).isNull()) {
      fl().delete_fluid_synth(synth);
      synth = nullptr;
    }
  }
  ~OwnSynth() {
    if (synth != nullptr) fl().delete_fluid_synth(synth);
    if (settings != nullptr) fl().delete_fluid_settings(settings);
  }
};

QByteArray songIdentity(const MidiSong& song) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const MidiSong::Event& e : song.events()) {
    const char bytes[] = {char(e.tick),   char(e.tick >> 8), char(e.tick >> 16), char(e.tick >> 24),
                          char(e.status), char(e.data[0]),   char(e.data[1]),    char(e.data[2])};
    hash.addData(QByteArrayView(bytes, sizeof bytes));
    if (e.status == 0xF0) hash.addData(song.sysex(e));
  }
  hash.addData(QByteArray::number(song.ticks()) + ' ' + QByteArray::number(song.secondsAt(song.ticks()), 'g', 17));
  return "song " + hash.result().toHex();
}
}  // namespace

bool renderLooped(fluid_synth_t* synth, const MidiSong& song, ChannelLevels& levels, int only, const FrameSink& take,
                  const std::atomic<bool>* stop, const std::function<fluid_synth_t*()>& again) {
  const long long end = frameAt(song, song.ticks());
  // The song's beginning waits for the end's tail, kept or made again; what
  // follows goes on as it is made.
  const long long held = std::min(end, static_cast<long long>(heldSeconds * audio::sampleRate));
  std::vector<float> head(again ? 0 : static_cast<size_t>(held) * audio::channels);
  constexpr int blockFrames = 4096;
  std::vector<float> piece(static_cast<size_t>(blockFrames) * audio::channels);
  auto write = [&](float* to, long long frames) {
    fl().fluid_synth_write_float(synth, static_cast<int>(frames), to, 0, audio::channels, to, 1, audio::channels);
  };
  auto stopped = [&] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  // The song from its start up to frame `until`, each piece handed to `made`
  // with its first frame; false when stopped.
  auto play = [&](long long until, const std::function<void(float*, long long, long long)>& made) {
    long long at = 0;
    auto renderTo = [&](long long frame) {
      while (at < frame && !stopped()) {
        const long long n = std::min<long long>({frame - at, blockFrames, at < held ? held - at : blockFrames});
        float* to = at < held && !head.empty() ? head.data() + at * audio::channels : piece.data();
        write(to, n);
        made(to, at, n);
        at += n;
      }
    };
    resetChannels(synth, true, &levels);
    for (const MidiSong::Event& e : song.events()) {
      if (only >= 0 && e.status < 0xF0 && (e.status & 0x0F) != only) continue;
      const long long frame = std::min(frameAt(song, e.tick), end);
      renderTo(std::min(frame, until));
      if (frame > until) break;
      send(synth, song, e, levels);
    }
    renderTo(until);
    return !stopped();
  };
  if (!play(end, [&](float* frames, long long at, long long count) {
        if (at >= held) take(frames, at, count);
      }))
    return false;
  // The game lets go of every note at the end and starts again at once.
  releaseNotes(synth);
  std::vector<float> tail;
  long long quiet = 0;
  for (long long from = 0; from < held && quiet < audio::sampleRate / 2; from += blockFrames) {
    if (stopped()) return false;
    const long long n = std::min<long long>(blockFrames, held - from);
    write(piece.data(), n);
    tail.insert(tail.end(), piece.begin(), piece.begin() + n * audio::channels);
    float loudest = 0;
    for (long long i = 0; i < n * audio::channels; ++i)
      loudest = std::max(loudest, std::abs(piece[static_cast<size_t>(i)]));
    quiet = loudest > 1e-4f ? 0 : quiet + n;  // -80 dB
  }
  const auto addTail = [&](float* frames, long long at, long long count) {
    const auto from = static_cast<size_t>(at * audio::channels);
    for (size_t i = from; i < std::min(tail.size(), from + static_cast<size_t>(count * audio::channels)); ++i)
      frames[i - from] += tail[i];
  };
  if (!again) {
    addTail(head.data(), 0, held);
    take(head.data(), 0, held);
  } else {
    // the beginning made again, as it was, on a synthesiser as this one was before the song
    synth = again();
    if (synth == nullptr || !play(held, [&](float* frames, long long at, long long count) {
          addTail(frames, at, count);
          take(frames, at, count);
        }))
      return false;
  }
  return true;
}

LoopedLoudness::LoopedLoudness()
    : state_(ebur128_init(audio::channels, audio::sampleRate, EBUR128_MODE_I),
             [](ebur128_state* s) { ebur128_destroy(&s); }) {}

void LoopedLoudness::operator()(const float* frames, long long /*at*/, long long count) {
  if (state_ && count > 0) ebur128_add_frames_float(state_.get(), frames, static_cast<size_t>(count));
}

double LoopedLoudness::lufs() const {
  double v = -HUGE_VAL;
  if (state_) ebur128_loudness_global(state_.get(), &v);
  return v;
}

Instruments instrumentsOf(const MidiSong& song) {
  Instruments used;
  std::array<int, 16> program{};
  for (const MidiSong::Event& e : song.events()) {
    const int channel = e.status & 0x0F;
    if ((e.status & 0xF0) == 0xC0) program[channel] = e.data[0];
    if ((e.status & 0xF0) == 0x90 && e.data[1] > 0) used.set(channel == drumChannel ? drumKits : program[channel]);
  }
  return used;
}

std::optional<std::array<float, 129>> probeInstruments(const QString& fontPath, const Instruments& wanted) {
  if (fluidLibrary() == nullptr) return std::nullopt;
  Presets presets = basePresets();
  for (int program = 0; program < 128; ++program)
    if (wanted[static_cast<size_t>(program)]) presets.melodic.set(static_cast<size_t>(program));
  const OwnSynth s(fontPath, presets);
  if (s.synth == nullptr) return std::nullopt;
  std::array<float, 129> levels{};
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = wanted[i] ? probe(s.synth, static_cast<int>(i)) : std::numeric_limits<float>::quiet_NaN();
  return levels;
}

InstrumentGains instrumentGains(const QString& fontPath, bool cache, const Instruments& wanted) {
  // Without the cache, what this run has measured, by soundfont; NaN where
  // nothing yet.
  // (kept past exit: a measure off the window thread may still be under way)
  static auto& mutex = *new std::mutex;
  static auto& measured = *new std::map<QString, std::array<float, 129>>;
  std::lock_guard held(mutex);
  std::array<float, 129> kept;
  kept.fill(std::numeric_limits<float>::quiet_NaN());
  const QString file = cache ? cacheFile(fontPath, "instruments") : QString();
  if (const auto read = readCache(file, kept.size())) std::copy(read->begin(), read->end(), kept.begin());
  std::array<float, 129>& levels =
      cache ? kept : measured.try_emplace(cacheFile(fontPath, "instruments", true), kept).first->second;
  Instruments missing;
  for (size_t i = 0; i < levels.size(); ++i) missing[i] = wanted[i] && std::isnan(levels[i]);
  if (missing.any()) {
    if (const auto probed = probeInstruments(fontPath, missing)) {
      for (size_t i = 0; i < levels.size(); ++i)
        if (missing[i]) levels[i] = (*probed)[i];
      writeCache(file, std::vector<float>(levels.begin(), levels.end()));
    }
    malloc_trim(0);  // the probing synthesiser's heap, as after a song's measure
  }
  InstrumentGains gains{};
  for (size_t i = 0; i < gains.size(); ++i) {
    const float g = reference[i] - levels[i];
    // an instrument the soundfont lacks, or plays in silence, stays as it is
    gains[i] = std::isfinite(g) ? std::clamp(g, -24.0f, levelHeadroomDb) : 0.0f;
  }
  return gains;
}

float songGainFor(double lufs) {
  return std::isfinite(lufs) ? static_cast<float>(std::clamp(songLoudness - lufs, -10.0, 10.0)) : 0.0f;
}

std::optional<float> songGain(const QString& fontPath, const InstrumentGains& gains, const MidiSong& song, bool cache,
                              const std::atomic<bool>* stop) {
  const QString file = cache ? cacheFile(fontPath, songIdentity(song)) : QString();
  if (const auto kept = readCache(file, 1)) return (*kept)[0];
  if (fluidLibrary() == nullptr) return 0.0f;
  float gain = 0;
  {
    auto s = std::make_unique<OwnSynth>(fontPath, presetsOf(song));
    if (s->synth == nullptr) return 0.0f;
    ChannelLevels levels;
    levels.setGains(gains);
    LoopedLoudness measured;
    // The song's beginning is made again on a synthesiser afresh rather than
    // held through the whole song: seconds of audio less at the measure's peak.
    const auto again = [&] {
      s.reset();
      s = std::make_unique<OwnSynth>(fontPath, presetsOf(song));
      return s->synth;
    };
    if (!renderLooped(s->synth, song, levels, -1, std::ref(measured), stop, again))
      return stop != nullptr && *stop ? std::nullopt : std::optional(0.0f);
    gain = songGainFor(measured.lufs());
  }
  // The measuring synthesiser's soundfont and buffers, freed, are handed
  // back: otherwise they stay resident for the rest of the run.
  malloc_trim(0);
  writeCache(file, {gain});
  return gain;
}

void ChannelLevels::apply(fluid_synth_t* synth, int channel, int program) {
  programs_[channel] = program;
  if (synth == nullptr) return;
  const float gain = gains_[static_cast<size_t>(channel == drumChannel ? drumKits : program)];
  // in centibels, a tenth of a dB: FluidSynth adds it to each note's own
  fl().fluid_synth_set_gen(synth, channel, GEN_ATTENUATION, 10 * (levelHeadroomDb - gain - songGain_));
}

}  // namespace platform::mci
