#include "engine/pause.h"

#include "engine/game_table.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"

int effectiveRate(int velocita) { return velocita == 10 || velocita == 20 || velocita == 30 ? velocita : 20; }

float pauseSeconds(float t, int velocita) { return t * 10.0f / static_cast<float>(effectiveRate(velocita)); }

void GameTable::ritardo(float t) {
  const float d = pauseSeconds(t, velocita);
  // the monotonic clock: a pause across midnight lasts its length
  const double fine = platform::now() + d;
  if (!(d > 0)) return;  // no events processed for a pause of nothing
  platform::waitUntil([] { return false; }, fine);
}
