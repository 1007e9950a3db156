#pragma once
// The media behind MMControl, inside the platform layer. Every method runs on
// the window thread; what the mix shares is guarded by the output's lock.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/fault.h"

namespace platform::mci {

class Device {
 public:
  enum class Play { refused, started, atEnd };

  virtual ~Device() = default;
  /// Loads the file at its start, closing what was open. False, with one
  /// line on stderr, when the file cannot be played. A device that reads on
  /// a thread of its own is open at once, reading: it holds no file yet, a
  /// play waits for it, and once it is read it calls onOpened, or says why
  /// it cannot be played and closes.
  virtual bool open(const QString& path) = 0;
  virtual bool reading() const { return false; }
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  /// From `from`, else on from where the device stands.
  virtual Play play(std::optional<long> from) = 0;
  virtual void stop() = 0;
  /// A play is coming soon: what it needs that is slow to make begins now.
  virtual void prepare() {}
  virtual long position() const = 0;
  virtual long length() const = 0;

  /// The end of a play has been reported and its handler has run: a
  /// restart the device began on its own, and the handler did not take up,
  /// stops.
  virtual void endReported() {}

  /// Called with the output's lock held, on the mixing thread, when a play
  /// reaches the end. It may only post. True when the end will be reported.
  std::function<bool()> onEnded;
  /// Called on the window thread when a file read on a thread of its own is ready.
  std::function<void()> onOpened;
};

std::unique_ptr<Device> makeSequencer();
std::unique_ptr<Device> makeWave();

/// A wave file as the card-sound device plays it: interleaved float stereo at
/// the output's rate. None, with one line on stderr, when it cannot be played.
std::optional<std::vector<float>> decodeWave(const QString& file);

/// The file a path names on disk when only the letter case differs; the game
/// spells one song ".mid" in one place and ".MID" in another. Backslashes
/// count as separators.
QString resolveNoCase(const QString& path);

/// Little-endian numbers of RIFF files (the card sound, a MIDI file wrapped as RMID).
inline unsigned le16(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return unsigned{p[0]} | unsigned{p[1]} << 8;
}
inline uint32_t le32(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return le16(p) | uint32_t{le16(p + 2)} << 16;
}

/// Songs and card sounds are small; a file far larger is no song of ours and
/// is refused before it is read into memory.
constexpr qint64 largestMediaFile = 32LL * 1024 * 1024;

/// Benches: on the sequencers' sample clock (frames offered to the mix since
/// the synthesiser was made), where a song last reached its end and where the
/// first note after that end began; -1 before either.
struct LoopMarks {
  long long ended = -1;
  long long restarted = -1;
};
LoopMarks loopMarks();
/// Tests: the voices the songs' synthesiser has room for; 0 before it is made.
int polyphony();

/// Position as the game reads it: short of the total until the play has
/// really ended, so that position equals length only at the end.
inline long shownPosition(long at, long total, bool ended) {
  if (ended || total <= 0) return total;
  return std::clamp(at, 0L, total - 1);
}

}  // namespace platform::mci
