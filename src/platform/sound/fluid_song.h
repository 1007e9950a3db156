#pragma once
// How a song reaches FluidSynth: the synthesiser's settings, the soundfont the
// game chooses, and each of the song's messages at its frame. The sequencer
// plays through these, and so does the song meter in tools/, so that what is
// measured is what the game plays.
#include <fluidsynth.h>

#include <QString>

#include "platform/sound/mci_midifile.h"
#include "platform/sound/song_levels.h"
#include "platform/sound/sound_font_filter.h"

namespace platform::mci {

/// The system's General MIDI soundfont at Debian's places, SF2 before SF3,
/// else the first soundfont beside it; empty when there is none.
QString standardSoundFont();

/// Keeps FluidSynth's own messages off the terminal, from every thread; its
/// last error names the cause when loading a soundfont fails.
void routeFluidLog();
/// Loads the soundfont's `wanted` presets into a synthesiser made by
/// newFilteringSynth(); why it could not, or a null string.
QString loadSoundFont(fluid_synth_t* synth, const QString& path, const Presets& wanted);

/// The synthesiser's settings at the mix's rate and the songs' gain; the
/// caller deletes them. `effects`: reverb and chorus, as a listener hears them.
/// Null when FluidSynth cannot be had.
fluid_settings_t* newSynthSettings(bool effects);

/// The voices a synthesiser is made with. They size its queue of voice
/// events for good, some 4.6 KB a voice, which must hold every voice started
/// at one instant: at 128, a chord of 16 notes of 10 layers each. The songs
/// sound 30 to 250 voices at once, as the soundfont layers their notes and
/// rings them out: send() adds voices as they come.
constexpr int startPolyphony = 128;
/// Voices kept free beyond those sounding, more than any soundfont starts
/// for one note: FluidSynth takes a sounding voice for a new note when none
/// is free.
constexpr int spareVoices = 16;

/// Every note let go, held pedals too.
void releaseNotes(fluid_synth_t* synth);
/// The channels' controllers as General MIDI has them at power-on, for a
/// play that starts afresh; the instruments too when `instruments`. With
/// `levels`, each channel at its instrument's level.
void resetChannels(fluid_synth_t* synth, bool instruments, ChannelLevels* levels = nullptr);
/// One of the song's messages, as it falls due.
void send(fluid_synth_t* synth, const MidiSong& song, const MidiSong::Event& e, ChannelLevels& levels);
/// The song's own clock: frames from tick 0 at the mix's rate.
long long frameAt(const MidiSong& song, long tick);

}  // namespace platform::mci
