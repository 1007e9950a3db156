#pragma once
// The rule of capture, with no window: the subset table and the search that
// `combina` carries out on the table. GameTable::combina applies its result
// (marks, frames, move list); the bench and the tests call it directly.
#include <QString>

#include "engine/cards.h"

/// Entry m (1..255) of the subset table `combinazioni`: 8 characters, the
/// digit p at position p when candidate p belongs to subset m (bit p - 1), else "0".
QString subsetEntry(int m);

enum class CaptureOutcome {
  sameValue,    // a table card of the played digit: the first in scan order
  aceHeldBack,  // the computer's ace meets a table ace while its hand holds a non-ace
  emptyTable,   // the computer plays on an empty table
  sum,          // candidates adding up to the played value
  none,         // nothing to take
  tooMany,      // more than eight candidates: nothing is searched
};

struct CaptureSearch {
  CaptureOutcome outcome = CaptureOutcome::none;
  int postiVuoti = 0;                // empty places met by the first scan
  int samePlace = -1;                // sameValue, aceHeldBack: the card's index in scanOrder
  int candidates[tablePlaces] = {};  // candidates' indices in scanOrder, in scan order
  int nCandidates = 0;               // 0 when the search stopped before collecting them
  int subset = 0;                    // sum: the winning subset m over the candidates (3 for two of them)
  int sommaSelezione = 0;            // the running sum as the search leaves it
};

/// The capture search of `combina` for the card `played` (value `value`) of
/// side `turno` on a table given in scanOrder (codes, 0 empty). On the
/// computer's side (turno 2) `assiMano` and `carteMano` decide whether an
/// ace is held back from a table ace. `combinazioni` is the subset table.
CaptureSearch searchCapture(const QString* combinazioni, const int (&table)[tablePlaces], int played, int value,
                            int turno, int assiMano, int carteMano);
