#include "engine/modScopa.h"

void tendina(platform::Form& window, platform::Colour colour) {
  // two half-height curtains: the upper from the left, the lower from the right
  const float sw = window.ScaleWidth();
  for (int x = 0; x <= sw; ++x) {
    window.line(static_cast<float>(x), 0, static_cast<float>(x), window.ScaleHeight() / 2 + 1, colour);
    window.line(sw - static_cast<float>(x), window.ScaleHeight(), sw - static_cast<float>(x), window.ScaleHeight() / 2, colour);
  }
  window.setBackColor(colour);
}
