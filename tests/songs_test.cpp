// The songs as a listener hears them: every song measured as the game plays
// it (tools/songmeter's meter), on soundfonts that sound very differently,
// sits in one loudness window with its melody on top, rises and falls, holds
// few semitone clashes and lets every note go before it loops; and the
// loudest of them with the card sound on top never passes full scale.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"
#include "platform/sound/fluid_song.h"
#include "platform/sound/mci.h"
#include "platform/sound/mci_device.h"
#include "platform/sound/song_levels.h"
#include "song_meter.h"
#include "support/fixture.h"

namespace {

using platform::mci::MidiSong;

// The soundfont the songs are written on, and one whose instruments stand
// up to 15 dB apart from it (Debian's packages, both in scripts/deps).
const QString writtenOn = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
const QString soundFonts[] = {writtenOn, QStringLiteral("/usr/share/sounds/sf3/FluidR3Mono_GM.sf3")};
// The songs' tune is on the first MIDI channel.
constexpr int melodyChannel = 0;

// ------------------------------------------------------- soundfont levels

// ------------------------------------------------------------- small songs

constexpr int quarter = 96;
constexpr int step = quarter / 4;  // a sixteenth

struct Note {
  int channel;
  int key;
  int on;
  int off;  // -1: never let go
  int velocity = 100;
};

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b += static_cast<char>(v & 0xFF);
  return b;
}

QByteArray vlq(uint32_t v) {
  QByteArray b(1, char(v & 0x7F));
  while (v >>= 7) b.prepend(char(0x80 | (v & 0x7F)));
  return b;
}

// One track at 120 beats a minute: the notes, Marker events, and the end.
QByteArray songOf(const std::vector<Note>& notes, int end,
                  const std::vector<std::pair<int, QByteArray>>& markers = {}) {
  std::vector<std::pair<int, QByteArray>> events;
  for (const Note& n : notes) {
    events.push_back({n.on, bytes({0x90 | n.channel, n.key, n.velocity})});
    if (n.off >= 0) events.push_back({n.off, bytes({0x80 | n.channel, n.key, 0})});
  }
  for (const auto& [tick, text] : markers) events.push_back({tick, "\xFF\x06" + vlq(text.size()) + text});
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QByteArray track;
  int at = 0;
  for (const auto& [tick, bytes] : events) {
    track += vlq(static_cast<uint32_t>(tick - at)) + bytes;
    at = tick;
  }
  track += vlq(static_cast<uint32_t>(end - at)) + QByteArray("\xFF\x2F\x00", 3);
  const auto length = static_cast<uint32_t>(track.size());
  return QByteArray("MThd\0\0\0\6\0\0\0\1\0", 13) + char(quarter) + "MTrk" +
         bytes({int(length >> 24), int(length >> 16), int(length >> 8), int(length)}) + track;
}

MidiSong read(const QByteArray& file) {
  platform::mci::MidiRead r = platform::mci::readMidi(file);
  EXPECT_TRUE(r.song) << r.fault.toStdString();
  return r.song ? std::move(*r.song) : MidiSong{};
}

// A soundfont's instruments, and each song on it, are measured once for all
// and kept in the user's cache folder, under a name of our own: a file there
// that is sound is believed, one that is damaged or not ours is measured again
// and written anew.
TEST(SongLevels, TheCacheIsBelievedWhenSoundAndMeasuredAgainWhenDamaged) {
  QTemporaryDir home;
  const QByteArray before = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
  platform::mci::Instruments piano;
  piano.set(0);
  const platform::mci::InstrumentGains measured = platform::mci::instrumentGains(writtenOn, true, piano);
  const QDir folder(home.filePath("spazzatavolo/levels"));
  const QStringList files = folder.entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString file = folder.filePath(files[0]);
  const MidiSong song = read(songOf({{0, 60, 0, 2 * quarter}}, 2 * quarter));
  const auto measuredSong = platform::mci::songGain(writtenOn, measured, song, true);
  ASSERT_TRUE(measuredSong);
  QStringList songFiles = folder.entryList(QDir::Files);
  songFiles.removeAll(files[0]);
  ASSERT_EQ(songFiles.size(), 1);
  const QString songFile = folder.filePath(songFiles[0]);
  const auto kept = platform::mci::songGain(writtenOn, measured, song, true);
  ASSERT_TRUE(kept);
  EXPECT_NEAR(*kept, *measuredSong, 0.005) << "read back, as written";
  QByteArray sound = "spazzatavolo levels 1\n";
  for (int i = 0; i < 129; ++i) sound += "-50.00\n";
  const QByteArray soundSong = "spazzatavolo levels 1\n-7.50\n";
  struct Case {
    const char* name;
    bool song;  // the song's file, else the instruments'
    QByteArray content;
    bool believed;
  };
  // clang-format off
  const Case cases[] = {
      {"every instrument at -50 LUFS",  false, sound,                                         true},
      {"cut short",                     false, sound.left(100),                               false},
      {"another header",                false, "spazzatavolo levels 0" + sound.mid(21),       false},
      {"a level out of range",          false, QByteArray(sound).replace(30, 6, "9e9\n\n\n"), false},
      {"not a number",                  false, QByteArray(sound).replace(30, 6, "inf\n\n\n"), false},
      {"empty",                         false, "",                                            false},
      {"a song at -7.5 dB",             true,  soundSong,                                     true},
      {"a song's gain out of range",    true,  "spazzatavolo levels 1\n9e9\n",                false},
      {"a song's gain not a number",    true,  "spazzatavolo levels 1\nnan\n",                false},
      {"a song's file empty",           true,  "",                                            false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(c.song ? songFile : file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    if (c.song) {
      const auto gain = platform::mci::songGain(writtenOn, measured, song, true);
      ASSERT_TRUE(gain);
      EXPECT_EQ(*gain, c.believed ? -7.5f : *measuredSong);
    } else {
      const platform::mci::InstrumentGains gains = platform::mci::instrumentGains(writtenOn, true, piano);
      if (c.believed)
        EXPECT_EQ(gains[0], platform::mci::levelHeadroomDb)
            << "a piano 20 dB under the reference, as far as it goes up";
      else
        EXPECT_EQ(gains[0], measured[0]);
    }
    if (!c.believed) {
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_TRUE(f.readLine().startsWith("spazzatavolo levels 1")) << "written anew";
    }
  }
  if (before.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", before);
}

// The song's measure makes its beginning a second time, on a synthesiser
// afresh, rather than hold it while the rest is made: the loop it hands over
// is the same to the last bit.
TEST(SongLevels, TheBeginningMadeAgainIsTheBeginningHeld) {
  const platform::mci::FluidLibrary* fl = platform::mci::fluidLibrary();
  ASSERT_NE(fl, nullptr);
  QFile file(assetsFolder() + "/music/Scopa.mid");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const MidiSong song = read(file.readAll());
  ASSERT_GT(song.secondsAt(song.ticks()), platform::mci::heldSeconds) << "a song longer than what is held";
  for (const QString& font : soundFonts) {
    SCOPED_TRACE(font.toStdString());
    struct Synth {
      fluid_settings_t* settings = platform::mci::newSynthSettings(true);
      fluid_synth_t* synth;
      const platform::mci::FluidLibrary* fl;
      Synth(const platform::mci::FluidLibrary* library, const QString& font, const platform::mci::Presets& presets)
          : fl(library) {
        synth = platform::mci::newFilteringSynth(settings);
        EXPECT_TRUE(platform::mci::loadSoundFont(synth, font, presets).isNull());
      }
      ~Synth() {
        fl->delete_fluid_synth(synth);
        fl->delete_fluid_settings(settings);
      }
    };
    platform::mci::ChannelLevels levels;
    levels.setGains(platform::mci::instrumentGains(font, false, platform::mci::instrumentsOf(song)));
    const auto render = [&](bool again) {
      std::vector<float> frames;
      auto s = std::make_unique<Synth>(fl, font, platform::mci::presetsOf(song));
      const auto afresh = [&] {
        s = std::make_unique<Synth>(fl, font, platform::mci::presetsOf(song));
        return s->synth;
      };
      EXPECT_TRUE(platform::mci::renderLooped(
          s->synth, song, levels, -1,
          [&](const float* p, long long, long long count) {
            frames.insert(frames.end(), p, p + count * platform::audio::channels);
          },
          nullptr, again ? std::function<fluid_synth_t*()>(afresh) : nullptr));
      return frames;
    };
    const std::vector<float> held = render(false);
    EXPECT_EQ(held.size(), static_cast<size_t>(platform::mci::frameAt(song, song.ticks())) * platform::audio::channels);
    EXPECT_TRUE(render(true) == held);
  }
}

// Clashes are counted on the sixteenth-note grid; held notes at the end.
TEST(SongMeter, ReadsClashesAndHeldNotesFromTheMidi) {
  struct Case {
    const char* name;
    std::vector<Note> notes;
    double clash;
    int held;
  };
  // clang-format off
  const Case cases[] = {
      {"a major third, E and G sharp",          {{0, 52, 0, quarter}, {0, 56, 0, quarter}},                          0.0, 0},
      {"a minor ninth, E under F",              {{0, 40, 0, quarter}, {1, 53, 0, quarter}},                          1.0, 0},
      {"a major seventh, C under B",            {{0, 48, 0, quarter}, {1, 59, 0, quarter}},                          1.0, 0},
      {"B under the C above: the classes wrap", {{0, 47, 0, quarter}, {1, 60, 0, quarter}},                          1.0, 0},
      {"a line by semitones, never together",   {{0, 60, 0, step}, {0, 61, step, 2 * step}},                          0.0, 0},
      {"a drum a semitone from the bass",       {{9, 41, 0, quarter}, {1, 40, 0, quarter}},                          0.0, 0},
      {"B over C and E for half the time",      {{0, 48, 0, 2 * quarter}, {0, 52, 0, 2 * quarter}, {1, 71, quarter, 2 * quarter}}, 0.5, 0},
      {"a note a few ticks early",              {{1, 40, 0, 2 * step}, {0, 60, 0, step}, {0, 61, step - 3, 2 * step}}, 0.0, 0},
      {"a short note still takes its step",     {{1, 40, 0, 4 * step}, {0, 41, step, step + 2}},                      1.0, 0},
      {"let go on the end's tick",              {{0, 60, 0, 2 * quarter}},                                          0.0, 0},
      {"never let go",                          {{0, 60, 0, -1}},                                                   0.0, 1},
      {"a cymbal and a fifth held",             {{9, 51, 0, -1}, {0, 60, 0, -1}, {0, 67, 0, -1}},                   0.0, 3},
      {"struck again, then let go once",        {{0, 60, 0, -1}, {0, 60, step, quarter}},                           0.0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiSong song = read(songOf(c.notes, 2 * quarter));
    EXPECT_EQ(songmeter::clashShare(song), c.clash);
    EXPECT_EQ(songmeter::heldAtEnd(song), c.held);
  }
}

TEST(SongMeter, MeasuresEachMarkedSectionInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sections.mid");
  // two seconds of a quiet piano, then two loud, then two loud again
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(songOf(
      {{0, 60, 0, 4 * quarter, 20}, {0, 64, 4 * quarter, 8 * quarter, 120}, {0, 67, 8 * quarter, 12 * quarter, 120}},
      12 * quarter, {{0, "intro"}, {4 * quarter, "A"}, {8 * quarter, "A"}}));
  file.close();
  songmeter::Options options;
  options.soundFont = writtenOn;
  options.parts = true;
  const songmeter::Measurement m = songmeter::measureSong(path, options);
  ASSERT_TRUE(m.figures) << m.fault.toStdString();
  const songmeter::SongFigures& f = *m.figures;
  ASSERT_EQ(f.sections.size(), 3u);
  EXPECT_EQ(f.sections[0].name, "intro");
  EXPECT_EQ(f.sections[1].name, "A");
  EXPECT_EQ(f.sections[2].name, "A");
  ASSERT_TRUE(f.intro);
  EXPECT_EQ(*f.intro, f.sections[0].lufs);
  EXPECT_LT(*f.intro, f.rest - 10) << "velocity 20 against 120";
  EXPECT_NEAR(f.sections[1].lufs, f.sections[2].lufs, 1.5);
  EXPECT_NEAR(f.lufs, f.rest, 1) << "the quiet intro hardly counts in the whole";
  ASSERT_EQ(f.parts.size(), 1u);
  EXPECT_EQ(f.parts[0].channel, 0);
  EXPECT_NEAR(f.parts[0].lufs, f.lufs, 1) << "a song of one part is that part";

  EXPECT_FALSE(songmeter::measureSong(dir.filePath("none.mid")).figures) << "a missing file has no figures";
}

// ------------------------------------------------------------ the game's songs

QString cardSound() { return assetsFolder() + "/carta.wav"; }

struct Measured {
  QStringList paths;
  std::vector<std::vector<songmeter::Measurement>> songs;  // a list for each soundfont
};

// Every song once on each soundfont for the whole suite: rendering is the slow part.
const Measured& measured() {
  static const Measured m = [] {
    Measured all;
    const QDir music(assetsFolder() + "/music");
    for (const QString& name : music.entryList({"*.mid"}, QDir::Files, QDir::Name)) all.paths << music.filePath(name);
    songmeter::Options options;
    options.card = songmeter::cardSnap(cardSound());
    options.parts = true;
    for (const QString& font : soundFonts) {
      options.soundFont = font;
      all.songs.push_back(songmeter::measureSongs(all.paths, options));
    }
    return all;
  }();
  return m;
}

int notesAt127(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const MidiSong song = read(file.readAll());
  return static_cast<int>(std::count_if(song.events().begin(), song.events().end(), [](const MidiSong::Event& e) {
    return (e.status & 0xF0) == 0x90 && e.data[1] == 127;
  }));
}

TEST(Songs, EachSitsInTheLoudnessWindowWithItsMelodyOnTopRisesAndFallsAndEndsReleased) {
  const Measured& m = measured();
  ASSERT_EQ(m.paths.size(), 12);
  for (qsizetype i = 0; i < m.paths.size(); ++i) {
    SCOPED_TRACE(QFileInfo(m.paths[i]).fileName().toStdString());
    EXPECT_EQ(notesAt127(m.paths[i]), 0) << "notes at velocity 127: a level added to velocities was cut there";
  }
  for (size_t font = 0; font < m.songs.size(); ++font) {
    for (qsizetype i = 0; i < m.paths.size(); ++i) {
      SCOPED_TRACE(QFileInfo(m.paths[i]).fileName().toStdString() + " on " + soundFonts[font].toStdString());
      const songmeter::Measurement& song = m.songs[font][static_cast<size_t>(i)];
      // a soundfont missing fails here, with the reason
      ASSERT_TRUE(song.figures) << song.fault.toStdString();
      const songmeter::SongFigures& f = *song.figures;
      ASSERT_FALSE(f.parts.empty());
      EXPECT_EQ(f.parts[0].channel, melodyChannel) << "the loudest part, LUFS " << f.parts[0].lufs;
      EXPECT_NEAR(f.lufs, -21, 1.5) << "integrated loudness, LUFS";
      EXPECT_LT(f.truePeak, -1) << "true peak, dBTP";
      EXPECT_GE(f.lra, 3) << "loudness range, LU";
      EXPECT_FALSE(f.sections.empty()) << "the form's sections are not marked";
      EXPECT_TRUE(f.intro) << "no section named intro";
      if (f.intro) {
        EXPECT_NEAR(*f.intro, f.rest, 6) << "the intro against the rest, LUFS";
      }
      EXPECT_LT(f.clash.value_or(1), 0.15) << "share of sixteenths with a semitone clash";
      EXPECT_EQ(f.held, 0) << "notes still sounding at the end-of-track";
      EXPECT_GE(f.cardOver.value_or(0), 6) << "the card's snap over the song in its band, dB";
      EXPECT_LT(f.withCards.value_or(0), -1) << "a card on the song's loud moments, dBFS: the limiter cuts from -1";
    }
  }
}

// ------------------------------------------------------------------- the mix

// Pumps events in virtual time until cond holds or the time is up.
void runUntil(const std::function<bool()>& cond, double seconds) {
  const double end = platform::now() + seconds;
  while (!cond() && platform::now() < end) platform::waitUntil(cond, std::min(end, platform::now() + 0.05));
}

// the output's limiter holds the mix here: under it, it never works
constexpr float ceiling = 0.891f;

float loudestSample(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak;
}

// The last notes of a song ring on after its Close: what an earlier test
// left sounding dies away before the mix is measured.
class Mix : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(letTheMixFallSilent()); }
};

TEST_F(Mix, TheCardAlonePassesUnchanged) {
  const auto samples = platform::mci::decodeWave(cardSound());
  ASSERT_TRUE(samples);
  platform::MMControl card("WaveAudio");
  card.setFileName(cardSound());
  card.setCommand("Open");
  platform::audio::takePeak();
  card.setCommand("Play");
  runUntil([&] { return card.Position() == card.Length(); }, 1);
  EXPECT_EQ(platform::audio::takePeak(), loudestSample(*samples)) << "the limiter touched a sound under its ceiling";
}

// On each soundfont, through the game's own devices: the limiter never needs
// to work for a card on the loudest song.
TEST_F(Mix, TheLoudestSongWithTheCardOnTopStaysUnderTheCeiling) {
  const Measured& m = measured();
  for (size_t font = 0; font < m.songs.size(); ++font) {
    const auto& songs = m.songs[font];
    size_t loudest = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
      ASSERT_TRUE(songs[i].figures) << songs[i].fault.toStdString();
      if (songs[i].figures->truePeak > songs[loudest].figures->truePeak) loudest = i;
    }
    SCOPED_TRACE(m.paths[static_cast<qsizetype>(loudest)].toStdString() + " on " + soundFonts[font].toStdString());
    const auto card = platform::mci::decodeWave(cardSound());
    ASSERT_TRUE(card);

    platform::setSoundFont(soundFonts[font]);
    platform::MMControl music("Sequencer");
    music.setFileName(m.paths[static_cast<qsizetype>(loudest)]);
    music.setCommand("Open");
    platform::MMControl sound("WaveAudio");
    sound.setFileName(cardSound());
    sound.setCommand("Open");
    platform::audio::takePeak();
    music.setCommand("Play");
    // a card every 0.37 s, so that cards land on every part of the beat
    while (music.Position() < music.Length()) {
      sound.setCommand("Play");
      sound.setFrom(0);
      runUntil([] { return false; }, 0.37);
    }
    const float peak = platform::audio::takePeak();
    EXPECT_LT(peak, ceiling * 0.99f) << "the limiter cut a card on the song";
    EXPECT_GT(peak, loudestSample(*card)) << "the song never sounded with the card";
    music.setCommand("Close");
    platform::setSoundFont({});
  }
}

}  // namespace
