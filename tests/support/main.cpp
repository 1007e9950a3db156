// Every suite runs with a QApplication on the offscreen platform, in virtual
// time (the *_realtime suites on the real clock) and with a fixed seed.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/random.h"
#include "platform/forms/app.h"
#include "support/fixture.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("SDL_AUDIODRIVER", qgetenv("SDL_AUDIODRIVER").isEmpty() ? "dummy" : qgetenv("SDL_AUDIODRIVER"));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  platform::initApplication();
  // a suite that must hear the real sound output runs on the real clock
  if (qgetenv("SPAZZA_TEST_CLOCK") != "real") platform::useVirtualTime();
  platform::useFixedSeed(1);
  platform::setStuckHandler(failStuckWait);
  return RUN_ALL_TESTS();
}
