// Any bytes as the settings file: the reader never fails, every value it hands
// on is one the game can use, and what it reads writes back and reads the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "table/settings.h"

namespace {
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings reader: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const SettingsRead read = parseSettings(content);
  const Settings& s = read.values;
  check(s.song <= 12, "song out of range");
  check(s.playRate >= 1 && s.playRate <= 3, "play rate out of range");
  check(std::isfinite(s.scalePercent) && s.scalePercent > 0 && s.scalePercent <= maxScalePercent, "scale out of range");
  check(std::isnormal(s.scalePercent / 100), "a scale the game would keep as 0, or without its digits");

  const SettingsRead again = parseSettings(formatSettings(s.song, s.playRate, s.scalePercent));
  check(again.problems.isEmpty(), "what was written does not read back cleanly");
  check(again.values.song == s.song && again.values.playRate == s.playRate, "song or rate changed on the way");
  // seven significant digits survive the trip
  check(std::fabs(again.values.scalePercent - s.scalePercent) <= 1e-6f * s.scalePercent, "scale changed on the way");

  // a menu choice over it changes its own line and no value that was read
  const SettingsRead chosen = parseSettings(settingsWithChoice(content, 2, 1, s));
  check(chosen.problems.isEmpty(), "what a choice wrote does not read back cleanly");
  check(chosen.values.song == s.song && chosen.values.playRate == 1 && chosen.values.scalePercent == s.scalePercent,
        "a choice changed another line's value");
  return 0;
}
