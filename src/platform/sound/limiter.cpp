#include "platform/sound/limiter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::audio {

Limiter::Limiter(float ceiling, int lookahead, int releaseFrames)
    : ceiling_(ceiling),
      lookahead_(lookahead),
      release_(static_cast<float>(1 - std::exp(-1.0 / releaseFrames))),
      delayed_(static_cast<size_t>(lookahead) * 2, 0.0f),
      held_(static_cast<size_t>(lookahead) + 1, 0.0f),
      minValue_(static_cast<size_t>(lookahead) + 1),
      minFrame_(static_cast<size_t>(lookahead) + 1) {}

// Each frame's peak asks for the gain that brings it to the ceiling. The
// smallest of those asked over the look-ahead window, smoothed in release and
// then averaged over the same window, has come all the way down by the time
// the peak leaves the delay, since every frame of the average is held at or
// under what the peak asks for; and it comes down along a ramp, not a step.
void Limiter::process(float* samples, int frames) {
  // At rest, and nothing in the block over the ceiling: every frame would
  // ask for a gain of 1 and get exactly 1, so the block only goes through
  // the delay, as a song mostly does.
  const bool atRest = envelope_ == 1 && reduced_ == 0 && (minSize_ == 0 || minValue_[minHead_] == 1);
  if (atRest && std::all_of(samples, samples + 2 * frames, [this](float v) { return std::abs(v) <= ceiling_; })) {
    for (int i = 0; i < frames; ++i, ++frame_) {
      float* s = samples + 2 * i;
      float* d = delayed_.data() + 2 * (frame_ % lookahead_);
      std::swap(s[0], d[0]);
      std::swap(s[1], d[1]);
    }
    // as the last of those frames leaves the window
    minHead_ = 0;
    minSize_ = 1;
    minValue_[0] = 1;
    minFrame_[0] = frame_ - 1;
    reductionSum_ = 0;
    return;
  }
  const auto window = static_cast<int>(held_.size());
  const auto capacity = static_cast<int>(minValue_.size());
  for (int i = 0; i < frames; ++i, ++frame_) {
    float* s = samples + 2 * i;
    const float left = s[0];
    const float right = s[1];
    const float peak = std::max(std::abs(left), std::abs(right));
    const float wanted = peak > ceiling_ ? ceiling_ / peak : 1.0f;

    while (minSize_ > 0 && minFrame_[minHead_] < frame_ - lookahead_) {
      minHead_ = (minHead_ + 1) % capacity;
      --minSize_;
    }
    while (minSize_ > 0 && minValue_[(minHead_ + minSize_ - 1) % capacity] >= wanted) --minSize_;
    minValue_[(minHead_ + minSize_) % capacity] = wanted;
    minFrame_[(minHead_ + minSize_) % capacity] = frame_;
    ++minSize_;
    const float least = minValue_[minHead_];

    // The release's last 0.001 dB is a step nobody hears, and after it the
    // gain is exactly 1 again.
    if (least < envelope_)
      envelope_ = least;
    else
      envelope_ = least - envelope_ < 1e-4f ? least : envelope_ + (least - envelope_) * release_;

    const float reduction = 1.0f - envelope_;
    const int ring = static_cast<int>(frame_ % window);
    reductionSum_ += reduction - held_[ring];
    reduced_ += (reduction > 0) - (held_[ring] > 0);
    held_[ring] = reduction;
    if (reduced_ == 0) reductionSum_ = 0;
    const auto gain = static_cast<float>(1.0 - reductionSum_ / window);

    float* d = delayed_.data() + 2 * (frame_ % lookahead_);
    s[0] = d[0] * gain;
    s[1] = d[1] * gain;
    d[0] = left;
    d[1] = right;
  }
}

}  // namespace platform::audio
