// The hand entry: a new match with its title, wipe and start screen, or the
// next hand at once; where everything stands; the length of the title; and
// an activation that comes while a hand is already running.
#include <QImage>
#include <QLatin1String>
#include <functional>

#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/timer.h"
#include "score/scoring.h"
#include "support/fixture.h"
#include "support/scripted_player.h"

namespace {
constexpr platform::Colour blue = 0xFF0000;

// What a hand entry showed, seen on every step of virtual time.
struct Seen {
  int titles = 0;        // times the banner went up
  int startScreens = 0;  // times GO went up
  double titleEnd = -1;  // the last moment the banner stood
};

class HandEntry : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    handRunning = handToScore = false;
    rigaPunti = 0;     // as at start-up
    showTableAside();  // on the screen, as in the game, so that the player can switch to it
    // the player plays the hand from the idle passes; GO is pressed by the watcher below
    platform::setIdleHook([this] { return player_.act(); });
  }

  // A fresh score sheet, as after "NEW GAME": the next entry begins a match.
  void dropSheet() {
    pump();  // the last hand is scored first, as the button waits for it
    if (frmscoreForm().isLoaded()) frmscoreForm().form().unload(platform::Form::vbFormCode);
    pump();
  }

  // Runs one hand entry as the event queue would, to the score sheet. `look`
  // runs every 20 ms of virtual time until the player's first turn, so it
  // sees the title and the start screen; GO is pressed at every third look
  // at the start screen.
  Seen enterHand(const std::function<void(FrmScopa&)>& look = {}) {
    FrmScopa& t = table();
    Seen seen;
    bool bannerUp = false, goUp = false;
    const int listener = platform::addTimeListener([&](double, double to) {
      const bool banner = t.Picture4.Visible(), go = t.GO.Visible();
      seen.titles += banner && !bannerUp;
      seen.startScreens += go && !goUp;
      if (banner) seen.titleEnd = to;
      bannerUp = banner;
      goUp = go;
    });
    platform::Timer watcher(20, true);
    int looksAtStartScreen = 0;
    watcher.onTimer = [&] {
      if (look) look(t);
      if (t.GO.Visible() && ++looksAtStartScreen % 3 == 0) t.GO.click();
      if (t.stato == Stato::gioco1) watcher.setEnabled(false);  // the idle passes are the player's now
    };
    t.Form_Activate();
    platform::removeTimeListener(listener);
    EXPECT_FALSE(handRunning) << "the flag outlived its hand";
    EXPECT_TRUE(sheet().Visible()) << "the hand did not end on the score sheet";
    return seen;
  }

  // Where the non-blue pixels of the surface lie, in units: the credit line
  // while the title stands, since the banner is a control of its own.
  static QRectF inkOn(const FrmScopa& t) {
    const QImage& s = t.surface();
    int left = s.width(), top = s.height(), right = -1, bottom = -1;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x)
        if (s.pixel(x, y) != qRgb(0, 0, 255)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return QRectF(QPointF(left / t.pixelsPerUnitX(), top / t.pixelsPerUnitY()),
                  QPointF((right + 1) / t.pixelsPerUnitX(), (bottom + 1) / t.pixelsPerUnitY()));
  }

  ScriptedPlayer player_;
};

TEST_F(HandEntry, TheFirstActivationBeginsANewMatch) {
  FrmScopa& t = table();
  const std::uint8_t dealer = mazziere;
  // what an earlier match left
  totGiocatore = 5;
  totComputer = 3;
  nomeGiocatore = QStringLiteral("Someone");
  t.carta(12).setTag(QStringLiteral("SEL"));
  ASSERT_FALSE(frmscoreForm().isLoaded());

  bool sawTitle = false, sawStartScreen = false;
  const Seen seen = enterHand([&](FrmScopa& w) {
    if (w.Picture4.Visible() && !sawTitle) {
      sawTitle = true;
      EXPECT_TRUE(frmscoreForm().isLoaded());
      EXPECT_FALSE(sheet().Visible()) << "loaded for its token, not shown";
      EXPECT_EQ(sheet().Command1.Caption(), QStringLiteral("NEW GAME"));
      EXPECT_EQ(w.BackColor(), blue);
      EXPECT_FLOAT_EQ(w.Picture4.Left() + w.Picture4.Width() / 2, 400);
      const QRectF credit = inkOn(w);
      EXPECT_NEAR(credit.left(), 350, 3) << "the credit starts at x 350";
      EXPECT_NEAR(credit.top(), 550, 6) << "the credit starts at y 550";
      EXPECT_LE(credit.right(), 800) << "the credit runs off the window";
      EXPECT_LE(credit.bottom(), 600) << "the credit runs off the window";
    }
    if (w.GO.Visible() && !sawStartScreen) {
      sawStartScreen = true;
      EXPECT_EQ(totGiocatore, 0);
      EXPECT_EQ(totComputer, 0);
      EXPECT_EQ(nomeGiocatore, QStringLiteral("Player"));
      for (int code = 1; code <= 40; ++code) EXPECT_EQ(w.carta(code).Tag(), QString()) << "card " << code;
      for (const platform::Control* box : {&w.Text1, &w.Text3, &w.Text4}) {
        EXPECT_EQ(box->Left(), 0) << box->Name().toStdString();
        EXPECT_EQ(box->Top(), 0) << box->Name().toStdString();
      }
      for (int i = 0; i <= 2; ++i) {
        EXPECT_FLOAT_EQ(w.Option1(i).Left() + w.Option1(i).Width() / 2, 400) << "option " << i;
        EXPECT_EQ(w.Option1(i).Top(), 100 + 30 * i) << "option " << i;
      }
      EXPECT_FLOAT_EQ(w.GO.Left() + w.GO.Width() / 2, 400);
      EXPECT_EQ(w.GO.Top(), 300);
      for (int side = 0; side <= 1; ++side)
        for (const platform::Control* lamp : {&w.Verde(side), &w.Rosso(side)}) {
          EXPECT_EQ(lamp->Left(), 800) << lamp->Name().toStdString() << side;
          EXPECT_EQ(lamp->Top(), 600) << lamp->Name().toStdString() << side;
        }
      EXPECT_FALSE(w.Picture2.Visible());
      EXPECT_EQ(w.Picture2.Left(), 110);
      EXPECT_EQ(w.Picture2.Top(), 300);
      EXPECT_FALSE(w.Picture4.Visible()) << "the banner outlived the title";
      EXPECT_EQ(mazziere, dealer) << "the first dealer is drawn at start-up only";
    }
  });
  EXPECT_TRUE(sawTitle);
  EXPECT_TRUE(sawStartScreen);
  EXPECT_EQ(seen.titles, 1);
  EXPECT_EQ(seen.startScreens, 1);
}

TEST_F(HandEntry, ContinueGoesStraightToTheNextHand) {
  FrmScopa& t = table();
  tipoPartita = 1;  // to 11 points: one hand does not end it
  enterHand();
  pump();  // the sheet scores the hand
  ASSERT_EQ(sheet().Command1.Caption(), QStringLiteral("CONTINUE"));
  totGiocatore = 6;
  totComputer = 4;
  nomeGiocatore = QStringLiteral("Someone");
  t.Text1.Move(50, 60);

  bool looked = false;
  const double entered = platform::now();
  const Seen seen = enterHand([&](FrmScopa& w) {
    if (looked || w.carteDistribuite < 7) return;
    looked = true;  // the hand is dealt: nothing of a new match has happened
    EXPECT_EQ(totGiocatore, 6);
    EXPECT_EQ(totComputer, 4);
    EXPECT_EQ(nomeGiocatore, QStringLiteral("Someone"));
    EXPECT_EQ(w.Text1.Left(), 50);
    EXPECT_EQ(w.Text1.Top(), 60);
    EXPECT_LT(platform::now() - entered, 3) << "a title pause ran";
  });
  EXPECT_TRUE(looked);
  EXPECT_EQ(seen.titles, 0);
  EXPECT_EQ(seen.startScreens, 0);
}

TEST_F(HandEntry, TheTitleLastsTenPausesOfThePlayRate) {
  const struct {
    std::uint8_t velocita;
    double seconds;
  } cases[] = {{10, 10.0}, {20, 5.0}, {30, 10.0 / 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.velocita);
    dropSheet();
    table().velocita = c.velocita;
    const double entered = platform::now();
    const Seen seen = enterHand();
    EXPECT_EQ(seen.titles, 1);
    EXPECT_NEAR(seen.titleEnd - entered, c.seconds, 1e-3);
  }
}

// The player switches to the open score sheet and back while a hand entry
// runs: the activation must not start a hand inside the hand.
TEST_F(HandEntry, AnActivationDuringAHandIsIgnored) {
  const struct {
    const char* moment;
    std::function<bool(FrmScopa&)> now;
  } cases[] = {
      {"the title", [](FrmScopa& t) { return t.Picture4.Visible(); }},
      {"the start screen", [](FrmScopa& t) { return t.GO.Visible(); }},
      {"the player's turn", [](FrmScopa& t) { return t.stato == Stato::gioco1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    dropSheet();
    bool switched = false;
    const Seen seen = enterHand([&](FrmScopa& t) {
      if (switched || !c.now(t)) return;
      switched = true;
      sheet().Show();
      t.userActivate();
      EXPECT_EQ(platform::activeForm(), &t);
    });
    EXPECT_TRUE(switched);
    EXPECT_EQ(seen.titles, 1) << "a second match began inside the first";
    EXPECT_EQ(seen.startScreens, 1) << "a second match began inside the first";
  }
}

// The player clicks the table just as a hand ends, before the sheet has
// scored it: no hand starts then, and the next goes by the token the scoring
// writes.
TEST_F(HandEntry, AnActivationAsAHandEndsWaitsForItsScoring) {
  FrmScopa& t = table();
  tipoPartita = 1;  // to 11 points: one hand does not end it
  enterHand();
  ASSERT_TRUE(handToScore);
  const int taken = carteGiocatore;
  const std::uint8_t dealer = mazziere;

  const Seen early = enterHand();  // the activation delivered in that instant

  EXPECT_EQ(early.titles + early.startScreens, 0) << "a match began with the last hand unscored";
  EXPECT_EQ(t.carteDistribuite, 22) << "a hand was dealt with the last one unscored";
  EXPECT_EQ(carteGiocatore, taken);
  EXPECT_TRUE(handToScore);
  pumpUntil([] { return !handToScore; }, 5);
  EXPECT_NE(mazziere, dealer) << "the hand was not scored";
  EXPECT_EQ(rigaPunti, 10);
  ASSERT_EQ(sheet().Command1.Caption(), QStringLiteral("CONTINUE"));

  const Seen next = enterHand();  // the next activation plays on
  EXPECT_EQ(next.titles, 0);
  pumpUntil([] { return !handToScore; }, 5);
  EXPECT_EQ(rigaPunti, 20) << "the second hand was not scored once in a row of its own";
  EXPECT_FLOAT_EQ(sheet().LBLdat(23).Top(), 111);
}

// After a match the player clicks the table instead of NEW GAME, with or
// without choosing a game type on the start screen: the new match's first
// hand is the one row of a fresh sheet, and the totals are its points.
TEST_F(HandEntry, ANewMatchFromTheTableStartsOnAFreshSheet) {
  for (const int gameType : {-1, 1}) {
    SCOPED_TRACE(gameType);
    dropSheet();
    tipoPartita = 1;
    rigaPunti = 0;
    enterHand();  // a new match: its title and start screen
    pump();
    enterHand();
    totGiocatore = 30;  // the second hand ends the match, whoever wins it
    pumpUntil([] { return !handToScore; }, 5);
    ASSERT_EQ(sheet().Command1.Caption(), QStringLiteral("NEW GAME"));
    ASSERT_EQ(sheet().LBLdat.UBound(), 32) << "two rows before the new match";

    const Seen seen = enterHand([&](FrmScopa& w) {
      if (gameType >= 0 && w.GO.Visible()) w.Option1(gameType).click();
    });
    EXPECT_EQ(seen.startScreens, 1) << "no new match";
    pumpUntil([] { return !handToScore; }, 5);

    FrmScore& s = sheet();
    EXPECT_EQ(s.LBLdat.UBound(), 22) << "the new match's hand is not the sheet's one row";
    EXPECT_FLOAT_EQ(s.LBLdat(13).Top(), 91);
    EXPECT_FLOAT_EQ(s.lblTot(0).Top(), 107) << "the totals are not under the one row";
    const HandPoints points = handPoints(currentHand());
    EXPECT_EQ(totGiocatore, points.player);
    EXPECT_EQ(totComputer, points.computer);
    EXPECT_EQ(s.lblTot(0).Caption(), QStringLiteral(" %1").arg(points.player));
    EXPECT_EQ(s.lblTot(1).Caption(), QStringLiteral(" %1").arg(points.computer));
    EXPECT_EQ(rigaPunti, 10);
  }
}

}  // namespace
