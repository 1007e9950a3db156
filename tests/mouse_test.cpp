// Mouse presses on the main window: a hand card to play, table cards to mark,
// and every press that must change nothing.
#include <QLatin1String>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/forms/window.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

constexpr platform::Colour someColour = 0x204080;  // anything but table green

class MouseTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setUpTable(table());
  }

  // The player's hand in slots 1..3 (and three backs on the computer's side).
  void dealHand(int a, int b, int c) {
    auto& t = table();
    mazzo[5] = a;
    mazzo[6] = b;
    mazzo[7] = c;
    for (int p = 23; p <= 25; ++p) mazzo[p] = 40 - (p - 23);
    t.carteDistribuite = 4;
    t.daicarte();
    t.cartaGiocata = 0;
    t.valoreGiocata = 0;
    t.stato = Stato::gioco1;
  }

  bool green(float x, float y) { return table().Point(x, y) == verdeTavolo; }
  bool marked(int code) { return table().carta(code).Tag() == QLatin1String("SEL"); }

  // a card's middle where it lies
  void pressCard(int code, int button = 1) {
    auto& t = table();
    t.pressMouse(t.carta(code).Left() + t.larghezzaCarta / 2, t.carta(code).Top() + t.altezzaCarta / 2, button);
  }

  const float spotX = 578, spotY = 242;  // the played-card spot for a 62 x 116 card
  const float slotTop = 479;             // 595 - h
};

// ------------------------------------------------------------- the hand

TEST_F(MouseTest, APressOnAHandCardPlaysItAndNothingElseDoes) {
  const int tre = card(3), re = card(10, 2), sette = card(7);
  struct Case {
    const char* what;
    float x, y;
    int played;  // 0: nothing taken
  };
  const Case cases[] = {
      {"slot 1", 332, 537, tre},
      {"slot 2, a re counts 10", 400, 537, re},
      {"slot 3", 468, 537, sette},
      {"the gap between slots 1 and 2", 366, 537, 0},
      {"table green above the hand", 400, 470, 0},
      {"the player's pile", 131, 537, 0},
      {"a card on the table", 298, 300, 0},
      {"the computer's backs", 332, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    placeCard(t, 2, 1, card(5, 3));
    t.paintPicture(t.Mazzo.Picture(), 100, t.yMazzo[1], 62, 116);
    dealHand(tre, re, sette);
    const float slotLeft = c.played ? t.carta(c.played).Left() : 0;

    t.pressMouse(c.x, c.y);

    EXPECT_EQ(t.cartaGiocata, c.played);
    if (c.played) {
      EXPECT_EQ(t.valoreGiocata, cardValue(c.played));
      EXPECT_TRUE(green(slotLeft + 31, slotTop + 58)) << "the slot is erased";
      EXPECT_FALSE(green(spotX + 31, spotY + 58)) << "the card shows at the played-card spot";
      EXPECT_FLOAT_EQ(t.carta(c.played).Left(), spotX);
      EXPECT_FLOAT_EQ(t.carta(c.played).Top(), spotY);
    } else {
      EXPECT_EQ(t.valoreGiocata, 0);
      EXPECT_TRUE(green(spotX + 31, spotY + 58));
    }
  }
}

TEST_F(MouseTest, HandSlotsByArithmeticAlone) {
  // The whole hand row painted, so that the pixel test lets every press
  // through: card width 62, so slot 1 spans 301 < X up to 368, slot 2 up to
  // 437, slot 3 to 505; the row 479 < Y < 595.
  struct Case {
    float x, y;
    int slot;  // 0: outside the row
  };
  const Case cases[] = {
      {301, 537, 0},    {301.5f, 537, 1}, {368, 537, 1}, {368.5f, 537, 2}, {437, 537, 2},    {437.5f, 537, 3},
      {504.5f, 537, 3}, {505, 537, 0},    {400, 479, 0}, {400, 479.5f, 2}, {400, 594.9f, 2}, {400, 595, 0},
  };
  const int hand[] = {card(2), card(4), card(6)};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "press at (" << c.x << ", " << c.y << ")");
    auto& t = table();
    dealHand(hand[0], hand[1], hand[2]);
    t.filledBox(290, 470, 520, 600, someColour);
    t.pressMouse(c.x, c.y);
    EXPECT_EQ(t.cartaGiocata, c.slot ? hand[c.slot - 1] : 0);
  }
}

// Through the window system's own input, the window maximised at 1.28 pixels
// a unit across: a press is taken at its pixel's centre, whatever the button
// and modifiers. Pixel 385 spans 300.8 to 301.6 units, its centre in slot 1
// (past 301) though its left edge is not; pixel 646 spans 504.7 to 505.5, its
// centre past slot 3's end though its left edge is inside.
TEST_F(MouseTest, APressThroughTheWindowIsTakenAtItsPixelsCentre) {
  auto& t = table();
  showTableAside();
  setUpTable(t);
  ASSERT_EQ(t.canvasWidget()->width(), 1024);
  struct Case {
    int pixelX;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    int slot;  // 0: outside the row
  };
  // clang-format off
  const Case cases[] = {
      {384, Qt::LeftButton,   Qt::NoModifier,      0},
      {385, Qt::LeftButton,   Qt::NoModifier,      1},
      {512, Qt::MiddleButton, Qt::ControlModifier, 2},
      {645, Qt::RightButton,  Qt::ShiftModifier,   3},
      {646, Qt::LeftButton,   Qt::NoModifier,      0},
  };
  // clang-format on
  const int hand[] = {card(2), card(4), card(6)};
  const int rowMiddle = static_cast<int>(537 * t.pixelsPerUnitY());
  QWindow* window = t.window()->windowHandle();
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.pixelX);
    dealHand(hand[0], hand[1], hand[2]);
    t.filledBox(290, 470, 520, 600, someColour);
    QTest::mouseClick(window, c.button, c.modifiers, t.canvasWidget()->mapTo(t.window(), QPoint(c.pixelX, rowMiddle)));
    EXPECT_EQ(t.cartaGiocata, c.slot ? hand[c.slot - 1] : 0);
  }
}

TEST_F(MouseTest, OnceTheCardIsTakenTheHandIsOutOfPlay) {
  auto& t = table();
  dealHand(card(2), card(4), card(6));
  t.pressMouse(332, 537);
  ASSERT_EQ(t.cartaGiocata, card(2));

  // a second press in the same move, as during the ace sweep's animation
  t.pressMouse(400, 537);
  EXPECT_EQ(t.cartaGiocata, card(2));
  EXPECT_EQ(t.valoreGiocata, 2);
  EXPECT_FALSE(green(400, 537)) << "slot 2 still holds its card";
  EXPECT_FLOAT_EQ(t.carta(card(4)).Left(), 369);
  EXPECT_FLOAT_EQ(t.carta(card(2)).Left(), spotX);

  // the next move: the erased slot is bare table
  t.cartaGiocata = 0;
  t.pressMouse(332, 537);
  EXPECT_EQ(t.cartaGiocata, 0);
}

// A played slot is out of play even where its pixel is not table green: the
// pixel that straddles slot 3's left edge (437) shows card 3, while a press
// in it left of the edge falls to slot 2 by the arithmetic; and anything
// painted over the erased slot.
TEST_F(MouseTest, APlayedSlotGivesNothingWhateverItsPixelShows) {
  struct Case {
    const char* what;
    float x;
    bool paintOver;  // something painted over the erased slot
  };
  const Case cases[] = {
      {"slot 3's edge pixel, left of the edge", 436.9f, false},
      {"a colour over the erased slot", 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    dealHand(card(2), card(4), card(6));
    t.pressMouse(400, 537);
    ASSERT_EQ(t.cartaGiocata, card(4));
    if (c.paintOver) t.filledBox(380, 500, 420, 560, someColour);
    ASSERT_FALSE(green(c.x, 537)) << "the press must pass the colour test";

    t.cartaGiocata = 0;  // the next move of the deal
    t.pressMouse(c.x, 537);
    EXPECT_EQ(t.cartaGiocata, 0) << "the card of slot 2 was played again";
    EXPECT_FLOAT_EQ(t.carta(card(4)).Left(), spotX);
    t.pressMouse(468, 537);
    EXPECT_EQ(t.cartaGiocata, card(6)) << "the cards still in the hand play as before";
  }
}

TEST_F(MouseTest, AnyButtonAndAnyShiftActAlike) {
  const int combos[][2] = {{1, 0}, {2, 0}, {4, 0}, {1, 1}, {2, 2}, {4, 7}};
  for (const auto& [button, shift] : combos) {
    SCOPED_TRACE(testing::Message() << "button " << button << ", shift " << shift);
    auto& t = table();
    dealHand(card(2), card(4), card(6));
    t.Form_MouseDown(button, shift, 400, 537);
    EXPECT_EQ(t.cartaGiocata, card(4));

    clearTable(t);
    placeCard(t, 1, 1, card(5));
    t.stato = Stato::selezione;
    t.Form_MouseDown(button, shift, t.xPosto(1) + 31, t.yPosto(1) + 58);
    EXPECT_TRUE(marked(card(5)));
  }
}

TEST_F(MouseTest, EveryPressPutsTheRulesAndTheInformationAway) {
  for (Stato phase : {Stato::nessuno, Stato::gioco1, Stato::selezione}) {
    auto& t = table();
    clearTable(t);
    placeCard(t, 2, 2, card(8));
    t.stato = phase;
    t.Text1.setVisible(true);
    t.Text3.setVisible(true);
    t.Text4.setVisible(true);
    pressCard(card(8));
    EXPECT_FALSE(t.Text1.Visible());
    EXPECT_FALSE(t.Text3.Visible());
    EXPECT_FALSE(t.Text4.Visible());
    EXPECT_EQ(marked(card(8)), phase == Stato::selezione);
    EXPECT_EQ(t.cartaGiocata, 0);
  }
}

// ------------------------------------------------------------- the table

TEST_F(MouseTest, APressTogglesATableCardsMark) {
  auto& t = table();
  placeCard(t, 2, 3, card(6, 4));
  t.stato = Stato::selezione;
  for (bool expected : {true, false, true}) {
    pressCard(card(6, 4));
    EXPECT_EQ(marked(card(6, 4)), expected);
    EXPECT_EQ(hasFrame(t, card(6, 4)), expected);
  }
}

// Through the window system's own input: a quick player's double-click on a
// table card marks it once, as a single press does; two clicks apart toggle it.
TEST_F(MouseTest, ADoubleClickOnATableCardIsOnePress) {
  auto& t = table();
  showTableAside();
  setUpTable(t);
  const int sei = card(6, 4);
  placeCard(t, 2, 3, sei);
  t.stato = Stato::selezione;
  const QPoint middle = t.canvasWidget()->mapTo(
      t.window(), QPoint(static_cast<int>((t.carta(sei).Left() + t.larghezzaCarta / 2) * t.pixelsPerUnitX()),
                         static_cast<int>((t.carta(sei).Top() + t.altezzaCarta / 2) * t.pixelsPerUnitY())));
  QWindow* window = t.window()->windowHandle();
  ASSERT_NE(window, nullptr);

  QTest::mouseDClick(window, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(marked(sei));
  EXPECT_TRUE(hasFrame(t, sei));
  QTest::mouseClick(window, Qt::LeftButton, {}, middle);
  EXPECT_FALSE(marked(sei));
  QTest::mouseClick(window, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(marked(sei));
}

TEST_F(MouseTest, ACardOnASparePlaceCanBeMarked) {
  auto& t = table();
  placeCard(t, 2, 0, card(3, 2));
  t.stato = Stato::selezione;
  pressCard(card(3, 2));
  EXPECT_TRUE(marked(card(3, 2)));
}

TEST_F(MouseTest, PressesOffTheTableCardsMarkNothing) {
  struct Case {
    const char* what;
    float x, y;
    bool onPicture;  // the press passes the pixel test
  };
  // cards at (1, 2), (3, 4) and the spare (3, 0); the computer's backs at the
  // top, the player's hand at the bottom; a computer's scopa card fanned over
  // the spare column in row 1, the player's left of it in row 3
  const Case cases[] = {
      {"table green between cards", 332, 300, false},
      {"an empty place", 298, 300, false},
      {"a hand card", 400, 537, true},
      {"a computer's back just above row 1", 340, 119.5f, true},
      {"a scopa card on the empty spare place of row 1", 210, 150, true},
      {"a scopa card left of the spare column", 170, 420, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    dealHand(card(2), card(4), card(6));
    t.dipingiCarta(card(9, 3), 162, 105);
    t.dipingiCarta(card(9, 4), 162, 404);
    placeCard(t, 1, 2, card(5));
    placeCard(t, 3, 4, card(7));
    placeCard(t, 3, 0, card(1, 2));
    t.stato = Stato::selezione;
    ASSERT_EQ(green(c.x, c.y), !c.onPicture);

    t.pressMouse(c.x, c.y);

    for (int code : {card(5), card(7), card(1, 2), card(2), card(4), card(6), card(9, 3), card(9, 4)})
      EXPECT_FALSE(marked(code)) << "card " << code;
    EXPECT_EQ(t.cartaGiocata, 0);
  }
}

}  // namespace
