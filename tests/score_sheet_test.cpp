// The score sheet: scoring a hand, the rows and totals of a match, the end of
// a match by its type, the primiera cards and the hand-back to the table.
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/modScopa.h"
#include "engine/primiera.h"
#include "platform/forms/window.h"
#include "score/scoring.h"
#include "support/fixture.h"

namespace {
constexpr platform::Colour maroon = 0x80, red = 0xFF, blue = 0xFF0000;
const std::array<float, 10> columnLefts = {20, 90, 160, 230, 300, 432, 502, 572, 642, 712};

// a hand that gives the settebello and nothing else: one point to the player
constexpr HandResult onePointToPlayer = {20, 5, true, 0, 0, 0};
constexpr HandResult onePointToComputer = {20, 5, false, 0, 0, 0};
constexpr HandResult onePointEach = {20, 5, true, 0, 0, 1};

class ScoreSheet : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // the main window holds the card faces the sheet shows; any picture will
    // do as long as each card has its own
    for (int code = 1; code <= 40; ++code) {
      auto& face = table().carta.Load(code);
      if (face.Picture().isNull()) {
        QImage p(4, 4, QImage::Format_RGB32);
        p.fill(QColor(code, 255 - code, code * 3));
        face.setPicture(p);
      }
    }
    tipoPartita = 1;
    totGiocatore = totComputer = 0;
    rigaPunti = 0;
    mazziere = 1;
    nomeGiocatore = QStringLiteral("Player");
    handToScore = handRunning = false;
    finish(onePointToPlayer);
  }

  // the engine's result of a finished hand; nobody's primiera cards unless set
  static void finish(const HandResult& h) {
    carteGiocatore = h.cards;
    denariGiocatore = h.denari;
    settebelloGiocatore = h.settebello;
    vincitorePrimiera = h.primieraWinner;
    scope[1] = h.playerScope;
    scope[2] = h.computerScope;
    for (auto& side : settanta)
      for (int& rank : side) rank = 11;
  }

  // the hand driver's show at the end of a hand, as its activation sees it
  void scoreHand(const HandResult& h) {
    finish(h);
    handToScore = true;
    sheet().Form_Activate();
    EXPECT_FALSE(handToScore);
  }

  QStringList row(int first) {
    QStringList texts;
    for (int i = first; i < first + 10; ++i) texts << sheet().LBLdat(i).Caption();
    return texts;
  }

  void expectRowAt(int first, float top) {
    for (int k = 0; k < 10; ++k) {
      const auto& cell = sheet().LBLdat(first + k);
      EXPECT_FLOAT_EQ(cell.Left(), columnLefts[k]) << "element " << first + k;
      EXPECT_FLOAT_EQ(cell.Top(), top) << "element " << first + k;
      EXPECT_TRUE(cell.Visible()) << "element " << first + k;
    }
  }

  int stackPlace(const platform::Control& c) {
    return static_cast<int>(sheet().canvasWidget()->children().indexOf(c.widget()));
  }
};

}  // namespace

TEST(HandScoring, TotalsAreBytesThatDropASumTheyCannotHold) {
  struct Case {
    std::uint8_t player, computer;
    HandResult hand;
    std::uint8_t wantPlayer, wantComputer;
  };
  const Case cases[] = {
      {254, 0, {30, 8, true, 1, 0, 0}, 255, 0},      // four single points: the last three do not fit
      {250, 250, {30, 8, true, 1, 9, 6}, 254, 250},  // the scope would pass 255: dropped whole
      {240, 0, {30, 8, true, 1, 9, 0}, 253, 0},
  };
  for (const auto& c : cases) {
    std::uint8_t p = c.player, q = c.computer;
    scoreHand(c.hand, p, q);
    EXPECT_EQ(p, c.wantPlayer);
    EXPECT_EQ(q, c.wantComputer);
  }
}

TEST_F(ScoreSheet, PointsOfAHandAndTheRowThatShowsThem) {
  struct Case {
    const char* what;
    HandResult hand;
    int player, computer;
    QStringList row;  // the player's five cells, then the computer's
  };
  const std::vector<Case> cases = {
      {"20 cards, 5 denari each, primiera tie: only the settebello",
       {20, 5, true, 0, 0, 0},
       1,
       0,
       {" 20", " 5", "NO", "YES", " 0", " 20", " 5", "NO", "NO", " 0"}},
      {"the settebello to the computer",
       {20, 5, false, 0, 0, 0},
       0,
       1,
       {" 20", " 5", "NO", "NO", " 0", " 20", " 5", "NO", "YES", " 0"}},
      {"21 cards and 5 denari: the cards point alone",
       {21, 5, true, 0, 0, 0},
       2,
       0,
       {" 21", " 5", "NO", "YES", " 0", " 19", " 5", "NO", "NO", " 0"}},
      {"19 cards and 6 denari: one point each",
       {19, 6, false, 0, 0, 0},
       1,
       2,
       {" 19", " 6", "NO", "NO", " 0", " 21", " 4", "NO", "YES", " 0"}},
      {"everything to the player, with scope",
       {25, 7, true, 1, 3, 1},
       7,
       1,
       {" 25", " 7", "YES", "YES", " 3", " 15", " 3", "NO", "NO", " 1"}},
      {"everything to the computer",
       {0, 0, false, 2, 0, 2},
       0,
       6,
       {" 0", " 0", "NO", "NO", " 0", " 40", " 10", "YES", "YES", " 2"}},
  };
  tipoPartita = 0;  // one row, rewritten by every case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HandPoints points = handPoints(c.hand);
    EXPECT_EQ(points.player, c.player);
    EXPECT_EQ(points.computer, c.computer);

    scoreHand(c.hand);
    EXPECT_EQ(row(13), c.row);
    EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" %1").arg(c.player));
    EXPECT_EQ(sheet().lblTot(1).Caption(), QStringLiteral(" %1").arg(c.computer));
  }
}

TEST_F(ScoreSheet, EndOfAMatchByItsType) {
  enum Leader { nobody, player, computer };
  struct Case {
    int type;
    std::uint8_t player, computer;  // totals before the hand
    HandResult hand;
    int wantPlayer, wantComputer;
    const char* token;
    Leader red;
  };
  const Case cases[] = {
      {0, 7, 3, onePointToPlayer, 1, 0, "NEW GAME", player},  // a single game counts this hand alone
      {0, 0, 0, onePointEach, 1, 1, "CONTINUE", nobody},
      {0, 0, 0, onePointToComputer, 0, 1, "NEW GAME", computer},
      {1, 10, 9, onePointToPlayer, 11, 9, "NEW GAME", player},
      {1, 9, 10, onePointToPlayer, 10, 10, "CONTINUE", nobody},
      {1, 10, 11, onePointToPlayer, 11, 11, "CONTINUE", nobody},
      {1, 11, 11, onePointToPlayer, 12, 11, "NEW GAME", player},
      {1, 9, 10, onePointToComputer, 9, 11, "NEW GAME", computer},
      {1, 9, 9, onePointToPlayer, 10, 9, "CONTINUE", player},
      {2, 20, 18, onePointToPlayer, 21, 18, "NEW GAME", player},
      {2, 19, 20, onePointToPlayer, 20, 20, "CONTINUE", nobody},
      {2, 20, 21, onePointToPlayer, 21, 21, "CONTINUE", nobody},
      {2, 21, 21, onePointToPlayer, 22, 21, "NEW GAME", player},
      {2, 18, 20, onePointToComputer, 18, 21, "NEW GAME", computer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.wantPlayer << " - " << c.wantComputer);
    tipoPartita = static_cast<std::uint8_t>(c.type);
    totGiocatore = c.player;
    totComputer = c.computer;
    const std::uint8_t dealer = mazziere;

    scoreHand(c.hand);

    EXPECT_EQ(totGiocatore, c.wantPlayer);
    EXPECT_EQ(totComputer, c.wantComputer);
    EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" %1").arg(c.wantPlayer));
    EXPECT_EQ(sheet().lblTot(1).Caption(), QStringLiteral(" %1").arg(c.wantComputer));
    EXPECT_EQ(sheet().Command1.Caption(), QLatin1String(c.token));
    EXPECT_EQ(sheet().lblTot(0).style().fore, c.red == player ? red : maroon);
    EXPECT_EQ(sheet().lblTot(1).style().fore, c.red == computer ? red : maroon);
    EXPECT_EQ(mazziere, dealer == 1 ? 2 : 1);
  }
}

TEST_F(ScoreSheet, SingleGameRepeatsWhileLevelAndRewritesItsRow) {
  tipoPartita = 0;
  scoreHand(onePointEach);
  EXPECT_EQ(sheet().Command1.Caption(), QStringLiteral("CONTINUE"));

  sheet().Command1.click();  // the table plays the hand again; the sheet stays behind it
  ASSERT_TRUE(frmscoreForm().isLoaded());
  EXPECT_TRUE(table().Visible());

  scoreHand({24, 7, true, 0, 0, 0});
  EXPECT_EQ(rigaPunti, 0);
  EXPECT_EQ(sheet().LBLdat.UBound(), 22);
  expectRowAt(13, 91);
  EXPECT_EQ(row(13), QStringList({" 24", " 7", "NO", "YES", " 0", " 16", " 3", "NO", "NO", " 0"}));
  EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" 3"));  // not 4: the level hand counts no more
  EXPECT_EQ(sheet().lblTot(1).Caption(), QStringLiteral(" 0"));
  EXPECT_EQ(sheet().Command1.Caption(), QStringLiteral("NEW GAME"));
}

TEST_F(ScoreSheet, EachHandOfAMatchWritesTheNextRow) {
  for (int hand = 0; hand < 3; ++hand) scoreHand(onePointEach);

  for (int k = 0; k < 10; ++k) {
    const auto& head = sheet().LBLdat(3 + k);
    EXPECT_FLOAT_EQ(head.Left(), columnLefts[k]);
    EXPECT_FLOAT_EQ(head.Top(), 75);
  }
  EXPECT_EQ(row(3), QStringList({"Carte", "Denari", "Primiera", "Settebello", "Scope", "Carte", "Denari", "Primiera",
                                 "Settebello", "Scope"}));
  expectRowAt(13, 91);
  expectRowAt(23, 111);
  expectRowAt(33, 131);
  EXPECT_EQ(sheet().LBLdat.UBound(), 42);
  EXPECT_FLOAT_EQ(sheet().lblTot(0).Top(), 147);
  EXPECT_FLOAT_EQ(sheet().lblTot(1).Top(), 147);
  EXPECT_FLOAT_EQ(sheet().lblTot(0).Left(), 20);
  EXPECT_FLOAT_EQ(sheet().lblTot(1).Left(), 432);
  EXPECT_EQ(rigaPunti, 30);
  EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" 3"));
}

TEST_F(ScoreSheet, TheTwentySixthRowIsTheLastAndTheTwentySeventhRewritesIt) {
  tipoPartita = 2;
  for (int hand = 1; hand <= 25; ++hand) scoreHand(onePointEach);
  EXPECT_EQ(rigaPunti, 250);

  scoreHand({22, 5, true, 0, 0, 1});  // the 26th
  expectRowAt(263, 591);
  EXPECT_EQ(rigaPunti, 250);
  EXPECT_FLOAT_EQ(sheet().lblTot(0).Top(), 607);

  scoreHand({23, 5, true, 0, 0, 1});  // the 27th
  EXPECT_EQ(sheet().LBLdat.UBound(), 272);
  expectRowAt(263, 591);
  EXPECT_EQ(sheet().LBLdat(263).Caption(), QStringLiteral(" 23"));
  EXPECT_EQ(sheet().LBLdat(253).Caption(), QStringLiteral(" 20"));  // the 25th row is untouched
  EXPECT_EQ(rigaPunti, 250);
  EXPECT_EQ(totGiocatore, 25 + 2 + 2);

  // the rows past the 21st reach the buttons' band: the buttons stay in front
  EXPECT_GT(stackPlace(sheet().Command1), stackPlace(sheet().LBLdat(263)));
  EXPECT_GT(stackPlace(sheet().Command2), stackPlace(sheet().lblTot(1)));
  EXPECT_GT(stackPlace(sheet().imgset(1)), stackPlace(sheet().LBLdat(13)));
}

TEST_F(ScoreSheet, PrimieraCardsOfEachSide) {
  struct Case {
    const char* what;
    std::vector<int> player;   // the player's pile; the computer takes the rest
    std::array<int, 9> shown;  // card code per image 1..8, 0 hidden
  };
  std::vector<int> everything;
  for (int c = 1; c <= 40; ++c) everything.push_back(c);
  // in this order, so that an image shown by one hand is hidden by the next
  const std::vector<Case> cases = {
      {"the player took everything", everything, {0, 7, 17, 27, 37, 0, 0, 0, 0}},
      {"the player took nothing", {}, {0, 0, 0, 0, 0, 7, 17, 27, 37}},
      {"fante of bastoni, re of spade, no coppe", {2, 28, 1, 40, 30}, {0, 1, 0, 28, 40, 7, 17, 27, 37}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    finish(onePointEach);
    carteGiocatore = static_cast<int>(c.player.size());
    int n = 0;
    for (int code : c.player) prese[++n] = code;
    for (int code = 1; code <= 40; ++code)
      if (std::find(c.player.begin(), c.player.end(), code) == c.player.end()) prese[++n] = code;
    calcsettanta();
    handToScore = true;
    sheet().Form_Activate();

    for (int i = 1; i <= 8; ++i) {
      const auto& image = sheet().imgset(i);
      EXPECT_FLOAT_EQ(image.Left(), i <= 4 ? 50.0f * i : 500.0f + 50.0f * (i - 4)) << "image " << i;
      EXPECT_FLOAT_EQ(image.Top(), 5) << "image " << i;
      EXPECT_EQ(image.Visible(), c.shown[i] != 0) << "image " << i;
      if (c.shown[i] != 0) {
        EXPECT_EQ(image.Picture(), table().carta(c.shown[i]).Picture()) << "image " << i;
      }
    }
  }
}

// The primiera cards hang into the band of the side names: the names stand
// clear below them, also on a small screen and in the restored window.
TEST_F(ScoreSheet, TheSideNamesShowBelowThePrimieraCards) {
  FrmScore& s = sheet();
  s.Show();
  pump();
  // clang-format off
  const QSize sizes[] = {
      s.window()->size(),  // maximised on a screen of 1024 x 768
      QSize(800, 600),     // a screen of 800 x 600
      QSize(775, 568),     // the design size
  };
  // clang-format on
  for (const QSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
    s.setWindowState(platform::Form::vbNormal);
    s.window()->resize(size);
    pump();
    finish(onePointEach);
    for (auto& side : settanta)
      for (int& rank : side) rank = 1;  // every primiera card shown
    handToScore = true;
    s.Form_Activate();
    int cardsFoot = 0;
    for (int i = 1; i <= 8; ++i) cardsFoot = std::max(cardsFoot, s.imgset(i).widget()->geometry().bottom());
    for (int side = 1; side <= 2; ++side) {
      QWidget* name = s.LBLdat(side).widget();
      const QImage shown = name->grab().toImage();
      const QRgb ground = shown.pixel(0, 0);
      int top = -1;
      for (int y = 0; y < shown.height() && top < 0; ++y)
        for (int x = 0; x < shown.width(); ++x)
          if (shown.pixel(x, y) != ground) {
            top = y;
            break;
          }
      ASSERT_GE(top, 0) << "no name shown";
      EXPECT_GT(name->y() + top, cardsFoot) << "side " << side;
    }
  }
}

TEST_F(ScoreSheet, ReadingTheTokenOfAnUnloadedSheetLoadsItHidden) {
  ASSERT_FALSE(frmscoreForm().isLoaded());
  EXPECT_EQ(frmscore().Command1.Caption(), QStringLiteral("NEW GAME"));
  EXPECT_TRUE(frmscoreForm().isLoaded());
  EXPECT_FALSE(sheet().Visible());
  EXPECT_EQ(sheet().WindowState(), platform::Form::vbMaximized);
  EXPECT_FLOAT_EQ(sheet().ScaleWidth(), 800);
  EXPECT_FLOAT_EQ(sheet().ScaleHeight(), 600);
}

TEST_F(ScoreSheet, NewGameWipesUnloadsAndZeroes) {
  totGiocatore = 10;
  totComputer = 9;
  scoreHand(onePointToPlayer);
  scoreHand(onePointToPlayer);  // a second row, that must go with the window
  ASSERT_EQ(sheet().Command1.Caption(), QStringLiteral("NEW GAME"));

  FrmScore& old = sheet();
  old.Command1.click();

  EXPECT_FALSE(frmscoreForm().isLoaded());
  for (const platform::Control* c : old.Controls()) EXPECT_FALSE(c->Visible()) << c->Name().toStdString();
  EXPECT_EQ(old.BackColor(), blue);
  EXPECT_FALSE(old.hasSurface()) << "a surface made for a wipe that nobody sees";
  for (auto [x, y] : {std::pair{0.f, 0.f}, {400.f, 299.f}, {400.f, 301.f}, {799.f, 599.f}})
    EXPECT_EQ(old.Point(x, y), blue);
  EXPECT_EQ(rigaPunti, 0);
  EXPECT_EQ(totGiocatore, 0);
  EXPECT_EQ(totComputer, 0);
  EXPECT_TRUE(table().Visible());

  // the next reference is a fresh sheet, and the next match starts at the top
  EXPECT_EQ(frmscore().Command1.Caption(), QStringLiteral("NEW GAME"));
  EXPECT_EQ(sheet().LBLdat.UBound(), 2);
  scoreHand(onePointToPlayer);
  expectRowAt(13, 91);
  EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" 1"));
}

TEST_F(ScoreSheet, AnActivationThatDoesNotEndAHandScoresNothing) {
  // the first through the window system, as the hand driver's show brings it
  finish(onePointToPlayer);
  handToScore = true;
  sheet().Show();
  pumpUntil([] { return !handToScore; });
  ASSERT_EQ(totGiocatore, 1);

  const std::uint8_t dealer = mazziere, offset = rigaPunti;
  const int cells = sheet().LBLdat.UBound();
  finish({7, 1, false, 0, 1, 0});  // a hand half played: the player switched windows
  sheet().Form_Activate();

  EXPECT_EQ(totGiocatore, 1);
  EXPECT_EQ(totComputer, 0);
  EXPECT_EQ(mazziere, dealer);
  EXPECT_EQ(rigaPunti, offset);
  EXPECT_EQ(sheet().LBLdat.UBound(), cells);
  EXPECT_EQ(sheet().lblTot(0).Caption(), QStringLiteral(" 1"));
  EXPECT_EQ(row(13).first(), QStringLiteral(" 20"));
}

// Pressed while the table plays a hand, the button brings the table to the
// front and nothing else: no hand starts inside the hand, the match stays.
TEST_F(ScoreSheet, ItsHandBackWhileAHandRunsOnlyBringsTheTableForward) {
  for (const char* token : {"CONTINUE", "NEW GAME"}) {
    SCOPED_TRACE(token);
    scoreHand(onePointToPlayer);
    sheet().Command1.setCaption(QLatin1String(token));
    sheet().Show();
    pump();
    const int cells = sheet().LBLdat.UBound();
    const std::uint8_t dealer = mazziere;
    handRunning = true;
    table().carteDistribuite = 13;  // somewhere in the hand

    sheet().Command1.click();
    pump();  // the table's activation

    EXPECT_TRUE(table().Visible());
    EXPECT_EQ(platform::activeForm(), &table()) << "the table did not come to the front";
    EXPECT_EQ(table().carteDistribuite, 13) << "a hand was dealt inside the hand";
    EXPECT_TRUE(frmscoreForm().isLoaded());
    EXPECT_TRUE(sheet().Command1.Visible());
    EXPECT_EQ(sheet().LBLdat.UBound(), cells);
    EXPECT_NE(totGiocatore, 0);
    EXPECT_EQ(mazziere, dealer);
    handRunning = false;
  }
}

TEST_F(ScoreSheet, AMinimisedSheetKeepsItsScaleAndNothingMovesOnResize) {
  scoreHand(onePointToPlayer);
  const float left = sheet().LBLdat(13).Left();
  sheet().setScaleWidth(640);
  sheet().setWindowState(platform::Form::vbMinimized);
  sheet().Form_Resize();
  EXPECT_FLOAT_EQ(sheet().ScaleWidth(), 640);

  sheet().setWindowState(platform::Form::vbNormal);
  EXPECT_FLOAT_EQ(sheet().ScaleWidth(), 800);
  EXPECT_FLOAT_EQ(sheet().ScaleHeight(), 600);
  EXPECT_FLOAT_EQ(sheet().LBLdat(13).Left(), left);
}

using ScoreSheetDeathTest = ScoreSheet;

TEST_F(ScoreSheetDeathTest, TheCloseBoxAndQuitEndTheGameAndUnloadingDoesNot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(sheet().unload(platform::Form::vbFormControlMenu), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(sheet().Command2.click(), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(sheet().unload(platform::Form::vbFormCode));
  EXPECT_FALSE(frmscoreForm().isLoaded());
}
