/*
 * Names the libraries loaded at run time and opens one with dlopen, then has the caller's resolver
 * fill its function table; either failure is reported through warnOnce and yields false.
 */
#include "platform/sound/shared_library.h"

#include "platform/core/fault.h"

namespace platform {

// the sonames the libraries the program was built with record
const char* const libraries::fluidSynth = SPAZZA_FLUIDSYNTH_SONAME;
const char* const libraries::sdl = SPAZZA_SDL2_SONAME;
const char* const libraries::alsa = "libasound.so.2";
const char* const libraries::glib = "libglib-2.0.so.0";

bool openLibrary(const char* soname, const QString& what, const QString& consequence,
                 const std::function<bool(void* handle)>& resolve) {
  // RTLD_NOW makes a broken library fail here rather than at a later call; RTLD_LOCAL keeps its
  // symbols out of the global scope.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    warnOnce(QStringLiteral("cannot open %1 (%2): %3").arg(what, QString::fromLocal8Bit(dlerror()), consequence));
    return false;
  }
  if (!resolve(handle)) {
    warnOnce(
        QStringLiteral("%1 (%2) lacks functions the program needs: %3").arg(what, QLatin1String(soname), consequence));
    return false;
  }
  return true;
}

}  // namespace platform
