#include "platform/fluid_library.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/mci_device.h"

namespace platform::mci {

const FluidLibrary* fluidLibrary() {
  static std::once_flag once;
  static FluidLibrary library;
  static bool loaded = false;
  std::call_once(once, [] {
    // the name it is installed under, found when the program was built
    void* handle = dlopen(SPAZZA_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      warnOnce(QStringLiteral("cannot open FluidSynth (%1): the songs play in silence")
                   .arg(QString::fromLocal8Bit(dlerror())));
      return;
    }
    bool complete = true;
#define SPAZZA_FLUID_RESOLVE(name)                                          \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && library.name != nullptr;
    SPAZZA_FLUID_FUNCTIONS(SPAZZA_FLUID_RESOLVE)
#undef SPAZZA_FLUID_RESOLVE
    if (!complete) {
      warnOnce(QStringLiteral("FluidSynth (%1) lacks functions the songs need: they play in silence")
                   .arg(QLatin1String(SPAZZA_FLUIDSYNTH_SONAME)));
      return;
    }
    loaded = true;
  });
  return loaded ? &library : nullptr;
}

}  // namespace platform::mci
