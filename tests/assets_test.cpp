// The files the game carries: every picture decodes with Qt's readers in the
// format, size and depth the windows are laid out for; every song loads in
// FluidSynth and lasts long enough to be background music, not so long that
// the loop never comes round; the card sound is short 16-bit PCM.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#ifndef SPAZZA_ASSETS_DIR
#error "SPAZZA_ASSETS_DIR must name the assets folder"
#endif

namespace {

// SPAZZA_ASSETS_DIR is a string literal joined to "/" at compile time, so callers pass names such
// as "pictures/x.bmp" with no leading slash.
QString assetPath(const QString& relative) { return QStringLiteral(SPAZZA_ASSETS_DIR "/") + relative; }

// A file that is missing or cannot be opened yields an empty array. The size assertions after each
// call then fail before any byte is indexed.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Little-endian 16-bit read of two unsigned bytes: 0x34 then 0x12 give 0x1234. The caller must
// make sure that at + 1 lies inside b.
uint32_t le16(const QByteArray& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
// Low half first: bytes 78 56 34 12 give 0x12345678.
uint32_t le32(const QByteArray& b, int at) { return le16(b, at) | le16(b, at + 2) << 16; }
// Big-endian reads serve the MIDI parser, because Standard MIDI Files store their header fields
// and chunk lengths most significant byte first.
uint32_t be16(const QByteArray& b, int at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 8 | static_cast<uint8_t>(b[at + 1]);
}
uint32_t be32(const QByteArray& b, int at) { return be16(b, at) << 16 | be16(b, at + 2); }

// ------------------------------------------------------------------ pictures

struct Picture {
  QString name;
  QByteArray format;  // as QImageReader names it
  // The size the decoded image must have. For GIFs it is also compared with the logical screen
  // size in the file's header.
  QSize size;
  // Besides the header check, the value 4 selects the palette check in the test below.
  int bmpBits;  // bits per pixel in the BMP header, 0 if not a BMP
};

// Lists every single-image picture with what it must decode to. Names are zero-padded to two
// digits, so code 7 gives carta07.bmp. Mascot frames 1 to 4 are 142 pixels high and frames 5 to 10
// are 143.
std::vector<Picture> singleImagePictures() {
  std::vector<Picture> all;
  for (int code = 1; code <= 40; ++code)
    all.push_back({QStringLiteral("carta%1.bmp").arg(code, 2, 10, QLatin1Char('0')), "bmp", {100, 186}, 24});
  all.push_back({"dorso.bmp", "bmp", {96, 153}, 4});
  all.push_back({"banner.jpg", "jpeg", {733, 129}, 0});
  all.push_back({"scopa.jpg", "jpeg", {67, 28}, 0});
  for (int i = 1; i <= 10; ++i)
    all.push_back(
        {QStringLiteral("gorilla%1.gif").arg(i, 2, 10, QLatin1Char('0')), "gif", {105, i <= 4 ? 142 : 143}, 0});
  for (int i = 1; i <= 5; ++i)
    all.push_back({QStringLiteral("mask%1.gif").arg(i, 2, 10, QLatin1Char('0')), "gif", {150, 113}, 0});
  return all;
}

// Each picture must exist, be recognised by content as the named format, decode, and have the
// listed size. BMPs and GIFs get extra checks on their raw headers.
TEST(Pictures, EachDecodesInItsFormatSizeAndDepth) {
  for (const Picture& p : singleImagePictures()) {
    SCOPED_TRACE(p.name.toStdString());
    const QString path = assetPath("pictures/" + p.name);
    // An ASSERT inside the loop ends the whole test at the first missing file, not just this
    // picture.
    ASSERT_TRUE(QFile::exists(path));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), p.format);
    QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(img.size(), p.size);
    if (p.bmpBits != 0) {
      const QByteArray bytes = readAll(path);
      // 54 bytes are the 14-byte file header plus the 40-byte info header. That is the least
      // needed to read the bit count at offset 28 and the compression field at offset 30.
      ASSERT_GE(bytes.size(), 54);
      EXPECT_EQ(le16(bytes, 28), static_cast<uint32_t>(p.bmpBits));
      // A compression value of 0 is uncompressed RGB.
      EXPECT_EQ(le32(bytes, 30), 0u) << "compressed BMP";
    }
    // Qt decodes a 4-bit BMP into an 8-bit indexed image, so the depth shows instead as a palette
    // of at most 16 entries.
    if (p.bmpBits == 4) {
      EXPECT_EQ(img.format(), QImage::Format_Indexed8);
      EXPECT_LE(img.colorCount(), 16);
    }
    if (p.format == "gif") {
      // One still frame per file, palette-based, and opaque: the mascots sit
      // on the window's ground and no hole may show it through.
      const QByteArray bytes = readAll(path);
      // 13 bytes are the 6-byte signature plus the 7-byte logical screen descriptor. The
      // descriptor holds width at offset 6, height at 8 and a flags byte at 10.
      ASSERT_GE(bytes.size(), 13);
      EXPECT_TRUE(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"));
      EXPECT_EQ(QSize(static_cast<int>(le16(bytes, 6)), static_cast<int>(le16(bytes, 8))), p.size);
      // The top bit of the flags byte marks a global colour table.
      EXPECT_TRUE(static_cast<uint8_t>(bytes[10]) & 0x80) << "no global colour table";
      EXPECT_EQ(QImageReader(path).imageCount(), 1);
      EXPECT_FALSE(img.hasAlphaChannel());
    }
  }
}

TEST(Pictures, CardFacesAreFortyDifferentPictures) {
  QSet<QByteArray> seen;
  for (int code = 1; code <= 40; ++code) {
    QImage img(assetPath(QStringLiteral("pictures/carta%1.bmp").arg(code, 2, 10, QLatin1Char('0'))));
    ASSERT_FALSE(img.isNull()) << code;
    // Converting to RGB32 compares faces by what they show, whatever pixel format each file was
    // stored in.
    img = img.convertToFormat(QImage::Format_RGB32);
    // The raw pixel bytes are the set key. Two identical faces collapse into one entry, and the
    // count below falls short of 40.
    seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), static_cast<int>(img.sizeInBytes())));
  }
  EXPECT_EQ(seen.size(), 40);
}

// An icon's directory entries: width, height, colour count and bit depth.
struct IconEntry {
  int width, height, colours, bits;
};

// Reads an ICO directory: a 6-byte header (reserved 0, type 1, image count) followed by 16-byte
// entries. Anything else gives an empty list. A file too short for the next entry stops the loop,
// so a truncated file yields fewer entries than its count claims.
std::vector<IconEntry> iconDirectory(const QByteArray& ico) {
  std::vector<IconEntry> out;
  if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return out;
  const int n = static_cast<int>(le16(ico, 4));
  for (int i = 0; i < n && 6 + 16 * (i + 1) <= ico.size(); ++i) {
    const int at = 6 + 16 * i;
    // In an entry, a width or height byte of 0 stands for 256.
    auto byteOr256 = [&](int k) { return static_cast<uint8_t>(ico[k]) == 0 ? 256 : static_cast<uint8_t>(ico[k]); };
    out.push_back(
        {byteOr256(at), byteOr256(at + 1), static_cast<uint8_t>(ico[at + 2]), static_cast<int>(le16(ico, at + 6))});
  }
  return out;
}

// Where each lamp's lens centre lies, in the 32 x 32 and 16 x 16 images.
struct Lens {
  QPoint top, bottom;
};
const Lens lens32{{15, 6}, {15, 24}};
const Lens lens16{{7, 3}, {7, 12}};

// A lens counts as lit when its own channel is strong and the other is weak. A dark lens fails
// both tests.
bool litRed(QColor c) { return c.red() > 180 && c.green() < 120; }
bool litGreen(QColor c) { return c.green() > 150 && c.red() < 120; }

TEST(Pictures, IconsHoldTheirImagesInSixteenColours) {
  struct Case {
    const char* name;
    std::vector<QSize> sizes;
    std::optional<bool> greenLit;  // lamps only: which light is on
  };
  const Case cases[] = {
      {"verde.ico", {{32, 32}, {16, 16}}, true},
      {"rosso.ico", {{32, 32}, {16, 16}}, false},
      {"icon.ico", {{32, 32}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = assetPath(QStringLiteral("pictures/") + c.name);
    // Both the directory and Qt's reader must list exactly the expected images. These are
    // assertions because dir[i] is indexed below.
    const auto dir = iconDirectory(readAll(path));
    ASSERT_EQ(dir.size(), c.sizes.size());
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "ico");
    ASSERT_EQ(reader.imageCount(), static_cast<int>(c.sizes.size()));
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(QSize(dir[i].width, dir[i].height), c.sizes[i]);
      EXPECT_EQ(dir[i].colours, 16);
      EXPECT_EQ(dir[i].bits, 4);
      // Jumping to index i before reading pairs directory entry i with the i-th decoded image.
      ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
      const QImage img = reader.read();
      ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
      EXPECT_EQ(img.size(), c.sizes[i]);
      // The AND mask leaves the corners clear, so the lamp stands on its box's colour.
      EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
      if (c.greenLit) {
        // The lens table is chosen by the image's width.
        const Lens& l = img.width() == 32 ? lens32 : lens16;
        const QColor top = img.pixelColor(l.top), bottom = img.pixelColor(l.bottom);
        // For verde.ico the bottom lens must be green and the top lens must not be red. For
        // rosso.ico it is the reverse.
        EXPECT_EQ(litGreen(bottom), *c.greenLit) << "bottom lens " << bottom.name().toStdString();
        EXPECT_EQ(litRed(top), !*c.greenLit) << "top lens " << top.name().toStdString();
      }
    }
  }
}

// ------------------------------------------------------------------- songs

const QStringList songNames = {"Humanoid", "Impact", "Go4yrgun", "Sevilana", "Bugs",    "Astro",
                               "Champion", "Champs", "Easycity", "Fastlane", "Lastday", "Scopa"};

// What a Standard MIDI File holds, as far as the game's music cares: its
// length through the tempo map, and which channels play notes.
struct SongFacts {
  int format = -1;
  int division = 0;
  int64_t totalTicks = 0;
  double seconds = 0;
  std::map<int, int> notesPerChannel;
  QString error;
};

// Reads a MIDI variable-length number: 7 bits per byte, with the high bit set on every byte but
// the last. For example 0x81 0x00 gives 128. Needing a fifth byte, or reaching end first, clears
// ok and returns 0. Nothing sets ok back, so the caller's loop stops at the next check.
uint32_t readVarLen(const QByteArray& b, int& at, int end, bool& ok) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) break;
    const uint8_t c = static_cast<uint8_t>(b[at++]);
    v = (v << 7) | (c & 0x7F);
    if ((c & 0x80) == 0) return v;
  }
  ok = false;
  return 0;
}

// Walks every track chunk event by event and records the longest track's length in ticks and the
// merged tempo changes. It counts note-ons per channel and then turns ticks into seconds. Any
// structural fault returns at once, with error set and the later fields left at their defaults.
SongFacts parseSong(const QByteArray& b) {
  SongFacts facts;
  // The header chunk's length must be exactly 6: format, track count, division.
  if (b.size() < 14 || !b.startsWith("MThd") || be32(b, 4) != 6) {
    facts.error = "no MThd header";
    return facts;
  }
  facts.format = static_cast<int>(be16(b, 8));
  const int tracks = static_cast<int>(be16(b, 10));
  facts.division = static_cast<int>(be16(b, 12));
  // Tempo changes from all tracks are merged by tick. The entry at 0 is the MIDI default of 500000
  // microseconds per quarter, and a tempo set at tick 0 replaces it.
  std::map<int64_t, uint32_t> tempo{{0, 500000}};
  int at = 14;
  for (int t = 0; t < tracks; ++t) {
    if (at + 8 > b.size() || b.mid(at, 4) != "MTrk") {
      facts.error = QStringLiteral("track %1 missing").arg(t);
      return facts;
    }
    // The chunk's end comes from its stated length and must not pass the file's end. Events are
    // then read only up to it.
    const int end = at + 8 + static_cast<int>(be32(b, at + 4));
    if (end > b.size()) {
      facts.error = QStringLiteral("track %1 runs past the file").arg(t);
      return facts;
    }
    at += 8;
    int64_t tick = 0;
    uint8_t status = 0;
    bool ok = true, ended = false;
    while (at < end && ok && !ended) {
      tick += readVarLen(b, at, end, ok);
      // A delta time with no event after it leaves ended false, so the track is reported as
      // damaged below.
      if (at >= end) break;
      uint8_t c = static_cast<uint8_t>(b[at]);
      if (c == 0xFF) {
        if (at + 2 > end) break;
        const uint8_t type = static_cast<uint8_t>(b[at + 1]);
        at += 2;
        const uint32_t len = readVarLen(b, at, end, ok);
        if (type == 0x51 && len == 3)
          tempo[tick] = static_cast<uint32_t>(be16(b, at)) << 8 | static_cast<uint8_t>(b[at + 2]);
        if (type == 0x2F) ended = true;
        at += static_cast<int>(len);
      } else if (c == 0xF0 || c == 0xF7) {
        ++at;
        at += static_cast<int>(readVarLen(b, at, end, ok));
      } else {
        // A data byte where a status byte is expected reuses the last status (running status).
        // Such a byte before any status makes the track damaged.
        if (c & 0x80) {
          status = c;
          ++at;
        } else if (status == 0) {
          ok = false;
          break;
        }
        const int kind = status & 0xF0;
        // Program change and channel pressure carry one data byte. Every other kind is read with
        // two.
        const int size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (at + size > end) break;
        // A note-on with velocity 0 acts as a note-off and is not counted. Channels are numbered 1
        // to 16, so status 0x99 counts on channel 10.
        if (kind == 0x90 && static_cast<uint8_t>(b[at + 1]) > 0) ++facts.notesPerChannel[(status & 0x0F) + 1];
        at += size;
      }
    }
    // at != end also rejects a meta or SysEx length that runs past the chunk, and a chunk that
    // holds bytes after its end-of-track.
    if (!ok || !ended || at != end) {
      facts.error = QStringLiteral("track %1 is damaged or lacks its end").arg(t);
      return facts;
    }
    // The song lasts as long as its longest track.
    facts.totalTicks = std::max(facts.totalTicks, tick);
  }
  // A set top bit in the division means SMPTE timing, which this parser does not convert. A zero
  // division would divide by zero below.
  if (facts.division <= 0 || (facts.division & 0x8000)) {
    facts.error = "not ticks per quarter note";
    return facts;
  }
  // Seconds through the tempo map: each tempo holds until the next change.
  int64_t from = 0;
  uint32_t usPerQuarter = 500000;
  // Example: division 96, a change to 1000000 µs at tick 192, and 384 ticks in all. The first 192
  // ticks at 500000 µs give 1 s and the rest, added after the loop, give 2 s. Changes at or after
  // totalTicks never sound, so the loop stops there.
  for (const auto& [tick, us] : tempo) {
    if (tick >= facts.totalTicks) break;
    facts.seconds += static_cast<double>(tick - from) * usPerQuarter / facts.division / 1e6;
    from = tick;
    usPerQuarter = us;
  }
  // The ticks after the last change that counts are timed at that change's tempo.
  facts.seconds += static_cast<double>(facts.totalTicks - from) * usPerQuarter / facts.division / 1e6;
  return facts;
}

TEST(SongParser, FollowsTheTempoMap) {
  // Two quarter notes at 120 bpm, then two at 60 bpm: 1 s + 2 s.
  QByteArray track;
  track += QByteArray::fromHex("00ff510307a120");  // 500000 us per quarter
  track += QByteArray::fromHex("00903c40");
  track += QByteArray::fromHex("8740803c00");      // 960 ticks later: off
  track += QByteArray::fromHex("00ff51030f4240");  // 1000000 us per quarter
  track += QByteArray::fromHex("00992440");        // a drum on channel 10
  track += QByteArray::fromHex("8740ff2f00");      // 960 ticks later: end
  // The header chunk's bytes are followed by the track chunk's id. The track's length is appended
  // below, most significant byte first.
  QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0") + "MTrk";
  const uint32_t n = static_cast<uint32_t>(track.size());
  file += static_cast<char>(n >> 24);
  file += static_cast<char>(n >> 16);
  file += static_cast<char>(n >> 8);
  file += static_cast<char>(n);
  file += track;
  const SongFacts facts = parseSong(file);
  ASSERT_TRUE(facts.error.isEmpty()) << facts.error.toStdString();
  EXPECT_EQ(facts.totalTicks, 1920);
  EXPECT_DOUBLE_EQ(facts.seconds, 3.0);
  EXPECT_EQ(facts.notesPerChannel.at(1), 1);
  EXPECT_EQ(facts.notesPerChannel.at(10), 1);
}

// Loads a song as the game's sequencer does and returns the length FluidSynth
// found, in ticks; 0 if it would not load.
int fluidTotalTicks(const QByteArray& song) {
  fluid_settings_t* settings = new_fluid_settings();
  // With the "sample" timing source the player's clock moves with rendered audio, not the wall
  // clock, so the rendering below is what drives it.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = new_fluid_player(synth);
  int ticks = 0;
  if (fluid_player_add_mem(player, song.constData(), static_cast<size_t>(song.size())) == FLUID_OK &&
      fluid_player_play(player) == FLUID_OK) {
    // The player reads the file on its first callback, driven by rendering.
    std::vector<int16_t> buffer(2 * 4410);
    // Up to four blocks are rendered, stopping as soon as the player reports a length.
    for (int i = 0; i < 4 && ticks <= 0; ++i) {
      // Each call renders 4410 frames into one interleaved buffer: left samples at even indices,
      // right at odd ones, hence the offsets 0 and 1 and the step of 2.
      fluid_synth_write_s16(synth, 4410, buffer.data(), 0, 2, buffer.data(), 1, 2);
      ticks = fluid_player_get_total_ticks(player);
    }
    fluid_player_stop(player);
  }
  // The objects are freed in the reverse order of their creation.
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return ticks;
}

TEST(Songs, EachLoadsAndLastsOneToTwoAndAHalfMinutes) {
  // A null log function at these levels keeps FluidSynth's warnings, info and debug messages out
  // of the test's output.
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  for (const QString& name : songNames) {
    SCOPED_TRACE(name.toStdString());
    const QString path = assetPath("music/" + name + ".mid");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(fluid_is_midifile(QFile::encodeName(path).constData()));
    const QByteArray bytes = readAll(path);
    const SongFacts facts = parseSong(bytes);
    ASSERT_TRUE(facts.error.isEmpty()) << facts.error.toStdString();
    EXPECT_TRUE(facts.format == 0 || facts.format == 1);
    EXPECT_GE(facts.seconds, 60.0);
    EXPECT_LE(facts.seconds, 150.0);
    // FluidSynth's own length must equal the longest track found by parseSong.
    EXPECT_EQ(fluidTotalTicks(bytes), facts.totalTicks);
    // Background music, not a click track: drums on channel 10 and at least
    // melody, chords and bass on channels of their own.
    EXPECT_TRUE(facts.notesPerChannel.count(10));
    int melodic = 0;
    // Each channel other than 10 with at least 20 note-ons adds one, because the bool converts to
    // 0 or 1.
    for (const auto& [channel, notes] : facts.notesPerChannel) melodic += channel != 10 && notes >= 20;
    EXPECT_GE(melodic, 3);
  }
}

// ------------------------------------------------------------- card sound

TEST(CardSound, IsShortSixteenBitPcmThatStartsAndEndsSilent) {
  const QByteArray wav = readAll(assetPath("carta.wav"));
  ASSERT_GE(wav.size(), 44);
  ASSERT_TRUE(wav.startsWith("RIFF"));
  ASSERT_EQ(wav.mid(8, 4), "WAVE");
  std::optional<int> fmtAt, dataAt;
  uint32_t dataSize = 0;
  // Chunks start at offset 12, after "RIFF", its size and "WAVE". An odd chunk size is padded by
  // one byte: a 5-byte chunk moves at on by 8 + 6. A later fmt or data chunk replaces an earlier
  // one.
  for (int at = 12; at + 8 <= wav.size();) {
    const QByteArray id = wav.mid(at, 4);
    const uint32_t size = le32(wav, at + 4);
    if (id == "fmt ") fmtAt = at + 8;
    if (id == "data") {
      dataAt = at + 8;
      dataSize = size;
    }
    at += 8 + static_cast<int>(size + (size & 1));
  }
  ASSERT_TRUE(fmtAt && dataAt);
  // The data chunk must fit inside the file before any sample is read.
  ASSERT_LE(static_cast<qsizetype>(*dataAt + dataSize), wav.size());
  const uint32_t audioFormat = le16(wav, *fmtAt), channels = le16(wav, *fmtAt + 2);
  // Fields of the fmt chunk: encoding at offset 0, channels at 2, sample rate at 4, bits per
  // sample at 14.
  const uint32_t rate = le32(wav, *fmtAt + 4), bits = le16(wav, *fmtAt + 14);
  EXPECT_EQ(audioFormat, 1u) << "PCM";
  EXPECT_EQ(bits, 16u);
  EXPECT_TRUE(channels == 1 || channels == 2);
  ASSERT_GT(rate, 0u);
  // Each frame holds 2 bytes per channel. For example 8820 bytes of mono give 4410 frames, which
  // is 0.2 s at 22050 Hz and passes the 0.3 s limit.
  const uint32_t frames = dataSize / (channels * 2);
  ASSERT_GT(frames, 0u);
  EXPECT_LT(static_cast<double>(frames) / rate, 0.3);
  // A sample far from zero at either end is heard as a click.
  auto sample = [&](uint32_t frame) {
    // Reads the first channel of a frame as a signed 16-bit sample.
    return static_cast<int16_t>(le16(wav, *dataAt + static_cast<int>(frame * channels * 2)));
  };
  EXPECT_LT(std::abs(sample(0)), 256);
  EXPECT_LT(std::abs(sample(frames - 1)), 256);
}

TEST(DefaultSettings, ReadSongOneMiddleRateFullScale) {
  // The file must match byte for byte, spaces and CRLF line ends included.
  EXPECT_EQ(readAll(assetPath("config.kzq")), QByteArray(" 1 \r\n 2 \r\n 100 \r\n"));
}

}  // namespace
