#include "platform/sound/mci_midifile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/sound/mci_device.h"

namespace platform::mci {
namespace {
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
unsigned be16(const unsigned char* p) { return (unsigned{p[0]} << 8) | p[1]; }

constexpr long defaultTempo = 500000;  // microseconds a quarter note: 120 beats a minute
// Far beyond any song; keeps every time the sequencer computes in range.
constexpr double longestSong = 24 * 3600.0;

struct TempoMark {
  long tick;
  long microsPerQuarter;
};
}  // namespace

// Walks every event of every track, so that a damaged file is refused at
// "Open" rather than failing halfway through the song on the sound card's thread.
struct MidiReader {
  const unsigned char* p;
  size_t n;
  MidiSong song;
  std::vector<TempoMark> tempos;

  // One track from its chunk's bytes, its ticks counted from `start`; the
  // track's end, or the fault.
  std::optional<long> track(size_t from, size_t to, long start, QString& fault) {
    size_t i = from;
    unsigned long long tick = static_cast<unsigned long long>(start);
    unsigned status = 0;
    auto damaged = [&](const char* why) {
      fault = QStringLiteral("damaged at byte %1: %2").arg(i).arg(QLatin1String(why));
      return std::nullopt;
    };
    auto number = [&](uint32_t& v) {  // variable-length quantity, at most four bytes
      v = 0;
      for (int k = 0; k < 4; ++k) {
        if (i >= to) return false;
        const unsigned char c = p[i++];
        v = (v << 7) | (c & 0x7Fu);
        if ((c & 0x80) == 0) return true;
      }
      return false;
    };
    while (i < to) {
      uint32_t delta = 0;
      if (!number(delta)) return damaged("a time that runs past its end");
      tick += delta;
      // how long that is is judged in seconds, once the tempo is known
      if (tick > UINT32_MAX) return damaged("a time past what a song's ticks can count");
      if (i >= to) return damaged("a time with no event after it");
      const auto at = static_cast<uint32_t>(tick);
      const unsigned c = p[i];
      if (c == 0xFF || c == 0xF0 || c == 0xF7) {
        // Meta and System Exclusive events leave the running status as it was:
        // real files go on with it after them.
        ++i;
        unsigned type = 0;
        if (c == 0xFF) {
          if (i >= to) return damaged("a meta event cut short");
          type = p[i++];
        }
        uint32_t len = 0;
        if (!number(len) || len > to - i) return damaged("an event longer than its track");
        const unsigned char* data = p + i;
        i += len;
        if (c == 0xFF && type == 0x2F) return static_cast<long>(tick);
        if (c == 0xFF && type == 0x51 && len == 3) {
          const long micros = (long{data[0]} << 16) | (long{data[1]} << 8) | data[2];
          if (micros > 0) tempos.push_back({static_cast<long>(tick), micros});
        } else if (c == 0xFF && type == 0x06) {
          song.markers_.push_back({at, QString::fromUtf8(reinterpret_cast<const char*>(data), len)});
        } else if (c == 0xF0) {
          const uint32_t body = len > 0 && data[len - 1] == 0xF7 ? len - 1 : len;
          const auto index = static_cast<uint32_t>(song.sysex_.size());
          if (index >= (1u << 24)) return damaged("too many System Exclusive messages");
          song.sysex_.emplace_back(static_cast<uint32_t>(song.sysexBytes_.size()), body);
          song.sysexBytes_.append(reinterpret_cast<const char*>(data), body);
          song.events_.push_back({at, 0xF0, {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16)}});
        }
        // other meta events and F7 escapes say nothing the synthesiser can use
        continue;
      }
      if (c >= 0xF0) return damaged("a system message, which has no place in a file");
      if (c & 0x80) {
        status = c;
        ++i;
      } else if (status == 0) {
        return damaged("a data byte with no status before it");
      }
      const unsigned kind = status & 0xF0;
      const size_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (count > to - i) return damaged("a message cut short");
      MidiSong::Event e{at, static_cast<uint8_t>(status), {p[i], count == 2 ? p[i + 1] : uint8_t{0}, 0}};
      if ((e.data[0] | e.data[1]) & 0x80) return damaged("a status byte where data was due");
      i += count;
      song.events_.push_back(e);
    }
    return static_cast<long>(tick);  // no end-of-track mark: the chunk's end is the track's end
  }

  void tempoMap(unsigned division) {
    auto& map = song.tempo_;
    if (division & 0x8000) {
      // SMPTE time: frames a second (29 stands for 29.97) and ticks a frame
      const int fps = -static_cast<int>(static_cast<int8_t>(division >> 8));
      const double rate = fps == 29 ? 30000.0 / 1001.0 : fps;
      map.push_back({0, 0.0, 1.0 / (rate * (division & 0xFF))});
      return;
    }
    song.ticksPerQuarter_ = division;
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoMark& a, const TempoMark& b) { return a.tick < b.tick; });
    auto perTick = [division](long micros) { return static_cast<double>(micros) / 1e6 / division; };
    map.push_back({0, 0.0, perTick(defaultTempo)});
    for (const TempoMark& t : tempos) {
      const MidiSong::Tempo& last = map.back();
      const double seconds = last.seconds + static_cast<double>(t.tick - last.tick) * last.secondsPerTick;
      if (t.tick == last.tick) map.pop_back();  // the later of two at one tick holds
      map.push_back({t.tick, seconds, perTick(t.microsPerQuarter)});
    }
  }

  MidiRead read() {
    auto refuse = [](const QString& why) { return MidiRead{std::nullopt, why}; };
    if (n == 0) return refuse(QStringLiteral("the file is empty"));
    if (n < 14 || std::memcmp(p, "MThd", 4) != 0) return refuse(QStringLiteral("not a MIDI file"));
    const uint32_t headerLength = be32(p + 4);
    if (headerLength < 6 || headerLength > n - 8) return refuse(QStringLiteral("damaged MIDI header"));
    const unsigned format = be16(p + 8);
    const unsigned tracks = be16(p + 10);
    const unsigned division = be16(p + 12);
    if (format > 2) return refuse(QStringLiteral("unknown MIDI file format %1").arg(format));
    const bool smpte = (division & 0x8000) != 0;
    if (tracks == 0 || (division & (smpte ? 0xFF : 0x7FFF)) == 0) return refuse(QStringLiteral("damaged MIDI header"));
    // SMPTE time knows four frame rates, stored negated: 24, 25, 29.97 and 30
    if (const int fps = -static_cast<int8_t>(division >> 8); smpte && fps != 24 && fps != 25 && fps != 29 && fps != 30)
      return refuse(QStringLiteral("unknown SMPTE frame rate %1 in the MIDI header").arg(fps));

    // Chunks of other kinds are skipped wherever they lie. A file that ends
    // cleanly before its last announced track plays the tracks it has.
    size_t at = 8 + headerLength;
    unsigned found = 0;
    long end = 0;
    while (found < tracks && (found == 0 || n - at >= 8)) {
      if (n - at < 8) return refuse(QStringLiteral("the file is cut short"));
      const uint32_t length = be32(p + at + 4);
      const bool isTrack = std::memcmp(p + at, "MTrk", 4) == 0;
      at += 8;
      if (length > n - at) return refuse(QStringLiteral("the file is cut short"));
      if (isTrack) {
        ++found;
        QString fault;
        // format 2: independent patterns, one after another, each from the default tempo
        const long start = format == 2 ? end : 0;
        if (format == 2 && found > 1) tempos.push_back({start, defaultTempo});
        const auto trackEnd = track(at, at + length, start, fault);
        if (!trackEnd) return refuse(QStringLiteral("track %1 is %2").arg(found).arg(fault));
        end = std::max(end, *trackEnd);
      }
      at += length;
    }
    if (end == 0) return refuse(QStringLiteral("the song has no length"));
    song.ticks_ = end;
    tempoMap(division);
    // A song that takes no time would end as soon as it starts, again and again.
    if (song.secondsAt(end) < 0.001) return refuse(QStringLiteral("the song has no length"));
    if (song.secondsAt(end) > longestSong) return refuse(QStringLiteral("the song lasts longer than a day"));
    // in the order they sound; at one tick, track by track as the file has them
    std::stable_sort(song.events_.begin(), song.events_.end(),
                     [](const MidiSong::Event& a, const MidiSong::Event& b) { return a.tick < b.tick; });
    std::stable_sort(song.markers_.begin(), song.markers_.end(),
                     [](const MidiSong::Marker& a, const MidiSong::Marker& b) { return a.tick < b.tick; });
    song.events_.shrink_to_fit();
    return {std::move(song), {}};
  }
};

QByteArray MidiSong::sysex(const Event& e) const {
  const auto& [offset, length] = sysex_[e.data[0] | (e.data[1] << 8) | (e.data[2] << 16)];
  return QByteArray::fromRawData(sysexBytes_.constData() + offset, length);
}

double MidiSong::secondsAt(long tick) const {
  auto t = std::upper_bound(tempo_.begin(), tempo_.end(), tick, [](long k, const Tempo& x) { return k < x.tick; });
  --t;  // the first starts at tick 0
  return t->seconds + static_cast<double>(tick - t->tick) * t->secondsPerTick;
}

long MidiSong::tickAt(double seconds) const {
  auto t =
      std::upper_bound(tempo_.begin(), tempo_.end(), seconds, [](double s, const Tempo& x) { return s < x.seconds; });
  if (t != tempo_.begin()) --t;
  const double tick = static_cast<double>(t->tick) + std::max(0.0, seconds - t->seconds) / t->secondsPerTick;
  return static_cast<long>(std::min(tick, static_cast<double>(ticks_)));
}

MidiRead readMidi(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  auto n = static_cast<size_t>(bytes.size());
  // A RIFF MIDI file holds a Standard MIDI File in its data chunk.
  if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "RMID", 4) == 0) {
    size_t at = 12;
    while (n - at >= 8 && std::memcmp(p + at, "data", 4) != 0) {
      const size_t skip = 8 + size_t{le32(p + at + 4)} + (p[at + 4] & 1);
      if (skip > n - at) break;
      at += skip;
    }
    if (n - at < 8 || std::memcmp(p + at, "data", 4) != 0) return {std::nullopt, QStringLiteral("not a MIDI file")};
    const size_t length = std::min<size_t>(le32(p + at + 4), n - at - 8);
    p += at + 8;
    n = length;
  }
  return MidiReader{p, n, {}, {}}.read();
}

}  // namespace platform::mci
