#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/fluid_library.h"
#include "platform/mci.h"
#include "platform/mci_device.h"
#include "platform/mci_midifile.h"

namespace platform {
namespace mci {
namespace {

class SequencerDevice;

// Where a player or a synthesiser exists, the library does: it is opened
// before either is made.
const FluidLibrary& fl() { return *fluidLibrary(); }

// FluidSynth talks a lot, and on any thread. Its errors are kept to name the
// cause when one of ours fails; everything else goes nowhere.
std::mutex fluidLogMutex;
QString fluidLastError;

void fluidLog(int level, const char* message, void* /*data*/) {
  if (level > FLUID_ERR || message == nullptr) return;
  std::lock_guard held(fluidLogMutex);
  fluidLastError = QString::fromUtf8(message);
}

QString takeFluidError() {
  std::lock_guard held(fluidLogMutex);
  return std::exchange(fluidLastError, QString());
}

void routeFluidLog(const FluidLibrary& fl) {
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fl.fluid_set_log_function(level, fluidLog, nullptr);
}

struct FontChoice {
  std::mutex mutex;
  bool chosen = false;  // by setSoundFont
  QString path;
  unsigned revision = 0;
};

FontChoice& fontChoice() {
  static FontChoice f;
  return f;
}

QString standardSoundFont() {
  const QDir dir(QStringLiteral("/usr/share/sounds/sf2"));
  if (QFileInfo::exists(dir.filePath(QStringLiteral("default-GM.sf2"))))
    return dir.filePath(QStringLiteral("default-GM.sf2"));
  const QStringList fonts = dir.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.SF2")}, QDir::Files, QDir::Name);
  return fonts.isEmpty() ? QString() : dir.filePath(fonts.first());
}

// The one synthesiser of the program, shared by every sequencer; it renders
// into the mix and drives the songs' players with the frames it renders.
class Synth final : public audio::Source {
 public:
  static Synth& get() {
    static auto* synth = new Synth;  // lives as long as the process: the sound card may still call it at exit
    return *synth;
  }

  // Starts making the synthesiser. A full General MIDI soundfont takes the
  // better part of a second to load, so in real time it loads on a thread of
  // its own while the window comes up.
  void prepare() {
    if (made_) return;
    made_ = true;
    if (virtualTime()) {
      make();
    } else {
      loader_ = std::thread([this] { make(); });
    }
  }

  // Window thread: the synthesiser, once the loader is done.
  fluid_synth_t* ready() {
    prepare();
    if (loader_.joinable()) loader_.join();
    if (synth_ == nullptr) return nullptr;
    unsigned revision = 0;
    {
      std::lock_guard held(fontChoice().mutex);
      revision = fontChoice().revision;
    }
    if (revision != revision_) {
      auto held = audio::lock();
      fl().fluid_synth_all_sounds_off(synth_, -1);  // nothing rings on in a font that goes
      while (fl().fluid_synth_sfcount(synth_) > 0)
        fl().fluid_synth_sfunload(synth_, fl().fluid_sfont_get_id(fl().fluid_synth_get_sfont(synth_, 0)), 1);
      loadFont();
    }
    if (!attached_) {
      attached_ = true;
      audio::attach(this);
    }
    return synth_;
  }

  // Under the output's lock.
  void add(SequencerDevice* s) {
    if (std::find(songs_.begin(), songs_.end(), s) == songs_.end()) songs_.push_back(s);
  }
  void remove(SequencerDevice* s) { songs_.erase(std::remove(songs_.begin(), songs_.end(), s), songs_.end()); }
  fluid_synth_t* synth() const { return synth_; }

  void mix(float* out, int frames) override;
  bool sounding() const override;

 private:
  Synth() = default;

  void make() {
    if (fluidLibrary() == nullptr) return;
    routeFluidLog(fl());
    settings_ = fl().new_fluid_settings();
    fl().fluid_settings_setnum(settings_, "synth.sample-rate", audio::sampleRate);
    // FluidSynth's own gain leaves the songs some 30 dB under the card sound;
    // this keeps them in the background and still well clear of clipping
    fl().fluid_settings_setnum(settings_, "synth.gain", 0.6);
    // A full General MIDI soundfont can be 140 MB of samples, and a song uses a
    // handful of its instruments: load those only, when a song asks for them.
    fl().fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    if (virtualTime()) {
      // nobody listens: spare the effects that run even on silence
      fl().fluid_settings_setint(settings_, "synth.reverb.active", 0);
      fl().fluid_settings_setint(settings_, "synth.chorus.active", 0);
    }
    synth_ = fl().new_fluid_synth(settings_);
    if (synth_ != nullptr) loadFont();
  }

  // Tests run in virtual time, where nobody listens: no soundfont there
  // unless one is asked for.
  void loadFont() {
    QString path;
    {
      std::lock_guard held(fontChoice().mutex);
      revision_ = fontChoice().revision;
      path = fontChoice().chosen ? fontChoice().path : (virtualTime() ? QString() : standardSoundFont());
      if (!fontChoice().chosen && virtualTime()) return;
    }
    if (path.isEmpty()) {
      warnOnce(QStringLiteral("no General MIDI soundfont in /usr/share/sounds/sf2: the songs play in silence"));
      return;
    }
    const QByteArray name = QFile::encodeName(path);
    QString fault;
    // Checked first: FluidSynth hands what is not a soundfont to a second
    // loader that complains on stderr in its own words.
    if (!QFileInfo::exists(path))
      fault = QStringLiteral("no such file");
    else if (!fl().fluid_is_soundfont(name.constData()))
      fault = QStringLiteral("not a soundfont");
    else if (fl().fluid_synth_sfload(synth_, name.constData(), 1) == FLUID_FAILED)
      fault = takeFluidError();
    if (!fault.isNull())
      warnOnce(QStringLiteral("cannot load the soundfont %1 (%2): the songs play in silence").arg(path, fault));
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;  // made by the loader, used after joining it
  std::thread loader_;
  unsigned revision_ = 0;
  bool made_ = false;  // window thread
  bool attached_ = false;
  std::vector<SequencerDevice*> songs_;  // under the output's lock
  std::vector<float> scratch_ = std::vector<float>(static_cast<size_t>(512) * audio::channels);
  static constexpr float inaudible = 1e-4f;  // -80 dB
  int inaudibleFrames_ = 0;                  // under the output's lock
};

class SequencerDevice final : public Device {
 public:
  ~SequencerDevice() override { SequencerDevice::close(); }

  bool open(const QString& path) override {
    close();
    const QString file = resolveNoCase(path);
    const FileRead read = readRegularFile(file, largestMediaFile);
    QString fault = read.fault;
    QByteArray song;
    long total = 0;
    if (read.bytes) {
      song = *read.bytes;
      const MidiCheck check = checkMidi(song);
      fault = check.fault;
      total = check.ticks;
    }
    if (!fault.isEmpty()) {
      warnOnce(QStringLiteral("cannot play the song %1: %2").arg(file, fault));
      return false;
    }
    file_ = file;
    song_ = song;
    // both load meanwhile; the first "Play" waits for the synthesiser only
    Synth::get().prepare();
    audio::open();
    auto held = audio::lock();
    total_ = total;
    at_ = 0;
    state_ = State::stopped;
    open_ = true;
    return true;
  }

  void close() override {
    if (!open_) return;
    auto held = audio::lock();
    dropPlayer();
    Synth::get().remove(this);
    open_ = false;
    state_ = State::stopped;
    at_ = total_ = 0;
  }

  bool isOpen() const override { return open_; }

  Play play(std::optional<long> from) override {
    if (!open_ || broken_) return Play::refused;
    fluid_synth_t* synth = Synth::get().ready();
    if (synth == nullptr) return Play::refused;  // no FluidSynth: said once already
    auto held = audio::lock();
    if (from) {
      at_ = std::clamp(*from, 0L, total_);
    } else if (state_ == State::playing) {
      return Play::started;  // runs on
    }
    dropPlayer();
    if (at_ >= total_) {
      state_ = State::ended;
      return Play::atEnd;
    }
    // A fresh player for every start: FluidSynth's own restart after the end
    // of a song is not something to build on.
    player_ = fl().new_fluid_player(synth);
    if (player_ == nullptr ||
        fl().fluid_player_add_mem(player_, song_.constData(), static_cast<size_t>(song_.size())) != FLUID_OK) {
      dropPlayer();
      warnOnce(QStringLiteral("cannot play the song %1: %2").arg(file_, takeFluidError()));
      return Play::refused;
    }
    if (at_ > 0) fl().fluid_player_seek(player_, static_cast<int>(at_));
    fl().fluid_player_play(player_);
    state_ = State::playing;
    Synth::get().add(this);
    return Play::started;
  }

  void stop() override {
    auto held = audio::lock();
    if (state_ != State::playing) return;
    dropPlayer();
    state_ = State::stopped;
  }

  long position() const override {
    auto held = audio::lock();
    return shownPosition(at_, total_, state_ == State::ended);
  }

  long length() const override { return total_; }

  bool playing() const { return state_ == State::playing; }

  // Output's lock held, after each rendered piece. The player ends about two
  // seconds after the last event, letting the last notes ring out; only then
  // is the song over.
  void rendered() {
    if (state_ != State::playing) return;
    if (fl().fluid_player_get_status(player_) == FLUID_PLAYER_DONE) {
      if (fl().fluid_player_get_total_ticks(player_) <= 0) {
        // FluidSynth could not read what we found sound: stay silent, and
        // no end is ever reported, so the game cannot restart it in a loop
        warnOnce(QStringLiteral("cannot play the song %1: %2").arg(file_, takeFluidError()));
        broken_ = true;
        dropPlayer();
        state_ = State::stopped;
        return;
      }
      state_ = State::ended;
      at_ = total_;
      if (onEnded) onEnded();
      return;
    }
    at_ = fl().fluid_player_get_current_tick(player_);
  }

 private:
  enum class State { stopped, playing, ended };

  // Output's lock held.
  void dropPlayer() {
    if (player_ == nullptr) return;
    fl().fluid_player_stop(player_);
    fl().delete_fluid_player(player_);
    player_ = nullptr;
    fl().fluid_synth_all_notes_off(Synth::get().synth(), -1);  // let what sounds fade out, as at a real stop
  }

  // window thread
  QString file_;
  QByteArray song_;
  bool open_ = false;
  bool broken_ = false;
  // shared with the mix
  long total_ = 0;
  long at_ = 0;
  State state_ = State::stopped;
  fluid_player_t* player_ = nullptr;
};

bool Synth::sounding() const {
  // a stopped song's last notes still ring out
  return std::any_of(songs_.begin(), songs_.end(), [](SequencerDevice* s) { return s->playing(); }) ||
         fl().fluid_synth_get_active_voice_count(synth_) != 0;
}

void Synth::mix(float* out, int frames) {
  if (!sounding()) return;
  const int piece = static_cast<int>(scratch_.size()) / audio::channels;
  for (int done = 0; done < frames; done += piece) {
    const int n = std::min(piece, frames - done);
    fl().fluid_synth_write_float(synth_, n, scratch_.data(), 0, audio::channels, scratch_.data(), 1, audio::channels);
    float* to = out + static_cast<ptrdiff_t>(done) * audio::channels;
    float loudest = 0;
    for (int i = 0; i < n * audio::channels; ++i) {
      const float v = scratch_[static_cast<size_t>(i)];
      to[i] += v;
      loudest = std::max(loudest, std::abs(v));
    }
    for (SequencerDevice* s : songs_) s->rendered();
    // Some instruments fade for seconds after a song stops, far below
    // hearing at the end: once nothing has been heard for half a second the
    // tail is cut, so that the synthesiser, and the sound card, can rest.
    const bool playing = std::any_of(songs_.begin(), songs_.end(), [](SequencerDevice* s) { return s->playing(); });
    inaudibleFrames_ = playing || loudest > inaudible ? 0 : inaudibleFrames_ + n;
    if (inaudibleFrames_ >= audio::sampleRate / 2) {
      fl().fluid_synth_all_sounds_off(synth_, -1);
      inaudibleFrames_ = 0;
    }
  }
}

}  // namespace

std::unique_ptr<Device> makeSequencer() { return std::make_unique<SequencerDevice>(); }

}  // namespace mci

void setSoundFont(const QString& path) {
  auto& f = mci::fontChoice();
  std::lock_guard held(f.mutex);
  f.chosen = !path.isEmpty();
  f.path = path;
  ++f.revision;
}

}  // namespace platform
