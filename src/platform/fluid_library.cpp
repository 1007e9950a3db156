#include "platform/fluid_library.h"

#include "platform/shared_library.h"

namespace platform::mci {

const FluidLibrary* fluidLibrary() {
  static FluidLibrary library;
  // the name it is installed under, found when the program was built
  static const bool loaded = openLibrary(SPAZZA_FLUIDSYNTH_SONAME, QStringLiteral("FluidSynth"),
                                         QStringLiteral("the songs play in silence"), [](void* handle) {
                                           bool complete = true;
#define SPAZZA_FLUID_RESOLVE(name) SPAZZA_RESOLVE_INTO(library, handle, complete, name)
                                           SPAZZA_FLUID_FUNCTIONS(SPAZZA_FLUID_RESOLVE)
#undef SPAZZA_FLUID_RESOLVE
                                           return complete;
                                         });
  return loaded ? &library : nullptr;
}

}  // namespace platform::mci
