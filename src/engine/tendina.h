#pragma once
// The curtain wipe, written once for any surface that draws lines: the
// windows, and a recorder in the tests that counts the lines.

/// Two half-height curtains in one colour, the upper one from the left edge
/// and the lower one from the right, one column a pass; then the colour
/// becomes the background.
template <class Surface, class Colour>
void tendinaOn(Surface& window, Colour colour) {
  const float sw = window.ScaleWidth();
  for (int x = 0; x <= sw; ++x) {
    const float col = static_cast<float>(x);
    window.line(col, 0, col, window.ScaleHeight() / 2 + 1, colour);
    window.line(sw - col, window.ScaleHeight(), sw - col, window.ScaleHeight() / 2, colour);
  }
  window.setBackColor(colour);
}
