#pragma once

namespace platform {

/// Seeds the generator from the clock. Two calls always give two different
/// seeds, even when the clock has not moved between them.
void randomize();

/// Uniform in [0, 1).
double rnd();

/// Tests: every later randomize() derives its seed from this one and the
/// number of calls, so a run is repeatable.
void useFixedSeed(unsigned long long seed);

}  // namespace platform
