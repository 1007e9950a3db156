// The window keeps 800 x 600 units whatever its size; the card size and the
// table grid follow the window and the card scale.
#include <cmath>

#include "platform/events.h"
#include "platform/window.h"
#include "support/fixture.h"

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
