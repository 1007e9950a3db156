#include "platform/sound/audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/end.h"
#include "platform/core/events.h"
#include "platform/core/fault.h"
#include "platform/sound/limiter.h"
#include "platform/sound/sdl_library.h"

namespace platform::audio {
namespace {
// About 23 ms a block: the card sound follows the click closely enough, and
// the card is never starved while the window thread is busy.
constexpr int blockFrames = 1024;

struct Output {
  // shared with the sound card's thread, under the lock
  std::vector<Source*> sources;
  // Song and card summed can pass full scale; the limiter holds the sum at
  // -1 dBFS. About 1.5 ms of look-ahead, 40 ms of release.
  Limiter limiter{0.891f, 64, sampleRate / 25};
  float peak = 0;
  // window thread only
  bool started = false;
  bool shutdownRegistered = false;
  std::thread opener;
  std::atomic<SDL_AudioDeviceID> card = 0;  // written by the opener
  std::atomic<bool> opening = false;        // the opener runs
  bool driverUp = false;                    // SDL's audio, once the first opener is done
  // A card kept open on silence costs a steady trickle of CPU: SDL's thread
  // feeds it silence some 43 times a second, paused or not. After a while of
  // silence the card is closed, and the next sound opens it again.
  int silentBlocks = 0;       // under the lock
  bool closeAsked = false;    // under the lock
  bool closedSilent = false;  // window thread
  int clockListener = 0;
  double frameCarry = 0;
  std::vector<float> scratch;
};

Output& output() {
  static Output o;
  return o;
}

std::mutex& mixMutex() {
  static std::mutex m;
  return m;
}

void mixLocked(float* out, int frames) {
  Output& o = output();
  std::fill(out, out + frames * channels, 0.0f);
  for (Source* s : o.sources) s->mix(out, frames);
  o.limiter.process(out, frames);
  // plain comparisons: this loop runs for every sample, in debug builds too
  float peak = o.peak;
  for (int i = 0; i < frames * channels; ++i) {
    float v = out[i];
    const float magnitude = v < 0 ? -v : v;
    if (magnitude > peak) peak = magnitude;
    v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);  // never, after the limiter
    out[i] = v;
  }
  o.peak = peak;
}

bool silentLocked() {
  const auto& s = output().sources;
  return std::none_of(s.begin(), s.end(), [](Source* source) { return source->sounding(); });
}

// Window thread, asked by the card's thread after a second of silence.
void closeIfSilent() {
  Output& o = output();
  {
    auto held = lock();
    o.closeAsked = false;
    if (!silentLocked()) return;
  }
  if (o.opening) return;
  // not under our lock: SDL waits for a running callback, which takes it
  if (const SDL_AudioDeviceID card = o.card.exchange(0); card != 0) {
    sdlLibrary()->SDL_CloseAudioDevice(card);
    o.closedSilent = true;
  }
}

void SDLCALL fillCard(void* /*userdata*/, Uint8* stream, int bytes) {
  Output& o = output();
  auto held = lock();
  const int frames = bytes / static_cast<int>(sizeof(float) * channels);
  mixLocked(reinterpret_cast<float*>(stream), frames);
  o.silentBlocks = silentLocked() ? o.silentBlocks + 1 : 0;
  if (o.silentBlocks * frames >= sampleRate && !o.closeAsked) {
    o.closeAsked = true;
    post(closeIfSilent);
  }
}

// With no sound card ALSA writes half a screen of errors before SDL falls
// back; our own single line says it. SDL loads the same library, so a quiet
// handler set here holds for it.
void quietAlsaHandler(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/,
                      ...) {}

void quietAlsa() {
  void* alsa = dlopen(libraries::alsa, RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsaHandler);
  // kept loaded: the handler must outlive SDL's use of the library
}

SDL_AudioDeviceID openCard(const SdlLibrary& sdl) {
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = channels;
  want.samples = blockFrames;
  want.callback = fillCard;
  return sdl.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

// The opener's last word: the card running, or none.
void startCard(const SdlLibrary& sdl, SDL_AudioDeviceID card) {
  if (card != 0) {
    output().card = card;
    sdl.SDL_PauseAudioDevice(card, 0);
  }
  sdl.SDL_TLSCleanup();  // SDL's error text of this thread, which SDL would keep for ever
  output().opening = false;
}

// On the opener thread: a sound card can take a good part of a second to
// open, and the window must not wait for it, nor for SDL's libraries.
void openOutput() {
  const SdlLibrary* library = sdlLibrary();
  if (library == nullptr) {
    output().opening = false;
    return;
  }
  const SdlLibrary& sdl = *library;
  SDL_AudioDeviceID card = 0;
  quietAlsa();
  if (sdl.SDL_AudioInit(nullptr) == 0) card = openCard(sdl);
  if (card == 0) {
    // No sound card: SDL's silent driver still calls us in real time, so the
    // songs go on and loop as if they were heard.
    const std::string why = sdl.SDL_GetError();
    sdl.SDL_AudioQuit();
    if (sdl.SDL_AudioInit("dummy") == 0) card = openCard(sdl);
    reportFault(QStringLiteral("no sound card (%1), playing in silence").arg(QString::fromStdString(why)));
  }
  if (card == 0) {
    reportFault(QStringLiteral("no sound output at all (%1)").arg(QString::fromUtf8(sdl.SDL_GetError())));
    sdl.SDL_AudioQuit();
  }
  output().driverUp = card != 0;
  startCard(sdl, card);
}

// Window thread: the card closed in a silence opens again on the opener
// thread, the driver chosen at the start kept. The sound that asked waits
// in the mix meanwhile: a few milliseconds on SDL's silent driver, some
// tens on a sound card.
void reopenCard() {
  Output& o = output();
  if (o.opening || !o.closedSilent) return;
  if (o.opener.joinable()) o.opener.join();
  o.closedSilent = false;
  o.opening = true;
  o.opener = std::thread([] {
    const SDL_AudioDeviceID card = openCard(*sdlLibrary());
    if (card == 0) post([] { output().closedSilent = true; });  // the next sound tries again
    startCard(*sdlLibrary(), card);
  });
}

// Virtual time: mix exactly the frames that the clock's step is worth and
// throw them away; nobody listens, but the devices move on.
void advance(double from, double to) {
  Output& o = output();
  const double frames = (to - from) * sampleRate + o.frameCarry;
  auto left = static_cast<long long>(frames);
  o.frameCarry = frames - static_cast<double>(left);
  o.scratch.resize(static_cast<size_t>(blockFrames) * channels);
  auto held = lock();
  // silence costs nothing: a card sound lies open all game long, and a long
  // step of the clock after a short sound is mostly silence
  while (left > 0 && !silentLocked()) {
    const int n = static_cast<int>(std::min<long long>(left, blockFrames));
    mixLocked(o.scratch.data(), n);
    left -= n;
  }
}

void closeCard() {
  Output& o = output();
  if (o.opener.joinable()) o.opener.join();
  if (const SDL_AudioDeviceID card = o.card.exchange(0); card != 0)
    sdlLibrary()->SDL_CloseAudioDevice(card);  // waits for a running callback
  if (o.driverUp) sdlLibrary()->SDL_AudioQuit();
  o.driverUp = false;
  o.closedSilent = false;
}

// At exit the clock may already be gone: only the card is closed then.
void closeAtExit() { closeCard(); }

}  // namespace

void open() {
  Output& o = output();
  if (o.started) return;
  o.started = true;
  if (!o.shutdownRegistered) {
    o.shutdownRegistered = true;
    std::atexit(closeAtExit);
    atEnd(close);
  }
  if (virtualTime()) {
    o.frameCarry = 0;
    o.clockListener = addTimeListener(advance);
  } else {
    o.opening = true;
    o.opener = std::thread(openOutput);
  }
}

std::unique_lock<std::mutex> lock() { return std::unique_lock(mixMutex()); }

void attach(Source* source) {
  open();
  auto held = lock();
  auto& s = output().sources;
  if (std::find(s.begin(), s.end(), source) == s.end()) s.push_back(source);
}

void detach(Source* source) {
  auto held = lock();
  auto& s = output().sources;
  s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

void wake() {
  Output& o = output();
  {
    auto held = lock();
    o.silentBlocks = 0;
    if (silentLocked()) return;  // a song that waits for its soundfont
  }
  reopenCard();
}

void close() {
  Output& o = output();
  if (!o.started) return;
  closeCard();
  if (o.clockListener != 0) {
    removeTimeListener(o.clockListener);
    o.clockListener = 0;
  }
  o.started = false;
}

float takePeak() {
  auto held = lock();
  const float p = output().peak;
  output().peak = 0;
  return p;
}

}  // namespace platform::audio
