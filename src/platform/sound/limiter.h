#pragma once
#include <vector>

namespace platform::audio {

/// A look-ahead peak limiter for the output's interleaved stereo: song and
/// card together never pass the ceiling, and a mix that stays under it comes
/// out unchanged, only later by the look-ahead. The gain is the same on both
/// sides, so nothing moves in the stereo picture.
class Limiter {
 public:
  /// `lookahead` frames of delay, at least 1; `releaseFrames` for the gain to
  /// come most of the way back after a peak.
  Limiter(float ceiling, int lookahead, int releaseFrames);

  /// In place: `frames` frames in, as many out, `lookahead` frames later.
  void process(float* samples, int frames);

 private:
  float ceiling_;
  int lookahead_;
  float release_;  // share of the distance to the wanted gain made up a frame
  // The last lookahead + 1 frames: the input delayed, and the gain that
  // each frame's peak asks for, smoothed in release.
  std::vector<float> delayed_;  // interleaved
  std::vector<float> held_;
  // The smallest wanted gain over the window, as a queue of rising minima.
  std::vector<float> minValue_;
  std::vector<long long> minFrame_;
  int minHead_ = 0;
  int minSize_ = 0;
  long long frame_ = 0;
  float envelope_ = 1;
  // The box average over the window of 1 - envelope: exactly 0, and so the
  // gain exactly 1, whenever no frame in the window is held down.
  double reductionSum_ = 0;
  int reduced_ = 0;
};

}  // namespace platform::audio
