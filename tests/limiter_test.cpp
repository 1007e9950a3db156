// The output's limiter: nothing it lets through passes the ceiling, a mix
// under the ceiling passes unchanged but for the look-ahead delay, and the
// gain comes back after a peak.
#include "platform/sound/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr float ceiling = 0.891f;  // -1 dBFS
constexpr int lookahead = 64;
constexpr int release = 1764;  // 40 ms

// Interleaved stereo, `frames` long, each frame from its index.
std::vector<float> signal(int frames, const std::function<float(int)>& sample) {
  std::vector<float> s;
  for (int i = 0; i < frames; ++i) {
    const float v = sample(i);
    s.push_back(v);
    s.push_back(-0.5f * v);
  }
  return s;
}

// Through a fresh limiter in blocks of an awkward size, as the sound card asks.
std::vector<float> limited(std::vector<float> s) {
  platform::audio::Limiter limiter(ceiling, lookahead, release);
  const int frames = static_cast<int>(s.size() / 2);
  for (int at = 0; at < frames; at += 333) limiter.process(s.data() + 2 * at, std::min(333, frames - at));
  return s;
}

float loudest(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

float sine(int i, float amplitude) { return amplitude * std::sin(2 * static_cast<float>(M_PI) * 440 * i / 44100); }

TEST(Limiter, NothingPassesTheCeiling) {
  struct Case {
    const char* name;
    std::vector<float> in;
    float expectedPeak;  // of what comes out
  };
  // clang-format off
  const Case cases[] = {
      {"silence",                       signal(4000, [](int) { return 0.0f; }),                               0.0f},
      {"a single full-scale spike",     signal(4000, [](int i) { return i == 1000 ? 1.0f : 0.0f; }),          ceiling},
      {"a spike on the very first frame", signal(4000, [](int i) { return i == 0 ? -1.0f : 0.0f; }),          ceiling},
      {"a square burst at +6 dB",       signal(8000, [](int i) { return i >= 2000 && i < 6000 ? (i / 50 % 2 ? 2.0f : -2.0f) : 0.0f; }), ceiling},
      {"a sine at +12 dB over a quiet one", signal(20000, [](int i) { return sine(i, i > 5000 && i < 9000 ? 4.0f : 0.3f); }), ceiling},
      {"a quiet sine",                  signal(4000, [](int i) { return sine(i, 0.5f); }),                    0.5f},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out = limited(c.in);
    EXPECT_LE(loudest(out), ceiling * 1.00001f);
    EXPECT_NEAR(loudest(out), c.expectedPeak, 0.01f);
  }
}

TEST(Limiter, AMixUnderTheCeilingPassesUnchangedAfterTheLookAhead) {
  const std::vector<float> in = signal(10000, [](int i) { return sine(i, 0.88f) * (i % 7 == 0 ? -1 : 1); });
  const std::vector<float> out = limited(in);
  for (size_t i = 0; i < 2 * lookahead; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  for (size_t i = 2 * lookahead; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 2 * lookahead]) << i;
}

TEST(Limiter, TheGainComesBackAfterAPeakAndThenPassesUnchanged) {
  // a burst, then a quiet tone: held down at first, whole again within a
  // few times the release
  const std::vector<float> in = signal(30000, [](int i) { return i < 1000 ? sine(i, 3.0f) : sine(i, 0.3f); });
  const std::vector<float> out = limited(in);
  const size_t afterBurst = 2 * (1000 + lookahead);
  EXPECT_LT(loudest(out, afterBurst, afterBurst + 2 * 200), 0.3f * 0.8f) << "no release: the gain jumped back";
  const size_t whole = afterBurst + 2 * 12 * release;
  for (size_t i = whole; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 2 * lookahead]) << i;
}

}  // namespace
