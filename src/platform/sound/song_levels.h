#pragma once
// The songs are written on one soundfont, and General MIDI soundfonts differ
// by 10 dB and more in the level of one and the same instrument. Each
// instrument of the soundfont in use is measured once, playing a few notes
// alone, and set on its channel to the level it has in the soundfont the songs
// were written on, so that the songs keep their balance; then each song is
// measured as it loops and brought to the songs' loudness. The game and the
// song meter level the songs through this one code.
#include <ebur128.h>
#include <fluidsynth.h>

#include <QString>
#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sound/mci_midifile.h"

namespace platform::mci {

class ChannelLevels;

/// Each instrument's gain in dB: programs 0..127, then the drum kits.
using InstrumentGains = std::array<float, 129>;
constexpr int drumKits = 128;
/// The synthesiser's gain stands this much over the songs' level and every
/// channel is turned down by it less its instrument's gain: FluidSynth can
/// only turn a channel down.
constexpr float levelHeadroomDb = 18;

/// A set of instruments, in the same order.
using Instruments = std::bitset<129>;
/// The instruments a song plays: its channels' programs, and the drum kit.
Instruments instrumentsOf(const MidiSong& song);

/// How loud each instrument of the soundfont plays a few notes alone, LUFS,
/// in the same order, on a synthesiser of its own, as a listener hears it;
/// NaN for those not `wanted`; none when the soundfont cannot be loaded.
std::optional<std::array<float, 129>> probeInstruments(const QString& fontPath,
                                                       const Instruments& wanted = Instruments().set());

/// The gains that bring the soundfont at `fontPath` to the reference, for
/// the `wanted` instruments and any measured before; 0 for the others. Each
/// instrument is measured once a run, and with `cache` once for all, kept
/// per soundfont in the user's cache folder.
InstrumentGains instrumentGains(const QString& fontPath, bool cache, const Instruments& wanted);

/// Every song is brought to this loudness, LUFS, on any soundfont.
constexpr double songLoudness = -21;
/// The gain, dB, that brings a song that measures `lufs` to songLoudness: at
/// most 10 dB either way, none for silence.
float songGainFor(double lufs);
/// The song rendered as the game plays it on the soundfont, its instruments
/// at `gains`, on a synthesiser of its own, and measured: its gain. In the
/// user's cache folder when `cache`. None when `stop` is set before the end,
/// checked between blocks.
std::optional<float> songGain(const QString& fontPath, const InstrumentGains& gains, const MidiSong& song, bool cache,
                              const std::atomic<bool>* stop = nullptr);

/// Takes `count` interleaved stereo frames of a song that start at frame `at`.
using FrameSink = std::function<void(const float* frames, long long at, long long count)>;
/// The song's frames as they sound from the second time round on: the first
/// play, with the tail that the end leaves ringing added onto its beginning,
/// as the game loops it. `only`: one channel alone, the others' messages left
/// out; -1 for all. Handed over in pieces, in the song's order from
/// `heldSeconds` on, then its beginning with the tail on it. False, with
/// nothing more handed over, when `stop` is set between blocks. With `again`,
/// which gives a synthesiser as `synth` was before the song (and may delete
/// `synth`), the beginning is made a second time on it instead of held.
bool renderLooped(fluid_synth_t* synth, const MidiSong& song, ChannelLevels& levels, int only, const FrameSink& take,
                  const std::atomic<bool>* stop = nullptr, const std::function<fluid_synth_t*()>& again = {});
constexpr double heldSeconds = 10;

/// A song's integrated loudness, LUFS, taken from renderLooped() in the order
/// it hands the frames over, as the song's gain is measured.
class LoopedLoudness {
 public:
  LoopedLoudness();
  void operator()(const float* frames, long long at, long long count);
  double lufs() const;

 private:
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state_;
};

/// The channels' gains as a song's programs change: a player keeps one and
/// hands it to send().
class ChannelLevels {
 public:
  ChannelLevels() { gains_.fill(0); }
  void setGains(const InstrumentGains& gains) { gains_ = gains; }
  const InstrumentGains& gains() const { return gains_; }
  /// The song's own gain, on every channel; applied as the channels are.
  void setSongGain(float gain) { songGain_ = gain; }
  /// The channel's program has changed, or its controllers were reset.
  void apply(fluid_synth_t* synth, int channel, int program);
  void apply(fluid_synth_t* synth, int channel) { apply(synth, channel, programs_[channel]); }

 private:
  InstrumentGains gains_;
  float songGain_ = 0;
  std::array<int, 16> programs_{};
};

}  // namespace platform::mci
