/*
 * WaveDevice plays a WAV file that is decoded whole at open into float frames in the output's
 * format. open attaches the device to the output, whose mix adds its samples from a cursor and
 * calls onEnded at the end. play, stop and position take the output's lock before they touch the
 * cursor and the playing flag, and all positions are given in milliseconds.
 */
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/mci_device.h"

namespace platform::mci {
namespace {

// The whole sound in the output's format, decoded once, so that a "Play"
// costs nothing but moving a cursor.
std::optional<std::vector<float>> decode(const QString& file) {
  // Each failure warns once with its reason and gives no sound.
  auto refuse = [&](const QString& why) {
    warnOnce(QStringLiteral("cannot play the sound %1: %2").arg(file, why));
    return std::nullopt;
  };
  const FileRead read = readRegularFile(file, largestMediaFile);
  if (!read.bytes) return refuse(read.fault);
  const QByteArray& bytes = *read.bytes;
  if (bytes.isEmpty()) return refuse(QStringLiteral("the file is empty"));

  // A cut file is refused whole rather than played up to the cut.
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
  SDL_AudioSpec spec{};
  Uint8* raw = nullptr;
  Uint32 rawBytes = 0;
  // The 1 has SDL free the memory reader once the file is read.
  if (SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.constData(), static_cast<int>(bytes.size())), 1, &spec, &raw,
                     &rawBytes) == nullptr)
    return refuse(QString::fromUtf8(SDL_GetError()));
  // Copied so that the buffer can grow for a conversion made in place.
  std::vector<Uint8> pcm(raw, raw + rawBytes);
  SDL_FreeWAV(raw);

  // SDL_AudioStream cut short sounds short here; the one-shot conversion keeps them whole.
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, audio::channels, audio::sampleRate) <
      0)
    return refuse(QString::fromUtf8(SDL_GetError()));
  size_t bytesOut = pcm.size();
  if (cvt.needed) {
    // SDL converts in place and may need len_mult times the input's bytes, while len stays the
    // input's length.
    pcm.resize(pcm.size() * static_cast<size_t>(cvt.len_mult));
    cvt.buf = pcm.data();
    cvt.len = static_cast<int>(rawBytes);
    if (SDL_ConvertAudio(&cvt) < 0) return refuse(QString::fromUtf8(SDL_GetError()));
    bytesOut = static_cast<size_t>(cvt.len_cvt);
  }
  // Bytes left over past the last whole frame are dropped, and a sound with no whole frame is
  // refused.
  const size_t frames = bytesOut / (sizeof(float) * audio::channels);
  if (frames == 0) return refuse(QStringLiteral("it holds no sound"));
  std::vector<float> samples(frames * audio::channels);
  std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
  return samples;
}

// Truncates, so a sound under a millisecond gives 0; length lifts that to 1.
long toMs(size_t frames) { return static_cast<long>(frames * 1000 / audio::sampleRate); }

class WaveDevice final : public Device, public audio::Source {
 public:
  ~WaveDevice() override { WaveDevice::close(); }

  bool open(const QString& path) override {
    close();
    auto samples = decode(resolveNoCase(path));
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
    // Detached before the samples are cleared, so the mix no longer reads them.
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
      // from is in milliseconds: at or past the length it puts the cursor at the end, so play
      // reports atEnd, and a negative value starts at the beginning.
      cursor_ = *from >= length()
                    ? frames_
                    : std::min(frames_, static_cast<size_t>(std::max(0L, *from)) * audio::sampleRate / 1000);
    }
    // Without from, play resumes where the cursor stands.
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
    // Only the frames left are added; the rest of out is left as it was.
    const size_t n = std::min(frames_ - cursor_, static_cast<size_t>(frames));
    const float* from = samples_.data() + cursor_ * audio::channels;
    for (size_t i = 0; i < n * audio::channels; ++i) out[i] += from[i];
    cursor_ += n;
    // onEnded runs from mix, on the thread that calls it.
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
