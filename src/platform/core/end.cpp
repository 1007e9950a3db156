/*
 * Runs registered end actions in registration order, flushes stdout and stderr, then leaves
 * through _exit(0), skipping static destructors and atexit handlers.
 */
#include "platform/core/end.h"

#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace platform {
namespace {
std::vector<std::function<void()>>& endActions() {
  static std::vector<std::function<void()>> a;
  return a;
}
}  // namespace

void atEnd(std::function<void()> fn) { endActions().push_back(std::move(fn)); }

void End() {
  for (auto& fn : endActions()) fn();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace platform
