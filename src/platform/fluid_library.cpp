#include "platform/fluid_library.h"

namespace platform::mci {

const FluidLibrary* fluidLibrary() {
  static FluidLibrary table;
  // the name it is installed under, found when the program was built
  static const bool loaded = SPAZZA_OPEN_LIBRARY(SPAZZA_FLUIDSYNTH_SONAME, QStringLiteral("FluidSynth"),
                                                 QStringLiteral("the songs play in silence"), SPAZZA_FLUID_FUNCTIONS);
  return loaded ? &table : nullptr;
}

}  // namespace platform::mci
