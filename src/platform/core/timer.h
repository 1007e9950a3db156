#pragma once
#include <functional>

namespace platform {

/// A window timer: ticks every Interval milliseconds while Enabled, and
/// only while events are processed. An interval set inside a tick is the
/// delay to the next tick, measured from that tick.
class Timer {
 public:
  explicit Timer(int intervalMs = 0, bool enabled = false);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void setEnabled(bool on);
  int Interval() const { return interval_; }
  void setInterval(int ms);

  std::function<void()> onTimer;  ///< the tick handler (Timer1_Timer ...)

 private:
  friend struct TimerSchedule;
  void tick();
  void schedule(double from);
  int interval_;
  bool enabled_ = false;
  double due_ = 0;
  bool inTick_ = false;
  double tickTime_ = 0;
};

}  // namespace platform
