#pragma once
// A player for tests who plays as a person would: only by pressing the mouse
// on the main window at logical coordinates, and only by what the table shows
// (the cards painted in the hand row and on the table, the marks the player
// set). It never looks at the computer's hand or at the deck.
//
// Installed as the platform's idle hook, it acts whenever a virtual-time wait
// has nothing else to do: one press per call. The start screen never leaves
// a wait idle (its mascots tick on), so there the player clicks as time goes
// by, through the event queue like any click.
#include <memory>
#include <random>
#include <vector>

class FrmScopa;

class ScriptedPlayer {
 public:
  /// `seed` drives every choice: which hand card, which legal capture, and
  /// whether a wrong table card is marked (and unmarked) first.
  explicit ScriptedPlayer(unsigned seed = 1);
  ~ScriptedPlayer();
  ScriptedPlayer(const ScriptedPlayer&) = delete;
  ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;

  /// Becomes the idle hook and watches the clock for the start screen; the
  /// destructor undoes both.
  void install();

  /// One step on the main window, if it waits for the player: true when it
  /// pressed or clicked something.
  bool act();

  double wrongFirstChance = 0.3;  // chance per capture of marking a wrong card first
  int gameType = -1;              // start screen: the option to choose, -1 to leave it as it is

  // what it has done, for tests to look at
  int handPresses = 0;
  int tablePresses = 0;
  int wrongMarks = 0;
  int goPresses = 0;

 private:
  bool pressStartScreen(FrmScopa& t);
  bool playHandCard(FrmScopa& t);
  bool markTable(FrmScopa& t);
  void planCapture(FrmScopa& t);
  void pressCard(FrmScopa& t, float left, float top);
  double uniform(double a, double b);

  std::mt19937 rng_;
  int played_ = 0;           // the card this player put down for the move in progress
  bool planned_ = false;     // the capture of this move is chosen
  std::vector<int> target_;  // the table cards to end up marked
  int wrongCard_ = 0;        // a card to mark first by mistake, 0 none (or done)
  bool installed_ = false;
  int clockListener_ = 0;
  bool clickQueued_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for clicks still queued when the player goes
};
