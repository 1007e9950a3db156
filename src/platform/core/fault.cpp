#include "platform/core/fault.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace platform {

void reportFault(const QString& line) { std::fprintf(stderr, "spazzatavolo: %s\n", line.toLocal8Bit().constData()); }

void warnOnce(const QString& line) {
  static std::mutex m;
  static std::set<QString> said;
  std::lock_guard held(m);
  // folded: the game spells one song ".mid" and ".MID", and a missing song
  // is one fault however it was spelled
  if (!said.insert(line.toCaseFolded()).second) return;
  reportFault(line);
}

}  // namespace platform
