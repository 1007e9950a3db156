#include "platform/sound/sound_font_filter.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/sound/fluid_library.h"

namespace platform::mci {
namespace {

// The preset data's sub-chunks, in the order FluidSynth reads them, and the
// size of one record of each.
enum Chunk { phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr, chunkCount };
constexpr std::array<const char*, chunkCount> chunkIds = {"phdr", "pbag", "pmod", "pgen", "inst",
                                                          "ibag", "imod", "igen", "shdr"};
constexpr std::array<int, chunkCount> recordSizes = {38, 4, 10, 4, 22, 4, 10, 4, 46};
constexpr int genInstrument = 41;
constexpr int genSampleId = 53;
constexpr int drumBank = 128;

quint16 word(const char* p) { return qFromLittleEndian<quint16>(p); }
void putWord(char* p, quint16 v) { qToLittleEndian(v, p); }

// One sub-chunk's records; the last is the terminal one.
struct Records {
  const char* data = nullptr;
  int count = 0;
  const char* at(int i) const { return data + static_cast<ptrdiff_t>(i) * recordSize; }
  int recordSize = 0;
};

// A list of headers (presets or instruments) and the zones under them: the
// header's bag index, and each bag's generator and modulator indices.
struct Level {
  Records headers;
  int bagField;  // where the bag index lies in a header
  Records bags, mods, gens;

  int firstBag(int header) const { return word(headers.at(header) + bagField); }
  // Checked as FluidSynth checks it: indices that only grow, and every list
  // exactly as long as the last index says, its terminal record included.
  bool valid() const {
    for (int i = 0; i + 1 < headers.count; ++i)
      if (firstBag(i) > firstBag(i + 1)) return false;
    if (firstBag(headers.count - 1) != bags.count - 1) return false;
    for (int b = 0; b + 1 < bags.count; ++b)
      if (word(bags.at(b)) > word(bags.at(b + 1)) || word(bags.at(b) + 2) > word(bags.at(b + 1) + 2)) return false;
    return word(bags.at(bags.count - 1)) == gens.count - 1 && word(bags.at(bags.count - 1) + 2) == mods.count - 1;
  }
  // Whether any generator of `oper` in the header's zones names an item at
  // or past `limit`, and calls `use` with each it names.
  template <typename Use>
  void eachReference(int header, int oper, Use use) const {
    for (int b = firstBag(header); b < firstBag(header + 1); ++b)
      for (int g = word(bags.at(b)); g < word(bags.at(b + 1)); ++g)
        if (word(gens.at(g)) == oper) use(word(gens.at(g) + 2));
  }
};

// The kept headers of a level, their zones copied whole, with the
// references of `oper` renumbered by `renumber`.
void copyLevel(const Level& level, const std::vector<bool>& keep, int oper, const std::vector<int>& renumber,
               std::array<QByteArray, chunkCount>& out, Chunk headers, Chunk bags, Chunk mods, Chunk gens) {
  auto append = [](QByteArray& to, const char* record, int size) { to.append(record, size); };
  for (int h = 0; h + 1 < level.headers.count; ++h) {
    if (!keep[static_cast<size_t>(h)]) continue;
    const auto header = static_cast<qsizetype>(out[headers].size());
    append(out[headers], level.headers.at(h), level.headers.recordSize);
    putWord(out[headers].data() + header + level.bagField, static_cast<quint16>(out[bags].size() / 4));
    for (int b = level.firstBag(h); b < level.firstBag(h + 1); ++b) {
      char bag[4];
      putWord(bag, static_cast<quint16>(out[gens].size() / 4));
      putWord(bag + 2, static_cast<quint16>(out[mods].size() / 10));
      append(out[bags], bag, 4);
      for (int g = word(level.bags.at(b)); g < word(level.bags.at(b + 1)); ++g) {
        const auto at = static_cast<qsizetype>(out[gens].size());
        append(out[gens], level.gens.at(g), 4);
        if (word(level.gens.at(g)) == oper)
          putWord(out[gens].data() + at + 2, static_cast<quint16>(renumber[word(level.gens.at(g) + 2)]));
      }
      for (int m = word(level.bags.at(b) + 2); m < word(level.bags.at(b + 1) + 2); ++m)
        append(out[mods], level.mods.at(m), 10);
    }
  }
  // the terminal records: the header's name as it was, its bag past the last
  const auto header = static_cast<qsizetype>(out[headers].size());
  append(out[headers], level.headers.at(level.headers.count - 1), level.headers.recordSize);
  putWord(out[headers].data() + header + level.bagField, static_cast<quint16>(out[bags].size() / 4));
  char bag[4];
  putWord(bag, static_cast<quint16>(out[gens].size() / 4));
  putWord(bag + 2, static_cast<quint16>(out[mods].size() / 10));
  append(out[bags], bag, 4);
  out[gens].append(4, '\0');
  out[mods].append(10, '\0');
}

// Old index to new, for the kept items; the terminal record keeps its place at the end.
std::vector<int> renumbering(const std::vector<bool>& keep) {
  std::vector<int> to(keep.size(), 0);
  int next = 0;
  for (size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) to[i] = next++;
  return to;
}

}  // namespace

Presets basePresets() {
  Presets p;
  p.melodic.set(0);
  p.drums.set(0);
  return p;
}

Presets presetsOf(const MidiSong& song) {
  constexpr int drumChannel = 9;
  Presets p = basePresets();
  std::bitset<128> chosen;
  bool sysex = false;
  for (const MidiSong::Event& e : song.events()) {
    if (e.status == 0xF0) sysex = true;
    if ((e.status & 0xF0) != 0xC0) continue;
    const int program = e.data[0] & 0x7F;
    chosen.set(program);
    if ((e.status & 0x0F) == drumChannel)
      p.drums.set(program);
    else
      p.melodic.set(program);
  }
  if (sysex) p |= Presets{chosen, chosen};
  return p;
}

std::optional<QByteArray> filterPresetData(const QByteArray& pdta, const Presets& wanted) {
  // The sub-chunks, each whole and in FluidSynth's order, as it requires.
  std::array<Records, chunkCount> records;
  qsizetype at = 0;
  for (int c = 0; c < chunkCount; ++c) {
    if (pdta.size() - at < 8 || pdta.mid(at, 4) != chunkIds[static_cast<size_t>(c)]) return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(pdta.constData() + at + 4);
    const int recordSize = recordSizes[static_cast<size_t>(c)];
    if (size > static_cast<quint64>(pdta.size() - at - 8) || size % recordSize != 0 || size == 0 ||
        size / recordSize > 65536)
      return std::nullopt;
    records[static_cast<size_t>(c)] = {pdta.constData() + at + 8, static_cast<int>(size / recordSize), recordSize};
    at += 8 + static_cast<qsizetype>(size);
  }
  const Level presets{records[phdr], 24, records[pbag], records[pmod], records[pgen]};
  const Level instruments{records[inst], 20, records[ibag], records[imod], records[igen]};
  if (!presets.valid() || !instruments.valid()) return std::nullopt;
  const int instrumentCount = instruments.headers.count - 1;
  const int sampleCount = records[shdr].count - 1;

  // Every reference within the lists, kept or not: a file FluidSynth would
  // refuse stays refused.
  bool inRange = true;
  for (int p = 0; p + 1 < presets.headers.count; ++p)
    presets.eachReference(p, genInstrument, [&](int i) { inRange = inRange && i < instrumentCount; });
  for (int i = 0; i < instrumentCount; ++i)
    instruments.eachReference(i, genSampleId, [&](int s) { inRange = inRange && s < sampleCount; });
  if (!inRange) return std::nullopt;

  std::vector<bool> keepPresets(static_cast<size_t>(presets.headers.count - 1));
  std::vector<bool> keepInstruments(static_cast<size_t>(instrumentCount));
  std::vector<bool> keepSamples(static_cast<size_t>(sampleCount));
  for (int p = 0; p + 1 < presets.headers.count; ++p) {
    const int program = word(presets.headers.at(p) + 20);
    const int bank = word(presets.headers.at(p) + 22);
    const bool keep = program < 128 && (bank < drumBank ? wanted.melodic[static_cast<size_t>(program)]
                                                        : wanted.drums[static_cast<size_t>(program)]);
    keepPresets[static_cast<size_t>(p)] = keep;
    if (keep) presets.eachReference(p, genInstrument, [&](int i) { keepInstruments[static_cast<size_t>(i)] = true; });
  }
  for (int i = 0; i < instrumentCount; ++i)
    if (keepInstruments[static_cast<size_t>(i)])
      instruments.eachReference(i, genSampleId, [&](int s) { keepSamples[static_cast<size_t>(s)] = true; });
  // a stereo sample's other side, which its header names
  for (bool grew = true; grew;) {
    grew = false;
    for (int s = 0; s < sampleCount; ++s) {
      const int link = word(records[shdr].at(s) + 42);
      if (keepSamples[static_cast<size_t>(s)] && link < sampleCount && !keepSamples[static_cast<size_t>(link)])
        keepSamples[static_cast<size_t>(link)] = grew = true;
    }
  }

  std::array<QByteArray, chunkCount> out;
  copyLevel(presets, keepPresets, genInstrument, renumbering(keepInstruments), out, phdr, pbag, pmod, pgen);
  copyLevel(instruments, keepInstruments, genSampleId, renumbering(keepSamples), out, inst, ibag, imod, igen);
  const std::vector<int> sampleTo = renumbering(keepSamples);
  for (int s = 0; s <= sampleCount; ++s) {
    if (s < sampleCount && !keepSamples[static_cast<size_t>(s)]) continue;
    const auto header = static_cast<qsizetype>(out[shdr].size());
    out[shdr].append(records[shdr].at(s), 46);
    const int link = word(records[shdr].at(s) + 42);
    if (s < sampleCount && link < sampleCount)
      putWord(out[shdr].data() + header + 42, static_cast<quint16>(sampleTo[static_cast<size_t>(link)]));
  }

  QByteArray data;
  for (int c = 0; c < chunkCount; ++c) {
    char size[4];
    qToLittleEndian(static_cast<quint32>(out[static_cast<size_t>(c)].size()), size);
    data += QByteArray(chunkIds[static_cast<size_t>(c)], 4) + QByteArray(size, 4) + out[static_cast<size_t>(c)];
  }
  return data;
}

namespace {

thread_local const Presets* activeFilter = nullptr;

// Nine lists of at most 65536 records, none over 46 bytes: a larger size is
// damage, and is not read into memory here.
constexpr long long largestPresetData = 4 + chunkCount * (8 + 65536LL * 46);

// A soundfont as FluidSynth reads it: the file's own bytes up to its preset
// data, then the preset data rewritten; or the file as it is.
struct FontFile {
  FILE* file = nullptr;
  long long pos = 0;
  long long size = 0;
  long long pdtaAt = -1;  // none: the file as it is
  QByteArray list;        // the "LIST pdta" chunk read in its place
  char riffSize[4]{};

  ~FontFile() {
    if (file != nullptr) std::fclose(file);
  }

  bool readAt(long long from, char* to, long long count) const {
    return fseeko(file, from, SEEK_SET) == 0 && std::fread(to, 1, static_cast<size_t>(count), file) == size_t(count);
  }

  // The file's outer chunks, to its preset data, and that data filtered;
  // false leaves the file as it is.
  bool filter(const Presets& wanted, long long fileSize) {
    char head[12];
    if (fileSize < 12 || !readAt(0, head, 12) || QByteArrayView(head, 4) != "RIFF" ||
        QByteArrayView(head + 8, 4) != "sfbk")
      return false;
    for (long long chunk = 12; chunk + 12 <= fileSize;) {
      char header[12];
      if (!readAt(chunk, header, 12)) return false;
      const long long size = qFromLittleEndian<quint32>(header + 4);
      if (QByteArrayView(header, 4) == "LIST" && QByteArrayView(header + 8, 4) == "pdta") {
        if (size < 4 || size > fileSize - chunk - 8 || size > largestPresetData) return false;
        QByteArray pdta(static_cast<qsizetype>(size - 4), Qt::Uninitialized);
        if (!readAt(chunk + 12, pdta.data(), size - 4)) return false;
        const std::optional<QByteArray> kept = filterPresetData(pdta, wanted);
        if (!kept) return false;
        char listSize[4];
        qToLittleEndian(static_cast<quint32>(kept->size() + 4), listSize);
        list = QByteArray("LIST", 4) + QByteArray(listSize, 4) + QByteArray("pdta", 4) + *kept;
        pdtaAt = chunk;
        this->size = chunk + list.size();
        qToLittleEndian(static_cast<quint32>(this->size - 8), riffSize);
        return true;
      }
      chunk += 8 + size;  // no pad byte after an odd size: FluidSynth reads none, and some soundfonts have it so
    }
    return false;
  }
};

void* openFont(const char* filename) {
  auto f = std::make_unique<FontFile>();
  f->file = std::fopen(filename, "rbe");
  if (f->file == nullptr || fseeko(f->file, 0, SEEK_END) != 0) return nullptr;
  f->size = ftello(f->file);
  if (f->size < 0) return nullptr;
  if (activeFilter != nullptr && !f->filter(*activeFilter, f->size)) f->pdtaAt = -1;
  return f.release();
}

int readFont(void* buffer, fluid_long_long_t count, void* handle) {
  auto* f = static_cast<FontFile*>(handle);
  if (count < 0 || count > f->size - f->pos) return FLUID_FAILED;
  auto* to = static_cast<char*>(buffer);
  long long from = f->pos;
  long long left = count;
  if (f->pdtaAt < 0) {
    if (!f->readAt(from, to, left)) return FLUID_FAILED;
  } else {
    const long long before = std::min(left, std::max(0LL, f->pdtaAt - from));
    if (before > 0 && !f->readAt(from, to, before)) return FLUID_FAILED;
    for (long long i = std::max(from, 4LL); i < std::min(from + before, 8LL); ++i) to[i - from] = f->riffSize[i - 4];
    if (left > before) std::copy_n(f->list.constData() + (from + before - f->pdtaAt), left - before, to + before);
  }
  f->pos += count;
  return FLUID_OK;
}

int seekFont(void* handle, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<FontFile*>(handle);
  const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->pos : origin == SEEK_END ? f->size : -1;
  if (base < 0 || base + offset < 0 || base + offset > f->size) return FLUID_FAILED;
  f->pos = base + offset;
  return FLUID_OK;
}

fluid_long_long_t tellFont(void* handle) { return static_cast<FontFile*>(handle)->pos; }

int closeFont(void* handle) {
  delete static_cast<FontFile*>(handle);
  return FLUID_OK;
}

}  // namespace

fluid_synth_t* newFilteringSynth(fluid_settings_t* settings) {
  const FluidLibrary* fl = fluidLibrary();
  if (fl == nullptr || settings == nullptr) return nullptr;
  fluid_synth_t* synth = fl->new_fluid_synth(settings);
  if (synth == nullptr) return nullptr;
  // put before FluidSynth's own loaders, which read a file it refuses as they always have
  if (fluid_sfloader_t* loader = fl->new_fluid_defsfloader(settings)) {
    fl->fluid_sfloader_set_callbacks(loader, openFont, readFont, seekFont, tellFont, closeFont);
    fl->fluid_synth_add_sfloader(synth, loader);
  }
  return synth;
}

PresetFilter::PresetFilter(const Presets& wanted) : before_(std::exchange(activeFilter, &wanted)) {}
PresetFilter::~PresetFilter() { activeFilter = before_; }

}  // namespace platform::mci
