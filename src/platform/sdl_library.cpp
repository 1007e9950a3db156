#include "platform/sdl_library.h"

#include "platform/shared_library.h"

namespace platform::audio {

const SdlLibrary* sdlLibrary() {
  static SdlLibrary library;
  // the name it is installed under, found when the program was built
  static const bool loaded = openLibrary(SPAZZA_SDL2_SONAME, QStringLiteral("SDL"),
                                         QStringLiteral("the game plays without sound"), [](void* handle) {
                                           bool complete = true;
#define SPAZZA_SDL_RESOLVE(name) SPAZZA_RESOLVE_INTO(library, handle, complete, name)
                                           SPAZZA_SDL_FUNCTIONS(SPAZZA_SDL_RESOLVE)
#undef SPAZZA_SDL_RESOLVE
                                           return complete;
                                         });
  return loaded ? &library : nullptr;
}

}  // namespace platform::audio
