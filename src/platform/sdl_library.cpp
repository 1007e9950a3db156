#include "platform/sdl_library.h"

namespace platform::audio {

const SdlLibrary* sdlLibrary() {
  static SdlLibrary table;
  // the name it is installed under, found when the program was built
  static const bool loaded = SPAZZA_OPEN_LIBRARY(SPAZZA_SDL2_SONAME, QStringLiteral("SDL"),
                                                 QStringLiteral("the game plays without sound"), SPAZZA_SDL_FUNCTIONS);
  return loaded ? &table : nullptr;
}

}  // namespace platform::audio
