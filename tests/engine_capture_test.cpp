// The subset table and the capture search (`combina`) on tables laid out on
// the main window: every worked example of the rule, both sides, one table of cases.
#include <QString>
#include <random>
#include <set>
#include <vector>

#include "engine/capture.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

// Each test begins on a table reset by setUpTable, after the base fixture's own setup.
class CaptureTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setUpTable(table());
  }
  // True when the card with this code carries the red selection frame on the table.
  bool framed(int code) { return hasFrame(table(), code); }
};

// Entry m of combinazioni holds, at position p - 1, the digit p when bit p - 1 of m is set and 0
// otherwise. For m = 11 (binary 1011), bits 0, 1 and 3 are set, giving "12040000".
TEST_F(CaptureTest, SubsetTableEntries) {
  auto& t = table();
  const std::pair<int, const char*> examples[] = {
      {1, "10000000"},  {2, "02000000"},  {3, "12000000"},   {5, "10300000"},
      {11, "12040000"}, {48, "00005600"}, {128, "00000008"}, {255, "12345678"},
  };
  for (auto [m, text] : examples) EXPECT_EQ(t.combinazioni[m], QString::fromLatin1(text)) << m;
  // Every mask from 1 to 255 is checked, so each of the eight positions is seen both set and
  // unset.
  for (int m = 1; m <= 255; ++m) {
    ASSERT_EQ(t.combinazioni[m].size(), 8) << m;
    for (int p = 1; p <= 8; ++p)
      EXPECT_EQ(t.combinazioni[m].at(p - 1).digitValue(), (m >> (p - 1)) & 1 ? p : 0) << m << " " << p;
  }
}

// Values in scan order; each case names the played card and what must follow.
constexpr int untouched = 77;  // the move list's count before the call
// One row of the rule table: the cards laid out in scan order, the state given to combina, and
// every field it must leave behind.
struct Case {
  const char* name;
  // 1 for the player and 2 for the computer, as the cases' names and expectations show.
  int turno;
  int played;
  std::vector<int> tableCards;  // codes in scan order, 0 an empty place
  int assiMano, carteMano;      // the computer's hand
  int cartaGiocata;             // after the call
  // Expected flags after the call. Each is preset to its opposite, so a pass shows combina wrote
  // it.
  bool presa, stessoValore, emptyTable;
  int count;              // nCarteDaMuovere after the call
  // For the player, every candidate is listed in scan order. For the computer, only the chosen
  // subset is listed, with 0 at each unchosen candidate's index. Entries 101 and 102 mean the
  // prefilled values were left alone.
  std::vector<int> list;  // move-list entries 1.. after the call
  // None of the player's cases marks anything.
  std::set<int> marked;   // cards with "SEL" and a red frame
};

// Four distinct 4s, told apart by card's second argument, so the cases can name each one.
const int c4a = card(4, 1), c4b = card(4, 2), c4c = card(4, 3), c4d = card(4, 4);
// Subsets are tried in mask order. For 6 on 2 3 5 1, masks 3, 5, 6, 7, 8, 9 and 10 sum to 5, 7, 8,
// 10, 1, 3 and 4, so mask 11 {2, 3, 1} = 6 wins before mask 12 {5, 1}. In the holes case, the
// candidates are 2, 3, 6, 7, 4 (the 9 is too big, the re excluded), and mask 5 {2, 6} = 8 wins, so
// the count is 5 with the list {2, 0, 6, 0, 0}.
const std::vector<Case> cases = {
    // worked examples
    {"7 on 4 3 2 5: the first subset {4, 3} (player)",
     1,
     card(7),
     {card(4), card(3), card(2), card(5)},
     0,
     0,
     card(7),
     true,
     false,
     false,
     4,
     {card(4), card(3), card(2), card(5)},
     {}},
    {"7 on 4 3 2 5: the first subset {4, 3} (computer)",
     2,
     card(7),
     {card(4), card(3), card(2), card(5)},
     0,
     3,
     card(7),
     false,
     false,
     false,
     4,
     {card(4), card(3), 0, 0},
     {card(4), card(3)}},
    {"6 on 2 3 5 1: subset 11 {2, 3, 1} before {5, 1} (player)",
     1,
     card(6),
     {card(2), card(3), card(5), card(1)},
     0,
     0,
     card(6),
     true,
     false,
     false,
     4,
     {card(2), card(3), card(5), card(1)},
     {}},
    {"6 on 2 3 5 1: subset 11 {2, 3, 1} before {5, 1} (computer)",
     2,
     card(6),
     {card(2), card(3), card(5), card(1)},
     0,
     3,
     card(6),
     false,
     false,
     false,
     4,
     {card(2), card(3), 0, card(1)},
     {card(2), card(3), card(1)}},
    {"7 on four 4s, a 6 and an ace: subset 48 (computer)",
     2,
     card(7, 2),
     {c4a, c4b, c4c, c4d, card(6), card(1)},
     0,
     3,
     card(7, 2),
     false,
     false,
     false,
     6,
     {0, 0, 0, 0, card(6), card(1)},
     {card(6), card(1)}},
    {"7 on four 4s, a 6 and an ace (player)",
     1,
     card(7, 2),
     {c4a, c4b, c4c, c4d, card(6), card(1)},
     0,
     0,
     card(7, 2),
     true,
     false,
     false,
     6,
     {c4a, c4b, c4c, c4d, card(6), card(1)},
     {}},
    {"re on 4 6 re: the re alone (player)",
     1,
     card(10, 2),
     {card(4), card(6), card(10)},
     0,
     0,
     card(10, 2),
     true,
     true,
     false,
     untouched,
     {101, 102},
     {}},
    {"re on 4 6 re: the re alone (computer)",
     2,
     card(10, 2),
     {card(4), card(6), card(10)},
     0,
     3,
     card(10, 2),
     true,
     false,
     false,
     1,
     {card(10), 102},
     {card(10)}},
    {"5 on 2 2: less than 5 (player)",
     1,
     card(5),
     {card(2), card(2, 2)},
     0,
     0,
     card(5),
     false,
     false,
     false,
     2,
     {card(2), card(2, 2)},
     {}},
    {"5 on 2 2: less than 5 (computer)", 2, card(5), {card(2), card(2, 2)}, 0, 3, 0, false, false, false, 0, {}, {}},
    {"5 on 2 4: 6 is not 5 (computer)", 2, card(5), {card(2), card(4)}, 0, 3, 0, false, false, false, 0, {}, {}},
    {"5 on 2 3: both (player)",
     1,
     card(5),
     {card(2), card(3)},
     0,
     0,
     card(5),
     true,
     false,
     false,
     2,
     {card(2), card(3)},
     {}},
    {"5 on 2 3: both (computer)",
     2,
     card(5),
     {card(2), card(3)},
     0,
     3,
     card(5),
     false,
     false,
     false,
     2,
     {card(2), card(3)},
     {card(2), card(3)}},
    {"9 on 4 re: a re is no candidate (player)",
     1,
     card(9),
     {card(4), card(10)},
     0,
     0,
     card(9),
     false,
     false,
     false,
     1,
     {card(4)},
     {}},
    {"9 on 4 re: a re is no candidate (computer)",
     2,
     card(9),
     {card(4), card(10)},
     0,
     3,
     0,
     false,
     false,
     false,
     0,
     {},
     {}},
    // same value beats a sum; the first of two
    {"5 on 2 3 5: the 5 alone (player)",
     1,
     card(5, 2),
     {card(2), card(3), card(5)},
     0,
     0,
     card(5, 2),
     true,
     true,
     false,
     untouched,
     {101},
     {}},
    {"5 on 2 3 5: the 5 alone (computer)",
     2,
     card(5, 2),
     {card(2), card(3), card(5)},
     0,
     3,
     card(5, 2),
     true,
     false,
     false,
     1,
     {card(5)},
     {card(5)}},
    {"5 on two 5s: the first in scan order (computer)",
     2,
     card(5, 3),
     {0, card(5, 2), 0, 0, card(5)},
     0,
     3,
     card(5, 3),
     true,
     false,
     false,
     1,
     {card(5, 2)},
     {card(5, 2)}},
    // aces
    {"the computer's ace held back from a table ace",
     2,
     card(1, 2),
     {card(3), card(1)},
     1,
     2,
     0,
     false,
     false,
     false,
     untouched,
     {101},
     {}},
    {"the computer's ace with only aces in hand takes the table ace",
     2,
     card(1, 2),
     {card(3), card(1), card(1, 3)},
     2,
     2,
     card(1, 2),
     true,
     false,
     false,
     1,
     {card(1)},
     {card(1)}},
    {"the computer's last card, an ace, takes the table ace",
     2,
     card(1, 2),
     {card(3), card(1)},
     1,
     1,
     card(1, 2),
     true,
     false,
     false,
     1,
     {card(1)},
     {card(1)}},
    {"the player's ace on a table ace: one card, no sweep",
     1,
     card(1, 2),
     {card(3), card(1)},
     0,
     0,
     card(1, 2),
     true,
     true,
     false,
     untouched,
     {101},
     {}},
    {"the player's ace on an empty table: no capture, no sweep",
     1,
     card(1),
     {},
     0,
     0,
     card(1),
     false,
     false,
     true,
     0,
     {},
     {}},
    // empty table, sizes of the search
    {"empty table (computer)", 2, card(6), {}, 0, 3, 0, false, false, true, untouched, {101}, {}},
    {"empty table (player)", 1, card(6), {}, 0, 0, card(6), false, false, true, 0, {}, {}},
    // clang-format off
    {"one candidate, too small (player)", 1, card(6), {card(10), card(4)}, 0, 0, card(6), false, false, false, 1, {card(4)}, {}},
    {"one candidate, too small (computer)", 2, card(6), {card(10), card(4)}, 0, 3, 0, false, false, false, 0, {}, {}},
    {"no candidate, every card above the played value (player)", 1, card(6), {card(10), card(8)}, 0, 0, card(6), false, false, false, 0, {}, {}},
    // clang-format on
    {"candidates summing to less (computer)",
     2,
     card(9),
     {card(2), card(3), card(1)},
     0,
     3,
     0,
     false,
     false,
     false,
     0,
     {},
     {}},
    {"three candidates, no subset matches (computer)",
     2,
     card(9),
     {card(4), card(4, 2), card(4, 3)},
     0,
     3,
     0,
     false,
     false,
     false,
     0,
     {},
     {}},
    {"eight candidates, the winner uses candidate 8 (computer)",
     2,
     card(7),
     {c4a, c4b, c4c, c4d, card(5), card(5, 2), card(5, 3), card(3)},
     0,
     3,
     card(7),
     false,
     false,
     false,
     8,
     {c4a, 0, 0, 0, 0, 0, 0, card(3)},
     {c4a, card(3)}},
    {"eight candidates, the winner uses candidate 8 (player)",
     1,
     card(7),
     {c4a, c4b, c4c, c4d, card(5), card(5, 2), card(5, 3), card(3)},
     0,
     0,
     card(7),
     true,
     false,
     false,
     8,
     {c4a, c4b, c4c, c4d, card(5), card(5, 2), card(5, 3), card(3)},
     {}},
    {"nine candidates: nothing is searched (computer keeps its card)",
     2,
     card(10, 2),
     {card(1), card(1, 2), card(2), card(2, 2), card(3), card(3, 2), card(4), card(4, 2), card(5)},
     0,
     3,
     card(10, 2),
     false,
     false,
     false,
     0,
     {},
     {}},
    {"nine candidates: nothing is searched (player)",
     1,
     card(10, 2),
     {card(1), card(1, 2), card(2), card(2, 2), card(3), card(3, 2), card(4), card(4, 2), card(5)},
     0,
     0,
     card(10, 2),
     false,
     false,
     false,
     0,
     {},
     {}},
    {"holes in the computer's list, places and scan order across rows",
     2,
     card(8),
     {0, card(2), 0, card(9), card(10), card(3), 0, 0, card(6), 0, card(7), card(4)},
     0,
     3,
     card(8),
     false,
     false,
     false,
     5,
     {card(2), 0, card(6), 0, 0},
     {card(2), card(6)}},
};

// Drives every Case through combina on a freshly reset table and compares the whole resulting
// state.
TEST_F(CaptureTest, EveryCaseOfTheRule) {
  auto& t = table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before every case so the cards, tags and frames of the previous case are gone.
    setUpTable(t);
    int i = 0;
    for (int code : c.tableCards) {
      // A code of 0 leaves the place empty but still advances i, so later cards keep their scan
      // places.
      if (code != 0) placeCard(t, scanOrder[i].riga, scanOrder[i].colonna, code);
      ++i;
    }
    // Sentinels: entries 101 to 115 and the count 77 reveal exactly which parts of the move list
    // combina writes.
    for (int j = 1; j <= 15; ++j) t.carteDaMuovere[j] = 100 + j;
    t.nCarteDaMuovere = untouched;
    t.turno = c.turno;
    t.cartaGiocata = c.played;
    t.valoreGiocata = cardValue(c.played);
    t.assiMano = static_cast<std::uint8_t>(c.assiMano);
    t.carteMano = static_cast<std::uint8_t>(c.carteMano);
    // Both flags start as the opposite of the expected result, so a pass proves combina assigned
    // them rather than leaving stale values.
    t.presa = !c.presa;
    t.stessoValore = !c.stessoValore;

    t.combina();

    EXPECT_EQ(t.cartaGiocata, c.cartaGiocata);
    EXPECT_EQ(t.presa, c.presa);
    EXPECT_EQ(t.stessoValore, c.stessoValore);
    // The empty-table flag is judged by postiVuoti being 12, the count of free grid places.
    EXPECT_EQ(t.postiVuoti == 12, c.emptyTable);
    EXPECT_EQ(t.nCarteDaMuovere, c.count);
    for (std::size_t j = 0; j < c.list.size(); ++j) {
      EXPECT_EQ(t.carteDaMuovere[j + 1], c.list[j]) << "entry " << j + 1;
      const int code = t.carteDaMuovere[j + 1];
      // Positions are checked only for real card codes (1 to 40) in a list that combina actually
      // wrote, skipping holes and sentinels.
      if (code >= 1 && code <= 40 && c.count != untouched) {
        // positions are the card's place in whole units
        EXPECT_EQ(t.xDaMuovere[j + 1], static_cast<int>(std::lrint(t.carta(code).Left())));
        EXPECT_EQ(t.yDaMuovere[j + 1], static_cast<int>(std::lrint(t.carta(code).Top())));
      }
    }
    // Every table card is checked, so one that should stay unmarked fails if it got the tag or the
    // frame.
    for (int code : c.tableCards) {
      if (code == 0) continue;
      const bool expected = c.marked.count(code) != 0;
      EXPECT_EQ(t.carta(code).Tag() == QLatin1String("SEL"), expected) << "tag of " << code;
      EXPECT_EQ(framed(code), expected) << "frame of " << code;
    }
  }
}

// std::lrint rounds halves to even under the default rounding mode: 100.5 gives 100, 200.5 gives
// 200, 101.5 gives 102 and 201.5 gives 202, and the move list must match.
TEST_F(CaptureTest, PositionsInTheListAreWholeUnitsHalvesToEven) {
  auto& t = table();
  // Two candidates, 2 and 3, summing to the played 5, so the computer's capture lists both at
  // entries 1 and 2.
  t.tavolo[1][1] = card(2);
  t.carta(card(2)).Move(100.5f, 200.5f);
  t.tavolo[1][2] = card(3);
  t.carta(card(3)).Move(101.5f, 201.5f);
  t.turno = 2;
  t.cartaGiocata = card(5);
  t.valoreGiocata = 5;
  t.carteMano = 3;
  t.combina();
  EXPECT_EQ(t.xDaMuovere[1], 100);
  EXPECT_EQ(t.yDaMuovere[1], 200);
  EXPECT_EQ(t.xDaMuovere[2], 102);
  EXPECT_EQ(t.yDaMuovere[2], 202);
}

// An independent statement of the rule: brute force over bit masks.
struct Reference {
  bool turnedDown = false;  // the computer's card: cartaGiocata 0
  // Whether a capture exists, for either side.
  bool capture = false;
  std::set<int> taken;  // the computer's capture
};
// Brute-force restatement: a same-value card first, then the held-back ace and empty-table cases,
// then the lowest bit mask over at most eight candidates whose values sum to the played value.
Reference reference(const int (&table)[tablePlaces], int played, int turno, int assi, int carte) {
  Reference r;
  const int value = cardValue(played);
  std::vector<int> cards, cands;
  for (int code : table)
    if (code) cards.push_back(code);
  // The first same-value card in scan order wins over any sum, as in the case with two 5s.
  for (int code : cards)
    if (code % 10 == played % 10) {
      // A computer ace is turned down while the hand still holds non-aces (assi < carte). With
      // only aces, or as its last card, it takes the table ace.
      if (turno == 2 && value == 1 && assi < carte) {
        r.turnedDown = true;
        return r;
      }
      r.capture = true;
      r.taken = {code};
      return r;
    }
  // On an empty table, the computer's card is turned down; the player's stays as played, with no
  // capture.
  if (cards.empty() && turno == 2) {
    r.turnedDown = true;
    return r;
  }
  // Candidates exclude a re (code % 10 == 0) and anything above the played value.
  for (int code : cards)
    if (code % 10 != 0 && code % 10 <= value) cands.push_back(code);
  const int n = static_cast<int>(cands.size());
  if (n > 8) return r;  // the card is kept and laid
  // Masks count up from 1, so the first candidate in scan order is the lowest bit and the first
  // matching mask is the smallest. A single-card mask cannot match here, since that card would
  // have been caught as same value.
  for (int m = 1; m < (1 << n) && n >= 2; ++m) {
    int s = 0;
    for (int p = 0; p < n; ++p)
      if (m >> p & 1) s += cands[p] % 10;
    if (s == value) {
      r.capture = true;
      for (int p = 0; p < n; ++p)
        if (m >> p & 1) r.taken.insert(cands[p]);
      return r;
    }
  }
  // No subset matched: the computer's card is turned down and the player's is kept.
  if (turno == 2) r.turnedDown = true;
  return r;
}

// Checks combina and searchCapture against the reference on 400 random tables from a fixed seed,
// so any failure repeats on every run.
TEST_F(CaptureTest, AgreesWithAReferenceOnRandomTables) {
  auto& t = table();
  std::mt19937 gen(20261214);
  for (int round = 0; round < 400; ++round) {
    std::vector<int> deck(40);
    for (int i = 0; i < 40; ++i) deck[i] = i + 1;
    std::shuffle(deck.begin(), deck.end(), gen);
    const int played = deck[0];
    // From 0 to 12 cards, placed on shuffled grid places so that holes fall anywhere in scan
    // order.
    const int onTable = static_cast<int>(gen() % 13);
    int cells[tablePlaces] = {};
    std::vector<int> places(gridPlaces);
    for (int i = 0; i < gridPlaces; ++i) places[i] = i;
    std::shuffle(places.begin(), places.end(), gen);
    for (int k = 0; k < onTable; ++k) cells[places[k]] = deck[1 + k];
    // The hand holds 1 to 3 cards, of which anywhere from none to all are aces.
    const int carte = 1 + static_cast<int>(gen() % 3);
    const int assi = static_cast<int>(gen() % (carte + 1));

    setUpTable(t);
    for (int i = 0; i < gridPlaces; ++i)
      if (cells[i]) placeCard(t, scanOrder[i].riga, scanOrder[i].colonna, cells[i]);
    t.turno = 2;
    t.cartaGiocata = played;
    t.valoreGiocata = cardValue(played);
    t.assiMano = static_cast<std::uint8_t>(assi);
    t.carteMano = static_cast<std::uint8_t>(carte);
    t.nCarteDaMuovere = 0;
    // A round is skipped only when the played ace finds cards but no ace on the table; an ace on
    // an empty table is still tested.
    if (isAce(played) && onTable > 0) {
      // an ace that would sweep is the computer player's business, not the search's
      bool aceOnTable = false;
      for (int c : cells) aceOnTable = aceOnTable || (c && isAce(c));
      if (!aceOnTable) continue;
    }
    t.combina();
    const Reference ref = reference(cells, played, 2, assi, carte);
    SCOPED_TRACE(round);
    // Computer side: a turned-down card shows as cartaGiocata 0, and the nonzero list entries must
    // be exactly the reference's taken cards.
    EXPECT_EQ(t.cartaGiocata == 0, ref.turnedDown);
    std::set<int> marked;
    for (int j = 1; j <= t.nCarteDaMuovere; ++j)
      if (t.carteDaMuovere[j]) marked.insert(t.carteDaMuovere[j]);
    EXPECT_EQ(marked, ref.taken);

    // Player side, through the free search with side 1 and no hand counts: only whether a
    // same-value or sum capture exists is compared.
    const CaptureSearch human = searchCapture(t.combinazioni, cells, played, cardValue(played), 1, 0, 0);
    const Reference refHuman = reference(cells, played, 1, 0, 0);
    const bool humanCapture = human.outcome == CaptureOutcome::sameValue || human.outcome == CaptureOutcome::sum;
    EXPECT_EQ(humanCapture, refHuman.capture);
  }
}

// A place outside the 12 grid places still counts: postiVuoti drops below 12, and the card is
// captured and tagged.
TEST_F(CaptureTest, ACardOnASparePlaceIsFoundAndTheTableIsNotEmpty) {
  auto& t = table();
  placeCard(t, 2, 0, card(6));  // the only card, on the first spare place
  t.turno = 2;
  t.cartaGiocata = card(6, 2);
  t.valoreGiocata = 6;
  t.carteMano = 3;
  t.combina();
  EXPECT_EQ(t.cartaGiocata, card(6, 2));
  EXPECT_LT(t.postiVuoti, 12);
  EXPECT_EQ(t.nCarteDaMuovere, 1);
  EXPECT_EQ(t.carteDaMuovere[1], card(6));
  EXPECT_EQ(t.carta(card(6)).Tag(), "SEL");
}

}  // namespace
