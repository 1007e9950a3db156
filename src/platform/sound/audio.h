#pragma once
#include <mutex>

/// The program's one sound output, inside the platform layer: every device
/// mixes into it. In virtual time no sound card is opened and the clock's
/// steps drive the mix instead, so devices advance exactly with the clock.
namespace platform::audio {

/// The mix: interleaved float stereo frames at this rate. The sound card may
/// want another format; SDL converts.
constexpr int sampleRate = 44100;
constexpr int channels = 2;

/// Something that sounds. mix() runs with the output's lock held, on the
/// sound card's thread (on the window thread in virtual time): it adds
/// `frames` frames to `out`. It must not block and never calls game code.
class Source {
 public:
  virtual ~Source() = default;
  virtual void mix(float* out, int frames) = 0;
  /// Whether mix() would add anything now; called with the lock held.
  virtual bool sounding() const = 0;
};

/// Guards every state that a source shares with its mix().
std::unique_lock<std::mutex> lock();

/// Starts the output if it is not running: in real time on a thread of its
/// own, so that the window paints meanwhile.
void open();

/// Adds a source to the mix, starting the output first.
void attach(Source* source);
/// After it returns, the source's mix() is never called again.
void detach(Source* source);

/// Window thread, not under the lock: a source has begun to sound. A card
/// closed after a while of silence opens again.
void wake();

/// Closes the sound card (at End, at exit, in benches); a later attach opens it again.
void close();

/// The loudest sample mixed since the last call, as the limiter let it
/// through (tests and benches).
float takePeak();

}  // namespace platform::audio
