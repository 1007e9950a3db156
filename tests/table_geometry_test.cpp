// The window keeps 800 x 600 units whatever its size; the card size and the
// table grid follow the window and the card scale.
#include <QScreen>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/forms/window.h"
#include "support/fixture.h"
#include "support/match_watch.h"
#include "support/scripted_player.h"

namespace {
using GeometryTest = GameFixture;

TEST_F(GeometryTest, LogicalSizeAndPlacesStayThroughResizeMinimiseAndRestore) {
  FrmScopa& t = table();
  showTableAside();
  const float left = t.Picture2.Left(), top = t.Picture2.Top();
  auto expectUnchanged = [&](const char* after) {
    EXPECT_EQ(t.ScaleWidth(), 800) << after;
    EXPECT_EQ(t.ScaleHeight(), 600) << after;
    EXPECT_EQ(t.Picture2.Left(), left) << after;
    EXPECT_EQ(t.Picture2.Top(), top) << after;
  };
  expectUnchanged("start-up");
  t.setWindowState(platform::Form::vbNormal);
  t.window()->resize(500, 410);
  pump();
  expectUnchanged("resize");
  t.setWindowState(platform::Form::vbMinimized);
  pump();
  expectUnchanged("minimise");
  t.setWindowState(platform::Form::vbMaximized);
  pump();
  expectUnchanged("restore");
}

TEST_F(GeometryTest, CardComesOutAtItsDesignedSizeOnTheScreen) {
  FrmScopa& t = table();
  showTableAside();
  t.measureWindow();
  t.measureCards();
  EXPECT_EQ(t.centroX, 400);
  EXPECT_EQ(t.centroY, 300);
  // The designed card is some 62 x 116 units. Its width: a client area as
  // wide as the window, 800 units for 1024 pixels, and 1024 x 12 twips of
  // 15432 make 100 pixels 62.2 units.
  EXPECT_NEAR(t.larghezzaCarta, 62.2, 0.05);
  // Its height counts a desktop's frame and title bar, which make the
  // window's outer height some 7 percent more than its client area's. With
  // no frame or title bar here, only the menu bar adds to the client area,
  // so the card comes out shorter than designed, in that proportion.
  const double outerOverClient = t.Height() / 12.0 / t.canvasWidget()->height();
  EXPECT_LT(outerOverClient, 1.07);
  EXPECT_NEAR(t.altezzaCarta, 12 * 186 * 600 / 12360.0 * outerOverClient, 0.05);
  EXPECT_LT(t.altezzaCarta, 116);
}

TEST_F(GeometryTest, TheSignIsMeasuredWithItsBorderAsDesigned) {
  FrmScopa& t = table();
  showTableAside();
  // designed 852 x 384 twips at 12 twips a pixel: the picture and its border
  EXPECT_NEAR(t.Picture2.Width() * t.pixelsPerUnitX(), 71, 1e-3);
  EXPECT_NEAR(t.Picture2.Height() * t.pixelsPerUnitY(), 32, 1e-3);
}

TEST_F(GeometryTest, AtTheDesignedOuterSizeTheCardKeepsItsPictureSize) {
  FrmScopa& t = table();
  showTableAside();
  t.setWindowState(platform::Form::vbNormal);
  const QSize frame = t.window()->frameGeometry().size() - t.window()->size();
  t.window()->resize(15432 / 12 - frame.width(), 12360 / 12 - frame.height());  // 12 twips a pixel
  pump();
  ASSERT_EQ(t.Width(), 15432);
  ASSERT_EQ(t.Height(), 12360);
  t.measureWindow();
  t.measureCards();
  EXPECT_FLOAT_EQ(t.larghezzaCarta, t.carta(1).Width());
  EXPECT_FLOAT_EQ(t.altezzaCarta, t.carta(1).Height());
}

// The player restores a window and maximises it again at some moment of a
// match. Restored, the window takes its design size on the screen; every hand
// after it is laid out as the first hand of a fresh start: cards of the same
// size in pixels, the player's hand on the screen. The test's platform has no
// window manager: the program sizes the windows itself, and the moves come in
// between the game's steps as a manager's would.
TEST_F(GeometryTest, RestoringAndMaximisingAgainLeavesEveryLaterHandAsOnAFreshStart) {
  enum class Phase { none, launch, title, startScreen, hand, sheet, betweenHands };
  struct Case {
    const char* what;
    Phase restore, maximise;  // when the window is restored, and when maximised again
    bool theSheet;            // the window: the sheet, else the table
  };
  // clang-format off
  const Case cases[] = {
      {"nothing restored",                          Phase::none,         Phase::none,         false},
      {"the table during the title",                Phase::title,        Phase::title,        false},
      {"the table on the start screen",             Phase::startScreen,  Phase::startScreen,  false},
      {"the table during a hand",                   Phase::hand,         Phase::hand,         false},
      {"the table under the score sheet",           Phase::sheet,        Phase::sheet,        false},
      {"the score sheet",                           Phase::sheet,        Phase::sheet,        true},
      {"the table between hands",                   Phase::betweenHands, Phase::betweenHands, false},
      {"the table from the title to the start",     Phase::title,        Phase::startScreen,  false},
      {"the table from its launch to the start",    Phase::launch,       Phase::startScreen,  false},
      {"the table from a hand to the sheet",        Phase::hand,         Phase::sheet,        false},
      {"the table from the sheet to the next hand", Phase::sheet,        Phase::betweenHands, false},
  };
  // clang-format on
  struct Layout {
    double cardWidth, cardHeight;  // pixels
    int handBottom;                // the screen's pixel row under the player's hand
  };
  std::vector<Layout> fresh;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    FrmScopa& t = table();
    ScriptedPlayer player(5);
    player.gameType = 2;
    player.install();
    MatchWatch watch;
    // the window manager's two moves, in their turn; one still queued when the
    // case ends is dropped
    int moves = 0;
    auto alive = std::make_shared<int>(0);
    auto later = [&](std::function<void()> fn) {
      platform::post([fn = std::move(fn), alive = std::weak_ptr<int>(alive)] {
        if (!alive.expired()) fn();
      });
    };
    std::function<void()> move = [&] {
      platform::Form& f = c.theSheet ? static_cast<platform::Form&>(*frmscoreForm().peek()) : t;
      if (moves++ == 0) {
        f.setWindowState(platform::Form::vbNormal);
        EXPECT_EQ(f.window()->size(), c.theSheet ? QSize(775, 568) : QSize(837, 695)) << "restored";
        EXPECT_TRUE(f.window()->screen()->availableGeometry().contains(f.window()->frameGeometry()))
            << "restored on the screen";
        // the second move in the same moment: the next event from the manager
        if (c.maximise == c.restore) later([&] { move(); });
      } else {
        f.setWindowState(platform::Form::vbMaximized);
      }
    };
    auto nextMoveAt = [&] {
      return moves == 0 ? c.restore : moves == 1 && c.maximise != c.restore ? c.maximise : Phase::none;
    };
    bool moveQueued = false;
    // each hand as laid out when first seen dealt
    std::vector<Layout> hands;
    struct Listening {
      int id;
      ~Listening() { platform::removeTimeListener(id); }
    } listening{platform::addTimeListener([&](double, double) {
      watch.look();
      if (watch.handsStarted > static_cast<int>(hands.size())) {
        const int bottom = t.canvasWidget()->mapToGlobal(QPoint(0, static_cast<int>(595 * t.pixelsPerUnitY()))).y();
        hands.push_back({t.larghezzaCarta * t.pixelsPerUnitX(), t.altezzaCarta * t.pixelsPerUnitY(), bottom});
      }
      bool now = false;
      switch (nextMoveAt()) {
        case Phase::title:
          now = t.Visible() && !t.GO.Visible() && watch.handsStarted == 0;
          break;
        case Phase::startScreen:
          now = t.GO.Visible();
          break;
        case Phase::hand:
          now = watch.handsStarted == 1 && handRunning;
          break;
        default:
          break;
      }
      if (!now || moveQueued) return;
      // as the window manager's events come: through the queue, inside a wait
      moveQueued = true;
      later([&] {
        moveQueued = false;
        move();
      });
    })};

    t.Show();
    if (nextMoveAt() == Phase::launch) move();  // before the first hand's entry
    for (int hand = 1; hand <= 2; ++hand) {
      ASSERT_TRUE(watch.waitForScoredHand());
      // the sheet waits for the player: the moves come in as the test's own events
      if (hand == 1 && nextMoveAt() == Phase::sheet) {
        move();
        pump();
      }
      // queued before the next hand's entry
      if (hand == 1 && nextMoveAt() == Phase::betweenHands) move();
      sheet().Command1.click();
    }
    EXPECT_EQ(moves, c.restore == Phase::none ? 0 : 2) << "the moments never came";

    ASSERT_GE(hands.size(), 2u);
    if (fresh.empty()) fresh = hands;
    const int screenBottom = t.window()->screen()->geometry().bottom();
    for (size_t i = 0; i < hands.size(); ++i) {
      EXPECT_NEAR(hands[i].cardWidth, fresh[0].cardWidth, 0.01) << "hand " << i + 1;
      EXPECT_NEAR(hands[i].cardHeight, fresh[0].cardHeight, 0.01) << "hand " << i + 1;
      EXPECT_LE(hands[i].handBottom, screenBottom) << "hand " << i + 1;
    }
  }
}

TEST(TableGridTest, IsCentredOnTheWindow) {
  struct Case {
    float w, h, x, y;
  };
  for (const Case c : {Case{60, 110, 271, 129}, Case{62, 116, 267, 120}, Case{31, 58, 329, 207}}) {
    const TableOrigin o = tableOrigin(400, 300, c.w, c.h);
    EXPECT_FLOAT_EQ(o.x, c.x) << c.w << " x " << c.h;
    EXPECT_FLOAT_EQ(o.y, c.y) << c.w << " x " << c.h;
  }
}

TEST_F(GeometryTest, HalfScaleHalvesTheCardAndKeepsTheGridCentred) {
  FrmScopa& t = table();
  showTableAside();
  struct Measured {
    float w, h, x, y;
  };
  auto measure = [&](float scale) {
    t.scalaCarte = scale;
    t.measureWindow();
    t.measureCards();
    return Measured{t.larghezzaCarta, t.altezzaCarta, t.xTavolo, t.yTavolo};
  };
  const Measured full = measure(1), half = measure(0.5f);
  EXPECT_FLOAT_EQ(half.w, full.w / 2);
  EXPECT_FLOAT_EQ(half.h, full.h / 2);
  for (const Measured& m : {full, half}) {
    // the middle of 4 columns and 3 rows with gaps of 6
    EXPECT_FLOAT_EQ(m.x + (4 * m.w + 18) / 2, 400);
    EXPECT_FLOAT_EQ(m.y + (3 * m.h + 12) / 2, 300);
  }
}
}  // namespace
