#pragma once
// Libraries the program opens at run time, when it first needs them, rather
// than at its start: FluidSynth for the songs, SDL for the sound output.
#include <dlfcn.h>

#include <QString>
#include <functional>

namespace platform {

/// The libraries the program opens at run time, each by its soname, which
/// stays the same across the library's point updates.
namespace libraries {
extern const char* const fluidSynth;
extern const char* const sdl;
extern const char* const alsa;  // only to quieten it, as SDL loads it
extern const char* const glib;  // only to quieten it, as FluidSynth loads it
}  // namespace libraries

/// Opens the library `soname` and has `resolve` fill the caller's table of
/// its functions from the handle; `resolve` says whether all were found.
/// False, with one line on stderr naming `what` and ending with
/// `consequence`, when the library cannot be opened or lacks a function.
bool openLibrary(const char* soname, const QString& what, const QString& consequence,
                 const std::function<bool(void* handle)>& resolve);

}  // namespace platform

/// In a table of a library's functions: a pointer to one, by its name.
#define SPAZZA_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;

/// Opens `soname` and fills the caller's static `table` with the functions
/// that the X-macro `LIST` names; whether it could, as openLibrary says.
#define SPAZZA_OPEN_LIBRARY(soname, what, consequence, LIST)            \
  ::platform::openLibrary(soname, what, consequence, [](void* handle) { \
    bool complete = true;                                               \
    LIST(SPAZZA_LIBRARY_RESOLVE)                                        \
    return complete;                                                    \
  })
#define SPAZZA_LIBRARY_RESOLVE(name)                                      \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && table.name != nullptr;
