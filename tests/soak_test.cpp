// Long play: whole matches of every type from the launch of the program,
// the scripted player at the mouse, the start screen, the hands, the score
// sheet and its CONTINUE and NEW GAME, with every hand checked on the way.
// SPAZZA_SOAK_MATCHES sets how many matches (default 12) for longer runs.
#include <QLatin1String>
#include <cstdlib>

#include "engine/modScopa.h"
#include "platform/core/random.h"
#include "support/fixture.h"
#include "support/match_watch.h"
#include "support/scripted_player.h"

namespace {

int envCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

class Soak : public GameFixture {};

TEST_F(Soak, WholeMatchesOfEveryTypeFromLaunch) {
  const int matches = envCount("SPAZZA_SOAK_MATCHES", 12);
  ScriptedPlayer player(11);
  player.wrongFirstChance = 0.2;
  player.gameType = 0;
  player.install();
  MatchWatch watch;

  table().Show();  // start-up, then the activation enters the first match
  int ended = 0;
  while (ended < matches && watch.faults < 5) {
    const int scored = watch.handsScored;
    ASSERT_TRUE(watch.waitForScoredHand())
        << "no hand was scored; " << watch.handsStarted << " started, " << scored << " scored";
    ASSERT_EQ(watch.handsScored, scored + 1) << "more than one hand ran before the sheet's button was pressed";
    ASSERT_TRUE(sheet().Visible());
    if (sheet().Command1.Caption() == QLatin1String("NEW GAME")) {
      EXPECT_EQ(tipoPartita, player.gameType) << "the match was not of the type chosen";
      ++ended;
      player.gameType = ended % 3;
    }
    sheet().Command1.click();
  }
  EXPECT_EQ(watch.faults, 0);
  const int each = matches / 3;
  for (int type = 0; type <= 2; ++type) EXPECT_GE(watch.matchesEnded[type], each) << "matches of type " << type;
  // a single game level after its hand is played again; the others take several hands
  EXPECT_GT(watch.handsScored, matches + each);
  std::printf("%d matches, %d hands, %d wrong marks taken back\n", ended, watch.handsScored, player.wrongMarks);
}

}  // namespace
