#pragma once
// Watches whole matches as they are played, on every step of virtual time
// and whenever a test asks: each hand from its first deal to its scoring,
// checked against the rules worked out here from the captured piles, never
// from the game's own scoring.
#include <set>
#include <string>

class MatchWatch {
 public:
  MatchWatch();
  ~MatchWatch();
  MatchWatch(const MatchWatch&) = delete;
  MatchWatch& operator=(const MatchWatch&) = delete;

  /// Takes one look at the game; the clock calls it too.
  void look();

  /// Pumps until one more hand is scored and the sheet hands control back;
  /// false when none is within an hour of virtual time.
  bool waitForScoredHand();

  int handsStarted = 0;
  int handsScored = 0;
  int matchesEnded[3] = {};  // by game type
  int faults = 0;            // hands with a broken invariant

 private:
  void startHand();
  void handScored();
  void fault(const std::string& what);

  int listener_ = 0;
  bool open_ = false;   // a hand is dealt and not yet scored
  int lastDealt_ = -1;  // carteDistribuite at the last look
  int dealer_ = 0;      // who dealt the open hand
  int totalsBefore_[3] = {};
  std::set<int> deals_;  // carteDistribuite seen during the hand
  int mostMoves_ = 0;
  int signs_[3] = {};  // the "Scopa" sign going up, by the side on move
  bool signUp_ = false;
};
