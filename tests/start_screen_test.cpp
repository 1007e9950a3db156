// The start screen: the panel and what stands on it while it waits, the game
// type chosen with the options, and what GO takes away again.
#include <QScreen>
#include <QWidget>
#include <functional>
#include <vector>

#include "engine/modScopa.h"
#include "platform/core/events.h"
#include "platform/core/timer.h"
#include "platform/forms/window.h"
#include "support/fixture.h"

namespace {
constexpr platform::Colour panelBlue = 0xFF0000, wipeBlue = 0xFF5000, black = 0x000000;

// A one-pixel line lands on the pixel nearest to its place, which may be the
// neighbour of the pixel that holds the place itself.
bool blackWithinAUnit(FrmScopa& t, float x, float y) {
  for (float dx = -1; dx <= 1; dx += 0.25f)
    for (float dy = -1; dy <= 1; dy += 0.25f)
      if (t.Point(x + dx, y + dy) == black) return true;
  return false;
}

class StartScreen : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    FrmScopa& t = table();
    showTableAside();  // on the screen: GO and the options take the player's clicks
    t.measureWindow();
    t.setBackColor(wipeBlue);  // as the wipe before it leaves the window
  }

  // Runs the start screen as the player meets it: `meanwhile` runs once the
  // screen has been up for a second and a half of mascot ticks, then GO is
  // pressed.
  void runStartScreen(const std::function<void(FrmScopa&)>& meanwhile = {}) {
    FrmScopa& t = table();
    platform::Timer player(500, true);
    int looks = 0;
    player.onTimer = [&] {
      if (!t.GO.Visible() || ++looks < 3) return;
      player.setEnabled(false);
      if (meanwhile) meanwhile(t);
      clickThroughWindow(t.GO);
    };
    t.presentazione();
    EXPECT_EQ(looks, 3) << "GO was not pressed by the player";
  }
};

TEST_F(StartScreen, TheGameTypeIsTheLastOptionClicked) {
  struct Case {
    const char* name;
    std::uint8_t type, row;  // left by an earlier match
    std::vector<int> clicks;
    std::uint8_t wantType, wantRow;
  };
  const Case cases[] = {
      {"GO alone keeps the earlier type and row", 2, 40, {}, 2, 40},
      {"21 points, then single", 1, 30, {2, 0}, 0, 0},
      {"11 points", 0, 20, {1}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tipoPartita = c.type;
    rigaPunti = c.row;
    runStartScreen([&](FrmScopa& t) {
      for (int i : c.clicks) clickThroughWindow(t.Option1(i));
    });
    EXPECT_EQ(tipoPartita, c.wantType);
    EXPECT_EQ(rigaPunti, c.wantRow);
    if (!c.clicks.empty()) {
      for (int i = 0; i <= 2; ++i) EXPECT_EQ(table().Option1(i).Value(), i == c.clicks.back()) << "option " << i;
    }
  }
}

TEST_F(StartScreen, WhileItWaits) {
  totGiocatore = 9;
  totComputer = 11;
  runStartScreen([](FrmScopa& t) {
    EXPECT_EQ(totGiocatore, 0);
    EXPECT_EQ(totComputer, 0);
    for (int i = 0; i <= 2; ++i) EXPECT_TRUE(t.Option1(i).Visible()) << "option " << i;
    EXPECT_TRUE(t.GO.Visible());
    EXPECT_TRUE(t.Timer1.Enabled());
    EXPECT_TRUE(t.Timer2.Enabled());
    const float below = t.GO.Top() + t.GO.Height();
    for (int i = 1; i <= 10; ++i) {
      EXPECT_TRUE(t.Gorilla(i).Visible()) << "Gorilla " << i;
      EXPECT_FLOAT_EQ(t.Gorilla(i).Left(), 300) << "Gorilla " << i;
      EXPECT_FLOAT_EQ(t.Gorilla(i).Top(), below + 10) << "Gorilla " << i;
    }
    for (int i = 1; i <= 5; ++i) {
      EXPECT_TRUE(t.Mask2(i).Visible()) << "Mask2 " << i;
      EXPECT_FLOAT_EQ(t.Mask2(i).Left(), 410) << "Mask2 " << i;
      EXPECT_FLOAT_EQ(t.Mask2(i).Top(), below + 20) << "Mask2 " << i;
    }
    EXPECT_GT(fotoGorilla, 0) << "the computer's mascot never moved";

    // the panel, its black frame 2 units outside, and the wipe around it
    for (auto [x, y] : {std::pair{201.f, 51.f}, {599.f, 509.f}, {210.f, 500.f}})
      EXPECT_EQ(t.Point(x, y), panelBlue) << x << ", " << y;
    for (auto [x, y] : {std::pair{198.f, 300.f}, {602.f, 300.f}, {400.f, 48.f}, {400.f, 512.f}})
      EXPECT_TRUE(blackWithinAUnit(t, x, y)) << x << ", " << y;
    for (auto [x, y] : {std::pair{150.f, 300.f}, {650.f, 300.f}, {400.f, 30.f}, {400.f, 560.f}})
      EXPECT_EQ(t.Point(x, y), wipeBlue) << x << ", " << y;
  });
}

// The banner is three times the sign's box as the sign measures in the window
// at its full size, whatever size the window has while the screen is drawn:
// once the window is maximised again it covers the same pixels.
TEST_F(StartScreen, TheBannerHasItsFullSizeEvenInAShrunkWindow) {
  FrmScopa& t = table();
  showTableAside();
  t.setWindowState(platform::Form::vbNormal);
  const QSize full = t.window()->screen()->availableGeometry().size();
  t.window()->resize(full);
  pump();
  const float w = t.Picture2.Width(), h = t.Picture2.Height();  // the sign at full size
  const float right = 400 + 1.5f * w, bottom = 200 + 3 * h;
  struct Case {
    const char* what;
    QSize window;
  };
  // clang-format off
  const Case cases[] = {
      {"at full size",            full},
      {"shrunk to a third",       full / 3},
      {"at the design size",      QSize(837, 695)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.setBackColor(wipeBlue);
    t.window()->resize(c.window);
    pump();
    runStartScreen();
    t.window()->resize(full);
    pump();
    EXPECT_NE(t.Point(right - 1.5f, 210), panelBlue) << "the banner's right edge";
    EXPECT_EQ(t.Point(right + 1.5f, 210), panelBlue) << "right of the banner";
    EXPECT_NE(t.Point(400, bottom - 1.5f), panelBlue) << "the banner's foot";
    EXPECT_EQ(t.Point(400, bottom + 1.5f), panelBlue) << "under the banner";
  }
}

TEST_F(StartScreen, GoClosesTheBoxesAndParksTheMascots) {
  FrmScopa& t = table();
  runStartScreen([](FrmScopa& w) {
    w.Text1.setVisible(true);  // the player has the rules and the information open
    w.Text3.setVisible(true);
    w.Text4.setVisible(true);
  });
  EXPECT_FALSE(t.Text1.Visible());
  EXPECT_FALSE(t.Text3.Visible());
  EXPECT_FALSE(t.Text4.Visible());
  for (int i = 0; i <= 2; ++i) EXPECT_FALSE(t.Option1(i).Visible()) << "option " << i;
  EXPECT_FALSE(t.GO.Visible());
  EXPECT_FALSE(t.Timer1.Enabled());
  EXPECT_FALSE(t.Timer2.Enabled());
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FALSE(t.Gorilla(i).Visible()) << "Gorilla " << i;
    EXPECT_EQ(t.Gorilla(i).Left(), 100) << "Gorilla " << i;
    EXPECT_EQ(t.Gorilla(i).Top(), 120) << "Gorilla " << i;
  }
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(t.Mask2(i).Visible()) << "Mask2 " << i;
    EXPECT_EQ(t.Mask2(i).Left(), 100) << "Mask2 " << i;
    EXPECT_EQ(t.Mask2(i).Top(), 400) << "Mask2 " << i;
  }
}

}  // namespace
