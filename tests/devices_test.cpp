// The music and card-sound devices: looping as the game drives it, the card
// sound from its start, and every damaged input leaving them silent.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci.h"
#include "platform/sound/mci_device.h"
#include "platform/sound/mci_midifile.h"
#include "platform/sound/shared_library.h"
#include "support/fixture.h"

namespace {
using platform::MMControl;

// Four quarter notes at 120 beats a minute: 384 ticks, two seconds.
constexpr long songTicks = 384;
// 96 is below 128, so one byte holds a delta of one quarter. At the default 500000 µs a quarter
// that is half a second, and 384 ticks make two seconds.
constexpr unsigned ticksPerQuarter = 96;  // one byte of delta time

// Only the low 8 bits of each value are kept, so callers can pass shifted words unmasked.
QByteArray bytes(std::initializer_list<unsigned> values) {
  QByteArray b;
  for (unsigned v : values) b += static_cast<char>(v & 0xFF);
  return b;
}

// Example: 0x01020304 gives 01 02 03 04, while le32 gives 04 03 02 01.
QByteArray be32(uint32_t v) { return bytes({v >> 24, v >> 16, v >> 8, v}); }
QByteArray le16(unsigned v) { return bytes({v, v >> 8}); }
QByteArray le32(uint32_t v) { return bytes({v, v >> 8, v >> 16, v >> 24}); }

// Builds the variable-length form from the low 7 bits upward, prepending bytes with the
// continuation bit set. For 192: 0x40 first, then v becomes 1 and 0x81 is prepended, giving 0x81
// 0x40.
QByteArray vlq(uint32_t v) {
  QByteArray b(1, char(v & 0x7F));
  while (v >>= 7) b.prepend(char(0x80 | (v & 0x7F)));
  return b;
}

// A chunk is its 4-character id, the body's length big-endian, then the body.
QByteArray chunk(const char* id, const QByteArray& body) {
  return id + be32(static_cast<uint32_t>(body.size())) + body;
}

// A Standard MIDI File: the header's fields (format, tracks, division, and
// any bytes beyond them), then the chunks.
QByteArray smf(const QByteArray& header, const QByteArray& chunks) { return chunk("MThd", header) + chunks; }
// Wraps one track in a format 0 file with one track and 96 ticks per quarter.
QByteArray oneTrack(const QByteArray& track) {
  return smf(bytes({0, 0, 0, 1, 0, ticksPerQuarter}), chunk("MTrk", track));
}
// The end-of-track meta event without a delta time: callers put one before it.
const QByteArray endOfTrack = bytes({0xFF, 0x2F, 0});

// A program change, then four notes each held 96 ticks. The last note-off is at tick 384, and the
// zero delta before end-of-track keeps the length there.
QByteArray songFile() {
  QByteArray track;
  track += bytes({0, 0xC0, 0});  // piano
  for (int note : {60, 62, 64, 65}) {
    track += bytes({0, 0x90, unsigned(note), 100});
    track += bytes({ticksPerQuarter, 0x80, unsigned(note), 0});
  }
  return oneTrack(track + bytes({0}) + endOfTrack);
}

// A second of organ whose note is still held when the track ends.
QByteArray heldNoteSong() { return oneTrack(bytes({0, 0xC0, 19, 0, 0x90, 60, 100}) + vlq(192) + endOfTrack); }

// A wave file of any encoding, its fmt chunk's fields as given.
QByteArray wav(unsigned encoding, unsigned channels, uint32_t rate, unsigned bits, unsigned blockAlign,
               const QByteArray& data, const QByteArray& fmtExtra = {}) {
  // The fmt fields in WAVE order. The byte rate is rate × blockAlign, so a bad block size also
  // gives a bad byte rate.
  const QByteArray fmt =
      le16(encoding) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits) + fmtExtra;
  const QByteArray body = "WAVE" + QByteArray("fmt ") + le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                          le32(static_cast<uint32_t>(data.size())) + data;
  // The RIFF size counts everything after its own field: "WAVE" and both chunks.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// A fifth of a second of a tone, 16-bit mono at 22050 Hz: the card sound's
// kind of file, at another rate than the output's.
constexpr long soundMs = 200;

// A 440 Hz sine at 0.4 of full scale. The callback turns each value into that encoding's bytes, so
// one function serves every sample format.
QByteArray tone(int frames, uint32_t rate, const std::function<QByteArray(double)>& sample) {
  QByteArray data;
  for (int i = 0; i < frames; ++i) data += sample(0.4 * std::sin(2 * M_PI * 440 * i / rate));
  return data;
}

// 22050 × 200 / 1000 = 4410 frames. Each value is scaled to ±32767 and le16 writes its low 16
// bits, which are its two's complement.
QByteArray soundFile() {
  return wav(1, 1, 22050, 16, 2,
             tone(22050 * soundMs / 1000, 22050, [](double v) { return le16(unsigned(int(v * 32767))); }));
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An ASSERT in a void helper returns only from the helper. The test goes on, and its own checks
  // then fail.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Pumps events in small steps of virtual time (the game's own, unless a
// finer one is asked for) until cond holds or the time is up.
bool runUntil(const std::function<bool()>& cond, double seconds, double step = 0.05) {
  // Each step waits at most step seconds of virtual time, or less at the end, so cond is checked
  // between steps and the loop stops as soon as it holds.
  const double end = platform::now() + seconds;
  while (!cond() && platform::now() < end) platform::waitUntil(cond, std::min(end, platform::now() + step));
  return cond();
}

void runFor(double seconds) {
  // The condition never holds, so exactly `seconds` of virtual time are pumped.
  runUntil([] { return false; }, seconds);
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh temporary folder, which QTemporaryDir removes when the fixture goes.
    ASSERT_TRUE(dir.isValid());
    // Virtual time is set before anything plays, so the durations in the tests below are exact and
    // not tied to the machine's speed.
    platform::useVirtualTime();
    write(path("Scopa.mid"), songFile());
    write(path("carta.wav"), soundFile());
    // what an earlier test left ringing must not be heard in this one
    ASSERT_TRUE(letTheMixFallSilent());
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // The music device as the game prepares it, with its Done handler: read
  // position and length, and start again only when they are equal.
  void prepareMusic(MMControl& m, const QString& file) {
    m.setNotify(true);
    m.setUpdateInterval(0);
    // The handler records position and length at each Done and restarts only when they are equal.
    // The Done of an Open, at (0, length), therefore starts nothing.
    m.onDone = [this, &m](int) {
      dones.emplace_back(m.Position(), m.Length());
      doneAt.push_back(platform::now());
      if (m.Position() == m.Length()) {
        m.setFrom(0);
        m.setCommand("Play");
      }
    };
    m.setFileName(file);
    m.setCommand("Open");
  }

  QTemporaryDir dir;
  std::vector<std::pair<long, long>> dones;  // position and length read at each Done
  std::vector<double> doneAt;                // and when
};

// At 96 ticks a quarter and two quarters a second, one second is 192 ticks: half the song.
TEST_F(Devices, SongPlayedToItsEndRaisesDoneAtTheEndAndStartsAgain) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  runFor(1);
  ASSERT_EQ(dones.size(), 1u) << "the Done of the Open";
  EXPECT_EQ(dones[0], std::make_pair(0L, songTicks)) << "short of the length: the game must not start it";
  EXPECT_EQ(music.Position(), 0) << "the Done of the Open started nothing";

  music.setCommand("Play");
  runFor(1);
  EXPECT_NEAR(music.Position(), songTicks / 2, 8) << "120 beats a minute: half the song in a second";

  // The second Done is the end of the first play, at (384, 384).
  ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 10));
  EXPECT_EQ(dones[1], std::make_pair(songTicks, songTicks));
  runFor(1);
  EXPECT_GT(music.Position(), 0) << "started again by the game's rule";
  EXPECT_LT(music.Position(), songTicks);

  // Four Dones are the Open's and three ends. Reaching them proves the restart repeats and does
  // not happen just once.
  ASSERT_TRUE(runUntil([&] { return dones.size() == 4; }, 20)) << "and it goes on looping";
  EXPECT_EQ(dones[3], std::make_pair(songTicks, songTicks));
}

// The loop does not wait for the window thread: at its end the song goes on
// from its start in the mix at once, reads its end until the game's handler
// (From 0, Play) takes up the restart where it stands, and any other command
// ends the restart at once.
TEST_F(Devices, ASongLoopsWhileTheWindowThreadIsBusyAndOnlyTheGamesRuleKeepsItGoing) {
  const QString font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!QFile::exists(font)) GTEST_SKIP() << "no small soundfont here";
  platform::setSoundFont(font);
  // 192 ticks a second, so songTicks - ticksPerSecond / 8 starts 24 ticks, an eighth of a second,
  // before the end.
  constexpr long ticksPerSecond = 2 * ticksPerQuarter;
  struct Case {
    const char* name;
    std::function<void(MMControl&)> command;  // given while the restart runs unadopted
    bool goesOn;
  };
  // clang-format off
  const Case cases[] = {
      {"From 0, Play: the game's rule",  [](MMControl& m) { m.setFrom(0); m.setCommand("Play"); },           true},
      {"Play from where it stands",      [](MMControl& m) { m.setCommand("Play"); },                          false},
      {"From elsewhere, Play",           [](MMControl& m) { m.setFrom(songTicks / 2); m.setCommand("Play"); }, true},
      {"Stop",                           [](MMControl& m) { m.setCommand("Stop"); },                          false},
      {"Close",                          [](MMControl& m) { m.setCommand("Close"); },                         false},
      {"Open another song",              [this](MMControl& m) { m.setFileName(path("Scopa.mid")); m.setCommand("Open"); }, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dones.clear();
    MMControl music("Sequencer");
    prepareMusic(music, path("Scopa.mid"));
    runFor(0.1);  // the Done of the Open
    music.setFrom(songTicks - ticksPerSecond / 8);
    music.setCommand("Play");
    const auto before = platform::mci::loopMarks();
    // Virtual time advances without pumping events. The end and the restart in the mix happen, but
    // no Done handler runs.
    platform::advanceVirtualTime(0.5);  // the window thread held: nothing it was sent runs
    const auto marks = platform::mci::loopMarks();
    ASSERT_NE(marks.ended, before.ended) << "the end was reached";
    EXPECT_GE(marks.restarted, marks.ended) << "the first note again, without the window thread";
    // The restart must follow the end within sampleRate / 100 of the mix's marks.
    EXPECT_LT(marks.restarted - marks.ended, platform::audio::sampleRate / 100);
    EXPECT_EQ(music.Position(), songTicks) << "the end, until the handler takes the restart up";
    EXPECT_EQ(dones.size(), 1u) << "the end's Done waits for the window thread";

    c.command(music);
    // The first 1.5 s let sound from an abandoned restart fade. Only the next 0.5 s decides
    // whether the song is still playing.
    platform::advanceVirtualTime(1.5);  // what was let go rings out
    platform::audio::takePeak();
    platform::advanceVirtualTime(0.5);
    EXPECT_EQ(platform::audio::takePeak() > 0, c.goesOn) << "heard after the command";
  }
  // Taken up, the restart runs on from where it stands, and loops again.
  dones.clear();
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  runFor(0.1);
  music.setFrom(songTicks - ticksPerSecond / 8);
  music.setCommand("Play");
  platform::advanceVirtualTime(0.5);
  runFor(0.05);
  ASSERT_EQ(dones.size(), 2u);
  EXPECT_EQ(dones[1], std::make_pair(songTicks, songTicks));
  // Play began 0.125 s before the end. The restart then ran 0.375 s during the hold and 0.05 s
  // more in runFor: 0.425 s × 192 ≈ 82 ticks from the start.
  EXPECT_NEAR(music.Position(), ticksPerSecond * 0.425, 8) << "not started again from its beginning";
  ASSERT_TRUE(runUntil([&] { return dones.size() == 3; }, 3));
  EXPECT_EQ(dones[2], std::make_pair(songTicks, songTicks));
  platform::setSoundFont({});
}

// The forms songs from elsewhere take. Each must end where its last event
// is, whatever still sounds, and loop there under the game's rule.
struct SongForm {
  const char* name;
  QByteArray file;
  long ticks;
  double seconds;
};

// Each form's expected length in ticks and the seconds one pass takes. For SMPTE, 25 frames × 40
// ticks is 1000 ticks a second, so 1500 ticks take 1.5 s, and 29.97 × 100 is 2997 ticks a second.
// For the tempo change, 192 ticks at half a second a quarter plus 192 at one second make 3 s.
std::vector<SongForm> songForms() {
  // A note held 192 ticks, then end-of-track at the note-off: 1 s at the default tempo.
  const QByteArray note = bytes({0, 0x90, 60, 100}) + vlq(192) + bytes({0x80, 60, 0, 0}) + endOfTrack;
  QByteArray tracks;
  // Each of the 200 tracks plays one 192-tick note on channel t % 16. The song's length is the
  // longest track, not their sum.
  for (unsigned t = 0; t < 200; ++t)
    tracks += chunk("MTrk", bytes({0, 0x90 | (t % 16), 40 + t % 40, 60}) + vlq(192) +
                                bytes({0x80 | (t % 16), 40 + t % 40, 0, 0}) + endOfTrack);
  // 32767 ticks a quarter of 8 microseconds, 2^31 ticks held by one note
  QByteArray longTrack = bytes({0, 0xFF, 0x51, 3, 0, 0, 8, 0, 0x90, 60, 100});
  // Eight deltas of 0x0FFFFFFF, each carrying an empty text event, reach 2^31 - 8 ticks. The
  // 8-tick delta before the note-off makes exactly 2^31.
  for (int k = 0; k < 8; ++k) longTrack += vlq(0x0FFFFFFF) + bytes({0xFF, 0x01, 0});
  // A division of 0x7FFF is 32767 ticks a quarter. 2^31 ticks × 8 µs / 32767 ≈ 0.524 s.
  const QByteArray longInTicks =
      smf(bytes({0, 0, 0, 1, 0x7F, 0xFF}), chunk("MTrk", longTrack + bytes({8, 0x80, 60, 0, 0}) + endOfTrack));
  // clang-format off
  return {
      {"ends on a note-off", songFile(), songTicks, 2.0},
      {"ends with a note held", heldNoteSong(), 192, 1.0},
      {"end-of-track long after the last note", oneTrack(bytes({0, 0x90, 60, 100, 48, 0x80, 60, 0}) + vlq(528) + endOfTrack), 576, 3.0},
      {"running status across a meta event", oneTrack(bytes({0, 0x90, 60, 100, 48, 0xFF, 0x01, 3, 'a', 'b', 'c', 0, 60, 0, 48, 64, 100, 96, 64, 0, 0}) + endOfTrack), 192, 1.0},
      {"running status after a SysEx", oneTrack(bytes({0, 0x90, 60, 100, 0, 0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 96, 60, 0, 96}) + endOfTrack), 192, 1.0},
      {"a tempo event of length 1", oneTrack(bytes({0, 0xFF, 0x51, 1, 7}) + note), 192, 1.0},
      {"a tempo change", oneTrack(bytes({0, 0x90, 60, 100}) + vlq(192) + bytes({0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0x80, 60, 0}) + vlq(192) + endOfTrack), 384, 3.0},
      {"header of length 10", smf(bytes({0, 0, 0, 1, 0, ticksPerQuarter, 1, 2, 3, 4}), chunk("MTrk", note)), 192, 1.0},
      {"unknown chunk first", smf(bytes({0, 1, 0, 1, 0, ticksPerQuarter}), chunk("XFIH", QByteArray(10, 'x')) + chunk("MTrk", note)), 192, 1.0},
      {"SMPTE time, 25 frames of 40 ticks", smf(bytes({0, 0, 0, 1, 0xE7, 40}), chunk("MTrk", bytes({0, 0x90, 60, 100}) + vlq(500) + bytes({0x80, 60, 0}) + vlq(1000) + endOfTrack)), 1500, 1.5},
      {"SMPTE time, 29.97 frames of 100 ticks", smf(bytes({0, 0, 0, 1, 0xE3, 100}), chunk("MTrk", bytes({0, 0x90, 60, 100}) + vlq(2997) + bytes({0x80, 60, 0, 0}) + endOfTrack)), 2997, 1.0},
      {"2^31 ticks in half a second", longInTicks, 1L << 31, 0.524},
      {"200 tracks", smf(bytes({0, 1, 0, 200, 0, ticksPerQuarter}), tracks), 192, 1.0},
      {"RIFF MIDI", "RIFF" + le32(uint32_t(songFile().size() + 12)) + "RMIDdata" + le32(uint32_t(songFile().size())) + songFile(), songTicks, 2.0},
      {"format 2, two patterns in turn", smf(bytes({0, 2, 0, 2, 0, ticksPerQuarter}), chunk("MTrk", note) + chunk("MTrk", note)), 384, 2.0},
  };
  // clang-format on
}

TEST_F(Devices, EverySongFormEndsAtItsLastEventAndLoopsAtOnce) {
  for (const SongForm& form : songForms()) {
    SCOPED_TRACE(form.name);
    const QString file = path(QString("%1.mid").arg(form.name));
    write(file, form.file);
    dones.clear();
    doneAt.clear();
    MMControl music("Sequencer");
    testing::internal::CaptureStderr();
    prepareMusic(music, file);
    // A form that plays must open without writing anything to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(music.Length(), form.ticks);
    runFor(0.1);  // the Done of the Open
    const double started = platform::now();
    music.setCommand("Play");
    // Steps of 5 ms keep the Done times within the 0.05 s tolerance. The time budget covers three
    // passes and a spare second.
    ASSERT_TRUE(runUntil([&] { return dones.size() == 4; }, 4 * form.seconds + 1, 0.005)) << "it stopped looping";
    for (size_t k = 1; k < 4; ++k) {
      EXPECT_EQ(dones[k], std::make_pair(form.ticks, form.ticks));
      // The first loop is timed from the Play. Each later one is timed from the Done before it.
      EXPECT_NEAR(doneAt[k] - (k == 1 ? started : doneAt[k - 1]), form.seconds, 0.05) << "loop " << k;
    }
  }
}

TEST_F(Devices, ANoteHeldAtTheEndIsLetGoThere) {
  const QString font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!QFile::exists(font)) GTEST_SKIP() << "no small soundfont here";
  platform::setSoundFont(font);
  write(path("held.mid"), heldNoteSong());
  MMControl music("Sequencer");
  music.setNotify(true);
  music.setFileName(path("held.mid"));
  music.setCommand("Open");
  int ends = 0;
  // Only ends are counted and nothing restarts, so after the single end the mix must fall silent.
  music.onDone = [&](int) { ends += music.Position() == music.Length(); };  // no restart
  music.setCommand("Play");
  runFor(0.5);
  EXPECT_GT(platform::audio::takePeak(), 0.01f) << "the organ is heard";
  runFor(3);
  EXPECT_EQ(ends, 1);
  platform::audio::takePeak();
  runFor(0.5);
  EXPECT_EQ(platform::audio::takePeak(), 0.0f) << "the organ drones on after the end";
  platform::setSoundFont({});
}

// One message of each kind, a tick apart, read with its own number of data
// bytes; running status goes on after a one-byte message, a meta event and a
// System Exclusive message alike. A line with no status reads nothing.
TEST(MidiReader, ReadsEachKindOfMessageWithItsOwnDataBytes) {
  struct Message {
    const char* kind;
    QByteArray bytes;  // after a delta time of one tick
    unsigned status;   // 0: no event
    unsigned data0, data1;
  };
  // clang-format off
  const Message messages[] = {
      {"note off",                     bytes({0x80, 60, 64}),                    0x80, 60,   64},
      {"note on",                      bytes({0x91, 60, 100}),                   0x91, 60,   100},
      {"poly pressure",                bytes({0xA2, 60, 50}),                    0xA2, 60,   50},
      {"control change",               bytes({0xB3, 7, 90}),                     0xB3, 7,    90},
      {"program change",               bytes({0xC4, 19}),                        0xC4, 19,   0},
      {"channel pressure",             bytes({0xD5, 70}),                        0xD5, 70,   0},
      {"running channel pressure",     bytes({71}),                              0xD5, 71,   0},
      {"pitch bend",                   bytes({0xE6, 0x00, 0x40}),                0xE6, 0x00, 0x40},
      {"running pitch bend",           bytes({0x10, 0x41}),                      0xE6, 0x10, 0x41},
      {"a text meta event",            bytes({0xFF, 0x01, 3, 'a', 'b', 'c'}),    0,    0,    0},
      {"running status after it",      bytes({0x20, 0x42}),                      0xE6, 0x20, 0x42},
      {"System Exclusive",             bytes({0xF0, 4, 0x7E, 0x7F, 0x09, 0xF7}), 0xF0, 0,    0},
      {"running status after that",    bytes({0x30, 0x43}),                      0xE6, 0x30, 0x43},
  };
  // clang-format on
  QByteArray track;
  // Each message is preceded by a one-tick delta, so the message on line i sits at tick i + 1.
  // Lines that produce no event still take their tick.
  for (const Message& m : messages) track += bytes({1}) + m.bytes;
  const platform::mci::MidiRead read = platform::mci::readMidi(oneTrack(track + bytes({1}) + endOfTrack));
  ASSERT_TRUE(read.song) << read.fault.toStdString();
  const std::vector<platform::mci::MidiSong::Event>& events = read.song->events();
  size_t next = 0;
  for (size_t line = 0; line < std::size(messages); ++line) {
    const Message& m = messages[line];
    SCOPED_TRACE(m.kind);
    // Meta events produce no event, so the event index does not advance for them.
    if (m.status == 0) continue;
    ASSERT_LT(next, events.size()) << "not read";
    const platform::mci::MidiSong::Event& e = events[next++];
    EXPECT_EQ(e.tick, line + 1);
    EXPECT_EQ(e.status, m.status);
    EXPECT_EQ(e.data[0], m.data0);
    EXPECT_EQ(e.data[1], m.data1);
    if (e.status == 0xF0) {
      EXPECT_EQ(read.song->sysex(e), bytes({0x7E, 0x7F, 0x09}));
    }
  }
  EXPECT_EQ(next, events.size()) << "events read that the file does not hold";
  // 13 one-tick deltas plus the one before end-of-track make 14 ticks.
  EXPECT_EQ(read.song->ticks(), static_cast<long>(std::size(messages)) + 1);
}

// What cannot play is refused at "Open", saying why.
TEST_F(Devices, ASongThatCannotPlayIsRefusedAtOpenWithItsFault) {
  // Each case names the text the one-line fault must contain. In "a day and more", a tempo of
  // 0xFFFFFF µs with one tick a quarter makes 5200 ticks about 87000 s, over the 86400 s of a day.
  struct Refusal {
    const char* name;
    QByteArray file;
    const char* fault;
  };
  // clang-format off
  const Refusal refusals[] = {
      {"a data byte first", oneTrack(bytes({0, 60, 100, 0}) + endOfTrack), "a data byte with no status before it"},
      {"a system message", oneTrack(bytes({0, 0xF1, 0, 0}) + endOfTrack), "a system message"},
      {"a message cut short", oneTrack(bytes({0, 0x90, 60})), "a message cut short"},
      {"format 3", smf(bytes({0, 3, 0, 1, 0, 96}), chunk("MTrk", bytes({96}) + endOfTrack)), "unknown MIDI file format 3"},
      {"no length", oneTrack(bytes({0}) + endOfTrack), "the song has no length"},
      {"96 ticks of a microsecond", oneTrack(bytes({0, 0xFF, 0x51, 3, 0, 0, 1, 96}) + endOfTrack), "the song has no length"},
      {"SMPTE time at 1 frame a second", smf(bytes({0, 0, 0, 1, 0xFF, 0xFF}), chunk("MTrk", bytes({96}) + endOfTrack)), "unknown SMPTE frame rate 1"},
      {"SMPTE time at 128 frames a second", smf(bytes({0, 0, 0, 1, 0x80, 4}), chunk("MTrk", bytes({96}) + endOfTrack)), "unknown SMPTE frame rate 128"},
      {"a day and more", smf(bytes({0, 0, 0, 1, 0, 1}), chunk("MTrk", bytes({0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}) + vlq(5200) + endOfTrack)), "longer than a day"},
      {"a track past the end", smf(bytes({0, 0, 0, 1, 0, 96}), "MTrk" + be32(1000) + bytes({0, 0x90, 60, 100})), "the file is cut short"},
  };
  // clang-format on
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const QString file = path(QString("%1.mid").arg(r.name));
    write(file, r.file);
    MMControl music("Sequencer");
    testing::internal::CaptureStderr();
    prepareMusic(music, file);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(music.Length(), 0);
    // Exactly one line is written, and it holds the file's path and the fault.
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(file) && said.contains(r.fault)) << said.toStdString();
  }
}

TEST_F(Devices, PlayStartsAtFromElseWhereTheDeviceStands) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  for (long from : {1L, 3L, 100L, songTicks - 1, songTicks / 2}) {
    music.setFrom(from);
    music.setCommand("play");
    // Play takes From at once: the position reads it before any time passes.
    EXPECT_EQ(music.Position(), from);
  }
  runFor(0.5);
  // The last From was 192, and half a second adds 96 ticks: 288, three quarters of the song.
  EXPECT_NEAR(music.Position(), songTicks * 3 / 4, 8);

  music.setCommand("Stop");
  const long stoppedAt = music.Position();
  runFor(1);
  EXPECT_EQ(music.Position(), stoppedAt) << "a stop keeps the place";
  music.setCommand("Play");
  runFor(0.25);
  // A quarter second is 48 ticks, songTicks / 8, counted from where Stop left it.
  EXPECT_NEAR(music.Position(), stoppedAt + songTicks / 8, 8) << "and the next play goes on from there";

  // a play from the very end has nothing to play: it completes at once
  music.setCommand("Stop");
  runFor(0.1);  // the Done of the Stop
  dones.clear();
  music.onDone = [&](int) { dones.emplace_back(music.Position(), music.Length()); };
  // A Play from the very end has nothing to play, so it completes at once with a single Done at
  // (384, 384).
  music.setFrom(songTicks);
  music.setCommand("Play");
  runFor(0.1);
  ASSERT_EQ(dones.size(), 1u);
  EXPECT_EQ(dones[0], std::make_pair(songTicks, songTicks));
}

TEST_F(Devices, StopRaisesStopCompletedAndTheGameRewinds) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  // The game rewinds in its StopCompleted handler, so the next Play starts near 0 and not at the
  // second where it stopped.
  music.onStopCompleted = [&](long) { music.setFrom(0); };
  music.setCommand("Play");
  runFor(1);
  music.setCommand("Stop");
  runFor(0.1);
  music.setCommand("Play");
  runFor(0.1);
  // 0.1 s adds about 19 ticks, well under the 48 of songTicks / 8.
  EXPECT_LT(music.Position(), songTicks / 8);
}

TEST_F(Devices, FileNamesMatchInAnyLetterCaseAndWithBackslashes) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("music"));
  write(path("music/Scopa.mid"), songFile());
  // Names differ from the file only in letter case, or use backslashes as separators, once
  // doubled.
  for (const QString& spelling : {path("music/Scopa.MID"), path("MUSIC/scopa.mid"), dir.path() + "\\music\\Scopa.MID",
                                  dir.path() + "\\\\music\\Scopa.mid"}) {
    MMControl music("Sequencer");
    music.setFileName(spelling);
    music.setCommand("OPEN");
    EXPECT_EQ(music.Length(), songTicks) << spelling.toStdString();
  }
}

TEST_F(Devices, CloseOnAClosedDeviceAndCommandsItCannotCarryOutAreHarmless) {
  // Each device type, CDAudio included, must accept commands while closed, raise no Done and
  // report zero.
  for (const char* type : {"Sequencer", "WaveAudio", "CDAudio"}) {
    SCOPED_TRACE(type);
    MMControl device(type);
    int raised = 0;
    device.onDone = [&](int) { ++raised; };
    device.setNotify(true);
    device.setCommand("Close");
    device.setCommand("Play");
    device.setCommand("Stop");
    device.setCommand("Eject");
    device.setCommand("");
    device.setCommand("Close");
    runFor(1);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.Length(), 0);
  }
}

// Done comes only while Notify is on: one for the Open, one as the play
// reaches its end, one for a Play at the end and one for a Stop; none of
// them with Notify off.
TEST_F(Devices, DoneIsRaisedForEachCommandWithNotifyOnAndNeverWithItOff) {
  for (const char* type : {"Sequencer", "WaveAudio"}) {
    for (const bool notify : {false, true}) {
      SCOPED_TRACE(testing::Message() << type << ", Notify " << (notify ? "on" : "off"));
      MMControl device(type);
      device.setNotify(notify);
      int raised = 0;
      device.onDone = [&raised](int code) {
        EXPECT_EQ(code, MMControl::mciSuccessful);
        ++raised;
      };
      // With Notify off every count below must stay 0.
      const int each = notify ? 1 : 0;
      device.setFileName(path(type == std::string("Sequencer") ? "Scopa.mid" : "carta.wav"));
      device.setCommand("Open");
      runFor(0.5);
      EXPECT_EQ(raised, each) << "the Open";

      raised = 0;
      device.setCommand("Play");
      // Waits for the play to reach its end before counting its Done.
      ASSERT_TRUE(runUntil([&] { return device.Position() == device.Length(); }, 5));
      runFor(0.5);
      EXPECT_EQ(raised, each) << "the end of the play";

      raised = 0;
      device.setCommand("Play");
      runFor(0.5);
      EXPECT_EQ(raised, each) << "a Play at the end";

      raised = 0;
      device.setFrom(0);
      device.setCommand("Play");
      runFor(0.05);
      device.setCommand("Stop");
      // Five seconds cover either file's whole length. A late Done from the play cut short would
      // show here.
      runFor(5);
      EXPECT_EQ(raised, each) << "the Stop, and nothing for the play it cut short";
    }
  }
}

TEST_F(Devices, CloseStopsThePlayAndItsEndIsNeverReported) {
  MMControl music("Sequencer");
  prepareMusic(music, path("Scopa.mid"));
  music.setCommand("Play");
  runFor(1);
  dones.clear();
  music.setCommand("Close");
  // A second Close, in lower case, must do nothing either.
  music.setCommand("close");
  runFor(6);
  EXPECT_TRUE(dones.empty());
  EXPECT_EQ(music.Position(), 0);
  EXPECT_EQ(music.Length(), 0);
}

TEST_F(Devices, ADeviceDestroyedWithItsDoneStillQueuedRaisesNothing) {
  int raised = 0;
  {
    MMControl sound("WaveAudio");
    sound.setNotify(true);
    sound.onDone = [&](int) { ++raised; };
    sound.setFileName(path("carta.wav"));
    // The device is destroyed at the closing brace, before runFor delivers the queued Done.
    sound.setCommand("Open");  // its Done is queued, not yet delivered
    sound.setCommand("Play");
  }
  runFor(1);
  EXPECT_EQ(raised, 0);
}

TEST_F(Devices, EveryCardSoundPlaysFromItsStart) {
  MMControl sound("WaveAudio");
  sound.setNotify(true);
  int ends = 0;
  sound.onDone = [&](int) { ends += sound.Position() == sound.Length(); };
  sound.setFileName(path("carta.wav"));
  sound.setCommand("Open");
  // A WaveAudio device's Length and Position are in milliseconds, so the 200 ms tone reads about
  // 200.
  EXPECT_NEAR(sound.Length(), soundMs, 1);

  // The game sends Play before From 0. Setting From still restarts a sound that is already
  // playing.
  auto playCard = [&] {  // as a card played does it
    sound.setCommand("Play");
    sound.setFrom(0);
  };
  playCard();
  runFor(0.1);
  // 0.1 s into a 200 ms sound is 100 ms. The tolerance absorbs the output's buffering.
  EXPECT_NEAR(sound.Position(), 100, 30);
  EXPECT_GT(platform::audio::takePeak(), 0.1f) << "the sound is heard";

  playCard();  // a second card before the first sound is over
  EXPECT_EQ(sound.Position(), 0);
  runFor(0.5);
  EXPECT_EQ(sound.Position(), sound.Length());
  EXPECT_EQ(ends, 1) << "the first play was cut short by the second";

  playCard();  // and after it has ended
  EXPECT_EQ(sound.Position(), 0);
  runFor(0.5);
  EXPECT_EQ(ends, 2);
}

// The card sound as other programs write it: every common encoding, any
// sensible rate, plays whole.
TEST_F(Devices, CardSoundsOfEveryCommonFormPlayWhole) {
  const auto pcm = [](uint32_t rate, unsigned bytesPerSample, unsigned channels = 1) {
    // rate / 5 frames is 0.2 s, times the channel count for interleaved samples. Each value is
    // scaled to a signed 32-bit sample first.
    return tone(rate / 5 * channels, rate, [=](double v) {
      const auto s = static_cast<int32_t>(v * 2147483647.0);
      // 8-bit wave data is unsigned, so the top byte gets an offset of 128. Wider formats keep the
      // top bytesPerSample bytes of the little-endian word: 24-bit keeps bytes 1 to 3.
      QByteArray b = le32(static_cast<uint32_t>(bytesPerSample == 1 ? (s >> 24) + 128 : s));
      return bytesPerSample == 1 ? b.left(1) : b.right(bytesPerSample);
    });
  };
  const QByteArray noise = tone(8000 / 5, 8000, [](double v) { return bytes({unsigned(v * 255) ^ 0x55}); });
  // ADPCM in 256-byte blocks: IMA's 4-byte header holds 1 sample, MS's 7-byte one 2
  QByteArray ima, ms;
  for (int block = 0; block < 4; ++block) {
    // Each block is a 4-byte header plus 252 bytes, 504 samples, plus the header's 1: 505 samples.
    // Four blocks at 22050 Hz last 1000 × 4 × 505 / 22050 ≈ 91 ms.
    ima += bytes({0, 0, 20, 0}) + QByteArray(252, '\x7A');
    // A 7-byte header with 2 samples, plus 249 bytes of 2 samples each: 500 samples a block.
    ms += bytes({0, 40, 0, 0, 0, 0, 0}) + QByteArray(249, '\x71');
  }
  // The MS ADPCM extra fields: their byte count, samples per block, the number of coefficient
  // pairs, then the seven pairs as 16-bit values. Negative values are written in two's complement.
  QByteArray msFmt = le16(32) + le16(500) + le16(7);
  for (auto [a, b] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}})
    msFmt += le16(unsigned(a)) + le16(unsigned(b));
  // The extensible fmt's extra fields: their byte count, valid bits, channel mask, then the
  // sub-format's 16 bytes.
  const QByteArray extensible =
      le16(22) + le16(16) + le32(3) + le16(1) + bytes({0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
  // as written to a pipe: the sizes of the file and of its data unknown
  const auto streamed = [](QByteArray file, uint32_t size) {
    // The RIFF size is overwritten. The 0x7FFFF000 case adds the 36 bytes before the data, and the
    // other cases write the value as given.
    file.replace(4, 4, le32(size == 0x7FFFF000 ? size + 36 : size));
    // The data chunk's size field follows its 4-byte id.
    file.replace(file.indexOf("data") + 4, 4, le32(size));
    return file;
  };
  struct Form {
    const char* name;
    QByteArray file;
    long ms;
  };
  // clang-format off
  const Form forms[] = {
      {"8-bit", wav(1, 1, 22050, 8, 1, pcm(22050, 1)), 200},
      {"24-bit", wav(1, 1, 44100, 24, 3, pcm(44100, 3)), 200},
      {"32-bit", wav(1, 1, 48000, 32, 4, pcm(48000, 4)), 200},
      {"float", wav(3, 1, 44100, 32, 4, tone(8820, 44100, [](double v) { float f = float(v); QByteArray b(4, 0); std::memcpy(b.data(), &f, 4); return b; })), 200},
      {"64-bit float", wav(3, 1, 44100, 64, 8, tone(8820, 44100, [](double v) { QByteArray b(8, 0); std::memcpy(b.data(), &v, 8); return b; })), 200},
      {"mu-law", wav(7, 1, 8000, 8, 1, noise), 200},
      {"A-law", wav(6, 1, 8000, 8, 1, noise), 200},
      {"IMA ADPCM", wav(0x11, 1, 22050, 4, 256, ima, le16(2) + le16(505)), 1000 * 4 * 505 / 22050},
      {"MS ADPCM", wav(2, 1, 22050, 4, 256, ms, msFmt), 1000 * 4 * 500 / 22050},
      {"extensible, stereo", wav(0xFFFE, 2, 44100, 16, 4, pcm(44100, 2, 2), extensible), 200},
      {"an odd rate, 11111 Hz", wav(1, 1, 11111, 16, 2, pcm(11111, 2)), 200},
      {"96 kHz", wav(1, 1, 96000, 16, 2, pcm(96000, 2)), 200},
      {"streamed, no size", streamed(wav(1, 1, 22050, 16, 2, pcm(22050, 2)), 0), 200},
      {"streamed, the largest size", streamed(wav(1, 1, 22050, 16, 2, pcm(22050, 2)), 0xFFFFFFFF), 200},
      {"streamed, as one writer marks it", streamed(wav(1, 1, 22050, 16, 2, pcm(22050, 2)), 0x7FFFF000), 200},
  };
  // clang-format on
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    write(path("form.wav"), form.file);
    MMControl sound("WaveAudio");
    testing::internal::CaptureStderr();
    sound.setFileName(path("form.wav"));
    sound.setCommand("Open");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Lengths are in milliseconds and may differ from the expected value by 2 ms of rounding.
    EXPECT_NEAR(sound.Length(), form.ms, 2);
    platform::audio::takePeak();
    sound.setCommand("Play");
    runFor(0.1);
    // 0.1 s into the play the tone must already reach the mix above 0.05.
    EXPECT_GT(platform::audio::takePeak(), 0.05f);
  }
}

long peakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is the peak resident size in kilobytes. A peak never falls, so differences
  // measure the greatest growth.
  return u.ru_maxrss;
}

// A valid file and the ways a file can be damaged, for either device.
struct Damage {
  const char* name;
  // A null make leaves no file at the path, which gives the "missing" case.
  std::function<void(const QString& file, const QByteArray& good)> make;  // none: the file is missing
};

// Adapts a function of the good file's bytes into a maker that writes its result to the path.
std::function<void(const QString&, const QByteArray&)> writing(std::function<QByteArray(const QByteArray&)> content) {
  return [content](const QString& file, const QByteArray& good) { write(file, content(good)); };
}

// A card sound of 8-bit mono samples at any rate, however absurd.
std::function<void(const QString&, const QByteArray&)> eightBit(uint32_t rate, int samples, unsigned channels = 1,
                                                                unsigned blockAlign = 1) {
  // The samples are all 0x40. Only the header fields decide how the device reads them.
  return writing([=](const QByteArray&) { return wav(1, channels, rate, 8, blockAlign, QByteArray(samples, 0x40)); });
}

const std::vector<Damage>& damages() {
  // IMA ADPCM whose blocks claim far more samples than they can hold
  const QByteArray imaFmt = le16(2) + le16(65535);
  // The list is built once, on the first call. imaFmt is captured by value, so it outlives this
  // call.
  static const std::vector<Damage> d = {
      {"missing", nullptr},
      {"empty", writing([](const QByteArray&) { return QByteArray(); })},
      {"truncated", writing([](const QByteArray& good) { return good.left(good.size() * 2 / 3); })},
      {"header only", writing([](const QByteArray& good) { return good.left(14); })},
      {"garbage", writing([](const QByteArray&) {
         QByteArray junk;
         // A fixed pattern, so every run sees the same garbage.
         for (int i = 0; i < 4096; ++i) junk += char((i * 7919 + 13) % 251);
         return junk;
       })},
      {"garbage after the header",
       writing([](const QByteArray& good) { return good.left(22) + QByteArray(200, '\x55'); })},
      {"the other device's file",
       writing([](const QByteArray& good) { return good.startsWith("MThd") ? soundFile() : songFile(); })},
      {"a FIFO", [](const QString& file, const QByteArray&) { ASSERT_EQ(mkfifo(QFile::encodeName(file), 0600), 0); }},
      {"a link to the zero device",
       [](const QString& file, const QByteArray&) { ASSERT_TRUE(QFile::link("/dev/zero", file)); }},
      {"a directory", [](const QString& file, const QByteArray&) { ASSERT_TRUE(QDir().mkdir(file)); }},
      // clang-format off
      {"10 KB at 1 Hz", eightBit(1, 10000)},
      {"200 KB at 100 Hz", eightBit(100, 200000)},
      {"at 0 Hz", eightBit(0, 1000)},
      {"at 4 GHz", eightBit(4000000000u, 1000)},
      {"a minute at 8 kHz", eightBit(8000, 8000 * 60)},
      {"no channels", eightBit(22050, 1000, 0)},
      {"no block size", eightBit(22050, 1000, 1, 0)},
      {"ADPCM blocks of 65535 samples", writing([imaFmt](const QByteArray&) { return wav(0x11, 1, 8000, 4, 36, QByteArray(3600, 0x11), imaFmt); })},
      // clang-format on
  };
  return d;
}

TEST_F(Devices, EveryDamagedFileLeavesTheDeviceSilentAndTheGameRunning) {
  // Measured before both loops, so the final check covers every damage case of both devices.
  const long peakBefore = peakResidentKb();
  for (const auto& [type, good, extension] :
       {std::tuple{"Sequencer", songFile(), ".mid"}, std::tuple{"WaveAudio", soundFile(), ".wav"}}) {
    for (const Damage& damage : damages()) {
      SCOPED_TRACE(std::string(type) + ", " + damage.name);
      // The name holds the device type and the damage, so the two devices' files never share a
      // path.
      const QString file = path(QString("%1 %2%3").arg(type, damage.name, extension));
      if (damage.make) damage.make(file, good);

      MMControl device(type);
      // a sound file opened before: the failed open must not leave it playing
      device.setFileName(path(extension == std::string(".mid") ? "Scopa.mid" : "carta.wav"));
      device.setCommand("Open");
      device.setCommand("Play");
      runFor(0.05);
      dones.clear();
      testing::internal::CaptureStderr();
      prepareMusic(device, file);
      // A second Open of the same damaged file must not add a second line.
      device.setCommand("Open");
      const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
      platform::audio::takePeak();

      device.setFrom(0);
      device.setCommand("Play");
      runFor(5);
      EXPECT_TRUE(dones.empty());
      EXPECT_EQ(device.Length(), 0);
      EXPECT_EQ(device.Position(), 0);
      EXPECT_EQ(platform::audio::takePeak(), 0.0f);
      EXPECT_EQ(said.count('\n'), 1) << "one line, naming the file, however often it is opened: " << said.toStdString();
      EXPECT_TRUE(said.contains(file)) << said.toStdString();
    }
  }
  // Growth above 64 MB means some damaged file was decoded into memory.
  EXPECT_LT(peakResidentKb() - peakBefore, 64 * 1024) << "a damaged file was decoded into memory";
}

// A fault names its file in quotes on one line, whatever the name holds.
TEST_F(Devices, AFaultIsOneLineWhateverThePathHolds) {
  // clang-format off
  const struct { const char* name; const char* shown; } names[] = {
      {"two\nlines",        "two\\nlines"},
      {"carriage\rreturn",  "carriage\\rreturn"},
      {"a \"quoted\" name", "a \\\"quoted\\\" name"},
      {"a\x1b[2Jescape",    "a\\u001b[2Jescape"},
  };
  // clang-format on
  for (const auto& [type, extension] : {std::pair{"Sequencer", ".mid"}, std::pair{"WaveAudio", ".wav"}}) {
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(type) + ", " + n.name);
      MMControl device(type);
      testing::internal::CaptureStderr();
      prepareMusic(device, path(n.name + QString(extension)));  // no such file
      const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
      EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
      // The path ends in the escaped name and extension, then a closing quote and ": no such
      // file".
      EXPECT_TRUE(said.contains(QString("/%1%2\": no such file").arg(n.shown, extension))) << said.toStdString();
    }
  }
}

TEST_F(Devices, AHugeFileIsRefusedWithoutBeingRead) {
  for (const auto& [type, extension] : {std::pair{"Sequencer", ".mid"}, std::pair{"WaveAudio", ".wav"}}) {
    SCOPED_TRACE(type);
    // 3 GB that cost no disk: reading it whole would exhaust the memory
    const QString file = path(QString("huge%1").arg(extension));
    write(file, QByteArray("MThd"));
    QFile f(file);
    // Resizing extends the file without writing its bytes. Only the 4 bytes written above are
    // real.
    ASSERT_TRUE(f.resize(3LL * 1024 * 1024 * 1024));
    MMControl device(type);
    const long peakBefore = peakResidentKb();
    testing::internal::CaptureStderr();
    prepareMusic(device, file);
    device.setCommand("Open");
    device.setCommand("Play");
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    runFor(1);
    // Growth is measured from just before the open. 256 MB is far below the file's 3 GB.
    EXPECT_LT(peakResidentKb() - peakBefore, 256 * 1024) << "the file was read into memory";
    EXPECT_EQ(device.Length(), 0);
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(file)) << said.toStdString();
  }
}

TEST_F(Devices, WithASoundFontTheSongIsHeardAndWithoutOneItStillLoopsInSilence) {
  const QString font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!QFile::exists(font)) GTEST_SKIP() << "no small soundfont here";
  write(path("junk.sf2"), QByteArray(5000, 'x'));
  // a soundfont's header before a list that runs past the file's end
  write(path("damaged.sf2"), "RIFF" + le32(1000) + "sfbk" + "LIST" + le32(500) + "INFO" + QByteArray(40, 0));
  struct Case {
    QString font;
    bool heard;
  };
  for (const Case& c : {Case{font, true}, Case{path("none.sf2"), false}, Case{path("junk.sf2"), false},
                        Case{path("damaged.sf2"), false}}) {
    SCOPED_TRACE(c.font.toStdString());
    platform::setSoundFont(c.font);
    dones.clear();
    MMControl music("Sequencer");
    prepareMusic(music, path("Scopa.mid"));
    testing::internal::CaptureStderr();
    music.setCommand("Play");
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 20));
    // The peak is reset at the second Done, so the next pass is measured alone, with nothing left
    // of the previous case.
    platform::audio::takePeak();  // the second time round, with nothing left of the case before
    ASSERT_TRUE(runUntil([&] { return dones.size() == 3; }, 20)) << "the Open, then two ends";
    EXPECT_EQ(dones[2], std::make_pair(songTicks, songTicks));
    if (c.heard) {
      EXPECT_GT(platform::audio::takePeak(), 0.01f);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(platform::audio::takePeak(), 0.0f);
      EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
      // A font that fails gives one line naming it. The song still loops, but silently.
      EXPECT_TRUE(said.contains(c.font)) << said.toStdString();
    }
  }
  platform::setSoundFont({});
}

// The project's own songs and card sound: each opens with a length and is
// played to its end by the game's rule.
TEST_F(Devices, TheProjectsSongsAndCardSoundPlayToTheirEnd) {
  QStringList files;
  const QDir music(assetsFolder() + "/music");
  // Both letter cases of the extension are listed, since the filter may match case.
  for (const QString& f : music.entryList({"*.mid", "*.MID"}, QDir::Files)) files << music.filePath(f);
  if (QFile::exists(assetsFolder() + "/carta.wav")) files << assetsFolder() + "/carta.wav";
  if (files.isEmpty()) GTEST_SKIP() << "no songs in the assets yet";
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    dones.clear();
    MMControl device(file.endsWith(".wav") ? "WaveAudio" : "Sequencer");
    prepareMusic(device, file);
    EXPECT_GT(device.Length(), 0);
    device.setCommand("Play");
    // Twenty minutes of virtual time are enough for any song to reach its end.
    ASSERT_TRUE(runUntil([&] { return dones.size() == 2; }, 20 * 60));
    EXPECT_EQ(dones[0].first, 0);
    EXPECT_EQ(dones[1].first, dones[1].second);
  }
}

}  // namespace

namespace {
// The soname a shared library records in its dynamic section.
std::string sonameOf(const char* path) {
  // Reads a 64-bit ELF file whole. The lambda at gives a pointer only when offset + size lies
  // inside the file, and nullptr otherwise.
  QFile f(QFile::decodeName(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray elf = f.readAll();
  auto at = [&elf](std::uint64_t offset, std::uint64_t size) {
    return offset + size <= static_cast<std::uint64_t>(elf.size()) ? elf.constData() + offset : nullptr;
  };
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(at(0, sizeof(Elf64_Ehdr)));
  if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) return {};
  // The section header table must fit inside the file, or the loop below never starts.
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(at(header->e_shoff, header->e_shnum * sizeof(Elf64_Shdr)));
  for (int i = 0; sections != nullptr && i < header->e_shnum; ++i) {
    const Elf64_Shdr& dynamic = sections[i];
    // sh_link of a dynamic section indexes its string table. An index outside the table skips the
    // section.
    if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& names = sections[dynamic.sh_link];
    const auto* entries = reinterpret_cast<const Elf64_Dyn*>(at(dynamic.sh_offset, dynamic.sh_size));
    // DT_SONAME's value is an offset into that string table. The C string there is returned.
    for (std::size_t e = 0; entries != nullptr && e < dynamic.sh_size / sizeof(Elf64_Dyn); ++e)
      if (entries[e].d_tag == DT_SONAME && entries[e].d_un.d_val < names.sh_size)
        return at(names.sh_offset + entries[e].d_un.d_val, 1);
  }
  return {};
}
}  // namespace

// Every library opened at run time is named by its soname, not by the file
// name of one version: a point update of the library must not silence the game.
TEST(RuntimeLibraries, AreOpenedByTheirSonames) {
  // clang-format off
  const struct { const char* what; const char* name; } libraries[] = {
      {"FluidSynth", platform::libraries::fluidSynth},
      {"SDL",        platform::libraries::sdl},
      {"ALSA",       platform::libraries::alsa},
      {"GLib",       platform::libraries::glib},
  };
  // clang-format on
  for (const auto& l : libraries) {
    SCOPED_TRACE(l.what);
    // The library is opened by exactly the name the game uses.
    void* handle = dlopen(l.name, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
    // RTLD_DI_LINKMAP gives the path of the file actually loaded. The soname recorded in that file
    // must equal the name asked for.
    EXPECT_EQ(sonameOf(map->l_name), l.name) << map->l_name;
    dlclose(handle);
  }
}
