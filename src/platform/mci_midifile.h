#pragma once
#include <QByteArray>
#include <QString>

namespace platform::mci {

/// What a Standard MIDI File holds for the sequencer: its length in ticks
/// (the longest track, end-of-track mark included), or why it cannot play.
struct MidiCheck {
  long ticks = 0;
  QString fault;  ///< empty when the file is sound
};

MidiCheck checkMidi(const QByteArray& bytes);

}  // namespace platform::mci
