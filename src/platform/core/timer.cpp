#include "platform/core/timer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/timer_schedule.h"

namespace platform {

// The scheduler: the only code that reads a timer's due time or ticks it.
struct TimerSchedule {
  static std::vector<Timer*>& active() {
    static std::vector<Timer*> timers;
    return timers;
  }

  static double earliestDue() {
    double t = noDeadline;
    for (Timer* timer : active()) t = std::min(t, timer->due_);
    return t;
  }

  // In real time one precise Qt timer wakes the event loop for the earliest
  // tick, so timers tick in the idle loop as well as inside the game's waits.
  static QTimer* realWake() {
    static QTimer* t = [] {
      auto* timer = new QTimer(QCoreApplication::instance());
      timer->setSingleShot(true);
      timer->setTimerType(Qt::PreciseTimer);
      QObject::connect(timer, &QTimer::timeout, [] { runDue(); });
      return timer;
    }();
    return t;
  }

  static void rearm() {
    if (virtualTime() || !QCoreApplication::instance()) return;
    const double due = earliestDue();
    if (!std::isfinite(due)) {
      realWake()->stop();
      return;
    }
    realWake()->start(static_cast<int>(std::ceil(std::max(0.0, (due - now()) * 1000.0))));
  }

  static void runDue() {
    // one tick per timer per pass, in order of due time; a handler may
    // enable or disable any timer
    for (int guard = 0; guard < 64; ++guard) {
      Timer* next = nullptr;
      for (Timer* t : active())
        if (t->due_ <= now() + 1e-9 && (!next || t->due_ < next->due_)) next = t;
      if (!next) break;
      next->tick();
    }
    TimerSchedule::rearm();
  }
};

double timers::nextDue() { return TimerSchedule::earliestDue(); }

void timers::runDue() { TimerSchedule::runDue(); }

Timer::Timer(int intervalMs, bool enabled) : interval_(intervalMs) { setEnabled(enabled); }

Timer::~Timer() { setEnabled(false); }

void Timer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  auto& list = TimerSchedule::active();
  if (on) {
    list.push_back(this);
    schedule(now());
  } else {
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    TimerSchedule::rearm();
  }
}

void Timer::setInterval(int ms) {
  interval_ = ms;
  if (enabled_) schedule(inTick_ ? tickTime_ : now());
}

void Timer::schedule(double from) {
  // a zero interval never ticks, as with any window timer
  due_ = interval_ > 0 ? from + interval_ / 1000.0 : noDeadline;
  TimerSchedule::rearm();
}

void Timer::tick() {
  inTick_ = true;
  // a late tick counts from now, so a stalled loop does not fire a burst
  tickTime_ = std::max(due_, now() - interval_ / 1000.0);
  schedule(tickTime_);
  if (onTimer) onTimer();
  inTick_ = false;
}

}  // namespace platform
