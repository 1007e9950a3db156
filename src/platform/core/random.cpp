/*
 * One shared 64-bit Mersenne Twister feeds rnd(). randomize() reseeds it from the wall clock, or
 * from the fixed seed once useFixedSeed was called, in both cases mixed with a count of calls, so
 * seeds differ even when the clock has not moved.
 */
#include "platform/core/random.h"

#include <chrono>
#include <random>

#include "platform/core/clock.h"

namespace platform {
namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 g{0x5eed};
  return g;
}
bool fixed = false;
unsigned long long fixedSeed = 0;
// Reset by useFixedSeed, so a fixed-seed run repeats its whole sequence of seeds.
unsigned long long calls = 0;

unsigned long long mix(unsigned long long x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
}  // namespace

void randomize() {
  ++calls;
  unsigned long long seed;
  if (fixed) {
    seed = mix(fixedSeed ^ mix(calls));
  } else {
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    seed = mix(static_cast<unsigned long long>(wall) ^ mix(calls));
  }
  generator().seed(seed);
}

// Keeps the top 53 bits, scaled by 2^-53.
double rnd() {
  // 53 random bits: strictly below 1
  return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

void useFixedSeed(unsigned long long seed) {
  fixed = true;
  fixedSeed = seed;
  calls = 0;
  generator().seed(mix(seed));
}

}  // namespace platform
