#pragma once
// What a song is made of, read from its MIDI alone: the tune's range, leaps
// and rhythms, the drums' bars, the chords, the sections and who plays in
// them. These are the figures that tell twelve songs apart when a player
// hears them loop for an evening.
//
// Definitions (a bar is the first time signature's, 4/4 when there is none; a
// step is a sixteenth, and every onset counts on its nearest step; channel 10
// is the drums, every other channel pitched):
// - The tune is the channel that sounds the highest note in the most
//   sixteenths; its notes are its onsets in order, the highest where several
//   share a tick.
// - range: the tune's highest key less its lowest, in semitones.
// - wide: the share of the tune's intervals (from one note to the next) of a
//   fourth (5 semitones) or wider.
// - profile: the tune's intervals counted by size and direction, -12 to +12
//   semitones (wider ones counted at the ends), as shares.
// - rhythm cells: how many different sets of tune onsets a bar holds (each
//   onset as its step in the bar), over the bars where the tune plays.
// - drum bars: how many different drum bars (each the set of steps and keys
//   struck in it) the bars where the drums play hold; repeated: the share of
//   those bars that are the same as an earlier one.
// - insistent: the largest share of the song's bars in which one drum key
//   strikes on every eighth note of the bar.
// - chords: how many different sets of three or more pitch classes sound, on
//   the channels other than the tune's, at the start of at least two beats.
// - sections: from the Marker events, each section's name, its length in
//   bars and its texture: how many pitched channels begin notes in it, and
//   whether the drums play.
// - alike: the Jensen-Shannon divergence of two tunes' profiles, in bits
//   (0 the same, 1 nothing in common).
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "platform/sound/mci_midifile.h"

namespace songmeter {

struct FormSection {
  QString name;
  int bars = 0;
  int voices = 0;  ///< pitched channels that begin notes in the section
  bool drums = false;
};

struct FormFigures {
  int melodyChannel = -1;  ///< 0-based; -1 when nothing pitched sounds
  int range = 0;
  double wide = 0;
  std::array<double, 25> profile{};  ///< shares of intervals -12..+12
  int rhythmCells = 0;
  int drumBars = 0;
  double repeated = 0;
  double insistent = 0;
  int chords = 0;
  std::vector<FormSection> sections;
};

FormFigures formOf(const platform::mci::MidiSong& song, int beatsPerBar = 4, int beatUnit = 4);
/// The same from a file; none with the reason when it does not read as MIDI.
std::optional<FormFigures> formOfFile(const QString& path, QString* fault = nullptr);
/// The first time signature of a Standard MIDI File's bytes: numerator and
/// denominator, 4/4 when there is none.
std::pair<int, int> timeSignature(const QByteArray& file);

double jsDivergence(const std::array<double, 25>& a, const std::array<double, 25>& b);
/// The sections' names and bars in order, "intro:4 A:8 ...": the song's form and shape.
QString formShape(const FormFigures& f);
/// One line: range, wide, cells, drum bars, repeated, insistent, chords, sections.
QString formReport(const QString& name, const FormFigures& f);

}  // namespace songmeter
