#include "platform/song_levels.h"

#include <ebur128.h>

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
#include <vector>

#include "platform/audio.h"
#include "platform/fluid_library.h"
#include "platform/fluid_song.h"

namespace platform::mci {
namespace {
const FluidLibrary& fl() { return *fluidLibrary(); }

// The probe's loudness in the soundfont the songs are written on
// (TimGM6mb), as `songmeter --instruments` prints it; programs, then the
// standard drum kit.
// clang-format off
constexpr std::array<float, 129> reference = {
#include "platform/song_levels_reference.inc"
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

double loudness(const std::vector<float>& frames) {
  ebur128_state* state = ebur128_init(audio::channels, audio::sampleRate, EBUR128_MODE_I);
  if (state == nullptr) return -HUGE_VAL;
  ebur128_add_frames_float(state, frames.data(), frames.size() / audio::channels);
  double v = -HUGE_VAL;
  ebur128_loudness_global(state, &v);
  ebur128_destroy(&state);
  return v;
}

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
  return static_cast<float>(loudness(frames));
}

constexpr char cacheHeader[] = "spazzatavolo instrument levels 1";

// One file a soundfont, named by where it lies, its size and its time: a
// soundfont replaced in its place is measured again.
QString cacheFile(const QString& fontPath) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QFileInfo font(fontPath);
  if (base.isEmpty() || !font.exists()) return {};
  const QByteArray identity = QFile::encodeName(font.canonicalFilePath()) + '\n' + QByteArray::number(font.size()) +
                              '\n' + QByteArray::number(font.lastModified().toMSecsSinceEpoch()) + '\n' + cacheHeader;
  const QByteArray name = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32);
  return base + QStringLiteral("/spazzatavolo/soundfonts/") + QString::fromLatin1(name);
}

// A damaged or foreign file reads as none, and is measured and written again.
std::optional<std::array<float, 129>> readCache(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> lines = file.read(16384).split('\n');
  if (lines.size() < 130 || lines[0] != cacheHeader) return std::nullopt;
  std::array<float, 129> levels{};
  for (size_t i = 0; i < levels.size(); ++i) {
    const QByteArray& line = lines[static_cast<qsizetype>(i + 1)];
    bool ok = false;
    const double v = line == "-" ? -HUGE_VAL : line.toDouble(&ok);
    if (line != "-" && (!ok || !std::isfinite(v) || v < -200 || v > 50)) return std::nullopt;
    levels[i] = static_cast<float>(v);
  }
  return levels;
}

void writeCache(const QString& path, const std::array<float, 129>& levels) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray text = QByteArray(cacheHeader) + '\n';
  for (float v : levels) text += (std::isfinite(v) ? QByteArray::number(v, 'f', 2) : QByteArray("-")) + '\n';
  file.write(text);
  file.commit();  // a cache that cannot be written is measured again next time
}
}  // namespace

std::optional<std::array<float, 129>> probeInstruments(const QString& fontPath) {
  if (fluidLibrary() == nullptr) return std::nullopt;
  fluid_settings_t* settings = newSynthSettings(true);  // some soundfonts give an instrument much of its level in the chorus
  fluid_synth_t* synth = fl().new_fluid_synth(settings);
  std::optional<std::array<float, 129>> levels;
  if (synth != nullptr && loadSoundFont(synth, fontPath).isNull()) {
    levels.emplace();
    for (int i = 0; i < static_cast<int>(levels->size()); ++i) (*levels)[static_cast<size_t>(i)] = probe(synth, i);
  }
  if (synth != nullptr) fl().delete_fluid_synth(synth);
  fl().delete_fluid_settings(settings);
  return levels;
}

InstrumentGains instrumentGains(const QString& fontPath, bool cache) {
  const QString file = cache ? cacheFile(fontPath) : QString();
  std::optional<std::array<float, 129>> levels = file.isEmpty() ? std::nullopt : readCache(file);
  if (!levels) {
    levels = probeInstruments(fontPath);
    if (!levels) return {};
    if (!file.isEmpty()) writeCache(file, *levels);
  }
  InstrumentGains gains{};
  for (size_t i = 0; i < gains.size(); ++i) {
    const float g = reference[i] - (*levels)[i];
    // an instrument the soundfont lacks, or plays in silence, stays as it is
    gains[i] = std::isfinite(g) ? std::clamp(g, -24.0f, levelHeadroomDb) : 0.0f;
  }
  return gains;
}

void ChannelLevels::apply(fluid_synth_t* synth, int channel, int program) {
  programs_[channel] = program;
  if (synth == nullptr) return;
  const float gain = gains_[static_cast<size_t>(channel == drumChannel ? drumKits : program)];
  // in centibels, a tenth of a dB: FluidSynth adds it to each note's own
  fl().fluid_synth_set_gen(synth, channel, GEN_ATTENUATION, 10 * (levelHeadroomDb - gain));
}

}  // namespace platform::mci
