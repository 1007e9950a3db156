// The capture search over many random tables of 0..12 cards, both sides:
// positions searched per second, so that a regression shows.
#include <QString>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/capture.h"

int main() {
  QString combinazioni[256];
  // Fills entries 255 down to 1, one per nonzero 8-bit mask; entry 0 is left default-constructed.
  for (int m = 255; m >= 1; --m) combinazioni[m] = subsetEntry(m);

  // the tables first, so that only the search is timed
  constexpr int tables = 200000;
  // A fixed seed, so every run searches the same positions.
  std::mt19937 gen(12345);
  struct Position {
    int table[tablePlaces];
    int played;
  };
  std::vector<Position> positions(tables);
  std::vector<int> deck(40);
  for (auto& p : positions) {
    // The deck is reset to cards 1..40 before each shuffle.
    for (int i = 0; i < 40; ++i) deck[i] = i + 1;
    std::shuffle(deck.begin(), deck.end(), gen);
    // The played card is deck[0] and the table gets deck[1..n], so no card appears twice.
    p.played = deck[0];
    // Between 0 and 12 table cards.
    const int n = static_cast<int>(gen() % 13);
    std::fill(std::begin(p.table), std::end(p.table), 0);
    std::vector<int> places(gridPlaces);
    for (int i = 0; i < gridPlaces; ++i) places[i] = i;
    // The first n shuffled indices give n distinct places; all other places stay 0.
    std::shuffle(places.begin(), places.end(), gen);
    for (int k = 0; k < n; ++k) p.table[places[k]] = deck[1 + k];
  }

  long captures = 0;
  const auto start = std::chrono::steady_clock::now();
  // Each position is searched once per turno, 1 and 2: 2 × 200000 = 400000 searches.
  for (int turno = 1; turno <= 2; ++turno)
    for (const Position& p : positions) {
      const CaptureSearch r = searchCapture(combinazioni, p.table, p.played, cardValue(p.played), turno, 0, 3);
      // The bool adds 1 for each sum or same-value capture.
      captures += r.outcome == CaptureOutcome::sum || r.outcome == CaptureOutcome::sameValue;
    }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("capture search: %d positions in %.3f s, %.0f positions/s (%ld captures)\n", 2 * tables, seconds,
              2 * tables / seconds, captures);
  return 0;
}
