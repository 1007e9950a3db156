// What waiting costs: CPU of an idle wait on the real clock, against a busy
// pump, and how close a one-second pause ends to its deadline.
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>

#include "cpu_time.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/timer.h"
#include "platform/forms/app.h"

namespace {
// Wall-clock seconds of `run` divided into the CPU seconds it used, so 1.0 is one core kept busy:
// 0.05 s of CPU over a 5 s wait gives 0.01.
double cpuShare(const std::function<void()>& run) {
  const double c0 = cpuSeconds(), t0 = platform::now();
  run();
  return (cpuSeconds() - c0) / (platform::now() - t0);
}
}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is built, so Qt takes the offscreen platform and the bench needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::initApplication();
  // The first argument, if given, is the length of each idle wait in seconds.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;

  // The predicate never holds, so only the deadline ends the wait.
  const double idle = cpuShare([&] { platform::waitUntil([] { return false; }, platform::now() + seconds); });
  // The reference: one second spent calling processEvents in a loop.
  const double busy = cpuShare([&] {
    const double end = platform::now() + 1.0;
    while (platform::now() < end) QCoreApplication::processEvents();
  });
  platform::Timer mascot(80, true);  // a mascot running during the wait
  const double ticking = cpuShare([&] { platform::waitUntil([] { return false; }, platform::now() + seconds); });
  mascot.setEnabled(false);

  // The largest overshoot, in seconds, of five one-second pauses past their deadlines; printed in
  // milliseconds.
  double worst = 0;
  for (int i = 0; i < 5; ++i) {
    const double deadline = platform::now() + 1.0;
    platform::waitUntil([] { return false; }, deadline);
    worst = std::max(worst, platform::now() - deadline);
  }

  std::printf("benchmark (offscreen Qt, real clock)          figure      compared with\n");
  std::printf("CPU of an idle %.0f s wait, share of one core   %6.2f %%    busy pump %.0f %%\n", seconds, idle * 100,
              busy * 100);
  std::printf("CPU of a wait with an 80 ms timer ticking    %6.2f %%    goal under 1 %%\n", ticking * 100);
  std::printf("latest end of a 1 s pause, 5 tries           %6.2f ms   goal within 5 ms\n", worst * 1000);
  return 0;
}
