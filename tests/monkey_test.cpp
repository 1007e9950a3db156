// A restless player: beside the scripted player, random presses anywhere on
// both windows, clicks on whatever control shows, menu choices and switches
// between the windows, at any moment of the title, the start screen, the
// hands and the sheet. The game must neither crash nor hang, never run a
// hand inside a hand, and score every hand once and right.
// SPAZZA_MONKEY_MATCHES sets how many matches each seed plays (default 6),
// and SPAZZA_MONKEY_SEED one seed in place of the list below, for longer or
// other runs.
#include <QLatin1String>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/timer.h"
#include "platform/forms/controls.h"
#include "support/fixture.h"
#include "support/match_watch.h"
#include "support/scripted_player.h"
#include "support/table_layout.h"

namespace {

int envCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

class Monkey {
 public:
  Monkey(unsigned seed, MatchWatch& watch) : rng_(seed), watch_(watch) {}

  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // One thing a restless hand might do.
  void act() {
    begin();
    FrmScopa* t = frmscopaForm().peek();
    FrmScore* s = frmscoreForm().peek();
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        if (t) t->pressMouse(float(pick(800)), float(pick(600)), 1 + pick(2));
        break;
      case 3:
        if (s) s->pressMouse(float(pick(800)), float(pick(600)), 1);
        break;
      case 4:
      case 5:
        clickAControl(t, s);
        break;
      case 6:
        if (t) chooseAMenu(*t);
        break;
      case 7:
        switchWindows(t, s, 0.5);
        break;
      default:
        break;  // a hand resting on the mouse
    }
  }

  // The moment a hand ends, before the sheet has come up and scored it:
  // mostly a click on the table, now and then on the sheet.
  void actAsTheHandEnds() {
    begin();
    switchWindows(frmscopaForm().peek(), frmscoreForm().peek(), 0.7);
  }

  int actions = 0;

 private:
  void begin() {
    ++actions;
    // A switch may enter the next hand in the same pass of the queue as the
    // last one's scoring, with no wait between: the watch takes the scoring
    // first, before the new deal overwrites the piles.
    platform::post([this, token = std::weak_ptr<int>(alive_)] {
      if (!token.expired()) watch_.look();
    });
  }

  void switchWindows(FrmScopa* t, FrmScore* s, double toTable) {
    if (t && chance() < toTable) {
      t->userActivate();
    } else if (s) {
      s->userActivate();
    }
  }

  void clickAControl(FrmScopa* t, FrmScore* s) {
    std::vector<platform::Control*> shown;
    for (platform::Form* f : {static_cast<platform::Form*>(t), static_cast<platform::Form*>(s)}) {
      if (!f || !f->Visible()) continue;
      for (platform::Control* c : f->Controls())
        if (c->Visible() && c->onClick && !(s && c == &s->Command2)) shown.push_back(c);  // QUIT ends the run
    }
    if (shown.empty()) return;
    platform::Control* c = shown[static_cast<std::size_t>(pick(static_cast<int>(shown.size())))];
    if (auto* b = dynamic_cast<platform::CommandButton*>(c)) {
      b->click();
    } else if (auto* o = dynamic_cast<platform::OptionButton*>(c)) {
      o->click();
    } else {
      c->onClick();
    }
  }

  void chooseAMenu(FrmScopa& t) {
    switch (pick(5)) {
      case 0:
        t.velocita_gioco(1 + pick(3)).click();
        break;
      case 1:
        t.english.click();
        break;
      case 2:
        t.Italiano.click();
        break;
      case 3:
        t.menu_about.click();
        break;
      default:
        // a song now and then; mostly none, as the sequencer has no sound font here
        t.canzoni(chance() < 0.7 ? 0 : pick(13)).click();
        break;
    }
  }

  std::mt19937 rng_;
  MatchWatch& watch_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for looks still queued when the run ends
};

class MonkeyTest : public GameFixture {
 protected:
  // A hand of a match to 11, the computer dealing, played to its last card;
  // the sheet is then due to score it.
  void playAHandOfAMatch() {
    tipoPartita = 1;
    rigaPunti = 0;
    mazziere = 2;
    ScriptedPlayer player(5);
    player.install();
    FrmScopa& t = table();
    setUpTable(t);
    t.Mescola();
    t.daicarte();
    t.gioco();
  }
};

// The seeds that every run plays, each its own monkey and player; a seed in
// SPAZZA_MONKEY_SEED plays that one alone.
std::vector<unsigned> seeds() {
  if (const int one = envCount("SPAZZA_MONKEY_SEED", 0); one > 0) return {static_cast<unsigned>(one)};
  return {29, 104, 107, 109, 111, 115};
}

class MonkeyRun : public MonkeyTest, public testing::WithParamInterface<unsigned> {};

TEST_P(MonkeyRun, RandomPressesMenusAndSwitchesDuringWholeMatches) {
  const int matches = envCount("SPAZZA_MONKEY_MATCHES", 6);
  const unsigned seed = GetParam();
  ScriptedPlayer player(seed + 1);
  player.install();  // also presses GO on the start screen
  MatchWatch watch;
  Monkey monkey(seed, watch);

  // The player gets the idle passes, the monkey some of them; and while time
  // runs (pauses, slides, the title, the start screen) the monkey acts now
  // and then through the event queue, as a real press would arrive.
  // A long run of idle passes with no step by the player ends the wait, which
  // then reports that it can never end, rather than spinning for ever.
  int monkeyOnly = 0;
  platform::setIdleHook([&] {
    watch.look();
    if (monkey.chance() >= 0.3 && player.act()) {
      monkeyOnly = 0;
      return true;
    }
    if (++monkeyOnly > 2000) return false;
    monkey.act();
    return true;
  });
  auto alive = std::make_shared<int>(0);
  const int listener = platform::addTimeListener([&, token = std::weak_ptr<int>(alive)](double, double) {
    // the hand's last pauses and sweep: the table left as it ends
    const FrmScopa* t = frmscopaForm().peek();
    if (handRunning && t && t->carteDistribuite == 22 && t->mosseMano == 6 && monkey.chance() < 0.2) {
      platform::post([&, token] {
        if (!token.expired()) monkey.actAsTheHandEnds();
      });
    } else if (monkey.chance() < 0.1) {
      platform::post([&, token] {
        if (!token.expired()) monkey.act();
      });
    }
  });

  table().Show();
  int ended = 0, hands = 0;
  while (ended < matches && watch.faults < 5 && hands < 40 * matches) {
    const int scored = watch.handsScored;
    ASSERT_TRUE(watch.waitForScoredHand())
        << "no hand was scored; " << watch.handsStarted << " started, " << scored << " scored";
    hands = watch.handsScored;
    ended = watch.matchesEnded[0] + watch.matchesEnded[1] + watch.matchesEnded[2];
    player.gameType = monkey.pick(3);
    // back to the table by the sheet's button, or by switching to it
    if (FrmScore* s = frmscoreForm().peek(); s && monkey.chance() < 0.8) {
      s->Command1.click();
    } else {
      table().userActivate();
    }
  }
  platform::removeTimeListener(listener);
  alive.reset();
  EXPECT_EQ(watch.faults, 0);
  EXPECT_GE(ended, matches) << "the matches did not come to their end";
  std::printf("seed %u: %d matches, %d hands, %d monkey actions\n", seed, ended, watch.handsScored, monkey.actions);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyRun, testing::ValuesIn(seeds()));

}  // namespace

namespace {
// What the monkey found: a switch to another window as the sheet comes up
// at the end of a hand drops the sheet's activation; the hand must still be
// scored, or the next activation of the sheet scores a hand half played.
TEST_F(MonkeyTest, ASwitchAwayAsTheSheetComesUpStillScoresTheHand) {
  playAHandOfAMatch();
  ASSERT_TRUE(handToScore);
  platform::Form elsewhere(9600, 7200);
  elsewhere.Show();  // the click that lands there before the sheet is activated
  pumpUntil([] { return !handToScore; }, 5);
  EXPECT_EQ(rigaPunti, 10) << "the hand was not scored";
  EXPECT_EQ(mazziere, 1);
}
}  // namespace

namespace {
// What the monkey found next: the sheet of a finished match left open, and
// NEW GAME pressed on it just as the next hand ends, before the sheet has
// scored that hand. The press must wait for the scoring, not throw it away.
TEST_F(MonkeyTest, ThePressOnTheSheetAsAHandEndsWaitsForItsScoring) {
  sheet().Show();  // still reading NEW GAME
  pump();
  playAHandOfAMatch();
  ASSERT_TRUE(handToScore);
  sheet().Command1.click();
  ASSERT_TRUE(frmscoreForm().isLoaded()) << "the sheet went away with the hand unscored";
  pumpUntil([] { return !handToScore; }, 5);
  EXPECT_EQ(rigaPunti, 10) << "the hand was not scored";
}
}  // namespace
