#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform::mci {

/// A Standard MIDI File as the sequencer plays it, read whole at "Open": the
/// messages of every track in the order they sound, the tempo map that
/// places each tick in time, and the markers of the form's sections. The sequencer plays exactly what this reads, so a
/// file is judged once: what opens plays, and what cannot play is refused
/// here with the reason.
class MidiSong {
 public:
  /// A channel message (status 0x80..0xEF, one or two data bytes) or a System
  /// Exclusive message (status 0xF0, data[0..2] the little-endian index of its
  /// bytes in sysex()).
  struct Event {
    uint32_t tick;
    uint8_t status;
    uint8_t data[3];
  };

  const std::vector<Event>& events() const { return events_; }
  /// The bytes of a System Exclusive event, without the F0 and the final F7.
  QByteArray sysex(const Event& e) const;

  /// A Marker meta event: where a section of the song's form begins.
  struct Marker {
    uint32_t tick;
    QString text;
  };
  /// In the order of their ticks; at one tick, track by track.
  const std::vector<Marker>& markers() const { return markers_; }

  /// The song's length: the last end-of-track mark, or the last event of a
  /// track that has none.
  long ticks() const { return ticks_; }
  /// 0 when the file counts time in SMPTE frames.
  unsigned ticksPerQuarter() const { return ticksPerQuarter_; }
  double secondsAt(long tick) const;
  long tickAt(double seconds) const;

 private:
  friend struct MidiReader;
  struct Tempo {
    long tick;
    double seconds;  // at tick
    double secondsPerTick;
  };
  std::vector<Event> events_;
  QByteArray sysexBytes_;
  std::vector<std::pair<uint32_t, uint32_t>> sysex_;  // offset and length in sysexBytes_
  std::vector<Tempo> tempo_;                          // first at tick 0
  std::vector<Marker> markers_;
  long ticks_ = 0;
  unsigned ticksPerQuarter_ = 0;
};

struct MidiRead {
  std::optional<MidiSong> song;
  QString fault;  ///< why there is no song
};

/// Reads the forms real files take: extra header bytes and chunks of unknown
/// kinds are skipped, running status runs on across meta and System Exclusive
/// events, malformed meta events are passed over, SMPTE time plays in real
/// time, format 2 plays its patterns one after another.
MidiRead readMidi(const QByteArray& bytes);

}  // namespace platform::mci
