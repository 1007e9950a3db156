// The sound output on the real clock (SDL's silent driver): after a while of
// silence the card is paused to spare the CPU, and the next sound must still
// be heard and end as it should.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/mci.h"

namespace {

TEST(RealTimeOutput, ACardSoundAfterLongSilenceIsStillHeardToItsEnd) {
  ASSERT_FALSE(platform::virtualTime());
  platform::MMControl sound("WaveAudio");
  int dones = 0;
  sound.setNotify(true);
  sound.onDone = [&dones](int) { ++dones; };
  sound.setFileName(QStringLiteral(SPAZZA_ASSETS_DIR "/carta.wav"));
  sound.setCommand("Open");
  const auto heard = [&](int expected) {
    platform::audio::takePeak();
    sound.setFrom(0);
    sound.setCommand("Play");
    const bool ended = platform::waitUntil([&] { return dones == expected; }, platform::now() + 10);
    EXPECT_TRUE(ended) << "sound " << expected << " never ended";
    EXPECT_GT(platform::audio::takePeak(), 0.01f) << "sound " << expected << " was not mixed";
  };
  platform::waitUntil([&] { return dones == 1; }, platform::now() + 10);  // the Done of the Open
  heard(2);
  // long enough for the idle card to be paused
  platform::waitUntil([] { return false; }, platform::now() + 2.5);
  heard(3);
  sound.setCommand("Close");
  platform::audio::close();
}

}  // namespace
