/*
 * Turns a parsed MIDI song into form figures. formOf reads the events twice: once as note onsets
 * snapped to the nearest sixteenth, and once as sounding notes with their exact on and off ticks.
 * The melody channel is chosen from the sounding notes. The tune, drum-bar and section figures
 * then come from the onsets, and the chords from the sounding notes of the other pitched channels.
 * formOfFile reads and parses a file and takes the bar from its raw bytes before calling formOf,
 * jsDivergence compares two tunes' profiles, and formReport and formShape print the figures.
 */
#include "song_form.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/files.h"
#include "platform/sound/mci_device.h"

namespace songmeter {
namespace {

using platform::mci::MidiSong;
// This is 0-based, so it is the drums' channel 10; its notes never count towards the tune or the
// chords.
constexpr int drumChannel = 9;

struct Onset {
  long tick;
  int channel;
  int key;
};

struct Sounding {
  long on;
  long off;
  int channel;
  int key;
};

// A note-on of velocity 0 is a note-off, so noteOn and noteOff never both hold for one event.
bool noteOn(const MidiSong::Event& e) { return (e.status & 0xF0) == 0x90 && e.data[1] > 0; }
bool noteOff(const MidiSong::Event& e) {
  return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data[1] == 0);
}

// Pairs onsets with releases per (channel, key). A note-off closes the open note, and a note-on
// first closes an open note of the same key and then opens its own, so a repeated key ends the
// earlier note. Notes still open after the last event end at song.ticks() and are appended last,
// in channel and key order. Drum notes are kept.
std::vector<Sounding> soundingNotes(const MidiSong& song) {
  std::vector<Sounding> out;
  std::map<std::pair<int, int>, long> open;
  for (const MidiSong::Event& e : song.events()) {
    const int channel = e.status & 0x0F;
    const std::pair<int, int> at{channel, e.data[0]};
    if (noteOff(e) || noteOn(e)) {
      if (auto it = open.find(at); it != open.end()) {
        out.push_back({it->second, static_cast<long>(e.tick), channel, e.data[0]});
        open.erase(it);
      }
      if (noteOn(e)) open[at] = static_cast<long>(e.tick);
    }
  }
  for (const auto& [at, on] : open) out.push_back({on, song.ticks(), at.first, at.second});
  return out;
}

// The channel that most often starts a note that is, in its sixteenth, the
// highest sounding.
int pickMelody(const std::vector<Sounding>& notes, long songTicks, double step) {
  // Steps are sixteenths of the exact ticks. With 480 ticks a quarter the step is 120, so a note
  // on at 470 and off at 950 covers steps 4 to 7 (lround of 3.92 and 7.92).
  const auto steps = static_cast<size_t>(static_cast<double>(songTicks) / step) + 1;
  std::vector<std::pair<int, int>> top(steps, {-1, -1});  // key, channel
  for (const Sounding& n : notes) {
    if (n.channel == drumChannel) continue;
    const auto from = static_cast<size_t>(std::lround(static_cast<double>(n.on) / step));
    const auto to = std::max(from + 1, static_cast<size_t>(std::lround(static_cast<double>(n.off) / step)));
    // Each step keeps the highest (key, channel) pair over it, and equal keys go to the higher
    // channel. A note shorter than a step still covers its own step.
    for (size_t i = from; i < std::min(to, steps); ++i) top[i] = std::max(top[i], std::pair{n.key, n.channel});
  }
  std::array<long, 16> count{};
  for (const Sounding& n : notes) {
    const auto at = static_cast<size_t>(std::lround(static_cast<double>(n.on) / step));
    // A note counts when its key equals the top key at its onset step, since the note itself
    // covers that step. Every channel sounding that top key there scores, so the choice counts
    // onsets, not sounding steps.
    if (n.channel != drumChannel && at < steps && n.key >= top[at].first) ++count[static_cast<size_t>(n.channel)];
  }
  const auto best = std::max_element(count.begin(), count.end());
  // Returns -1 when no pitched note is counted, as in a song of drums only.
  return *best > 0 ? static_cast<int>(best - count.begin()) : -1;
}

}  // namespace

// Searches the whole byte array for the first FF 58 04. The numerator is the next byte, and the
// denominator is two to the power of the byte after it, capped at 64: 04 02 gives 4/4 and 06 03
// gives 6/8. A marker cut off by the end of the bytes, or a zero numerator, falls back to 4/4.
std::pair<int, int> timeSignature(const QByteArray& file) {
  // The header's chunk, then tracks: a time signature is FF 58 04 nn dd cc bb.
  const qsizetype at = file.indexOf(QByteArray("\xFF\x58\x04", 3));
  if (at < 0 || at + 5 > file.size()) return {4, 4};
  const int num = static_cast<unsigned char>(file[at + 3]);
  const int den = 1 << std::min(6, static_cast<int>(static_cast<unsigned char>(file[at + 4])));
  return num > 0 ? std::pair{num, den} : std::pair{4, 4};
}

FormFigures formOf(const MidiSong& song, int beatsPerBar, int beatUnit) {
  FormFigures f;
  const long tpq = song.ticksPerQuarter();
  if (tpq == 0) return f;
  // The beat follows the denominator, while the step stays a sixteenth whatever the metre. With
  // 480 ticks a quarter, 6/8 gives a 240-tick beat, a 1440-tick bar and a 120-tick step.
  const long beat = tpq * 4 / beatUnit;
  const long bar = beat * beatsPerBar;
  const double step = static_cast<double>(tpq) / 4;
  // bars rounds up and is at least 1, so the insistent share never divides by zero.
  const long bars = std::max(1L, (song.ticks() + bar - 1) / bar);
  // stepOf gives a tick's rounded sixteenth within its bar; snapped moves a tick to its nearest
  // sixteenth, e.g. 470 to 480 when the step is 120.
  auto stepOf = [&](long tick) { return static_cast<int>(std::lround(static_cast<double>(tick % bar) / step)); };
  // a note played a little early or late counts on its sixteenth
  auto snapped = [&](uint32_t tick) { return std::lround(std::round(tick / step) * step); };

  // Onsets keep event order and are snapped, unlike the sounding notes, which keep exact ticks.
  std::vector<Onset> onsets;
  for (const MidiSong::Event& e : song.events())
    if (noteOn(e)) onsets.push_back({snapped(e.tick), e.status & 0x0F, e.data[0]});
  const std::vector<Sounding> notes = soundingNotes(song);
  f.melodyChannel = pickMelody(notes, song.ticks(), step);

  // the tune
  std::vector<Onset> tune;
  for (const Onset& o : onsets) {
    // With no melody channel (-1) no onset matches, the tune stays empty, and range, wide, profile
    // and cells stay zero.
    if (o.channel != f.melodyChannel) continue;
    // Consecutive tune onsets on one snapped tick merge into one note with the highest key, so a
    // chord in the tune counts as its top note.
    if (!tune.empty() && tune.back().tick == o.tick)
      tune.back().key = std::max(tune.back().key, o.key);
    else
      tune.push_back(o);
  }
  if (!tune.empty()) {
    const auto [lo, hi] = std::minmax_element(tune.begin(), tune.end(), [](auto& a, auto& b) { return a.key < b.key; });
    f.range = hi->key - lo->key;
  }
  int wide = 0;
  for (size_t i = 1; i < tune.size(); ++i) {
    const int iv = tune[i].key - tune[i - 1].key;
    wide += std::abs(iv) >= 5;
    // Intervals wider than an octave land in the end bins: -15 goes to index 0, and +7 goes to
    // index 19.
    f.profile[static_cast<size_t>(std::clamp(iv, -12, 12) + 12)] += 1;
  }
  // Both shares are taken over the intervals, so the profile sums to 1 when the tune has two or
  // more notes and stays all zero otherwise.
  if (tune.size() > 1) {
    const auto n = static_cast<double>(tune.size() - 1);
    f.wide = wide / n;
    for (double& p : f.profile) p /= n;
  }
  std::map<long, std::set<int>> cells;
  // Only bars holding tune onsets appear, and bars with the same set of steps count once.
  for (const Onset& o : tune) cells[o.tick / bar].insert(stepOf(o.tick));
  std::set<std::set<int>> differentCells;
  for (const auto& [b, cell] : cells) differentCells.insert(cell);
  f.rhythmCells = static_cast<int>(differentCells.size());

  // the drums
  std::map<long, std::set<std::pair<int, int>>> drumBars;
  for (const Onset& o : onsets)
    if (o.channel == drumChannel) drumBars[o.tick / bar].insert({stepOf(o.tick), o.key});
  std::set<std::set<std::pair<int, int>>> distinct;
  std::map<int, int> insistentBars;
  // The number of eighth notes in a bar: 8 in 4/4 and 6 in 6/8, at any resolution.
  const int eighths = static_cast<int>(bar * 2 / tpq);
  for (const auto& [b, hits] : drumBars) {
    distinct.insert(hits);
    // Only hits on even steps, that is on eighths, count, each by its eighth in the bar. A key is
    // insistent in a bar when it strikes at least that many distinct eighths.
    std::map<int, std::set<int>> byKey;
    for (const auto& [s, key] : hits)
      if (s % 2 == 0) byKey[key].insert(s / 2);
    for (const auto& [key, at] : byKey) insistentBars[key] += static_cast<int>(at.size()) >= eighths;
  }
  f.drumBars = static_cast<int>(distinct.size());
  // For example, 32 drum bars holding 4 distinct patterns give 28/32, which is 87.5% repeated.
  if (!drumBars.empty())
    f.repeated = static_cast<double>(drumBars.size() - distinct.size()) / static_cast<double>(drumBars.size());
  // The share is over all of the song's bars, not only those with drums, so drums that enter late
  // weigh less.
  for (const auto& [key, n] : insistentBars)
    f.insistent = std::max(f.insistent, static_cast<double>(n) / static_cast<double>(bars));

  // the chords, beat by beat
  const auto beats = static_cast<size_t>(song.ticks() / beat + 1);
  std::vector<unsigned> classes(beats, 0);
  for (const Sounding& n : notes) {
    if (n.channel == drumChannel || n.channel == f.melodyChannel) continue;
    for (long b = (n.on + beat - 1) / beat; b * beat < n.off && static_cast<size_t>(b) < beats; ++b)
      classes[static_cast<size_t>(b)] |= 1u << (n.key % 12);
  }
  std::map<unsigned, int> chordBeats;
  for (unsigned c : classes)
    if (std::popcount(c) >= 3) ++chordBeats[c];
  // A set of three or more classes counts as a chord only when it starts at least two beats, so a
  // harmony heard once is dropped.
  f.chords =
      static_cast<int>(std::count_if(chordBeats.begin(), chordBeats.end(), [](auto& c) { return c.second >= 2; }));

  // the sections
  const auto& marks = song.markers();
  // Each section runs from its marker to the next, and the last runs to the song's end. Coincident
  // or out-of-order markers are skipped, except the last, which is kept however short.
  for (size_t i = 0; i < marks.size(); ++i) {
    const long from = marks[i].tick;
    const long to = i + 1 < marks.size() ? static_cast<long>(marks[i + 1].tick) : song.ticks();
    if (to <= from && i + 1 < marks.size()) continue;
    // Bars round to the nearest whole number, so 7.6 bars of ticks give 8.
    FormSection s{marks[i].text, static_cast<int>(std::lround(static_cast<double>(to - from) / bar)), 0, false};
    std::set<int> voices;
    for (const Onset& o : onsets) {
      // Onset ticks are snapped and marker ticks are not, so a note played just before a marker
      // can fall in the next section.
      if (o.tick < from || o.tick >= to) continue;
      if (o.channel == drumChannel)
        s.drums = true;
      else
        voices.insert(o.channel);
    }
    s.voices = static_cast<int>(voices.size());
    f.sections.push_back(s);
  }
  return f;
}

// fault is written only when a pointer is given. The bar comes from the file's raw bytes, not from
// the parsed song.
std::optional<FormFigures> formOfFile(const QString& path, QString* fault) {
  const platform::FileRead read = platform::readRegularFile(path, platform::mci::largestMediaFile);
  if (!read.bytes) {
    if (fault) *fault = read.fault;
    return std::nullopt;
  }
  platform::mci::MidiRead midi = platform::mci::readMidi(*read.bytes);
  if (!midi.song) {
    if (fault) *fault = midi.fault;
    return std::nullopt;
  }
  const auto [num, den] = timeSignature(*read.bytes);
  return formOf(*midi.song, num, den);
}

// Half the sum of each distribution's divergence from their mean, in bits. Zero shares add
// nothing, and m is positive wherever either share is. Profiles using only different intervals
// score 1, identical ones score 0, and an all-zero profile against a full one scores 0.5.
double jsDivergence(const std::array<double, 25>& a, const std::array<double, 25>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double m = (a[i] + b[i]) / 2;
    if (a[i] > 0) d += a[i] * std::log2(a[i] / m) / 2;
    if (b[i] > 0) d += b[i] * std::log2(b[i] / m) / 2;
  }
  return d;
}

QString formShape(const FormFigures& f) {
  QStringList parts;
  for (const FormSection& s : f.sections) parts << QStringLiteral("%1:%2").arg(s.name).arg(s.bars);
  return parts.join(QLatin1Char(' '));
}

QString formReport(const QString& name, const FormFigures& f) {
  // The channel prints 1-based, so a song without a tune shows ch0. wide, repeated and insistent
  // print as percentages.
  QString line =
      QStringLiteral("%1 tune ch%2 range %3 wide %4% cells %5 drumbars %6 repeated %7% insistent %8% chords %9")
          .arg(name)
          .arg(f.melodyChannel + 1)
          .arg(f.range)
          .arg(f.wide * 100, 0, 'f', 1)
          .arg(f.rhythmCells)
          .arg(f.drumBars)
          .arg(f.repeated * 100, 0, 'f', 0)
          .arg(f.insistent * 100, 0, 'f', 0)
          .arg(f.chords);
  line += QStringLiteral(" sections");
  // Each section prints as name:bars/voices, with +d when the drums play in it.
  for (const FormSection& s : f.sections)
    line += QStringLiteral(" %1:%2/%3%4").arg(s.name).arg(s.bars).arg(s.voices).arg(s.drums ? "+d" : "");
  if (f.sections.empty()) line += QStringLiteral(" -");
  return line;
}

}  // namespace songmeter
