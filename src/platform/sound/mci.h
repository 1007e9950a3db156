#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

/// A multimedia device as the game drives it: a MIDI sequencer ("Sequencer")
/// or a wave player ("WaveAudio"), both sounding through the program's one
/// sound output. Commands return at once and never fail loudly: one that
/// cannot be carried out (no file open, a missing or damaged file) does
/// nothing, and says why once on stderr. A song played while the soundfont
/// still loads begins when it is ready.
///
/// Positions and lengths are in one unit per device: MIDI ticks for the
/// sequencer, milliseconds for the wave player. Position equals Length
/// exactly when a play has reached the end, which for a song is its last
/// event: notes still sounding there are let go, not waited for.
///
/// With no sound card, soundfont or FluidSynth the devices run in silence in
/// real time, and in virtual time they advance with the clock, so the music
/// still loops.
class MMControl {
 public:
  /// The notify code of a command that completed.
  static constexpr int mciSuccessful = 1;

  explicit MMControl(QString deviceType);
  ~MMControl();
  MMControl(const MMControl&) = delete;
  MMControl& operator=(const MMControl&) = delete;

  QString DeviceType() const;

  /// When on, Done is raised as each later command completes: "Open" at once,
  /// "Play" when the play reaches the end. A "Close" raises nothing, and the
  /// end of a play that a "Close" or another "Play" from a new place cut
  /// short is never reported.
  void setNotify(bool on);
  bool Notify() const;

  /// Kept, and read by nothing.
  void setUpdateInterval(long ms);
  long UpdateInterval() const;

  /// The file the next "Open" loads. Letter case need not match the disk's,
  /// and a backslash separates folders as a slash does.
  void setFileName(const QString& path);
  QString FileName() const;

  /// "Open", "Close", "Play" or "Stop", in any letter case; anything else
  /// does nothing. "Open" closes what was open first and stands at the start;
  /// closing a closed device is harmless; "Play" runs from From when it was
  /// set since the last play, else on from where the device stands;
  /// "Stop" keeps the place and raises StopCompleted.
  void setCommand(const QString& command);

  /// Where the next "Play" starts.
  void setFrom(long from);

  /// A "Play" is coming soon: what it needs that is slow to make (for a
  /// song, the synthesiser and its soundfont, made at the first play
  /// otherwise) begins loading now, so that the play sounds at once.
  /// Nothing a command or a reading sees changes.
  void prepare();

  long Position() const;
  long Length() const;

  /// Events, always raised on the window thread through the event queue, also
  /// inside the game's waits.
  std::function<void(int notifyCode)> onDone;
  std::function<void(long errorCode)> onStopCompleted;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Tests: the soundfont the sequencers load from now on, taking effect at the
/// next "Play"; an empty path goes back to the standard one. In virtual time
/// no soundfont is loaded unless one is set here, since nobody listens.
void setSoundFont(const QString& path);

/// The songs the game may play (its Music menu): the soundfont is loaded
/// with what they play and nothing else, before any of them is opened. A
/// song opened outside them is played all the same.
void setSongFiles(const QStringList& paths);

/// At exit: a song's measure under way (on its own thread, in real time)
/// stops at its next block, unwritten, and is waited for, as is the
/// soundfont's loading; no measure starts after.
void stopMeasuring();

}  // namespace platform
