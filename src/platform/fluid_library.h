#pragma once
// FluidSynth and the thirty-odd libraries under it (sound servers, codecs,
// GLib) are opened with the first song, on the soundfont loader's thread, so
// that the window never waits for them at start-up.
#include <fluidsynth.h>

#include "platform/shared_library.h"

namespace platform::mci {

// clang-format off
#define SPAZZA_FLUID_FUNCTIONS(X) \
  X(new_fluid_settings) \
  X(fluid_settings_setint) \
  X(fluid_settings_setnum) \
  X(new_fluid_synth) \
  X(delete_fluid_synth) \
  X(delete_fluid_settings) \
  X(fluid_set_log_function) \
  X(fluid_is_soundfont) \
  X(fluid_synth_sfload) \
  X(fluid_synth_sfunload) \
  X(fluid_synth_sfcount) \
  X(fluid_synth_get_sfont) \
  X(fluid_sfont_get_id) \
  X(fluid_synth_noteon) \
  X(fluid_synth_noteoff) \
  X(fluid_synth_key_pressure) \
  X(fluid_synth_cc) \
  X(fluid_synth_program_change) \
  X(fluid_synth_channel_pressure) \
  X(fluid_synth_pitch_bend) \
  X(fluid_synth_sysex) \
  X(fluid_synth_all_notes_off) \
  X(fluid_synth_all_sounds_off) \
  X(fluid_synth_get_active_voice_count) \
  X(fluid_synth_write_float) \
  X(fluid_synth_set_gen)
// clang-format on

struct FluidLibrary {
  SPAZZA_FLUID_FUNCTIONS(SPAZZA_LIBRARY_POINTER)
};

/// The library, opened at the first call from whichever thread; null, with
/// one line on stderr, when it cannot be had.
const FluidLibrary* fluidLibrary();

}  // namespace platform::mci
