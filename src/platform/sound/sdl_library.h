#pragma once
// SDL and the libraries under it (X11, Wayland, sound servers) are opened
// with the sound devices, after the window's first frame, so that the
// program does not load them before it can show anything.
#include <SDL.h>

#include "platform/sound/shared_library.h"

namespace platform::audio {

// clang-format off
#define SPAZZA_SDL_FUNCTIONS(X) \
  X(SDL_AudioInit) \
  X(SDL_AudioQuit) \
  X(SDL_OpenAudioDevice) \
  X(SDL_CloseAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_GetError) \
  X(SDL_TLSCleanup) \
  X(SDL_SetHint) \
  X(SDL_RWFromConstMem) \
  X(SDL_LoadWAV_RW) \
  X(SDL_FreeWAV) \
  X(SDL_NewAudioStream) \
  X(SDL_FreeAudioStream) \
  X(SDL_AudioStreamPut) \
  X(SDL_AudioStreamGet) \
  X(SDL_AudioStreamAvailable) \
  X(SDL_AudioStreamFlush)
// clang-format on

struct SdlLibrary {
  SPAZZA_SDL_FUNCTIONS(SPAZZA_LIBRARY_POINTER)
};

/// The library, opened at the first call from whichever thread; null, with
/// one line on stderr, when it cannot be had.
const SdlLibrary* sdlLibrary();

}  // namespace platform::audio
