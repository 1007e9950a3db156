// The window services the game stands on: scale, surface, controls, timers,
// waits and the random generator.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/form.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace {
using platform::Colour;

// A bare window that keeps the game's 800 x 600 units, as both game windows do.
class TestForm : public platform::Form {
 public:
  TestForm() : Form(10044, 8340) {}
  void Form_Resize() override {
    ++resizes;
    if (WindowState() != vbMinimized) {
      setScaleWidth(800);
      setScaleHeight(600);
    }
  }
  void Form_Activate() override { ++activations; }
  int resizes = 0;
  int activations = 0;
};

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useVirtualTime();
    form = std::make_unique<TestForm>();
    form->setWindowState(platform::Form::vbMaximized);
    form->Show();
    platform::doEvents();
  }
  std::unique_ptr<TestForm> form;
};

TEST_F(PlatformTest, LogicalSizeStaysThroughResizeMinimiseAndRestore) {
  EXPECT_EQ(form->ScaleWidth(), 800);
  EXPECT_EQ(form->ScaleHeight(), 600);
  form->window()->resize(500, 410);
  platform::doEvents();
  EXPECT_EQ(form->ScaleWidth(), 800);
  EXPECT_EQ(form->ScaleHeight(), 600);
  form->setWindowState(platform::Form::vbMinimized);
  platform::doEvents();
  EXPECT_EQ(form->ScaleWidth(), 800);
  form->setWindowState(platform::Form::vbNormal);
  platform::doEvents();
  EXPECT_EQ(form->ScaleWidth(), 800);
  EXPECT_EQ(form->ScaleHeight(), 600);
}

TEST_F(PlatformTest, AResizeKeepsTheDrawingScaledAndAClearedSurfaceBlank) {
  form->setBackColor(0x7000);
  form->filledBox(0, 0, 400, 600, 0xFF);  // the left half
  form->window()->resize(500, 410);
  platform::doEvents();
  EXPECT_EQ(form->Point(100, 300), 0xFF);
  EXPECT_EQ(form->Point(700, 300), 0x7000);

  // cleared, then resized twice before anything is drawn: all background
  form->setBackColor(0xC0FFFF);
  form->window()->resize(640, 480);
  form->window()->resize(700, 520);
  platform::doEvents();
  const QImage shown = form->canvasWidget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(100, 300), platform::toQColor(0xC0FFFF));
  EXPECT_EQ(form->Point(100, 300), 0xC0FFFF);
  EXPECT_EQ(form->surface().size(), form->canvasWidget()->size());
}

TEST(HiddenFormTest, AFormLoadedButNotShownHasItsFullSurface) {
  // the score sheet is loaded hidden and the engine draws on a hidden table
  TestForm hidden;
  hidden.setWindowState(platform::Form::vbMaximized);
  hidden.Form_Resize();
  EXPECT_FALSE(hidden.Visible());
  EXPECT_EQ(hidden.canvasWidget()->width(), 1024);
  hidden.filledBox(700, 500, 790, 590, 0xFF);
  EXPECT_EQ(hidden.Point(780, 580), 0xFF);
}

TEST_F(PlatformTest, MaximisedWindowFillsTheScreenAndReportsTwips) {
  // 12 twips a pixel, frame included: the offscreen screen is 1024 pixels wide
  EXPECT_EQ(form->Width(), 1024 * 12);
  EXPECT_GT(form->Height(), form->ScaleHeight());
}

TEST_F(PlatformTest, PicturePaintedReadsBackItsExactColours) {
  // eight 20-pixel blocks, painted scaled as the cards are: each block's
  // inside keeps its colour to the bit
  QImage pic(80, 40, QImage::Format_RGB32);
  const Colour colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x7000, 0xFFFFFF, 0x000000, 0xC0FFFF};
  for (int i = 0; i < 8; ++i)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        pic.setPixelColor(20 * (i % 4) + x, 20 * (i / 4) + y, platform::toQColor(colours[i]));
  form->paintPicture(pic, 100, 100, 62, 31);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(form->Point(107.75f + 15.5f * static_cast<float>(i % 4), 107.75f + 15.5f * static_cast<float>(i / 4)),
              colours[i])
        << "block " << i;
}

TEST_F(PlatformTest, BoxesLinesAndBackgroundColour) {
  form->setBackColor(0x7000);
  EXPECT_EQ(form->Point(10, 10), 0x7000);
  form->filledBox(100, 100, 200, 150, 0xFF);
  EXPECT_EQ(form->Point(100, 100), 0xFF);  // corners included
  EXPECT_EQ(form->Point(199.5f, 149.5f), 0xFF);
  EXPECT_EQ(form->Point(150, 170), 0x7000);
  form->box(300, 300, 400, 400, 0xFF0000);
  EXPECT_EQ(form->Point(300.2f, 350), 0xFF0000);
  EXPECT_EQ(form->Point(350, 350), 0x7000);  // an outline, not filled
  form->Cls();
  EXPECT_EQ(form->Point(150, 120), 0x7000);  // cleared to the background
  // a point outside the surface has no colour
  EXPECT_EQ(form->Point(-5, 10), -1);
}

TEST_F(PlatformTest, ControlsKeepLogicalPlacesAndFrontOrder) {
  platform::Image a(*form, "a"), b(*form, "b");
  QImage pic(10, 10, QImage::Format_RGB32);
  pic.fill(Qt::red);
  for (auto* img : {&a, &b}) {
    img->setPicture(pic);
    img->Move(100, 120);
    img->setVisible(true);
  }
  b.ZOrder();
  a.ZOrder();
  auto children = form->canvasWidget()->children();
  EXPECT_GT(children.indexOf(a.widget()), children.indexOf(b.widget()));  // a in front
  b.ZOrder();
  children = form->canvasWidget()->children();
  EXPECT_GT(children.indexOf(b.widget()), children.indexOf(a.widget()));
  form->window()->resize(640, 480);
  platform::doEvents();
  EXPECT_FLOAT_EQ(a.Left(), 100);
  EXPECT_FLOAT_EQ(a.Top(), 120);
  // an unstretched image is as large as its picture: 10 pixels in units
  EXPECT_NEAR(a.Width(), 10 * 800.0 / form->canvasWidget()->width(), 1e-3);
}

TEST_F(PlatformTest, APictureFileHasItsSizeAtOnceAndItsPixelsWhenAsked) {
  QTemporaryDir dir;
  QImage pic(30, 20, QImage::Format_RGB32);
  pic.fill(Qt::blue);
  pic.setPixelColor(29, 19, Qt::yellow);
  ASSERT_TRUE(pic.save(dir.filePath("p.bmp")));

  platform::ControlArray<platform::Image> img(*form, "img");
  ASSERT_TRUE(img.Load(0).setPictureFile(dir.filePath("p.bmp")));
  img.Load(0).Move(50, 60);
  EXPECT_NEAR(img(0).Width(), 30 * 800.0 / form->canvasWidget()->width(), 1e-3);
  auto& copy = img.Load(1);  // a new element shares the picture, read or not
  EXPECT_EQ(img(0).Picture(), pic);
  EXPECT_EQ(copy.Picture(), pic);
  copy.setVisible(true);
  platform::doEvents();
  EXPECT_EQ(copy.widget()->grab().toImage().pixelColor(29, 19), QColor(Qt::yellow));

  platform::Image none(*form, "none");
  EXPECT_FALSE(none.setPictureFile(dir.filePath("missing.bmp")));
  EXPECT_TRUE(none.Picture().isNull());
}

TEST_F(PlatformTest, NewArrayElementCopiesTheFirstDesignAndStartsHidden) {
  platform::ControlArray<platform::Label> lbl(*form, "lbl");
  auto& first = lbl.Load(0);
  first.Move(20, 30, 67.8f, 15);
  first.style().back = 0xC0FFC0;
  first.setFontSize(12);
  first.setVisible(true);
  int clicked = -1;
  lbl.setOnClick([&](int i) { clicked = i; });
  auto& fresh = lbl.Load(13);
  EXPECT_FALSE(fresh.Visible());
  EXPECT_FLOAT_EQ(fresh.Width(), 67.8f);
  EXPECT_EQ(fresh.style().back, 0xC0FFC0);
  EXPECT_EQ(fresh.style().points, 12);
  EXPECT_EQ(&lbl.Load(13), &fresh);  // loading again keeps the element
  EXPECT_EQ(lbl.UBound(), 13);
  fresh.onClick();
  EXPECT_EQ(clicked, 13);
}

TEST_F(PlatformTest, ShowRaisesOneActivationThroughTheQueue) {
  EXPECT_EQ(form->activations, 1);
  form->Show();  // already the active form
  platform::doEvents();
  EXPECT_EQ(form->activations, 1);
  TestForm other;
  other.Show();
  platform::doEvents();
  form->userActivate();
  platform::doEvents();
  EXPECT_EQ(form->activations, 2);
  EXPECT_EQ(other.activations, 1);
}

TEST(TimerTest, TicksAtItsIntervalAndAnIntervalSetInATickIsTheNextDelay) {
  platform::useVirtualTime();
  platform::Timer t(120);
  std::vector<double> ticks;
  t.onTimer = [&] {
    ticks.push_back(platform::now());
    t.setInterval(ticks.size() == 1 ? 2400 : 120);
  };
  t.setEnabled(true);
  platform::waitUntil([&] { return ticks.size() == 3; });
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_NEAR(ticks[0], 0.120, 1e-9);
  EXPECT_NEAR(ticks[1] - ticks[0], 2.400, 1e-9);
  EXPECT_NEAR(ticks[2] - ticks[1], 0.120, 1e-9);
  t.setEnabled(false);
  const double stop = platform::now();
  platform::waitUntil([] { return false; }, stop + 1.0);  // a disabled timer stays quiet
  EXPECT_EQ(ticks.size(), 3u);
}

TEST(WaitTest, ADeadlineEndsTheWaitAndVirtualTimeJumpsToIt) {
  platform::useVirtualTime();
  EXPECT_FALSE(platform::waitUntil([] { return false; }, 5.0));
  EXPECT_DOUBLE_EQ(platform::now(), 5.0);
  // a condition already true returns before any pass
  EXPECT_TRUE(platform::waitUntil([] { return true; }, 0.0));
}

TEST(WaitTest, APostFromAnotherThreadRunsOnTheWindowThread) {
  platform::useVirtualTime();
  bool ran = false;
  std::thread::id where;
  std::thread t([&] {
    platform::post([&] {
      ran = true;
      where = std::this_thread::get_id();
    });
  });
  t.join();
  platform::waitUntil([&] { return ran; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(WaitTest, AWaitThatCanNeverEndIsReportedNotHung) {
  platform::useVirtualTime();
  bool reported = false;
  const auto previous = platform::setStuckHandler([&](const std::string&) { reported = true; });
  int hookCalls = 0;
  platform::setIdleHook([&] { return ++hookCalls < 5; });  // acts a few times, then gives up
  EXPECT_FALSE(platform::waitUntil([] { return false; }));
  EXPECT_TRUE(reported);
  EXPECT_GE(hookCalls, 5);
  platform::setStuckHandler(previous);
  platform::setIdleHook(nullptr);
}

TEST(WaitTest, AWaitKeptBusyWhileTheClockStandsStillIsReportedWithWhereItWaits) {
  // A driver that presses on and on while the game never gets what it waits
  // for: every pass has work, so the clock never moves and no hour of virtual
  // time ever goes by. The inner wait runs inside the outer one, as a hand
  // runs inside the activation that a wait let through.
  platform::useVirtualTime();
  std::string why;
  const auto previous = platform::setStuckHandler([&](const std::string& w) { why = w; });
  platform::setIdleHook([] { return true; });  // claims to act, changes nothing
  int innerLine = 0;
  platform::post([&] {
    innerLine = __LINE__ + 1;
    platform::waitUntil([] { return false; });
  });
  const int outerLine = __LINE__ + 1;
  EXPECT_TRUE(platform::waitUntil([&] { return !why.empty(); }));
  platform::setIdleHook(nullptr);
  platform::setStuckHandler(previous);

  const std::string inner = "platform_test.cpp:" + std::to_string(innerLine);
  const std::string outer = "platform_test.cpp:" + std::to_string(outerLine);
  ASSERT_NE(why.find(inner), std::string::npos) << why;
  EXPECT_NE(why.find(outer, why.find(inner)), std::string::npos) << "the outer wait, after the inner one: " << why;
  EXPECT_EQ(platform::now(), 0.0) << "the clock moved";
}

TEST(WaitTest, WorkPostedThroughTheQueueKeepsTheClockStill) {
  // A handler run from the queue (an activation that plays a whole hand)
  // makes the condition true; the wait must see it before moving the clock,
  // not jump to its deadline first.
  platform::useVirtualTime();
  bool done = false;
  platform::post([&] { done = true; });
  const double start = platform::now();
  EXPECT_TRUE(platform::waitUntil([&] { return done; }, start + 100));
  EXPECT_LT(platform::now() - start, 1.0);
}

TEST(RandomTest, TwoSeedingsGiveTwoSequencesEvenAtTheSameInstant) {
  platform::useVirtualTime();
  platform::useFixedSeed(7);
  platform::randomize();
  const double a = platform::rnd();
  platform::randomize();
  const double b = platform::rnd();
  EXPECT_NE(a, b);
  // and a fixed seed repeats the whole run
  platform::useFixedSeed(7);
  platform::randomize();
  EXPECT_EQ(platform::rnd(), a);
  for (int i = 0; i < 10000; ++i) {
    const double r = platform::rnd();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

}  // namespace
