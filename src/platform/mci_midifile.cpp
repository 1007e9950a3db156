/*
 * checkMidi checks a Standard MIDI File before it is played. It reads the MThd header, then walks
 * the chunks after it until it has parsed as many MTrk chunks as the header announces, skipping
 * chunks of other types. trackTicks parses each track event by event and sums its delta times, and
 * the longest track gives the song's length. Any failure returns a fault message with zero ticks.
 */
#include "platform/mci_midifile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

namespace platform::mci {
namespace {
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
unsigned be16(const unsigned char* p) { return (unsigned{p[0]} << 8) | p[1]; }

MidiCheck fault(const char* why) { return {0, QString::fromLatin1(why)}; }

// Walks every event, so that a damaged track is refused at "Open" rather
// than failing halfway through the song on the sound card's thread.
std::optional<long> trackTicks(const unsigned char* p, size_t n) {
  size_t i = 0;
  long ticks = 0;
  unsigned status = 0;
  // Reads at most four bytes of seven bits each, the high bit marking that more follow: 0x81 0x00
  // gives (1 << 7) | 0 = 128, while a fifth byte or the chunk's end fails.
  auto number = [&](uint32_t& v) {  // variable-length quantity
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i >= n) return false;
      const unsigned char c = p[i++];
      v = (v << 7) | (c & 0x7Fu);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  };
  while (i < n) {
    uint32_t delta = 0;
    if (!number(delta)) return std::nullopt;
    ticks += delta;
    // A delta at the chunk's end, with no event after it, is refused.
    if (ticks > INT_MAX || i >= n) return std::nullopt;
    const unsigned c = p[i];
    if (c == 0xFF || c == 0xF0 || c == 0xF7) {
      ++i;
      unsigned type = 0;
      if (c == 0xFF) {
        if (i >= n) return std::nullopt;
        type = p[i++];
      }
      uint32_t len = 0;
      // Compared as len > n - i so that a huge length cannot wrap i + len.
      if (!number(len) || len > n - i) return std::nullopt;
      i += len;
      if (c == 0xFF && type == 0x2F) return ticks;  // end of track
    } else if (c >= 0xF0) {
      return std::nullopt;  // no system messages inside a file
    } else {
      if (c & 0x80) {
        status = c;
        ++i;
      } else if (status == 0) {
        return std::nullopt;  // running status with nothing to run on
      }
      const unsigned kind = status & 0xF0;
      // Program change and channel pressure carry one data byte; the other channel messages carry
      // two.
      const size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (data > n - i) return std::nullopt;
      i += data;
    }
  }
  return ticks;  // no end-of-track mark: the chunk's end is the track's end
}
}  // namespace

MidiCheck checkMidi(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto n = static_cast<size_t>(bytes.size());
  if (n == 0) return fault("the file is empty");
  if (n < 14 || std::memcmp(p, "MThd", 4) != 0) return fault("not a MIDI file");
  const uint32_t headerLength = be32(p + 4);
  // n is at least 14 here, so n - 8 cannot wrap.
  if (headerLength < 6 || headerLength > n - 8) return fault("damaged MIDI header");
  const unsigned format = be16(p + 8);
  const unsigned tracks = be16(p + 10);
  const unsigned division = be16(p + 12);
  if (format > 2 || tracks == 0 || division == 0) return fault("damaged MIDI header");

  size_t at = 8 + headerLength;
  long longest = 0;
  for (unsigned found = 0; found < tracks;) {
    // at never passes n, because each length is checked against n - at before it is added.
    if (n - at < 8) return fault("the file is cut short");
    const uint32_t length = be32(p + at + 4);
    const bool isTrack = std::memcmp(p + at, "MTrk", 4) == 0;
    at += 8;
    if (length > n - at) return fault("the file is cut short");
    if (isTrack) {
      const auto ticks = trackTicks(p + at, length);
      if (!ticks) return fault("damaged MIDI track");
      longest = std::max(longest, *ticks);
      ++found;
    }
    at += length;
  }
  if (longest == 0) return fault("the song has no length");
  return {longest, {}};
}

}  // namespace platform::mci
