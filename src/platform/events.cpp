#include "platform/events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace {
constexpr double frameSeconds = 1.0 / 60.0;
// virtual time: how far an idle pass may move the clock when nothing is due
constexpr double idleStep = 0.05;
constexpr int stuckPasses = 2000;
// virtual time: a wait with no deadline that runs this long (timers ticking,
// nobody answering) is a test that forgot to play its part
constexpr double longestVirtualWait = 3600.0;

std::mutex queueMutex;
std::deque<std::function<void()>> queue;
bool drawn = false;
double lastFrame = -1.0;
std::function<bool()> idleHook;
// Set when a post() ran from Qt's own event processing, which a virtual pass
// must count as work like its own drain.
bool ranFromQt = false;
std::function<void()> stuckHandler;
std::function<double()> nextTickDue = [] { return noDeadline; };
std::function<void()> runDueTicks = [] {};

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
  runDueTicks();
  if (busy || !queueEmpty()) return true;
  const double next = std::min(nextTickDue(), deadline);
  if (std::isfinite(next)) {
    if (next > now()) advanceVirtualTime(next - now());
    runDueTicks();
    return true;
  }
  if (idleHook && idleHook()) return true;
  advanceVirtualTime(idleStep);  // devices that run on time may still post
  return !queueEmpty();
}

void presentFrame() {
  drawn = false;
  if (virtualTime()) {
    advanceVirtualTime(frameSeconds);
    runDueTicks();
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
  runDueTicks();
  if (drawn) presentFrame();
}

bool waitUntil(const std::function<bool()>& cond, double deadline) {
  int idle = 0;
  const double started = now();
  while (!cond()) {
    if (now() >= deadline) return false;
    if (virtualTime()) {
      const bool busy = virtualPass(deadline);
      const bool endless = !std::isfinite(deadline) && now() - started > longestVirtualWait;
      if (busy && !endless) {
        idle = 0;
      } else if (++idle > stuckPasses || endless) {
        if (stuckHandler) {
          stuckHandler();
        } else {
          std::fputs("spazzatavolo: a wait can never end (virtual time, nothing pending)\n", stderr);
          std::abort();
        }
        return cond();
      }
    } else {
      drainQueue();
      if (cond()) break;
      blockUntil(std::min(deadline, nextTickDue()));
      drainQueue();
      runDueTicks();
    }
  }
  return true;
}

void frameDrawn() { drawn = true; }

void setIdleHook(std::function<bool()> hook) { idleHook = std::move(hook); }

void setStuckHandler(std::function<void()> handler) { stuckHandler = std::move(handler); }

void setNextTickSource(std::function<double()> nextDue, std::function<void()> runDue) {
  nextTickDue = std::move(nextDue);
  runDueTicks = std::move(runDue);
}

}  // namespace platform
