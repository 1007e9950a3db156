/*
 * MatchWatch checks each hand of a running match from outside the game. Its constructor registers
 * a time listener, so look runs as virtual time advances. look opens a hand when carteDistribuite
 * turns 7, and takes the scoring when mazziere differs from the dealer recorded at that start. In
 * between it gathers the deal counts, the most plays in a deal and how often the sign rose for
 * each side. handScored then recounts the hand's points from prese and checks them, along with the
 * totals and the score sheet, against the game's globals.
 */
#include "match_watch.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>

#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "score/frmscore.h"
#include "table/frmscopa.h"

namespace {
// Primiera points by digit (code mod 10, 0 a re): the seven 21, six 18,
// ace 16, five 15, four 14, three 13, two 12, figures 10.
constexpr int primieraPoints[10] = {10, 16, 12, 13, 14, 15, 18, 21, 10, 10};

// Keeps the best points per suit over prese[first..last], then sums the four suits. The suit is
// (code-1)/10 and the digit is code%10: code 7 is suit 0, digit 7, giving 21, and code 10 is suit
// 0, digit 0, giving 10. A suit with no card adds 0.
int primieraOf(int first, int last) {
  int best[4] = {};
  for (int i = first; i <= last; ++i) {
    const int c = prese[i];
    best[(c - 1) / 10] = std::max(best[(c - 1) / 10], primieraPoints[c % 10]);
  }
  return best[0] + best[1] + best[2] + best[3];
}

// A tie never ends the match. Type 0 ends on any lead, type 1 needs more than 10, and type 2 more
// than 20. For type 1, 11-9 ends the match but 10-8 does not.
bool over(int type, int p, int c) {
  if (p == c) return false;
  const int target = type == 0 ? 0 : type == 1 ? 10 : 20;
  return std::max(p, c) > target;
}

// Matches the sheet's total captions, e.g. " 7".
QString shown(int n) { return QStringLiteral(" %1").arg(n); }
}  // namespace

// The listener holds this, and the destructor removes it, so look never runs for a destroyed
// watch.
MatchWatch::MatchWatch() {
  listener_ = platform::addTimeListener([this](double, double) { look(); });
}

MatchWatch::~MatchWatch() { platform::removeTimeListener(listener_); }

void MatchWatch::fault(const std::string& what) {
  ADD_FAILURE() << "hand " << handsStarted << " (scored " << handsScored << "): " << what;
}

void MatchWatch::look() {
  FrmScopa* t = frmscopaForm().peek();
  if (!t) return;
  // The sheet passes the deal on when, and only when, it scores a hand. A
  // press may deal the next hand straight after, with no look between: the
  // scoring is taken first, while the piles are still this hand's.
  if (open_ && mazziere != dealer_) handScored();
  const int dealt = t->carteDistribuite;
  // Only the look at which the count changes to 7 opens a hand; later looks still at 7 do not
  // reopen it.
  if (dealt == 7 && lastDealt_ != 7) startHand();
  lastDealt_ = dealt;
  if (!open_) return;

  // A whole hand shows the counts 7, 10, 13, 16, 19 and 22 here, six deals of three cards each.
  if (dealt >= 7 && dealt <= 22) deals_.insert(dealt);
  mostMoves_ = std::max(mostMoves_, t->mosseMano);
  const bool sign = t->Picture2.Visible();
  // Only a rising edge of the sign counts, credited to the side whose turn it is (1 or 2).
  if (sign && !signUp_ && t->turno >= 1 && t->turno <= 2) ++signs_[t->turno];
  signUp_ = sign;
}

void MatchWatch::startHand() {
  if (open_) {
    ++faults;
    fault("a hand was dealt before the one before it was scored: a hand inside a hand, or a scoring lost");
  }
  FrmScopa& t = *frmscopaForm().peek();
  ++handsStarted;
  open_ = true;
  // handScored fires at the first look where mazziere differs from this value.
  dealer_ = mazziere;
  totalsBefore_[1] = totGiocatore;
  totalsBefore_[2] = totComputer;
  deals_.clear();
  mostMoves_ = 0;
  signs_[1] = signs_[2] = 0;
  signUp_ = t.Picture2.Visible();
}

void MatchWatch::handScored() {
  open_ = false;
  ++handsScored;
  bool bad = false;
  auto check = [&](bool ok, const std::string& what) {
    if (ok) return;
    bad = true;
    fault(what);
  };

  // the deck whole, each card taken once
  const int n = carteGiocatore;
  // prese[1..n] are the player's cards and prese[n+1..40] the computer's. An n outside 0..40
  // cannot split them, so the hand is counted as a fault and left.
  check(n >= 0 && n <= 40, "carteGiocatore " + std::to_string(n));
  if (n < 0 || n > 40) {
    ++faults;
    return;
  }
  // Counts by card code; a value outside 1..40 is not counted, so some code then shows 0 and the
  // check fails.
  int seen[41] = {};
  for (int i = 1; i <= 40; ++i)
    if (prese[i] >= 1 && prese[i] <= 40) ++seen[prese[i]];
  check(std::all_of(seen + 1, seen + 41, [](int k) { return k == 1; }), "the piles are not the 40 cards once each");
  check(deals_ == std::set<int>{7, 10, 13, 16, 19, 22}, "the hand was not six deals of three cards each");
  check(mostMoves_ <= 6, std::to_string(mostMoves_) + " plays in one deal");
  check(signs_[1] == scope[1] && signs_[2] == scope[2],
        "scope " + std::to_string(scope[1]) + "/" + std::to_string(scope[2]) + " but the sign went up " +
            std::to_string(signs_[1]) + "/" + std::to_string(signs_[2]) + " times");

  // the hand's points from the piles
  int denari = 0;
  bool sette = false;
  for (int i = 1; i <= n; ++i) {
    // Codes 1 to 10 are denari, and code 7 is the settebello.
    denari += prese[i] <= 10;
    sette = sette || prese[i] == 7;
  }
  const int mine = primieraOf(1, n), theirs = primieraOf(n + 1, 40);
  const int winner = mine > theirs ? 1 : mine < theirs ? 2 : 0;
  check(denari == denariGiocatore, "denari " + std::to_string(denariGiocatore) + ", counted " + std::to_string(denari));
  check(sette == settebelloGiocatore, "the settebello is on the wrong side");
  check(winner == vincitorePrimiera, "primiera to " + std::to_string(vincitorePrimiera) + ", counted " +
                                         std::to_string(mine) + " to " + std::to_string(theirs));
  // There is a point for more cards, more denari, the primiera and the settebello, plus the scope.
  // A 20-20 or 5-5 split gives that point to neither side. For example, n=22, denari=6, winner 2,
  // sette true and scope 1/0 give p=4 and c=1.
  const int p = (n > 20) + (denari > 5) + (winner == 1) + sette + scope[1];
  const int c = (n < 20) + (denari < 5) + (winner == 2) + !sette + scope[2];

  // one scoring: the totals grew by this hand alone (a single game shows the hand alone)
  const int type = tipoPartita;
  // In a single game (type 0) the totals are this hand's points alone; in the other types they are
  // the totals before the hand plus these points.
  const int wantP = type == 0 ? p : totalsBefore_[1] + p;
  const int wantC = type == 0 ? c : totalsBefore_[2] + c;
  check(totGiocatore == wantP && totComputer == wantC, "totals " + std::to_string(totGiocatore) + "-" +
                                                           std::to_string(totComputer) + ", want " +
                                                           std::to_string(wantP) + "-" + std::to_string(wantC));
  // mazziere is 1 or 2, so 3 - dealer_ is the other side.
  check(mazziere == 3 - dealer_, "the deal did not pass once");
  if (FrmScore* s = frmscoreForm().peek()) {
    check(s->lblTot(0).Caption() == shown(wantP) && s->lblTot(1).Caption() == shown(wantC),
          "the sheet shows " + s->lblTot(0).Caption().toStdString() + " -" + s->lblTot(1).Caption().toStdString());
    const bool ended = over(type, wantP, wantC);
    check(s->Command1.Caption() == (ended ? QStringLiteral("NEW GAME") : QStringLiteral("CONTINUE")),
          "the match of type " + std::to_string(type) + " at " + std::to_string(wantP) + "-" + std::to_string(wantC) +
              " offers " + s->Command1.Caption().toStdString());
    if (ended) ++matchesEnded[type];
  } else {
    check(false, "scored with no score sheet");
  }
  // Adds at most one fault per hand, however many checks failed.
  faults += bad;
}

bool MatchWatch::waitForScoredHand() {
  const int scored = handsScored;
  return platform::waitUntil(
      [&] {
        // The condition calls look itself, so a scoring is taken even when no time listener has
        // fired since. It holds once a hand beyond those scored at the call is done and neither
        // handRunning nor handToScore is set, within 3600 virtual seconds.
        look();
        return handsScored > scored && !handRunning && !handToScore;
      },
      platform::now() + 3600);
}
