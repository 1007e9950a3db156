#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/fluid_library.h"
#include "platform/fluid_song.h"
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

// The one synthesiser of the program, shared by every sequencer; it renders
// into the mix, and the songs send it their messages at the frames where
// they fall.
class Synth final : public audio::Source {
 public:
  static Synth& get() {
    static auto* synth = new Synth;  // lives as long as the process: the sound card may still call it at exit
    return *synth;
  }

  // Window thread. Starts making the synthesiser, in the mix at once. A full
  // General MIDI soundfont takes the better part of a second to load, so in
  // real time it loads on a thread of its own: nothing waits for it, and a
  // song played meanwhile begins when it is ready.
  void prepare() {
    if (made_) return;
    made_ = true;
    audio::attach(this);
    if (virtualTime()) {
      make();
    } else {
      loader_ = std::thread([this] {
        make();
        post(audio::wake);  // the card may have been closed while the songs waited
      });
    }
  }

  // Window thread, before a play: a soundfont chosen since (tests) replaces
  // the one loaded. Until the loader is done it reads the choice itself.
  void refreshFont() {
    if (!loaded_.load(std::memory_order_acquire) || synth_ == nullptr) return;
    {
      std::lock_guard held(fontChoice().mutex);
      if (fontChoice().revision == revision_) return;
    }
    auto held = audio::lock();
    fl().fluid_synth_all_sounds_off(synth_, -1);  // nothing rings on in a font that goes
    while (fl().fluid_synth_sfcount(synth_) > 0)
      fl().fluid_synth_sfunload(synth_, fl().fluid_sfont_get_id(fl().fluid_synth_get_sfont(synth_, 0)), 1);
    loadFont(synth_);
  }

  // Under the output's lock.
  void add(SequencerDevice* s) {
    if (std::find(songs_.begin(), songs_.end(), s) == songs_.end()) songs_.push_back(s);
  }
  void remove(SequencerDevice* s) { songs_.erase(std::remove(songs_.begin(), songs_.end(), s), songs_.end()); }
  // null until the loader is done, and for good when FluidSynth cannot be had
  fluid_synth_t* synth() const { return loaded_ ? synth_ : nullptr; }
  LoopMarks& marks() { return marks_; }

  void mix(float* out, int frames) override;
  bool sounding() const override;

 private:
  Synth() = default;

  void make() {
    fluid_synth_t* made = nullptr;
    if (fluidLibrary() != nullptr) {
      routeFluidLog();
      // in virtual time nobody listens: spare the effects that run even on silence
      fluid_settings_t* settings = newSynthSettings(!virtualTime());
      made = fl().new_fluid_synth(settings);
      if (made != nullptr) loadFont(made);
      // reading the font leaves megabytes of freed parsing behind in the
      // heap, resident for the rest of the run unless handed back
      malloc_trim(0);
    }
    auto held = audio::lock();
    synth_ = made;
    loaded_.store(true, std::memory_order_release);
  }

  // Tests run in virtual time, where nobody listens: no soundfont there
  // unless one is asked for.
  void loadFont(fluid_synth_t* synth) {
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
    if (const QString fault = loadSoundFont(synth, path); !fault.isNull())
      warnOnce(QStringLiteral("cannot load the soundfont %1 (%2): the songs play in silence").arg(path, fault));
  }

  fluid_synth_t* synth_ = nullptr;  // published by the loader under the output's lock
  std::atomic<bool> loaded_ = false;
  std::thread loader_;
  unsigned revision_ = 0;
  bool made_ = false;  // window thread
  // under the output's lock
  std::vector<SequencerDevice*> songs_;
  LoopMarks marks_;
  long long clock_ = 0;  // frames offered to the mix
  std::vector<float> scratch_ = std::vector<float>(static_cast<size_t>(512) * audio::channels);
  static constexpr float inaudible = 1e-4f;  // -80 dB
  int inaudibleFrames_ = 0;
};

bool isNote(const MidiSong::Event& e) {
  const unsigned kind = e.status & 0xF0;
  return kind == 0x80 || kind == 0x90 || kind == 0xA0 || kind == 0xD0;
}

class SequencerDevice final : public Device {
 public:
  ~SequencerDevice() override { SequencerDevice::close(); }

  bool open(const QString& path) override {
    close();
    const QString file = resolveNoCase(path);
    const FileRead read = readRegularFile(file, largestMediaFile);
    MidiRead midi;
    if (read.bytes) midi = readMidi(*read.bytes);
    if (!midi.song) {
      warnOnce(QStringLiteral("cannot play the song %1: %2").arg(file, read.bytes ? midi.fault : read.fault));
      return false;
    }
    // The synthesiser is made when a song is first to sound, not here: a
    // song opened at start-up may wait long for its first play, or for ever.
    auto held = audio::lock();
    song_ = std::make_unique<MidiSong>(std::move(*midi.song));
    endFrame_ = frameAt(*song_, song_->ticks());
    frame_ = 0;
    next_ = 0;
    state_ = State::stopped;
    fresh_ = true;
    open_ = true;
    return true;
  }

  void close() override {
    if (!open_) return;
    auto held = audio::lock();
    if (state_ == State::playing) releaseNotes(Synth::get().synth());
    Synth::get().remove(this);
    open_ = false;
    state_ = State::stopped;
    song_.reset();
  }

  bool isOpen() const override { return open_; }

  Play play(std::optional<long> from) override {
    if (!open_) return Play::refused;
    Synth::get().prepare();
    Synth::get().refreshFont();
    auto held = audio::lock();
    if (from) {
      const long at = std::clamp(*from, 0L, song_->ticks());
      frame_ = at == song_->ticks() ? endFrame_ : frameAt(*song_, at);
      const auto& events = song_->events();
      next_ = static_cast<size_t>(std::lower_bound(events.begin(), events.end(), at,
                                                   [](const MidiSong::Event& e, long t) { return e.tick < t; }) -
                                  events.begin());
      if (state_ == State::playing) releaseNotes(Synth::get().synth());
      state_ = State::stopped;
    } else if (state_ == State::playing) {
      return Play::started;  // runs on
    }
    if (frame_ >= endFrame_) {
      state_ = State::ended;
      return Play::atEnd;
    }
    state_ = State::playing;
    starting_ = true;
    Synth::get().add(this);
    return Play::started;
  }

  void prepare() override {
    if (open_) Synth::get().prepare();
  }

  void stop() override {
    auto held = audio::lock();
    if (state_ != State::playing) return;
    releaseNotes(Synth::get().synth());
    state_ = State::stopped;
  }

  long position() const override {
    auto held = audio::lock();
    if (!open_) return 0;
    // half a frame on: a song set to a tick by From reads that tick, not the one before
    const long at = song_->tickAt((static_cast<double>(frame_) + 0.5) / audio::sampleRate);
    return shownPosition(at, song_->ticks(), state_ == State::ended);
  }

  long length() const override {
    auto held = audio::lock();
    return open_ ? song_->ticks() : 0;
  }

  // The output's lock held, from here on.
  bool playing() const { return state_ == State::playing; }

  // Sends what is due at the song's present frame, `clock` on the mix's, and
  // says how many frames on the next message, or the end, falls due.
  long long due(fluid_synth_t* synth, long long clock, LoopMarks& marks) {
    constexpr long long never = std::numeric_limits<long long>::max();
    if (state_ != State::playing) return never;
    const auto& events = song_->events();
    if (std::exchange(starting_, false) && synth != nullptr) {
      // as it would stand had the song played from its start to here
      resetChannels(synth, std::exchange(fresh_, false));
      for (size_t i = 0; i < next_; ++i)
        if (!isNote(events[i])) send(synth, *song_, events[i]);
    }
    for (; next_ < events.size() && frameAt(*song_, events[next_].tick) <= frame_; ++next_) {
      const MidiSong::Event& e = events[next_];
      if (synth != nullptr) send(synth, *song_, e);
      if ((e.status & 0xF0) == 0x90 && e.data[1] > 0 && marks.restarted < marks.ended) marks.restarted = clock;
    }
    if (frame_ >= endFrame_) {
      // The end is the last event played: a note held past it is let go, not
      // waited for, and the game may start the song again at once.
      releaseNotes(synth);
      state_ = State::ended;
      marks.ended = clock;
      if (onEnded) onEnded();
      return never;
    }
    const long long nextFrame = next_ < events.size() ? frameAt(*song_, events[next_].tick) : endFrame_;
    return std::min(nextFrame, endFrame_) - frame_;
  }

  void advance(int frames) {
    if (state_ == State::playing) frame_ += frames;
  }

 private:
  enum class State { stopped, playing, ended };

  bool open_ = false;  // window thread
  // shared with the mix
  std::unique_ptr<MidiSong> song_;
  long long endFrame_ = 0;
  long long frame_ = 0;  // where the song stands
  size_t next_ = 0;      // its next event
  bool starting_ = false;
  bool fresh_ = false;  // not played since it was opened
  State state_ = State::stopped;
};

bool Synth::sounding() const {
  if (!loaded_) return false;  // the songs wait for it
  // a stopped song's last notes still ring out
  return std::any_of(songs_.begin(), songs_.end(), [](SequencerDevice* s) { return s->playing(); }) ||
         (synth_ != nullptr && fl().fluid_synth_get_active_voice_count(synth_) != 0);
}

void Synth::mix(float* out, int frames) {
  const long long clock = std::exchange(clock_, clock_ + frames);
  if (!sounding()) return;
  const int piece = static_cast<int>(scratch_.size()) / audio::channels;
  for (int done = 0; done < frames;) {
    long long until = std::min(piece, frames - done);
    for (SequencerDevice* s : songs_) until = std::min(until, s->due(synth_, clock + done, marks_));
    const int n = static_cast<int>(until);
    for (SequencerDevice* s : songs_) s->advance(n);
    done += n;
    if (synth_ == nullptr) continue;  // no FluidSynth: the songs keep their time in silence
    fl().fluid_synth_write_float(synth_, n, scratch_.data(), 0, audio::channels, scratch_.data(), 1, audio::channels);
    float* to = out + static_cast<ptrdiff_t>(done - n) * audio::channels;
    float loudest = 0;
    for (int i = 0; i < n * audio::channels; ++i) {
      const float v = scratch_[static_cast<size_t>(i)];
      to[i] += v;
      loudest = std::max(loudest, std::abs(v));
    }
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

mci::LoopMarks mci::loopMarks() {
  auto held = audio::lock();
  return Synth::get().marks();
}

void setSoundFont(const QString& path) {
  auto& f = mci::fontChoice();
  std::lock_guard held(f.mutex);
  f.chosen = !path.isEmpty();
  f.path = path;
  ++f.revision;
}

}  // namespace platform
