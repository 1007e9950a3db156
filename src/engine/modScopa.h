#pragma once
// The module shared by both windows: match state, the hand's result, the deck,
// the captured cards and the mascots' counters, and the colour wipe.
#include <QString>
#include <cstdint>

#include "platform/forms/colour.h"
#include "platform/forms/form.h"

// card codes 1..40: (suit - 1) * 10 + value; suits denari, coppe, bastoni, spade
inline int mazzo[41];  // the deck: 1..4 the first table cards, 5..22 the player's, 23..40 the computer's
inline int prese[41];  // cards the player captured (1..carteGiocatore), then the computer's pile

// hand result
inline int carteGiocatore;        // cards the player captured
inline int denariGiocatore;       // denari among them
inline bool settebelloGiocatore;  // the player holds the seven of denari
inline int scope[3];              // scope made: (1) the player, (2) the computer
inline int settanta[3][5];        // best primiera rank per side and suit (11: none)
inline int totSettanta[3];        // primiera points per side
inline int vincitorePrimiera;     // 0 nobody, 1 the player, 2 the computer

// match state
inline std::uint8_t mazziere;      // dealer: 1 the player, 2 the computer
inline std::uint8_t tipoPartita;   // 0 single game, 1 to 11 points, 2 to 21 points
inline std::uint8_t totGiocatore;  // match totals
inline std::uint8_t totComputer;
inline std::uint8_t rigaPunti;  // score sheet row offset: 0, 10, 20 ... 250
inline QString nomeGiocatore;

// which activations of the score sheet act
inline bool handToScore = false;  // set when a finished hand shows the sheet; its activation scores it once
inline bool handRunning = false;  // set while the table plays a hand; the sheet then ignores CONTINUE/NEW GAME

// A hand may be entered only when none is running and the last one has been
// scored: the next hand goes by the token that scoring writes.
inline bool handMayStart() { return !handRunning && !handToScore; }

// mascot animation counters
inline std::uint8_t fotoGorilla;   // computer's frame in front (0: none yet)
inline std::uint8_t giriGorilla;   // computer's completed cycles
inline std::uint8_t fotoMaschera;  // player's frame in front (0: a cycle is about to begin)
inline std::uint8_t giriMaschera;  // player's completed cycles

/// The curtain wipe of a whole window in one colour, which then becomes its background.
void tendina(platform::Form& window, platform::Colour colour);

/// The two windows, reached by name from either side. The table and the
/// score sheet register their handles at start-up.
platform::FormHandleBase& frmscopaHandle();
platform::FormHandleBase& frmscoreHandle();
void registerForms(platform::FormHandleBase& table, platform::FormHandleBase& score);
