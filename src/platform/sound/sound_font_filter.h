#pragma once
// A General MIDI soundfont holds hundreds of presets, and FluidSynth keeps
// every zone of every one of them in memory, about 2 KB each, whether a song
// plays it or not: megabytes that grow with the soundfont, not with the game.
// The game loads the presets its songs can ask for, and only those: FluidSynth
// reads the soundfont through a file of our own, the original with its preset
// data rewritten to hold those presets, their instruments and their samples'
// headers. The samples stay where they lie in the file, read from it as a
// song needs them.
#include <fluidsynth.h>

#include <QByteArray>
#include <QString>
#include <bitset>
#include <optional>

#include "platform/sound/mci_midifile.h"

namespace platform::mci {

/// Presets by program number, in any bank: a song chooses its banks with
/// controller messages that FluidSynth reads in more than one way, and falls
/// back to bank 0 of the same program, so every bank of a program is kept.
struct Presets {
  std::bitset<128> melodic;  ///< banks 0..127
  std::bitset<128> drums;    ///< the drum kits, banks 128 on

  bool covers(const Presets& other) const { return (other.melodic & ~melodic).none() && (other.drums & ~drums).none(); }
  Presets& operator|=(const Presets& other) {
    melodic |= other.melodic;
    drums |= other.drums;
    return *this;
  }
  bool operator==(const Presets&) const = default;
};

/// What a channel stands on with no program chosen: program 0 and the
/// standard drum kit, as every play starts.
Presets basePresets();
/// The presets a song can ask for: the programs its channels choose, the
/// drum channel's kits, and what every channel stands on at the start. A song
/// that sends System Exclusive messages may turn any channel into a drum
/// channel: its programs are then kept as kits too.
Presets presetsOf(const MidiSong& song);

/// The contents of a soundfont's preset data list (the sub-chunks after
/// "LIST", its size and "pdta") rewritten to hold the `wanted` presets, the
/// instruments they play and those instruments' samples' headers, each index
/// renumbered; the samples' places in the file stay as they are. None when
/// the data is damaged or of a form this does not know: FluidSynth then
/// reads the file as it is, and judges it.
std::optional<QByteArray> filterPresetData(const QByteArray& pdta, const Presets& wanted);

/// A synthesiser that reads soundfonts through the filter; null when it
/// cannot be made. Deleted as any other.
fluid_synth_t* newFilteringSynth(fluid_settings_t* settings);

/// While one lives, a soundfont this thread loads into a synthesiser made by
/// newFilteringSynth() holds the `wanted` presets only.
class PresetFilter {
 public:
  explicit PresetFilter(const Presets& wanted);
  ~PresetFilter();
  PresetFilter(const PresetFilter&) = delete;
  PresetFilter& operator=(const PresetFilter&) = delete;

 private:
  const Presets* before_;
};

}  // namespace platform::mci
