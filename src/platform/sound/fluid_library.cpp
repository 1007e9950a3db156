/*
 * Loads FluidSynth's function table once, on the first call, and returns it, or null if that load
 * failed.
 */
#include "platform/sound/fluid_library.h"

namespace platform::mci {

const FluidLibrary* fluidLibrary() {
  static FluidLibrary table;
  // Static, so the load is tried only once and every later call reuses its result.
  static const bool loaded = SPAZZA_OPEN_LIBRARY(libraries::fluidSynth, QStringLiteral("FluidSynth"),
                                                 QStringLiteral("the songs play in silence"), SPAZZA_FLUID_FUNCTIONS);
  return loaded ? &table : nullptr;
}

}  // namespace platform::mci
