/*
 * Opens SDL once, at the first call, through function-local statics, and returns its filled table,
 * or null when that failed.
 */
#include "platform/sound/sdl_library.h"

namespace platform::audio {

const SdlLibrary* sdlLibrary() {
  static SdlLibrary table;
  static const bool loaded = SPAZZA_OPEN_LIBRARY(libraries::sdl, QStringLiteral("SDL"),
                                                 QStringLiteral("the game plays without sound"), SPAZZA_SDL_FUNCTIONS);
  return loaded ? &table : nullptr;
}

}  // namespace platform::audio
