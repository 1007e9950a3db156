// Card moves (muovicarte): laying, capturing, the slide, the piles and the scopa.
#include <QPointF>
#include <algorithm>
#include <vector>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

class MovesTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto& t = table();
    setUpTable(t);
    t.velocita = 20;
    t.carteDistribuite = 10;
    t.mosseMano = 3;
    t.ultimaPresa = 0;
    for (int& p : prese) p = 0;
    carteGiocatore = 0;
    scope[1] = scope[2] = 0;
  }
  // the played card at the spot and the taken cards marked in the move list
  void capture(int side, int played, std::initializer_list<int> taken) {
    auto& t = table();
    t.turno = side;
    t.cartaGiocata = played;
    showPlayed(t, played);
    int j = 0;
    for (int code : taken) {
      ++j;
      t.carteDaMuovere[j] = code;
      if (code) {
        t.xDaMuovere[j] = static_cast<int>(std::lrint(t.carta(code).Left()));
        t.yDaMuovere[j] = static_cast<int>(std::lrint(t.carta(code).Top()));
        t.segnaCarta(code);
      }
    }
    t.nCarteDaMuovere = j;
  }
  // every card on the table in the move list, with its drawn place, as the
  // hand driver lists them for the end-of-hand sweep
  void listTheTable() {
    auto& t = table();
    int n = 0;
    for (const TablePlace& p : scanOrder) {
      const int code = t.tavolo[p.riga][p.colonna];
      if (code == 0) continue;
      t.carteDaMuovere[++n] = code;
      t.xDaMuovere[n] = static_cast<int>(std::lrint(t.carta(code).Left()));
      t.yDaMuovere[n] = static_cast<int>(std::lrint(t.carta(code).Top()));
    }
    t.nCarteDaMuovere = n;
  }
  int emptyPlaces() {
    int n = 0;
    for (const TablePlace& p : scanOrder) n += table().tavolo[p.riga][p.colonna] == 0;
    return n;
  }
  const float spotX = 578, spotY = 242;
};

TEST_F(MovesTest, ADiscardIsLaidAndNeverMakesAScopa) {
  auto& t = table();
  t.turno = 1;
  t.cartaGiocata = card(4);
  showPlayed(t, card(4));
  t.nCarteDaMuovere = 0;
  t.muovicarte();
  EXPECT_EQ(emptyPlaces(), 14);
  EXPECT_EQ(scope[1], 0);
  EXPECT_FALSE(t.Picture2.Visible());
  EXPECT_EQ(carteGiocatore, 0);
  EXPECT_EQ(t.ultimaPresa, 0);
  // the card stands on its place, painted; the played-card spot is green again
  int riga = 0, colonna = 0;
  for (const TablePlace& p : scanOrder)
    if (t.tavolo[p.riga][p.colonna] == card(4)) riga = p.riga, colonna = p.colonna;
  ASSERT_GE(riga, 1);
  ASSERT_GE(colonna, 1);
  EXPECT_FLOAT_EQ(t.carta(card(4)).Left(), t.xPosto(colonna));
  EXPECT_FLOAT_EQ(t.carta(card(4)).Top(), t.yPosto(riga));
  EXPECT_NE(t.Point(t.xPosto(colonna) + 31, t.yPosto(riga) + 58), verdeTavolo);
  EXPECT_EQ(t.Point(spotX + 31, spotY + 58), verdeTavolo);
}

TEST_F(MovesTest, WithOneEmptyPlaceLeftTheCardLandsThere) {
  auto& t = table();
  for (int seed = 1; seed <= 20; ++seed) {
    clearTable(t);
    layTable(t, {card(2), card(3), card(4), card(5), card(6), card(7), card(8), card(9), card(10), card(2, 2), 0,
                 card(3, 2)});
    t.turno = 2;
    t.cartaGiocata = card(4, 3);
    showPlayed(t, card(4, 3));
    t.nCarteDaMuovere = 0;
    t.muovicarte();
    EXPECT_EQ(t.tavolo[3][3], card(4, 3));
  }
}

TEST_F(MovesTest, AFullTableSendsTheCardToASparePlaceWhereItStaysInPlay) {
  auto& t = table();
  layTable(t, {card(3), card(4), card(5), card(6), card(3, 2), card(4, 2), card(5, 2), card(6, 2), card(3, 3),
               card(4, 3), card(5, 3), card(6, 3)});
  const int laid[] = {card(2), card(2, 2), card(2, 3)};
  const TablePlace spares[] = {{2, 0}, {1, 0}, {3, 0}};
  for (int i = 0; i < 3; ++i) {
    t.turno = 1;
    t.cartaGiocata = laid[i];
    showPlayed(t, laid[i]);
    t.nCarteDaMuovere = 0;
    t.muovicarte();  // must not loop
    EXPECT_EQ(t.tavolo[spares[i].riga][spares[i].colonna], laid[i]);
    EXPECT_FLOAT_EQ(t.carta(laid[i]).Left(), t.xTavolo - 68);
    EXPECT_NE(t.Point(t.xTavolo - 68 + 31, t.yPosto(spares[i].riga) + 58), verdeTavolo);
  }
  // a card on a spare place is captured like any other ...
  t.turno = 2;
  t.cartaGiocata = card(2, 4);
  t.valoreGiocata = 2;
  t.carteMano = 3;
  showPlayed(t, card(2, 4));
  t.combina();
  EXPECT_EQ(t.nCarteDaMuovere, 1);
  EXPECT_EQ(t.carteDaMuovere[1], card(2));
  t.muovicarte();
  EXPECT_EQ(t.tavolo[2][0], 0);
  // ... and a fifteen-card table that takes nothing keeps the card with its side, counted
  t.turno = 1;
  t.cartaGiocata = card(8, 4);
  placeCard(t, 2, 0, card(7, 4));
  showPlayed(t, card(8, 4));
  t.nCarteDaMuovere = 0;
  t.muovicarte();
  EXPECT_EQ(carteGiocatore, 1);
  EXPECT_EQ(prese[1], card(8, 4));
  EXPECT_EQ(emptyPlaces(), 0);
  EXPECT_EQ(scope[1], 0);
  // the end-of-hand sweep takes the spares too
  listTheTable();
  t.carteDistribuite = 22;
  t.mosseMano = 6;
  t.turno = 1;
  t.muovicarte(true);
  EXPECT_EQ(carteGiocatore, 16);
  EXPECT_NE(std::find(prese + 2, prese + 17, card(7, 4)), prese + 17) << "the spare was left";
}

TEST_F(MovesTest, ThePlayersCaptureRecordsPlayedThenTakenInOrder) {
  auto& t = table();
  layTable(t, {card(3, 2), 0, card(4), card(9)});
  capture(1, card(7, 2), {card(3, 2), card(4)});
  t.muovicarte();
  ASSERT_EQ(carteGiocatore, 3);
  EXPECT_EQ(prese[1], 17);
  EXPECT_EQ(prese[2], 13);
  EXPECT_EQ(prese[3], 4);
  EXPECT_EQ(t.ultimaPresa, 1);
  EXPECT_EQ(scope[1], 0);  // the 9 is still there
  EXPECT_EQ(t.tavolo[1][4], card(9));
  EXPECT_EQ(t.tavolo[1][1], 0);
  EXPECT_EQ(t.carta(card(4)).Tag(), "");
  // the pile's back at (100, yMazzo(1)); the spot erased
  EXPECT_NE(t.Point(131, t.yMazzo[1] + 58), verdeTavolo);
  EXPECT_EQ(t.Point(spotX + 31, spotY + 58), verdeTavolo);
  for (int j = 1; j <= 2; ++j) EXPECT_EQ(t.carteDaMuovere[j], 0);
}

TEST_F(MovesTest, TheComputersCaptureRecordsNothing) {
  auto& t = table();
  layTable(t, {card(3, 2), 0, card(4), card(9)});
  capture(2, card(7, 2), {card(3, 2), card(4)});
  t.muovicarte();
  EXPECT_EQ(carteGiocatore, 0);
  EXPECT_EQ(t.ultimaPresa, 2);
  EXPECT_NE(t.Point(131, 5 + 58), verdeTavolo);
}

TEST_F(MovesTest, HolesAreSkippedAndDroppedAndTheStackSlides) {
  auto& t = table();
  layTable(t, {card(3, 2), card(8), card(4), card(9)});
  capture(1, card(7, 2), {card(3, 2), 0, card(4), 0});
  std::vector<float> slideSteps;
  int pauses = 0;
  const double start = platform::now();
  // watch the frames: the top card's face descends 2 units a frame
  const int listener = platform::addTimeListener([&](double from, double to) {
    if (to - from > 0.0166 && to - from < 0.0168)
      slideSteps.push_back(static_cast<float>(to));
    else
      ++pauses;
  });
  t.muovicarte();
  platform::removeTimeListener(listener);
  // 0.3 h and 0.9 h: the stack of 13 then (hole) then 4
  EXPECT_FLOAT_EQ(t.carta(card(3, 2)).Top(), spotY - 0.3f * 116);
  EXPECT_FLOAT_EQ(t.carta(card(4)).Top(), spotY - 0.9f * 116);
  EXPECT_FLOAT_EQ(t.carta(card(4)).Left(), spotX);
  EXPECT_EQ(t.nCarteDaMuovere, 3);  // lowered from 4 past the trailing hole
  // the slide: from 0.9 h = 104.4 above the spot in steps of 2 units, one per frame
  EXPECT_EQ(slideSteps.size(), 53u);
  // 4 x ritardo(1) + ritardo(2) + ritardo(1) + ritardo(2) at Middle: 2 + 1 + 0.5 + 1 seconds, plus the frames
  EXPECT_NEAR(platform::now() - start, 4.5 + 53.0 / 60, 1e-3);
  ASSERT_EQ(carteGiocatore, 3);
  EXPECT_EQ(prese[1], 17);
  EXPECT_EQ(prese[2], 13);
  EXPECT_EQ(prese[3], 4);
  EXPECT_EQ(t.tavolo[1][2], card(8));
}

TEST_F(MovesTest, EmptyingTheTableIsAScopaExceptOnTheLastPlay) {
  auto& t = table();
  struct {
    int side, carte, mosse;
    bool scopa;
  } cases[] = {{1, 10, 3, true}, {2, 10, 3, true},  {1, 22, 5, true},
               {2, 19, 6, true}, {1, 22, 6, false}, {2, 22, 6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.carte << " " << c.mosse);
    for (int& p : prese) p = 0;
    carteGiocatore = 0;
    scope[1] = scope[2] = 0;
    clearTable(t);
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    layTable(t, {0, 0, card(5, 3)});
    t.carteDistribuite = c.carte;
    t.mosseMano = c.mosse;
    capture(c.side, card(5, 2), {card(5, 3)});
    t.muovicarte();
    EXPECT_EQ(scope[c.side], c.scopa ? 1 : 0);
    EXPECT_FALSE(t.Picture2.Visible());
    if (c.side == 1) {
      ASSERT_EQ(carteGiocatore, 2);  // the played card first, even on the last play
      EXPECT_EQ(prese[1], card(5, 2));
    }
    const float yScopa = t.yMazzo[c.side];
    EXPECT_EQ(t.Point(62 + 100 + 31, yScopa + 58) != verdeTavolo, c.scopa);
  }
}

TEST_F(MovesTest, TheScopaSignShowsForItsPauseAndSecondScopeFan) {
  auto& t = table();
  for (int side : {1, 2}) {
    for (int n = 1; n <= 2; ++n) {
      clearTable(t);
      const int played = card(6, side), taken = card(n + 1, side + 2);
      layTable(t, {taken});
      capture(side, played, {taken});
      bool shown = false;
      double shownAt = -1, hiddenAt = -1;
      const int listener = platform::addTimeListener([&](double from, double) {
        if (t.Picture2.Visible() && !shown) {
          shown = true;
          shownAt = from;
        }
        if (!t.Picture2.Visible() && shown && hiddenAt < 0) hiddenAt = from;
      });
      t.muovicarte();
      platform::removeTimeListener(listener);
      if (hiddenAt < 0) hiddenAt = platform::now();
      EXPECT_EQ(scope[side], n);
      EXPECT_TRUE(shown);
      EXPECT_NEAR(hiddenAt - shownAt, 3.0, 1e-3);  // ritardo(120 / 20) at Middle
      const float top = side == 1 ? t.yMazzo[1] - 25 * (n - 1) : t.yMazzo[2] + 25 * (n - 1);
      // the n-th scopa card's top edge: its face at top + 1, green just above (or the earlier card)
      EXPECT_NE(t.Point(162 + 31, top + 1), verdeTavolo);
      if (n == 1 && side == 1) {
        EXPECT_EQ(t.Point(162 + 31, top - 2), verdeTavolo);
      }
      if (n == 2 && side == 2) {
        EXPECT_NE(t.Point(162 + 31, top + 115), verdeTavolo);
      }
    }
  }
}

TEST_F(MovesTest, TheEndOfHandSweepRecordsNoPlayedCardAndMakesNoScopa) {
  auto& t = table();
  for (int side : {1, 2}) {
    SCOPED_TRACE(side == 1 ? "the player swept" : "the computer swept");
    for (int& p : prese) p = 0;
    carteGiocatore = 0;
    scope[1] = scope[2] = 0;
    clearTable(t);
    layTable(t, {card(2), 0, 0, 0, 0, card(9, 3)});
    showPlayed(t, card(6, 4));  // the hand's last played card, already dealt with
    t.cartaGiocata = card(6, 4);
    t.turno = side;
    t.carteDistribuite = 22;
    t.mosseMano = 6;
    listTheTable();  // as the hand driver lists them: unmarked
    std::vector<QPointF> places;
    for (int k = 1; k <= t.nCarteDaMuovere; ++k) places.emplace_back(t.xDaMuovere[k], t.yDaMuovere[k]);
    const float w = t.larghezzaCarta, h = t.altezzaCarta;
    EXPECT_EQ(t.Point(100 + w / 2, t.yMazzo[side] + h / 2), verdeTavolo) << "the pile's place is bare before the sweep";
    t.muovicarte(true);
    EXPECT_EQ(scope[side], 0);
    // the swept cards are gone from their places and lie face down on the side's pile
    for (const QPointF& p : places)
      EXPECT_EQ(t.Point(static_cast<float>(p.x()) + w / 2, static_cast<float>(p.y()) + h / 2), verdeTavolo);
    EXPECT_NE(t.Point(100 + w / 2, t.yMazzo[side] + h / 2), verdeTavolo);
    if (side == 1) {
      ASSERT_EQ(carteGiocatore, 2);
      EXPECT_EQ(prese[1], card(2));
      EXPECT_EQ(prese[2], card(9, 3));
    } else {
      EXPECT_EQ(carteGiocatore, 0);
    }
  }
}

TEST_F(MovesTest, TheAceSweepOfTheComputerCountsAsAScopa) {
  auto& t = table();
  layTable(t, {card(3), 0, card(8, 2)});
  t.turno = 2;
  t.postiVuoti = 10;
  t.cartaGiocata = card(1, 3);
  showPlayed(t, card(1, 3));
  t.spazzatavolo();
  t.muovicarte();
  EXPECT_EQ(scope[2], 1);
  EXPECT_EQ(emptyPlaces(), 15);
}

}  // namespace
