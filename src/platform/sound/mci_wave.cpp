#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/files.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci_device.h"
#include "platform/sound/sdl_library.h"

namespace platform::mci {
namespace {

// A card sound is the click of a card. These bounds leave room for any real
// one and keep what an absurd or damaged file can cost to a few MB; all are
// checked on the file's header, before anything is decoded.
constexpr qint64 largestCardSoundFile = 8LL * 1024 * 1024;
constexpr double longestCardSound = 10.0;                  // seconds
constexpr qint64 largestDecodedSound = 4LL * 1024 * 1024;  // as SDL decodes it, before conversion
constexpr uint32_t lowestRate = 2000;
constexpr uint32_t highestRate = 384000;

// What the header says the sound is, as far as the size of its samples goes.
struct WaveShape {
  unsigned encoding = 0;
  unsigned channels = 0;
  uint32_t rate = 0;
  unsigned bits = 0;
  unsigned blockAlign = 0;
  unsigned samplesPerBlock = 0;  // ADPCM
  uint64_t dataAt = 0;
  uint64_t dataBytes = 0;  // as much as the file holds
  bool streamed = false;   // written to a pipe: the data's size left unknown, the data running to the file's end
};

// The sizes that writers which cannot seek back leave in a data chunk's header.
bool streamedSize(uint32_t size) { return size == 0 || size == 0xFFFFFFFF || size == 0x7FFFF000; }

std::optional<WaveShape> waveShape(const QByteArray& bytes) {
  const char* p = bytes.constData();
  const auto n = static_cast<uint64_t>(bytes.size());
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return std::nullopt;
  WaveShape w;
  bool format = false;
  for (uint64_t at = 12; at + 8 <= n;) {
    const uint64_t size = le32(p + at + 4);
    const char* body = p + at + 8;
    const uint64_t held = std::min(size, n - at - 8);
    if (std::memcmp(p + at, "fmt ", 4) == 0 && held >= 16) {
      format = true;
      w.encoding = le16(body);
      w.channels = le16(body + 2);
      w.rate = le32(body + 4);
      w.blockAlign = le16(body + 12);
      w.bits = le16(body + 14);
      if (w.encoding == 0xFFFE && held >= 26) w.encoding = le16(body + 24);  // extensible: the subformat's tag
      if (held >= 20) w.samplesPerBlock = le16(body + 18);
    } else if (std::memcmp(p + at, "data", 4) == 0 && format) {
      w.dataAt = at + 8;
      w.streamed = streamedSize(static_cast<uint32_t>(size));
      w.dataBytes = w.streamed ? n - at - 8 : held;
      return w;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// Why a sound of this shape is no card sound, or nothing.
QString beyondBounds(const WaveShape& w) {
  if (w.channels == 0) return QStringLiteral("it has no channels");
  if (w.rate < lowestRate || w.rate > highestRate)
    return QStringLiteral("its sample rate, %1 Hz, is not between %2 and %3 Hz")
        .arg(w.rate)
        .arg(lowestRate)
        .arg(highestRate);
  uint64_t frames = 0;
  unsigned decodedBytes = 0;  // a sample as SDL decodes it
  switch (w.encoding) {
    case 1:  // PCM
    case 3:  // float
      if (w.blockAlign == 0) return QStringLiteral("damaged WAV header");
      frames = w.dataBytes / w.blockAlign;
      decodedBytes = w.bits == 24 ? 4 : (w.bits + 7) / 8;
      break;
    case 6:  // A-law
    case 7:  // mu-law
      if (w.blockAlign == 0) return QStringLiteral("damaged WAV header");
      frames = w.dataBytes / w.blockAlign;
      decodedBytes = 2;
      break;
    case 2:     // Microsoft ADPCM
    case 0x11:  // IMA ADPCM
      if (w.blockAlign == 0 || w.samplesPerBlock == 0) return QStringLiteral("damaged WAV header");
      frames = (w.dataBytes + w.blockAlign - 1) / w.blockAlign * w.samplesPerBlock;
      decodedBytes = 2;
      break;
    default:
      return {};  // SDL refuses what it cannot decode, and the decoded size is checked again
  }
  const double seconds = static_cast<double>(frames) / w.rate;
  if (seconds > longestCardSound)
    return QStringLiteral("it lasts %1 s; a card sound may last %2 s at most")
        .arg(seconds, 0, 'f', 1)
        .arg(longestCardSound);
  if (frames * w.channels * decodedBytes > static_cast<uint64_t>(largestDecodedSound))
    return QStringLiteral("its samples take more than %1 MB").arg(largestDecodedSound >> 20);
  return {};
}

// SDL reads float samples of 32 bits only: 64-bit ones are narrowed first,
// into a plain float file of the same sound.
QByteArray narrowed(const WaveShape& w, const QByteArray& bytes) {
  const uint64_t frames = w.dataBytes / w.blockAlign;
  QByteArray data(static_cast<qsizetype>(frames * w.channels * sizeof(float)), Qt::Uninitialized);
  for (uint64_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < w.channels; ++c) {
      double v = 0;
      std::memcpy(&v, bytes.constData() + w.dataAt + f * w.blockAlign + c * sizeof v, sizeof v);
      const auto narrow = static_cast<float>(std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0);
      std::memcpy(data.data() + (f * w.channels + c) * sizeof narrow, &narrow, sizeof narrow);
    }
  }
  auto le = [](uint32_t v, int size) {
    QByteArray b;
    for (int i = 0; i < size; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  const QByteArray fmt =
      le(3, 2) + le(w.channels, 2) + le(w.rate, 4) + le(w.rate * w.channels * 4, 4) + le(w.channels * 4, 2) + le(32, 2);
  const QByteArray body = "WAVEfmt " + le(static_cast<uint32_t>(fmt.size()), 4) + fmt + "data" +
                          le(static_cast<uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

// A streamed file with the sizes it would have had, its data whole blocks up
// to the file's end, so that it reads as any other.
QByteArray withSizes(const WaveShape& w, QByteArray bytes) {
  const uint64_t data = w.blockAlign == 0 ? w.dataBytes : w.dataBytes - w.dataBytes % w.blockAlign;
  bytes.truncate(static_cast<qsizetype>(w.dataAt + data));
  auto put = [&bytes](uint64_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) bytes[static_cast<qsizetype>(at) + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(4, bytes.size() - 8);
  put(w.dataAt - 4, data);
  return bytes;
}

}  // namespace

// The whole sound in the output's format, decoded once, so that a "Play"
// costs nothing but moving a cursor.
std::optional<std::vector<float>> decodeWave(const QString& file) {
  auto refuse = [&](const QString& why) {
    warnOnce(QStringLiteral("cannot play the sound %1: %2").arg(quotedPath(file), why));
    return std::nullopt;
  };
  FileRead read = readRegularFile(file, largestCardSoundFile);
  if (!read.bytes) return refuse(read.fault);
  if (read.bytes->isEmpty()) return refuse(QStringLiteral("the file is empty"));
  const auto shape = waveShape(*read.bytes);
  if (!shape) return refuse(QStringLiteral("not a WAV file"));
  if (const QString why = beyondBounds(*shape); !why.isEmpty()) return refuse(why);
  if (shape->streamed) read.bytes = withSizes(*shape, *read.bytes);
  if (shape->encoding == 3 && shape->bits == 64 && shape->blockAlign >= shape->channels * 8)
    read.bytes = narrowed(*shape, *read.bytes);
  const audio::SdlLibrary* library = audio::sdlLibrary();
  if (library == nullptr) return refuse(QStringLiteral("SDL, which decodes it, cannot be opened"));
  const audio::SdlLibrary& sdl = *library;

  // A cut file is refused whole rather than played up to the cut.
  sdl.SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
  SDL_AudioSpec spec{};
  Uint8* raw = nullptr;
  Uint32 rawBytes = 0;
  const bool loaded =
      sdl.SDL_LoadWAV_RW(sdl.SDL_RWFromConstMem(read.bytes->constData(), static_cast<int>(read.bytes->size())), 1,
                         &spec, &raw, &rawBytes) != nullptr;
  read.bytes.reset();
  if (!loaded) return refuse(QString::fromUtf8(sdl.SDL_GetError()));
  const std::unique_ptr<Uint8, decltype(sdl.SDL_FreeWAV)> pcm(raw, sdl.SDL_FreeWAV);
  const int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  if (rawBytes > largestDecodedSound || frameBytes == 0 ||
      static_cast<double>(rawBytes / frameBytes) / spec.freq > longestCardSound)
    return refuse(QStringLiteral("its samples take more than %1 MB").arg(largestDecodedSound >> 20));

  // Converted a piece at a time, so that no buffer is ever much larger than the result.
  SDL_AudioStream* stream =
      sdl.SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, audio::channels, audio::sampleRate);
  if (stream == nullptr) return refuse(QString::fromUtf8(sdl.SDL_GetError()));
  const std::unique_ptr<SDL_AudioStream, decltype(sdl.SDL_FreeAudioStream)> held(stream, sdl.SDL_FreeAudioStream);
  const Uint32 whole = rawBytes - rawBytes % static_cast<Uint32>(frameBytes);
  const auto frames =
      static_cast<size_t>(std::llround(static_cast<double>(whole / frameBytes) * audio::sampleRate / spec.freq));
  std::vector<float> samples;
  samples.reserve((frames + audio::sampleRate / 5) * audio::channels);  // with the silence below
  auto take = [&] {
    while (const int ready = sdl.SDL_AudioStreamAvailable(stream)) {
      const size_t had = samples.size();
      samples.resize(had + static_cast<size_t>(ready) / sizeof(float));
      const int got = sdl.SDL_AudioStreamGet(stream, samples.data() + had, ready);
      samples.resize(had + static_cast<size_t>(std::max(got, 0)) / sizeof(float));
      if (got <= 0) break;
    }
  };
  const Uint32 piece = 64 * 1024 / static_cast<Uint32>(frameBytes) * static_cast<Uint32>(frameBytes);
  for (Uint32 at = 0; at < whole; at += piece) {
    if (sdl.SDL_AudioStreamPut(stream, pcm.get() + at, static_cast<int>(std::min(piece, whole - at))) < 0)
      return refuse(QString::fromUtf8(sdl.SDL_GetError()));
    take();
  }
  // The resampler keeps the last few milliseconds back even when flushed: a
  // tenth of a second of silence pushes them out, and is cut off again.
  const std::vector<Uint8> silence(static_cast<size_t>(spec.freq / 10 * frameBytes), spec.silence);
  sdl.SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size()));
  sdl.SDL_AudioStreamFlush(stream);
  take();
  samples.resize(std::min(samples.size(), frames * audio::channels));
  if (samples.empty()) return refuse(QStringLiteral("it holds no sound"));
  return samples;
}

namespace {

long toMs(size_t frames) { return static_cast<long>(frames * 1000 / audio::sampleRate); }

class WaveDevice final : public Device, public audio::Source {
 public:
  ~WaveDevice() override { WaveDevice::close(); }

  bool open(const QString& path) override {
    close();
    auto samples = decodeWave(resolveNoCase(path));
    if (!samples) return false;
    samples_ = std::move(*samples);
    frames_ = samples_.size() / audio::channels;
    cursor_ = 0;
    playing_ = false;
    open_ = true;
    audio::attach(this);
    return true;
  }

  void close() override {
    if (!open_) return;
    audio::detach(this);
    open_ = false;
    playing_ = false;
    samples_.clear();
    frames_ = cursor_ = 0;
  }

  bool isOpen() const override { return open_; }

  Play play(std::optional<long> from) override {
    if (!open_) return Play::refused;
    auto held = audio::lock();
    if (from) {
      cursor_ = *from >= length()
                    ? frames_
                    : std::min(frames_, static_cast<size_t>(std::max(0L, *from)) * audio::sampleRate / 1000);
    }
    playing_ = cursor_ < frames_;
    return playing_ ? Play::started : Play::atEnd;
  }

  void stop() override {
    auto held = audio::lock();
    playing_ = false;
  }

  long position() const override {
    auto held = audio::lock();
    return shownPosition(toMs(cursor_), length(), cursor_ >= frames_ && open_);
  }

  long length() const override { return open_ ? std::max(1L, toMs(frames_)) : 0; }

  bool sounding() const override { return playing_; }

  void mix(float* out, int frames) override {
    if (!playing_) return;
    const size_t n = std::min(frames_ - cursor_, static_cast<size_t>(frames));
    const float* from = samples_.data() + cursor_ * audio::channels;
    for (size_t i = 0; i < n * audio::channels; ++i) out[i] += from[i];
    cursor_ += n;
    if (cursor_ == frames_) {
      playing_ = false;
      if (onEnded) onEnded();
    }
  }

 private:
  // window thread; fixed while the device is attached to the output
  std::vector<float> samples_;
  size_t frames_ = 0;
  bool open_ = false;
  // shared with the mix
  size_t cursor_ = 0;
  bool playing_ = false;
};
}  // namespace

std::unique_ptr<Device> makeWave() { return std::make_unique<WaveDevice>(); }

}  // namespace platform::mci
