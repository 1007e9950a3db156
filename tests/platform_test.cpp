// The window services the game stands on: scale, surface, controls, timers,
// waits and the random generator.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/random.h"
#include "platform/core/timer.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/window.h"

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
  void Form_MouseDown(int button, int shift, float x, float y) override { presses.push_back({button, shift, x, y}); }
  int resizes = 0;
  int activations = 0;
  struct Press {
    int button, shift;
    float x, y;
  };
  std::vector<Press> presses;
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

// One drawing lives on one surface from the clear that begins it to the
// next, whatever the window does meanwhile. Each sequence is read left to
// right: a window size ("max", "min", "WxH" in pixels), "draw" a card, "erase"
// it as the game does. While the card is drawn the surface stays as the draw
// left it; once erased it is table green to the last pixel; and a maximised
// window shows the surface one to one.
TEST_F(PlatformTest, ADrawingOutlivesEveryResize) {
  platform::MenuItem menu("menu", "&Menu");  // a client area smaller than the window, as the game's
  form->addMenu(menu);
  platform::doEvents();
  QImage card(100, 186, QImage::Format_RGB32);  // sharp detail that any rescaling would blur
  for (int y = 0; y < card.height(); ++y)
    for (int x = 0; x < card.width(); ++x) card.setPixel(x, y, qRgb(x * 41 % 256, y * 67 % 256, (x ^ y) * 13 % 256));
  const float x = 300.4f, y = 200.7f, w = 62.2f, h = 111.4f;
  constexpr Colour green = 0x7000;

  // clang-format off
  const char* const sequences[] = {
      "max draw 640x480 erase max",                // a card played in a shrunken window
      "max draw 640x480 max",                      // shrunk and grown back
      "max draw 500x410 min max 800x600 erase max",
      "max draw min 700x500 erase min max",
      "640x480 draw max 321x239 max erase 900x700", // a drawing begun in a small window
      "1000x700 900x650 draw 300x200 erase max",
  };
  // clang-format on
  for (const char* sequence : sequences) {
    SCOPED_TRACE(sequence);
    form->setWindowState(platform::Form::vbMaximized);
    form->setBackColor(green);
    enum { blank, drawn, erased } cardNow = blank;
    QImage drawing;
    for (const QString& step : QString::fromLatin1(sequence).split(' ')) {
      SCOPED_TRACE(step.toStdString());
      if (step == "draw") {
        form->paintPicture(card, x, y, w, h);
        drawing = form->surface().copy();
        cardNow = drawn;
      } else if (step == "erase") {
        form->filledBox(x, y - 1, x + w, y + h, green);  // as a card laid from the spot is erased
        cardNow = erased;
      } else if (step == "max") {
        form->setWindowState(platform::Form::vbMaximized);
      } else if (step == "min") {
        form->setWindowState(platform::Form::vbMinimized);
      } else {
        form->setWindowState(platform::Form::vbNormal);
        const QStringList size = step.split('x');
        form->window()->resize(size[0].toInt(), size[1].toInt());
      }
      platform::doEvents();

      const QImage shown = form->canvasWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (cardNow == drawn) {
        EXPECT_TRUE(form->surface() == drawing) << "the drawing changed";
        if (form->WindowState() == platform::Form::vbMaximized) {
          EXPECT_TRUE(shown == form->surface()) << "not shown one to one";
        }
      } else if (cardNow == erased) {
        QImage table(form->surface().size(), QImage::Format_RGB32);
        table.fill(platform::toQColor(green));
        EXPECT_TRUE(form->surface() == table) << "a ghost of the card is left";
        if (form->WindowState() != platform::Form::vbMinimized) {
          table = QImage(shown.size(), QImage::Format_RGB32);
          table.fill(platform::toQColor(green));
          EXPECT_TRUE(shown == table) << "a ghost of the card is shown";
        }
      }
    }
  }
}

TEST_F(PlatformTest, AClearedSurfaceStaysBlankThroughResizes) {
  form->setBackColor(0x7000);
  form->filledBox(0, 0, 400, 600, 0xFF);
  // cleared, then resized twice before anything is drawn: all background
  form->setBackColor(0xC0FFFF);
  form->window()->resize(640, 480);
  form->window()->resize(700, 520);
  platform::doEvents();
  const QImage shown = form->canvasWidget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(100, 300), platform::toQColor(0xC0FFFF));
  EXPECT_EQ(form->Point(100, 300), 0xC0FFFF);
  EXPECT_EQ(form->Point(700, 300), 0xC0FFFF);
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
  platform::MenuItem menu("menu", "&Menu");
  form->addMenu(menu);
  platform::doEvents();
  // 12 twips a pixel, the whole window: frame and menu bar included
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(form->Width(), screen.width() * 12);
  EXPECT_EQ(form->Height(), screen.height() * 12);
  EXPECT_GT(form->Height(), form->canvasWidget()->height() * 12);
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

// What is drawn on a blank drawing waits for the pixels to be needed: a wipe
// that a clear ends makes no surface, a title or a start screen over the
// ground is shown without one, and whatever way they reach the screen or are
// read they give exactly the pixels of strokes drawn at once.
TEST_F(PlatformTest, StrokesOnABlankDrawingWaitAndGiveTheSamePixels) {
  constexpr Colour green = 0x7000, blue = 0xFF0000;
  const struct {
    const char* name;
    std::function<void()> draw;
    bool shownWithoutSurface;
  } cases[] = {
      {"a wipe",
       [&] {
         for (int x = 0; x <= 800; x += 7) {
           form->line(static_cast<float>(x), 0, static_cast<float>(x), 301, blue);
           form->line(800.f - x, 600, 800.f - x, 300, 0xFF5000);
         }
         form->line(13.3f, 590.6f, 787.9f, 8.2f, 0xFF);  // across, between pixels
       },
       true},
      {"a start screen",
       [&] {
         QImage banner(97, 31, QImage::Format_RGB888);  // kept at three bytes a pixel, as pictures read from files
         for (int y = 0; y < banner.height(); ++y)
           for (int x = 0; x < banner.width(); ++x) banner.setPixelColor(x, y, QColor(x * 2, y * 8, (x * y) % 256));
         form->filledBox(200.3f, 50, 600, 510.6f, blue);
         form->box(198, 48, 602, 512, 0);
         form->paintPicture(banner, 251.7f, 200.2f, 296.6f, 101.3f);  // squeezed, smoothed
         form->line(210, 520, 590, 520, 0xFFFF);
       },
       true},
      {"a title",
       [&] {
         form->setForeColor(0xFFFFFF);
         form->print(349.7f, 550.3f, "Spazzatavolo, dealt by its own small team");
         form->line(300, 580.5f, 500, 580.5f, 0xFFFF);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form = std::make_unique<TestForm>();
    form->setWindowState(platform::Form::vbMaximized);
    form->Show();
    platform::doEvents();

    form->setBackColor(green);
    c.draw();
    form->setBackColor(blue);
    platform::doEvents();
    EXPECT_FALSE(form->hasSurface()) << "strokes that a clear ends made a surface";

    form->setBackColor(green);
    c.draw();
    const QImage shown = form->canvasWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(form->hasSurface(), !c.shownWithoutSurface);
    const QImage waited = form->surface().copy();
    EXPECT_TRUE(shown == waited) << "the strokes shown are not the strokes drawn";

    form->setBackColor(green);
    form->filledBox(0, 0, 0, 0, green);  // a drawing already on the surface: strokes go straight to it
    form->Point(0, 0);
    c.draw();
    EXPECT_TRUE(form->surface() == waited) << "strokes that waited differ from strokes drawn at once";
  }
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

// Clicks as the window system delivers them, at a point of the control given
// as fractions of its width and height: every control is pressed anywhere
// inside its rectangle, an option bar also far right of its caption, and the
// second press of a double-click is no second click.
TEST_F(PlatformTest, AControlTakesAClickAnywhereOnItAndADoubleClickOnce) {
  platform::OptionButton option(*form, "option");
  option.setCaption(QStringLiteral("21 points Game"));
  platform::CommandButton button(*form, "button");
  button.setCaption(QStringLiteral("GO"));
  platform::PictureBox box(*form, "box");
  box.setBorder(true);
  platform::Image image(*form, "image");
  image.setStretch(true);
  QImage pic(30, 30, QImage::Format_RGB32);
  pic.fill(Qt::yellow);
  box.setPicture(pic);
  image.setPicture(pic);
  struct Case {
    const char* what;
    platform::Control* control;
  };
  const Case controls[] = {{"option bar", &option}, {"button", &button}, {"picture box", &box}, {"image", &image}};
  for (const Case& c : controls) {
    c.control->Move(200, 250, 250, 40);
    c.control->setVisible(true);
  }
  platform::doEvents();
  struct Point {
    const char* where;
    double x, y;
  };
  // clang-format off
  const Point points[] = {
      {"right end",    0.97, 0.5},
      {"left end",     0.03, 0.5},
      {"top right",    0.97, 0.1},
      {"bottom left",  0.03, 0.9},
      {"middle",       0.5,  0.5},
  };
  // clang-format on
  QWindow* window = form->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  for (const Case& c : controls) {
    int clicks = 0;
    c.control->onClick = [&] { ++clicks; };
    for (const Case& other : controls) other.control->setVisible(other.control == c.control);
    platform::doEvents();
    QWidget* w = c.control->widget();
    auto at = [&](const Point& p) {
      return w->mapTo(form->window(),
                      QPoint(static_cast<int>(p.x * (w->width() - 1)), static_cast<int>(p.y * (w->height() - 1))));
    };
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(c.what) + ", " + p.where);
      clicks = 0;
      QTest::mouseClick(window, Qt::LeftButton, {}, at(p));
      EXPECT_EQ(clicks, 1) << "a single click";
      clicks = 0;
      QTest::mouseDClick(window, Qt::LeftButton, {}, at(p));
      EXPECT_EQ(clicks, 1) << "a double-click";
    }
    c.control->onClick = nullptr;
  }
  EXPECT_TRUE(option.Value());
}

// Through the window system's own input: a press reaches Form_MouseDown in
// logical units at the centre of the pressed pixel, so that Point() there
// reads that very pixel, with the game's codes of its button and modifiers.
// The maximised window is 1024 x 768 pixels: 1.28 pixels a unit both ways.
TEST_F(PlatformTest, APressReachesMouseDownAtItsPixelsCentreWithItsButtonAndShift) {
  ASSERT_EQ(form->canvasWidget()->size(), QSize(1024, 768));
  struct Case {
    QPoint pixel;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    int gameButton, gameShift;
    float x, y;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 767},    Qt::LeftButton,   Qt::NoModifier,                                          1, 0, 0.390625f,   599.609375f},
      {{1023, 0},   Qt::RightButton,  Qt::NoModifier,                                          2, 0, 799.609375f, 0.390625f},
      {{640, 384},  Qt::MiddleButton, Qt::NoModifier,                                          4, 0, 500.390625f, 300.390625f},
      {{385, 613},  Qt::LeftButton,   Qt::ShiftModifier,                                       1, 1, 301.171875f, 479.296875f},
      {{1, 2},      Qt::LeftButton,   Qt::ControlModifier,                                     1, 2, 1.171875f,   1.953125f},
      {{3, 4},      Qt::RightButton,  Qt::AltModifier,                                         2, 4, 2.734375f,   3.515625f},
      {{5, 6},      Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 4, 7, 4.296875f,   5.078125f},
  };
  // clang-format on
  QWindow* window = form->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel (" << c.pixel.x() << ", " << c.pixel.y() << ")");
    form->presses.clear();
    QTest::mouseClick(window, c.button, c.modifiers, form->canvasWidget()->mapTo(form->window(), c.pixel));
    ASSERT_EQ(form->presses.size(), 1u) << "one press, and nothing for the release";
    const TestForm::Press& p = form->presses[0];
    EXPECT_EQ(p.button, c.gameButton);
    EXPECT_EQ(p.shift, c.gameShift);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
}

// The window manager's close box asks the form as a close by the control menu
// does (mode 0), then unloads it; a query that cancels keeps the window.
TEST(CloseBoxTest, AsksTheFormThenUnloadsItUnlessItCancels) {
  struct Record {
    std::vector<int> queries;  // the mode of each unload asked for
    int unloads = 0;
    bool destroyed = false;
  };
  class Closing : public TestForm {
   public:
    Closing(Record& r, bool cancel) : record_(r), cancel_(cancel) {}
    ~Closing() override { record_.destroyed = true; }
    void Form_QueryUnload(int& cancel, int mode) override {
      record_.queries.push_back(mode);
      cancel = cancel_;
    }
    void Form_Unload(int&) override { ++record_.unloads; }
    void letClose() { cancel_ = false; }

   private:
    Record& record_;
    bool cancel_;
  };
  platform::useVirtualTime();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "let through");
    Record r;
    auto* form = new Closing(r, cancel);  // an unloaded form deletes itself
    form->Show();
    platform::doEvents();
    QWindow* window = form->window()->windowHandle();
    ASSERT_NE(window, nullptr);

    window->close();  // as the window manager delivers it
    platform::doEvents();

    EXPECT_EQ(r.queries, std::vector<int>{platform::Form::vbFormControlMenu});
    EXPECT_EQ(r.unloads, cancel ? 0 : 1);
    EXPECT_EQ(r.destroyed, !cancel);
    if (cancel) {
      EXPECT_TRUE(form->loaded());
      EXPECT_TRUE(form->window()->isVisible());
      form->letClose();
      EXPECT_TRUE(form->unload());
      platform::doEvents();
      EXPECT_TRUE(r.destroyed);
    }
  }
}

TEST_F(PlatformTest, ABorderIsPartOfThePictureBoxsSize) {
  QImage pic(67, 28, QImage::Format_RGB32);
  pic.fill(Qt::yellow);
  pic.setPixelColor(0, 0, Qt::red);
  pic.setPixelColor(66, 27, Qt::blue);
  for (const bool border : {false, true}) {
    SCOPED_TRACE(border ? "border" : "no border");
    platform::PictureBox box(*form, "box");
    box.setBorder(border);
    box.setPicture(pic);
    box.setVisible(true);
    const int edge = border ? 2 : 0;
    EXPECT_NEAR(box.Width() * form->pixelsPerUnitX(), 67 + 2 * edge, 1e-3);
    EXPECT_NEAR(box.Height() * form->pixelsPerUnitY(), 28 + 2 * edge, 1e-3);
    // the whole picture inside the border, none of it under it
    const QImage shown = box.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(67 + 2 * edge, 28 + 2 * edge));
    EXPECT_TRUE(shown.copy(edge, edge, 67, 28) == pic);
  }
}

TEST_F(PlatformTest, MenuMarksLookTheSameWhateverWasCheckedBefore) {
  // the game clears every mark of a choice, then checks the chosen item
  platform::MenuArray items("items");
  platform::MenuItem menu("menu", "&Menu");
  for (int i = 1; i <= 3; ++i) menu.add(items.Load(i, QStringLiteral("Item %1").arg(i)));
  auto choose = [&](int chosen) {
    for (int i = 1; i <= 3; ++i) items(i).setChecked(i == chosen);
    menu.menu()->adjustSize();
    return menu.menu()->grab().toImage();
  };
  items(2).setChecked(true);  // as at start-up: one item checked, no other ever touched
  menu.menu()->adjustSize();
  const QImage startUp = menu.menu()->grab().toImage();
  EXPECT_TRUE(choose(2) == startUp) << "the same choice again";
  EXPECT_FALSE(choose(3) == startUp);
  EXPECT_TRUE(choose(2) == startUp) << "back to the first choice";
  EXPECT_TRUE(items(2).Checked());
  EXPECT_FALSE(items(3).Checked());
}

// Qt toggles a checkable item as it is triggered; the marks are the game's
// alone: a choice whose handler sets none leaves every mark as it was.
TEST_F(PlatformTest, ATriggeredMenuItemKeepsTheMarksTheGameSet) {
  platform::MenuArray items("items");
  platform::MenuItem menu("menu", "&Menu");
  for (int i = 1; i <= 2; ++i) menu.add(items.Load(i, QStringLiteral("Item %1").arg(i)));
  int chosen = 0;
  items.setOnClick([&chosen](int i) { chosen = i; });
  items(1).setChecked(true);
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    items(i).action()->trigger();
    EXPECT_EQ(chosen, i);
    EXPECT_TRUE(items(1).Checked());
    EXPECT_FALSE(items(2).Checked());
  }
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
  // the same pixels, whatever bytes a pixel they are kept in
  EXPECT_EQ(img(0).Picture().convertToFormat(pic.format()), pic);
  EXPECT_EQ(copy.Picture().convertToFormat(pic.format()), pic);
  copy.setVisible(true);
  platform::doEvents();
  EXPECT_EQ(copy.widget()->grab().toImage().pixelColor(29, 19), QColor(Qt::yellow));

  platform::Image none(*form, "none");
  EXPECT_FALSE(none.setPictureFile(dir.filePath("missing.bmp")));
  EXPECT_TRUE(none.Picture().isNull());
}

TEST_F(PlatformTest, APictureFromAFileDrawsTheSamePixelsAsTheImageItHolds) {
  // A picture read from a file may be kept in fewer bytes a pixel; drawn
  // scaled, most of all far down as small cards are, it must give the pixels
  // the image itself gives.
  QTemporaryDir dir;
  QImage pic(100, 186, QImage::Format_RGB32);
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) pic.setPixel(x, y, qRgb(x * 2, (x * y) % 251, (y * 7 + x * 13) % 256));
  ASSERT_TRUE(pic.save(dir.filePath("face.bmp")));
  platform::Image face(*form, "face");
  ASSERT_TRUE(face.setPictureFile(dir.filePath("face.bmp")));

  for (const float width : {62.0f, 40.0f, 23.0f, 11.0f}) {
    SCOPED_TRACE(width);
    auto drawn = [&](const QImage& image) {
      form->Cls();
      form->paintPicture(image, 100, 100, width, width * 1.86f);
      return form->surface().copy();
    };
    EXPECT_TRUE(drawn(face.Picture()) == drawn(pic));
  }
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
