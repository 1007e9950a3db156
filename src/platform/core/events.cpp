#include "platform/core/events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/fault.h"
#include "platform/core/timer_schedule.h"

namespace platform {
namespace {
constexpr double frameSeconds = 1.0 / 60.0;
// virtual time: how far an idle pass may move the clock when nothing is due
constexpr double idleStep = 0.05;
constexpr int stuckPasses = 2000;
// virtual time: a wait with no deadline that runs this long (timers ticking,
// nobody answering) is a test that forgot to play its part
constexpr double longestVirtualWait = 3600.0;
// Virtual time: passes that all find something to do while the clock stands
// still. A game that moves on pauses before long, and a pause moves the
// clock; a driver that keeps pressing while the game never gets what it waits
// for would spin for ever. Both bounds must be passed: the count keeps a slow
// machine from taking a long busy stretch for a stuck one, the real seconds
// keep a fast one from it.
constexpr long frozenPassesLimit = 10000;
constexpr std::chrono::seconds frozenRealLimit{2};

std::mutex queueMutex;
std::deque<std::function<void()>> queue;
bool drawn = false;
double lastFrame = -1.0;
std::function<bool()> idleHook;
// Set when a post() ran from Qt's own event processing, which a virtual pass
// must count as work like its own drain.
bool ranFromQt = false;
StuckHandler stuckHandler;
std::vector<CallSite> waitsUnderWay;  // innermost last

// Since when the virtual clock has stood at one reading.
struct Frozen {
  double at = -1;
  long passes = 0;
  std::chrono::steady_clock::time_point since;
};
Frozen frozen;

// Runs what post() queued; returns whether anything ran.
bool drainQueue() {
  bool ran = false;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queueMutex);
      if (queue.empty()) return ran;
      fn = std::move(queue.front());
      queue.pop_front();
    }
    fn();
    ran = true;
  }
}

bool queueEmpty() {
  std::lock_guard lock(queueMutex);
  return queue.empty();
}

QTimer& wakeTimer() {
  static QTimer* t = [] {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
  }();
  return *t;
}

// Real time: block for at most until `until`, or the next event. A wait whose
// condition changes by itself is still looked at now and then.
constexpr double longestBlock = 0.25;
void blockUntil(double until) {
  until = std::min(until, now() + longestBlock);
  {
    const double ms = std::max(0.0, (until - now()) * 1000.0);
    wakeTimer().start(static_cast<int>(std::ceil(ms)));
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wakeTimer().stop();
}

// Virtual time: process what is pending; when nothing is, move the clock.
// Returns false when the pass found nothing at all to do.
bool virtualPass(double deadline) {
  ranFromQt = false;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  bool busy = drainQueue() || ranFromQt;
  timers::runDue();
  if (busy || !queueEmpty()) return true;
  const double next = std::min(timers::nextDue(), deadline);
  if (std::isfinite(next)) {
    if (next > now()) advanceVirtualTime(next - now());
    timers::runDue();
    return true;
  }
  if (idleHook && idleHook()) return true;
  advanceVirtualTime(idleStep);  // devices that run on time may still post
  return !queueEmpty();
}

// Counts a pass of a virtual-time wait. Past both bounds of a clock standing
// still, says so; else empty.
std::string clockStoodStill() {
  const auto real = std::chrono::steady_clock::now();
  if (now() != frozen.at) {
    frozen = {now(), 0, real};
    return {};
  }
  const std::chrono::duration<double> still = real - frozen.since;
  if (++frozen.passes <= frozenPassesLimit || still < frozenRealLimit) return {};
  char what[160];
  std::snprintf(
      what, sizeof what,
      "%ld passes in a row had something to do over %.1f s of real time, the virtual clock standing at %.3f s",
      frozen.passes, still.count(), now());
  return what;
}

std::string waitsText() {
  std::string text;
  for (auto w = waitsUnderWay.rbegin(); w != waitsUnderWay.rend(); ++w) {
    std::string file = w->file;
    file.erase(0, file.rfind('/') + 1);
    text += (w == waitsUnderWay.rbegin() ? "waiting at " : ", inside ") + file + ":" + std::to_string(w->line) + " (" +
            w->function + ")";
  }
  return text;
}

void reportStuck(const std::string& what) {
  const std::string why = what + "; " + waitsText();
  frozen = {};
  if (stuckHandler) {
    stuckHandler(why);
    return;
  }
  reportFault(QStringLiteral("a wait can never end: %1").arg(QString::fromStdString(why)));
  std::abort();
}

void presentFrame() {
  drawn = false;
  if (virtualTime()) {
    advanceVirtualTime(frameSeconds);
    timers::runDue();
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);  // paints the frame
  const double due = std::max(lastFrame + frameSeconds, now());
  while (now() < due - 0.0005) blockUntil(due);
  lastFrame = now();
}
}  // namespace

void post(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMutex);
    queue.push_back(std::move(fn));
  }
  // wake the window thread; the queued call itself drains the queue
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { ranFromQt = drainQueue() || ranFromQt; }, Qt::QueuedConnection);
}

void doEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  drainQueue();
  timers::runDue();
  if (drawn) presentFrame();
}

bool waitUntil(const std::function<bool()>& cond, double deadline, CallSite where) {
  waitsUnderWay.push_back(where);
  struct Leave {
    ~Leave() { waitsUnderWay.pop_back(); }
  } leave;
  int idle = 0;
  const double started = now();
  while (!cond()) {
    if (now() >= deadline) return false;
    if (virtualTime()) {
      const bool busy = virtualPass(deadline);
      if (const std::string still = clockStoodStill(); !still.empty()) {
        reportStuck(still);
        return cond();
      }
      const bool endless = !std::isfinite(deadline) && now() - started > longestVirtualWait;
      if (busy && !endless) {
        idle = 0;
      } else if (++idle > stuckPasses || endless) {
        reportStuck(endless ? "an hour of virtual time went by with no end" : "nothing pending and nothing to do");
        return cond();
      }
    } else {
      drainQueue();
      if (cond()) break;
      blockUntil(std::min(deadline, timers::nextDue()));
      drainQueue();
      timers::runDue();
    }
  }
  return true;
}

void frameDrawn() { drawn = true; }

void setIdleHook(std::function<bool()> hook) { idleHook = std::move(hook); }

StuckHandler setStuckHandler(StuckHandler handler) { return std::exchange(stuckHandler, std::move(handler)); }

}  // namespace platform
