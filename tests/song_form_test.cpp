// What the songs are made of, as tools/songmeter reads it from the MIDI: the
// meter's figures on small songs where they can be counted by hand, and the
// game's twelve held to a form, a tune, a groove and chords of their own.
#include "song_form.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <map>
#include <vector>

#include "platform/sound/mci_device.h"
#include "support/fixture.h"

namespace {

using platform::mci::MidiSong;

// Ticks per quarter note, written as the header's division byte; it stays under 0x80, so
// char(quarter) keeps its value.
constexpr int quarter = 96;
constexpr int sixteenth = quarter / 4;
// Zero-based channel 9 is the General MIDI percussion channel.
constexpr int drums = 9;

// A note's channel, key, starting tick and length in ticks.
struct Hit {
  int channel;
  int key;
  int on;
  int length;
};

// Each value is cut to one byte; every fixture value here fits.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b += static_cast<char>(v);
  return b;
}

// One track: the notes, the markers and a time signature; its end at `end`.
QByteArray smf(const std::vector<Hit>& notes, int end, const std::vector<std::pair<int, QByteArray>>& markers = {},
               std::pair<int, int> metre = {4, 4}) {
  // A multimap keyed by tick keeps events in time order and, at equal ticks, in insertion order:
  // the time signature first, then markers, then notes, and a note's release before a later note
  // starting on the same tick.
  std::multimap<int, QByteArray> events;
  // Time signature meta event: numerator, then the denominator as a power of two (4 gives 2, 8
  // gives 3), then 24 MIDI clocks per click and 8 thirty-seconds per quarter.
  events.emplace(0, QByteArray("\xFF\x58\x04", 3) + char(metre.first) + char(std::log2(metre.second)) + "\x18\x08");
  // Marker meta event; its length is one byte, so a text must stay under 128 bytes.
  for (const auto& [tick, text] : markers) events.emplace(tick, QByteArray("\xFF\x06", 2) + char(text.size()) + text);
  for (const Hit& n : notes) {
    events.emplace(n.on, bytes({0x90 | n.channel, n.key, 100}));
    events.emplace(n.on + n.length, bytes({0x80 | n.channel, n.key, 0}));
  }
  QByteArray track;
  int at = 0;
  // Returns the gap since the previous event as a variable length quantity and moves the running
  // tick on.
  auto delta = [&](int tick) {
    // two-byte variable length quantities cover every fixture here
    const int d = tick - at;
    at = tick;
    // Example: 4 * bar = 1536 ticks gives 0x8C 0x00 (1536 >> 7 = 12, remainder 0); two bytes reach
    // 16383 ticks.
    return d < 0x80 ? bytes({d}) : bytes({0x80 | (d >> 7), d & 0x7F});
  };
  for (const auto& [tick, bytes] : events) track += delta(tick) + bytes;
  // End of track at `end`, after the last event.
  track += delta(end) + QByteArray("\xFF\x2F\x00", 3);
  // Header chunk: length 6, format 0, one track, and the division's high byte; its low byte
  // follows.
  QByteArray file("MThd\0\0\0\6\0\0\0\1\0", 13);
  file += char(quarter);
  file += "MTrk";
  // The track chunk's length, big-endian.
  for (int shift : {24, 16, 8, 0}) file += char((track.size() >> shift) & 0xFF);
  return file + track;
}

// Reads the file with the game's own MIDI reader; on a failed read the fault is reported and empty
// figures come back, so the case's other expectations fail beside it instead of the test stopping.
// The metre is read from the raw bytes, apart from the song.
songmeter::FormFigures formOf(const QByteArray& file) {
  platform::mci::MidiRead r = platform::mci::readMidi(file);
  EXPECT_TRUE(r.song) << r.fault.toStdString();
  if (!r.song) return {};
  const auto [num, den] = songmeter::timeSignature(file);
  return songmeter::formOf(*r.song, num, den);
}

// A 4/4 bar in ticks: 384.
constexpr int bar = 4 * quarter;

// A tune on the third channel over a held chord and a bass on others: four
// bars, the tune C4 E4 G4 C5 | C5 B4 A4 G4 | the same | G3 on the downbeat.
std::vector<Hit> tuneOverChords() {
  std::vector<Hit> n;
  const int tune[] = {60, 64, 67, 72, 72, 71, 69, 67, 60, 64, 67, 72};
  for (int i = 0; i < 12; ++i) n.push_back({2, tune[i], i * quarter, quarter});
  // The thirteenth note lands on the fourth bar's downbeat, 12 quarters in.
  n.push_back({2, 55, 12 * quarter, quarter});
  for (int b = 0; b < 4; ++b)
    for (int key : {48, 52, 55}) n.push_back({0, key, b * bar, bar});
  for (int b = 0; b < 4; ++b) n.push_back({1, 36, b * bar, quarter});
  return n;
}

TEST(SongForm, ReadsTheTuneItsRangeIntervalsAndRhythmCells) {
  const songmeter::FormFigures f = formOf(smf(tuneOverChords(), 4 * bar));
  EXPECT_EQ(f.melodyChannel, 2) << "the channel that starts the highest notes";
  EXPECT_EQ(f.range, 72 - 55);
  // intervals: +4 +3 +5 0 -1 -2 -2 -7 +4 +3 +5 -17
  EXPECT_NEAR(f.wide, 4.0 / 12, 1e-9) << "+5 twice, -7 and -17";
  // The profile's index is 12 plus the interval, so its 25 entries run from -12 to +12; +4 occurs
  // twice in twelve intervals.
  EXPECT_NEAR(f.profile[12 + 4], 2.0 / 12, 1e-9);
  EXPECT_NEAR(f.profile[0], 1.0 / 12, 1e-9) << "wider than an octave counts at the end";
  EXPECT_EQ(f.rhythmCells, 2) << "four quarters in three bars, one downbeat in the last";
  EXPECT_EQ(f.chords, 1) << "C major held four bars under the tune";
}

TEST(SongForm, CountsDrumBarsRepeatsAndInsistentStrokes) {
  struct Case {
    const char* name;
    std::vector<Hit> notes;
    int bars;
    int drumBars;
    double repeated;
    double insistent;
  };
  // Hits key 42 through bar b at the given spacing, each 10 ticks long.
  auto hats = [](int b, int every) {
    std::vector<Hit> n;
    for (int t = 0; t < bar; t += every) n.push_back({drums, 42, b * bar + t, 10});
    return n;
  };
  auto join = [](std::vector<std::vector<Hit>> parts) {
    std::vector<Hit> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Hit kick{drums, 36, 0, 10};
  // clang-format off
  const Case cases[] = {
      {"eighths twice, quarters once, then nothing", join({hats(0, quarter / 2), hats(1, quarter / 2), hats(2, quarter)}), 4, 2, 1.0 / 3, 0.5},
      {"sixteenths count as every eighth",            join({hats(0, sixteenth), hats(1, quarter)}),                        2, 2, 0.0, 0.5},
      {"a kick alone on one downbeat",                {kick},                                                               2, 1, 0.0, 0.0},
      {"no drums",                                     {{0, 60, 0, bar}},                                                    1, 0, 0.0, 0.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const songmeter::FormFigures f = formOf(smf(c.notes, c.bars * bar));
    EXPECT_EQ(f.drumBars, c.drumBars);
    EXPECT_NEAR(f.repeated, c.repeated, 1e-9);
    EXPECT_NEAR(f.insistent, c.insistent, 1e-9);
  }
}

TEST(SongForm, ReadsSectionsInTheSongsMetre) {
  // 6/8: a bar is three quarters. Two bars of a tune and drums, then one
  // bar of the tune alone.
  const int bar68 = 3 * quarter;
  // The drum hit sits in the first bar, and channels 0 and 1 sound in the intro; the expected
  // voice counts leave the drum channel out.
  const QByteArray file = smf(
      {{0, 72, 0, bar68}, {0, 74, bar68, bar68}, {1, 48, 0, 2 * bar68}, {drums, 36, 0, 10}, {0, 76, 2 * bar68, bar68}},
      3 * bar68, {{0, "intro"}, {2 * bar68, "A"}}, {6, 8});
  EXPECT_EQ(songmeter::timeSignature(file), (std::pair{6, 8}));
  const songmeter::FormFigures f = formOf(file);
  ASSERT_EQ(f.sections.size(), 2u);
  EXPECT_EQ(songmeter::formShape(f), "intro:2 A:1");
  EXPECT_EQ(f.sections[0].voices, 2);
  EXPECT_TRUE(f.sections[0].drums);
  EXPECT_EQ(f.sections[1].voices, 1);
  EXPECT_FALSE(f.sections[1].drums);
  EXPECT_EQ(f.rhythmCells, 1) << "one note on each downbeat";
  // Four bytes with no time signature in them.
  EXPECT_EQ(songmeter::timeSignature(QByteArray("MThd")), (std::pair{4, 4})) << "none: four four";
}

// Each profile's weight sits on two intervals; as the disjoint pair gives 1, the divergence runs
// from 0 to 1.
TEST(SongForm, DivergenceOfTwoProfiles) {
  std::array<double, 25> steps{}, leaps{}, half{};
  steps[12 + 2] = steps[12 - 2] = 0.5;
  leaps[12 + 7] = leaps[12 - 7] = 0.5;
  half[12 + 2] = half[12 + 7] = 0.5;
  EXPECT_EQ(songmeter::jsDivergence(steps, steps), 0);
  EXPECT_NEAR(songmeter::jsDivergence(steps, leaps), 1, 1e-12) << "nothing in common";
  EXPECT_NEAR(songmeter::jsDivergence(steps, half), songmeter::jsDivergence(half, steps), 1e-12);
  // The mean of the two profiles has 0.5 at +2 and 0.25 at -2 and +7; each profile is 0.5 bits
  // from it, so the divergence is 0.5.
  EXPECT_NEAR(songmeter::jsDivergence(steps, half), 0.5, 1e-12) << "half the mass shared";
}

// ------------------------------------------------------------ the game's songs

struct Song {
  QString name;
  songmeter::FormFigures form;
  // The song's length: the time of its last tick.
  double seconds = 0;
  int loudest = 0;  ///< the highest velocity of a note
};

// Every .mid file in the music folder in name order; one that fails to open or read is reported
// and skipped, which the count of twelve then catches.
std::vector<Song> gameSongs() {
  std::vector<Song> out;
  const QDir music(assetsFolder() + "/music");
  for (const QString& file : music.entryList({"*.mid"}, QDir::Files, QDir::Name)) {
    QFile f(music.filePath(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray bytes = f.readAll();
    platform::mci::MidiRead r = platform::mci::readMidi(bytes);
    EXPECT_TRUE(r.song) << file.toStdString();
    if (!r.song) continue;
    Song s{QFileInfo(file).completeBaseName(), {}, r.song->secondsAt(r.song->ticks()), 0};
    const auto [num, den] = songmeter::timeSignature(bytes);
    s.form = songmeter::formOf(*r.song, num, den);
    for (const MidiSong::Event& e : r.song->events())
      if ((e.status & 0xF0) == 0x90) s.loudest = std::max(s.loudest, int(e.data[1]));
    out.push_back(s);
  }
  return out;
}

TEST(Songs, EachHasItsOwnFormTuneGrooveAndChords) {
  const std::vector<Song> songs = gameSongs();
  ASSERT_EQ(songs.size(), 12u);
  QSet<QString> shapes;
  for (const Song& s : songs) {
    SCOPED_TRACE(s.name.toStdString());
    const songmeter::FormFigures& f = s.form;
    EXPECT_EQ(f.melodyChannel, 0) << "the tune is found on the first channel";
    EXPECT_GE(f.range, 19) << "the tune's range, semitones";
    EXPECT_GE(f.rhythmCells, 8) << "different rhythms of a bar in the tune";
    EXPECT_GE(f.drumBars, 10) << "different drum bars";
    EXPECT_LE(f.repeated, 0.75) << "share of drum bars heard before";
    EXPECT_LE(f.insistent, 0.5) << "bars where one drum strikes every eighth";
    EXPECT_GE(f.chords, 7);
    EXPECT_GE(s.seconds, 80);
    EXPECT_LE(s.seconds, 120);
    EXPECT_LT(s.loudest, 127) << "a velocity at the top is one that was cut";
    // a breakdown or thinner section: one past the intro without drums, and
    // one with fewer voices than the fullest
    bool dropped = false;
    // 16, the number of MIDI channels, starts the minimum above any section's voice count.
    int fewest = 16, most = 0;
    for (const songmeter::FormSection& sec : f.sections) {
      // A drumless section counts only when it is neither the intro nor the end.
      dropped |= !sec.drums && sec.name != "intro" && sec.name != "end";
      fewest = std::min(fewest, sec.voices);
      most = std::max(most, sec.voices);
    }
    EXPECT_TRUE(dropped) << "the drums never drop out";
    EXPECT_LT(fewest, most) << "one texture from start to end";
    // The shape is the section names with their bar counts, as in "intro:2 A:1", and must differ
    // between songs.
    EXPECT_FALSE(shapes.contains(songmeter::formShape(f))) << "the same form as another song";
    shapes.insert(songmeter::formShape(f));
  }
  // All 66 pairs of the twelve tunes are compared.
  for (size_t i = 0; i < songs.size(); ++i)
    for (size_t j = i + 1; j < songs.size(); ++j)
      EXPECT_GE(songmeter::jsDivergence(songs[i].form.profile, songs[j].form.profile), 0.2)
          << "the tunes of " << songs[i].name.toStdString() << " and " << songs[j].name.toStdString()
          << " move by the same intervals";
}

}  // namespace
