#pragma once
// Libraries the program opens at run time, when it first needs them, rather
// than at its start: FluidSynth for the songs, SDL for the sound output.
#include <dlfcn.h>

#include <QString>
#include <functional>

namespace platform {

/// Opens the library `soname` and has `resolve` fill the caller's table of
/// its functions from the handle; `resolve` says whether all were found.
/// False, with one line on stderr naming `what` and ending with
/// `consequence`, when the library cannot be opened or lacks a function.
bool openLibrary(const char* soname, const QString& what, const QString& consequence,
                 const std::function<bool(void* handle)>& resolve);

}  // namespace platform

/// Inside a `resolve`: looks up one function into `table`, clearing `complete` when it is missing.
#define SPAZZA_RESOLVE_INTO(table, handle, complete, name)                \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && table.name != nullptr;
