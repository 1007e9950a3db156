// The soundfont read through the filter: a song sounds as it does on the
// whole soundfont, a damaged one is judged as FluidSynth judges it, and the
// synthesiser makes room for a song that sounds more voices than it has.
#include "platform/sound/sound_font_filter.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"
#include "platform/sound/fluid_song.h"
#include "platform/sound/mci.h"
#include "platform/sound/mci_device.h"
#include "support/fixture.h"

namespace {
using namespace platform::mci;

const QString sf2 = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
const QString sf3 = QStringLiteral("/usr/share/sounds/sf3/FluidR3Mono_GM.sf3");

MidiSong song(const QString& file) {
  const platform::FileRead read = platform::readRegularFile(file, largestMediaFile);
  EXPECT_TRUE(read.bytes.has_value()) << file.toStdString();
  MidiRead midi = readMidi(read.bytes.value_or(QByteArray()));
  EXPECT_TRUE(midi.song.has_value()) << midi.fault.toStdString();
  return midi.song.value_or(MidiSong());
}

// FluidSynth's own default.
constexpr int defaultPolyphony = 256;

// A synthesiser with its settings, deleted together: as the game makes it,
// or FluidSynth's own with room for every voice of the songs.
struct Synth {
  fluid_settings_t* settings;
  fluid_synth_t* synth;
  explicit Synth(bool game) : settings(newSynthSettings(true)) {
    if (!game) fluid_settings_setint(settings, "synth.polyphony", defaultPolyphony);
    synth = game ? newFilteringSynth(settings) : new_fluid_synth(settings);
  }
  ~Synth() {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
  }
  fluid_sfont_t* font() const { return fluid_synth_get_sfont(synth, 0); }
};

std::vector<float> render(fluid_synth_t* synth, const MidiSong& s) {
  std::vector<float> out;
  ChannelLevels levels;
  renderLooped(synth, s, levels, -1, [&](const float* frames, long long at, long long count) {
    const auto from = static_cast<size_t>(at) * 2;
    if (out.size() < from + static_cast<size_t>(count) * 2) out.resize(from + static_cast<size_t>(count) * 2);
    std::copy(frames, frames + count * 2, out.begin() + static_cast<ptrdiff_t>(from));
  });
  return out;
}

// A song through the filtered soundfont, on a synthesiser made as the game
// makes its own, sounds sample for sample as through the whole soundfont
// with room for all its voices: none taken from a note that still sounds,
// though it sounds more voices than the synthesiser starts with. The
// soundfont holds the song's presets, not the others.
TEST(SoundFontFilter, ASongSoundsAsOnTheWholeSoundFontWhichHoldsOnlyWhatItPlays) {
  routeFluidLog();
  // drums, programs that change on the way, and 160 voices at once on TimGM6mb
  const MidiSong s = song(assetsFolder() + QStringLiteral("/music/Champion.mid"));
  for (const QString& font : {sf2, sf3}) {
    SCOPED_TRACE(font.toStdString());
    if (!QFile::exists(font)) GTEST_SKIP() << "the tests' soundfonts are installed by scripts/deps";
    const Presets wanted = presetsOf(s);
    Synth whole(false);
    Synth game(true);
    ASSERT_NE(fluid_synth_sfload(whole.synth, font.toUtf8().constData(), 0), FLUID_FAILED);
    ASSERT_TRUE(loadSoundFont(game.synth, font, wanted).isNull());
    int presets = 0;
    for (int program = 0; program < 128; ++program) {
      const bool kept = wanted.melodic[static_cast<size_t>(program)];
      const bool there = fluid_sfont_get_preset(whole.font(), 0, program) != nullptr;
      presets += there && kept;
      EXPECT_EQ(fluid_sfont_get_preset(game.font(), 0, program) != nullptr, kept && there) << program;
    }
    EXPECT_GT(presets, 2);
    EXPECT_NE(fluid_sfont_get_preset(game.font(), 128, 0), nullptr) << "the standard drum kit";
    const std::vector<float> expected = render(whole.synth, s);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(render(game.synth, s) == expected);
    EXPECT_LT(fluid_synth_get_polyphony(game.synth), defaultPolyphony) << "what it needs, no more";
  }
}

// A soundfont of our own: two samples, silence and a buzz, an instrument on
// each (the buzz looped), presets 0:0 on the silence and 0:5 on the buzz, and the drum kit
// 128:0 on the buzz.
QByteArray riff(const char* id, const QByteArray& body) {
  char size[4];
  qToLittleEndian(static_cast<quint32>(body.size()), size);
  return QByteArray(id, 4) + QByteArray(size, 4) + body;
}
QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }
QByteArray name(const char* n) { return QByteArray(n).leftJustified(20, '\0', true); }

QByteArray presetData() {
  auto preset = [](const char* n, int program, int bank, int bag) {
    return name(n) + le16(program) + le16(bank) + le16(bag) + le32(0) + le32(0) + le32(0);
  };
  auto sample = [](const char* n, quint32 start, quint32 end, int link, int type) {
    return name(n) + le32(start) + le32(end) + le32(start + 8) + le32(end - 8) + le32(44100) + char(60) + char(0) +
           le16(link) + le16(type);
  };
  return riff("phdr", preset("A", 0, 0, 0) + preset("B", 5, 0, 1) + preset("K", 0, 128, 2) + preset("EOP", 0, 0, 3)) +
         riff("pbag", le16(0) + le16(0) + le16(1) + le16(0) + le16(2) + le16(0) + le16(3) + le16(0)) +
         riff("pmod", QByteArray(10, '\0')) +
         riff("pgen", le16(41) + le16(0) + le16(41) + le16(1) + le16(41) + le16(1) + le32(0)) +
         riff("inst", name("I0") + le16(0) + name("I1") + le16(1) + name("EOI") + le16(2)) +
         riff("ibag", le16(0) + le16(0) + le16(1) + le16(0) + le16(3) + le16(0)) + riff("imod", QByteArray(10, '\0')) +
         riff("igen", le16(53) + le16(0) + le16(54) + le16(1) + le16(53) + le16(1) + le32(0)) +
         riff("shdr", sample("S0", 0, 150, 0, 1) + sample("S1", 200, 350, 0, 1) + name("EOS") + QByteArray(26, '\0'));
}

QByteArray soundFont(const QByteArray& pdta) {
  QByteArray samples;
  for (int i = 0; i < 350 + 46; ++i) samples += le16(i >= 200 && i < 350 ? (i * 997) % 20000 - 10000 : 0);
  const QByteArray body = "sfbk" + riff("LIST", "INFO" + riff("ifil", le16(2) + le16(1)) + riff("INAM", "Ours\0")) +
                          riff("LIST", "sdta" + riff("smpl", samples)) + riff("LIST", "pdta" + pdta);
  return riff("RIFF", body);
}

void write(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(bytes);
}

// A Standard MIDI File of one track at 96 ticks a quarter.
QByteArray midiFile(const QByteArray& track) {
  char size[4];
  qToBigEndian(static_cast<quint32>(track.size() + 4), size);
  return QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18) + QByteArray(size, 4) + track +
         QByteArray("\x00\xFF\x2F\x00", 4);
}

// Where a sub-chunk's records begin in presetData().
qsizetype at(const QByteArray& pdta, const char* id) { return pdta.indexOf(id) + 8; }
void put16(QByteArray& b, qsizetype i, int v) { b.replace(i, 2, le16(v)); }

// A damaged or foreign file loads, or fails to load, through the filter as
// FluidSynth's own loader has it; the filter leaves whatever it cannot vouch
// for to FluidSynth, and never reads outside what the file holds.
TEST(SoundFontFilter, ADamagedSoundFontFailsAsFluidSynthHasIt) {
  routeFluidLog();
  using Damage = std::function<QByteArray()>;
  struct Case {
    const char* name;
    Damage file;
    bool filtered;  // rewritten by the filter, not left whole to FluidSynth
  };
  const QByteArray good = presetData();
  auto pdta = [](const std::function<void(QByteArray&)>& change) {
    return [change] {
      QByteArray p = presetData();
      change(p);
      return soundFont(p);
    };
  };
  // clang-format off
  const Case cases[] = {
    {"intact",                               [&] { return soundFont(good); },                                            true},
    {"cut short in the sample headers",      [&] { return soundFont(good).chopped(30); },                                false},
    {"cut short, sizes mended",              [&] { return soundFont(good.chopped(30)); },                                false},
    {"a preset's bag past the bags",         pdta([](QByteArray& p) { put16(p, at(p, "phdr") + 38 + 24, 9); }),         false},
    {"presets' bags going back",             pdta([](QByteArray& p) { put16(p, at(p, "phdr") + 38 + 24, 0); put16(p, at(p, "phdr") + 24, 2); }), false},
    {"a bag's generators past the list",     pdta([](QByteArray& p) { put16(p, at(p, "pbag") + 4, 7); }),               false},
    {"an instrument that is not there",      pdta([](QByteArray& p) { put16(p, at(p, "pgen") + 6, 2); }),               false},
    {"a sample that is not there",           pdta([](QByteArray& p) { put16(p, at(p, "igen") + 2, 40000); }),           false},
    {"a stereo link past the samples",       pdta([](QByteArray& p) { put16(p, at(p, "shdr") + 42, 999); put16(p, at(p, "shdr") + 44, 4); }), true},
    {"the lists out of order",               pdta([](QByteArray& p) { p.replace(p.indexOf("phdr"), 4, "pbag"); p.replace(p.indexOf("pbag", 8), 4, "phdr"); }), false},
    {"a list of broken records",             pdta([](QByteArray& p) { p.replace(p.indexOf("pmod") + 4, 4, le32(9)); }), false},
    {"a list larger than the file",          pdta([](QByteArray& p) { p.replace(p.indexOf("shdr") + 4, 4, le32(0x7FFFFFF0)); }), false},
    {"no terminal records",                  pdta([](QByteArray& p) { p.replace(p.indexOf("igen") + 4, 4, le32(4)); p.remove(p.indexOf("igen") + 12, 4); }), false},
    {"preset data larger than the file",     [&] { QByteArray f = soundFont(good); f.replace(f.indexOf("pdtaphdr") - 4, 4, le32(0x7FFFFFF0)); return f; }, false},
    {"no preset data",                       [&] { QByteArray f = soundFont(good); return f.left(f.indexOf("LIST", f.indexOf("sdta"))); }, false},
    {"not a soundfont",                      [&] { QByteArray f = soundFont(good); f.replace(8, 4, "sfbX"); return f; }, false},
  };
  // clang-format on
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = c.file();
    const QString path = dir.filePath(QStringLiteral("font.sf2"));
    write(path, file);
    Synth whole(false);
    Synth game(true);
    const bool loads = fluid_synth_sfload(whole.synth, path.toUtf8().constData(), 0) != FLUID_FAILED;
    const QString fault = fluid_is_soundfont(path.toUtf8().constData()) ? loadSoundFont(game.synth, path, basePresets())
                                                                        : QStringLiteral("not a soundfont");
    EXPECT_EQ(fault.isNull(), loads) << fault.toStdString();
    if (!loads || !fault.isNull()) continue;
    EXPECT_EQ(fluid_sfont_get_preset(game.font(), 0, 5) == nullptr, c.filtered) << "rewritten, or left whole";
    if (!c.filtered) continue;
    // the presets asked for, and what they play
    EXPECT_NE(fluid_sfont_get_preset(game.font(), 0, 0), nullptr);
    EXPECT_NE(fluid_sfont_get_preset(game.font(), 128, 0), nullptr);
    std::vector<float> sounds[2];
    for (int i = 0; i < 2; ++i) {
      fluid_synth_t* synth = i == 0 ? whole.synth : game.synth;
      for (int channel : {0, 9}) {
        fluid_synth_program_change(synth, channel, 0);
        fluid_synth_noteon(synth, channel, 60, 100);
      }
      sounds[i].resize(2 * 2000);
      fluid_synth_write_float(synth, 2000, sounds[i].data(), 0, 2, sounds[i].data(), 1, 2);
    }
    EXPECT_TRUE(sounds[0] == sounds[1]);
    EXPECT_TRUE(std::any_of(sounds[1].begin(), sounds[1].end(), [](float v) { return v != 0; }));
  }
}

// A song that sounds more voices than the synthesiser starts with:
// the synthesiser makes room for them all as they come, in the game and in
// the measure, and no note is cut short for another.
TEST(SoundFontFilter, TheSynthesiserMakesRoomForEveryVoiceOfASong) {
  routeFluidLog();
  if (!QFile::exists(sf2)) GTEST_SKIP() << "the tests' soundfonts are installed by scripts/deps";
  // the piano's 88 keys on two channels, struck one after another, held for a second
  constexpr int lowest = 21;
  constexpr int keys = 88;
  QByteArray track;
  for (int channel : {0, 1})
    for (int key = lowest; key < lowest + keys; ++key)
      track += QByteArray("\x01", 1) + char(0x90 | channel) + char(key) + char(100);
  for (int channel : {0, 1})
    for (int key = lowest; key < lowest + keys; ++key)
      track += (key == lowest && channel == 0 ? QByteArray("\x81\x40", 2) : QByteArray("\x00", 1)) +
               char(0x80 | channel) + char(key) + char(0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cluster.mid"));
  write(path, midiFile(track));

  const MidiSong cluster = song(path);
  Synth whole(false);
  Synth game(true);
  ASSERT_NE(fluid_synth_sfload(whole.synth, sf2.toUtf8().constData(), 0), FLUID_FAILED);
  ASSERT_TRUE(loadSoundFont(game.synth, sf2, presetsOf(cluster)).isNull());
  EXPECT_TRUE(render(game.synth, cluster) == render(whole.synth, cluster));

  platform::setSoundFont(sf2);
  {
    platform::MMControl music(QStringLiteral("Sequencer"));
    music.setFileName(path);
    music.setCommand(QStringLiteral("Open"));
    music.setCommand(QStringLiteral("Play"));
    platform::advanceVirtualTime(1.5);  // every key struck, none let go
    EXPECT_GE(polyphony(), 2 * keys + spareVoices);
    music.setCommand(QStringLiteral("Close"));
    platform::advanceVirtualTime(5);  // the piano rings out before another soundfont comes
  }
  platform::setSoundFont({});
}

// A song opened after the soundfont was loaded, outside the songs the game
// named, plays its own instrument: the presets it asks for are loaded beside
// the others, not left to FluidSynth's piano in their place.
TEST(SoundFontFilter, ASongOutsideTheNamedOnesIsHeardOnItsOwnInstrument) {
  QTemporaryDir dir;
  const QString font = dir.filePath(QStringLiteral("ours.sf2"));
  write(font, soundFont(presetData()));
  // a second of the program's note, on the silence (0) or the buzz (5)
  auto songFile = [&](const char* name, int program) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    write(path,
          midiFile(QByteArray("\x00\xC0", 2) + char(program) + QByteArray("\x00\x90\x3C\x64\x81\x40\x80\x3C\x00", 9)));
    return path;
  };
  platform::setSongFiles({songFile("named.mid", 0)});
  platform::setSoundFont(font);
  for (const char* name : {"named.mid", "outside.mid"}) {
    SCOPED_TRACE(name);
    platform::MMControl music(QStringLiteral("Sequencer"));
    music.setFileName(songFile(name, QByteArray(name) == "named.mid" ? 0 : 5));
    music.setCommand(QStringLiteral("Open"));
    music.setCommand(QStringLiteral("Play"));
    platform::advanceVirtualTime(0.1);  // what rang on from before is cut short
    platform::audio::takePeak();
    platform::advanceVirtualTime(0.5);
    EXPECT_EQ(platform::audio::takePeak() > 0, QByteArray(name) == "outside.mid");
    music.setCommand(QStringLiteral("Close"));
    platform::advanceVirtualTime(0.5);
  }
  platform::setSoundFont({});
  platform::setSongFiles({});
}

}  // namespace
