/*
 * now() reads seconds since origin from the steady clock, or returns virtualNow once
 * useVirtualTime is called. advanceVirtualTime then moves that reading and calls every listener
 * with the step from its old value to its new one.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <map>

namespace platform {
namespace {
using Steady = std::chrono::steady_clock;
// origin is taken at static initialisation, so real readings start near 0.
const Steady::time_point origin = Steady::now();
bool isVirtual = false;
double virtualNow = 0.0;
std::map<int, TimeListener>& listeners() {
  static std::map<int, TimeListener> l;
  return l;
}
int nextListener = 1;
}  // namespace

double now() {
  if (isVirtual) return virtualNow;
  return std::chrono::duration<double>(Steady::now() - origin).count();
}

void useVirtualTime() {
  isVirtual = true;
  virtualNow = 0.0;
}

bool virtualTime() { return isVirtual; }

void advanceVirtualTime(double seconds) {
  // Zero, negative or real-time calls change nothing and notify no listener.
  if (!isVirtual || seconds <= 0) return;
  const double from = virtualNow;
  virtualNow += seconds;
  // copy: a listener may remove itself
  auto current = listeners();
  for (auto& [id, l] : current) l(from, virtualNow);
}

int addTimeListener(TimeListener listener) {
  const int id = nextListener++;
  listeners()[id] = std::move(listener);
  return id;
}

void removeTimeListener(int id) { listeners().erase(id); }

}  // namespace platform
