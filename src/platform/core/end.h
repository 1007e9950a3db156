#pragma once
#include <functional>

namespace platform {

/// Ends the program at once from wherever it is, inside any number of nested
/// waits: what atEnd registered is closed (the sound output), then the
/// process leaves.
[[noreturn]] void End();

/// Registers something that End must close first (the sound output).
void atEnd(std::function<void()> fn);

}  // namespace platform
