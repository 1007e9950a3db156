#include "engine/capture.h"

#include <cmath>

#include "engine/game_table.h"

QString subsetEntry(int m) {
  QString entry(8, QLatin1Char('0'));
  for (int p = 1; p <= 8; ++p)
    if (m & (1 << (p - 1))) entry[p - 1] = QLatin1Char(static_cast<char>('0' + p));
  return entry;
}

CaptureSearch searchCapture(const QString* combinazioni, const int (&table)[tablePlaces], int played, int value,
                            int turno, int assiMano, int carteMano) {
  CaptureSearch r;
  // first scan: empty places, and the first card of the played digit
  bool spareTaken = false;
  for (int i = 0; i < tablePlaces; ++i) {
    const int code = table[i];
    if (code == 0) {
      if (i < gridPlaces) ++r.postiVuoti;
      continue;
    }
    if (i >= gridPlaces) spareTaken = true;
    if (cardDigit(code) == cardDigit(played)) {
      r.samePlace = i;
      if (spareTaken && r.postiVuoti == gridPlaces) r.postiVuoti = gridPlaces - 1;
      r.outcome =
          (turno == 2 && value == 1 && assiMano < carteMano) ? CaptureOutcome::aceHeldBack : CaptureOutcome::sameValue;
      return r;
    }
  }
  // only the grid's places are counted, but a card on a spare place means
  // the table is not empty, which is all that the readers ask
  if (spareTaken && r.postiVuoti == gridPlaces) r.postiVuoti = gridPlaces - 1;
  if (r.postiVuoti == gridPlaces && turno == 2) {
    r.outcome = CaptureOutcome::emptyTable;
    return r;
  }
  // candidates: table cards of a digit 1..value, in scan order
  for (int i = 0; i < tablePlaces; ++i) {
    const int v = cardDigit(table[i]);
    if (table[i] != 0 && v > 0 && v <= value) {
      r.candidates[r.nCandidates++] = i;
      r.sommaSelezione += v;
    }
  }
  const int n = r.nCandidates;
  if (r.sommaSelezione < value || n < 2) {
    r.outcome = CaptureOutcome::none;
  } else if (n == 2) {
    if (r.sommaSelezione == value) {
      r.outcome = CaptureOutcome::sum;
      r.subset = 3;
    } else {
      r.outcome = CaptureOutcome::none;
    }
  } else if (n > 8) {
    r.outcome = CaptureOutcome::tooMany;
  } else {
    // the first subset in ascending order whose values add up to the played value
    r.outcome = CaptureOutcome::none;
    for (int m = 1; m < (1 << n); ++m) {
      r.sommaSelezione = 0;
      const QString& entry = combinazioni[m];
      for (int p = 1; p <= n; ++p) {
        const int d = entry.at(p - 1).digitValue();
        if (d != 0) r.sommaSelezione += cardDigit(table[r.candidates[d - 1]]);
      }
      if (r.sommaSelezione == value) {
        r.outcome = CaptureOutcome::sum;
        r.subset = m;
        break;
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------- on the table

void GameTable::Trova_Combinazioni() {
  for (int m = 255; m >= 1; --m) combinazioni[m] = subsetEntry(m);
}

void GameTable::combina() {
  presa = false;
  stessoValore = false;
  postiVuoti = 0;

  int table[tablePlaces];
  for (int i = 0; i < tablePlaces; ++i) table[i] = tavolo[scanOrder[i].riga][scanOrder[i].colonna];
  const CaptureSearch r = searchCapture(combinazioni, table, cartaGiocata, valoreGiocata, turno, assiMano, carteMano);
  postiVuoti = static_cast<std::uint8_t>(r.postiVuoti);

  switch (r.outcome) {
    case CaptureOutcome::aceHeldBack:
    case CaptureOutcome::emptyTable:
      cartaGiocata = 0;
      return;
    case CaptureOutcome::sameValue:
      if (turno == 1) {
        stessoValore = true;
        presa = true;
      } else {
        const int code = table[r.samePlace];
        segnaCarta(code);
        listToMove(1, code);
        nCarteDaMuovere = 1;
        presa = true;
      }
      break;
    default: {
      // the candidates stand in the move list, whatever the outcome
      for (int j = 1; j <= r.nCandidates; ++j) listToMove(j, table[r.candidates[j - 1]]);
      nCarteDaMuovere = r.nCandidates;
      sommaSelezione = r.sommaSelezione;
      if (r.outcome == CaptureOutcome::tooMany) {
        nCarteDaMuovere = 0;
      } else if (r.outcome == CaptureOutcome::none) {
        if (turno == 2) {
          cartaGiocata = 0;
          nCarteDaMuovere = 0;
        }
      } else if (turno == 1) {
        presa = true;
      } else {
        // mark the members in candidate order; the others become holes
        const QString& entry = combinazioni[r.subset];
        for (int p = 1; p <= r.nCandidates; ++p) {
          const int d = entry.at(p - 1).digitValue();
          if (d != 0) segnaCarta(carteDaMuovere[d]);
        }
        for (int j = 1; j <= r.nCandidates; ++j)
          if (carta(carteDaMuovere[j]).Tag() != QLatin1String("SEL")) carteDaMuovere[j] = 0;
      }
      break;
    }
  }

  // an ace that finds nothing takes the whole table
  if (cardDigit(cartaGiocata) == 1 && !presa) spazzatavolo();
}
