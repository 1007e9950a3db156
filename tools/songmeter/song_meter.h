#pragma once
// The song meter: renders a song exactly as the game plays it (its MIDI
// reader, its synthesiser settings and gain, its soundfont) and measures what
// a listener would, loudness by EBU R128, and what the MIDI itself says about
// harmony and the ending. The tool songmeter prints it; the assets test holds
// every song to it.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "platform/sound/mci_midifile.h"

namespace songmeter {

/// A section of the song's form, from its marker to the next (or the end).
struct Section {
  QString name;
  double lufs;  ///< integrated; -inf when too short or too quiet to measure
};

/// The card sound's snap: the octave band that holds most of its energy, and
/// its level there over its loudest 50 ms.
struct CardSnap {
  double centre = 0;         ///< Hz
  double level = 0;          ///< dB, RMS
  std::vector<float> sound;  ///< as the output mixes it
};
/// A card is laid on the song this often, as in a quick hand.
constexpr double cardEvery = 0.37;
/// None, with the reason on stderr, when the file does not play as a card sound.
std::optional<CardSnap> cardSnap(const QString& wavPath);

struct Options {
  QString soundFont;  ///< the game's own choice when empty
  std::optional<CardSnap> card;
  bool parts = false;  ///< also each channel rendered alone
};

/// One channel of the song rendered alone, effects and all.
struct Part {
  int channel;  ///< 0..15, as in the messages' status byte
  int program;  ///< its first program change, 0 without one
  double lufs;  ///< integrated; -inf when too quiet to measure
};

struct SongFigures {
  double lufs = 0;      ///< integrated loudness, LUFS
  double lra = 0;       ///< loudness range, LU
  double truePeak = 0;  ///< dBTP
  /// Share of the sixteenths with two or more pitched notes sounding in which
  /// two of them lie a semitone apart; none when the file counts time in
  /// SMPTE frames, which has no sixteenths.
  std::optional<double> clash;
  std::optional<double> intro;  ///< loudness of the section "intro", when there is one
  double rest = 0;              ///< loudness of everything but the intro
  std::vector<Section> sections;
  int held = 0;  ///< notes still sounding at the end-of-track
  /// How far the card's snap stands over the song's level (its energy
  /// averaged over the whole loop) in the card's band; with a card only.
  std::optional<double> cardOver;
  /// The loudest sample of the song with a card laid on it every
  /// `cardEvery` seconds, dBFS: the output's limiter works from -1.
  std::optional<double> withCards;
  std::vector<Part> parts;  ///< the channels that play notes, loudest first; with Options::parts only
};

struct Measurement {
  std::optional<SongFigures> figures;
  QString fault;  ///< why there are none
};

/// The song at `path` rendered as the game plays it. The render is of the
/// song as it loops: the last notes' release and the reverb's tail ring on
/// into its beginning.
Measurement measureSong(const QString& path, const Options& options = {});
/// The same for many songs at once, one a core; in the order of `paths`.
std::vector<Measurement> measureSongs(const QStringList& paths, const Options& options = {});

/// How loud each instrument of the soundfont plays its probe, as the game
/// measures it: programs 0..127, then the drum kit.
std::optional<std::array<float, 129>> instrumentLevels(const QString& soundFont, QString* fault);

/// Notes are placed on the sixteenth-note grid (onset and release rounded to
/// the nearest step, at least one step long); channel 10 is left out.
std::optional<double> clashShare(const platform::mci::MidiSong& song);
int heldAtEnd(const platform::mci::MidiSong& song);

/// One line: name, loudness, range, true peak, clash, intro, sections, end,
/// and the parts as channel (counted from 1 as musicians do), program and loudness.
QString report(const QString& name, const SongFigures& f);
/// What misses the songs' window, one text each; empty when all is well.
QStringList misses(const SongFigures& f);

}  // namespace songmeter
