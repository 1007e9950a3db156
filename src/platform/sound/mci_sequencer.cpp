#include <malloc.h>
#include <pthread.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/end.h"
#include "platform/core/events.h"
#include "platform/core/files.h"
#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"
#include "platform/sound/fluid_song.h"
#include "platform/sound/mci.h"
#include "platform/sound/mci_device.h"
#include "platform/sound/mci_midifile.h"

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
  QStringList songs;  // by setSongFiles
};

FontChoice& fontChoice() {
  static FontChoice f;
  return f;
}

QStringList songFiles() {
  std::lock_guard held(fontChoice().mutex);
  return fontChoice().songs;
}

MidiRead readSong(const QString& file);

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
      // the game ends by End() or by its last window closing: either way the
      // threads below are waited for
      atEnd(&platform::stopMeasuring);
      qAddPostRoutine(&platform::stopMeasuring);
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
    songGains_.clear();  // measured on the font that goes
    ++fontChanges_;
    fl().fluid_synth_all_sounds_off(synth_, -1);  // nothing rings on in a font that goes
    while (fl().fluid_synth_sfcount(synth_) > 0)
      fl().fluid_synth_sfunload(synth_, fl().fluid_sfont_get_id(fl().fluid_synth_get_sfont(synth_, 0)), 1);
    loadFont(synth_, levels_);
  }

  // Under the output's lock.
  void add(SequencerDevice* s) {
    if (std::find(songs_.begin(), songs_.end(), s) == songs_.end()) songs_.push_back(s);
  }
  void remove(SequencerDevice* s) { songs_.erase(std::remove(songs_.begin(), songs_.end(), s), songs_.end()); }
  // null until the loader is done, and for good when FluidSynth cannot be had
  fluid_synth_t* synth() const { return loaded_ ? synth_ : nullptr; }
  LoopMarks& marks() { return marks_; }
  ChannelLevels& levels() { return levels_; }

  // Window thread, as a song starts: the gain that brings it to the songs'
  // loudness on the soundfont. In real time it is measured once for all off
  // the window thread (remembered in the user's cache folder), and the song
  // plays at its instruments' levels until then.
  void levelSong(unsigned opened, const MidiSong& song) {
    if (virtualTime()) {
      if (!loaded_ || synth_ == nullptr || fontPath_.isEmpty()) return;
      const InstrumentGains gains = instrumentGains(fontPath_, false, instrumentsOf(song));
      const float gain = songGain(fontPath_, gains, song, false).value_or(0.0f);
      auto held = audio::lock();
      levels_.setGains(gains);
      songGains_[opened] = gain;
      return;
    }
    {
      std::lock_guard held(jobsMutex_);
      jobs_.push_back({opened, song});
    }
    startMeasuring();
  }
  void stopMeasuring() {
    std::thread measurer;
    {
      std::lock_guard held(jobsMutex_);
      exiting_ = true;
      measurer = std::move(measurer_);
    }
    stopMeasuring_ = true;
    if (measurer.joinable()) measurer.join();
    // loading only the songs' presets, it is done within moments
    if (loader_.joinable()) loader_.join();
  }

  // Under the output's lock: the song's gain, 0 until it is known.
  float songGainOf(unsigned opened) const {
    const auto known = songGains_.find(opened);
    return known == songGains_.end() ? 0.0f : known->second;
  }
  void forget(unsigned opened) { songGains_.erase(opened); }
  // Window thread: soundfonts chosen again since the start (tests).
  unsigned fontChanges() const { return fontChanges_; }
  // Window thread, at an open: the song's instruments are measured with the soundfont.
  unsigned opened(const MidiSong& song) {
    std::lock_guard held(jobsMutex_);
    wanted_ |= instrumentsOf(song);
    presets_ |= presetsOf(song);
    return ++opened_;
  }

  // Window thread, before a play: a song opened outside the game's list
  // (tests) may ask for presets the soundfont was loaded without. They are
  // loaded beside it, as a second soundfont holding those alone, so that what
  // plays is what the whole soundfont plays; the songs wait for them.
  void coverPresets() {
    if (!loaded_.load(std::memory_order_acquire) || synth_ == nullptr || fontPath_.isEmpty()) return;
    Presets missing;
    {
      std::lock_guard held(jobsMutex_);
      if (loadedPresets_.covers(presets_)) return;
      missing = {presets_.melodic & ~loadedPresets_.melodic, presets_.drums & ~loadedPresets_.drums};
      loadedPresets_ |= missing;
    }
    auto extend = [this, missing] {
      if (const QString fault = loadSoundFont(synth_, fontPath_, missing); !fault.isNull())
        warnOnce(QStringLiteral("cannot load the soundfont %1 (%2): some songs play in silence").arg(fontPath_, fault));
    };
    if (virtualTime()) {
      auto held = audio::lock();
      extend();
      return;
    }
    {
      auto held = audio::lock();
      loaded_.store(false, std::memory_order_release);  // nothing touches the synthesiser meanwhile
    }
    if (loader_.joinable()) loader_.join();
    loader_ = std::thread([this, extend] {
      extend();
      {
        auto held = audio::lock();
        loaded_.store(true, std::memory_order_release);
      }
      post(audio::wake);
    });
  }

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
      made = newFilteringSynth(settings);
    }
    // measured before the songs can play on it, so that no note sounds at the wrong level
    ChannelLevels levels;
    if (made != nullptr) loadFont(made, levels);
    // reading the font and measuring its instruments leave megabytes of freed
    // heap behind, resident for the rest of the run unless handed back
    malloc_trim(0);
    {
      auto held = audio::lock();
      levels_ = levels;
      synth_ = made;
      loaded_.store(true, std::memory_order_release);
    }
    startMeasuring();  // the songs that started while the soundfont loaded
  }

  struct GainJob {
    unsigned opened;
    MidiSong song;
  };

  void startMeasuring() {
    std::lock_guard jobsHeld(jobsMutex_);
    if (measuring_ || exiting_ || jobs_.empty() || !loaded_) return;
    measuring_ = true;
    if (measurer_.joinable()) measurer_.join();  // one that has said it is done
    measurer_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "spazza measure");
      for (;;) {
        GainJob job;
        {
          std::lock_guard held(jobsMutex_);
          if (jobs_.empty()) {
            measuring_ = false;
            return;
          }
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        if (synth_ == nullptr || fontPath_.isEmpty()) continue;
        const InstrumentGains gains = instrumentGains(fontPath_, true, instrumentsOf(job.song));
        {
          auto held = audio::lock();
          levels_.setGains(gains);
          reapplyLevels();
        }
        const std::optional<float> gain = songGain(fontPath_, gains, job.song, true, &stopMeasuring_);
        if (!gain) return;  // at exit
        auto held = audio::lock();
        setSongGain(job.opened, *gain);
      }
    });
  }

  void setSongGain(unsigned opened, float gain);

  // Under the output's lock: the channels at the levels as they now stand.
  void reapplyLevels() {
    if (synth_ == nullptr) return;
    for (int channel = 0; channel < 16; ++channel) levels_.apply(synth_, channel);
  }

  // Tests run in virtual time, where nobody listens: no soundfont there
  // unless one is asked for. Its instruments are measured with it (in real
  // time once for all, remembered in the user's cache folder).
  void loadFont(fluid_synth_t* synth, ChannelLevels& levels) {
    levels.setGains({});
    fontPath_.clear();
    QString path;
    {
      std::lock_guard held(fontChoice().mutex);
      revision_ = fontChoice().revision;
      path = fontChoice().chosen ? fontChoice().path : (virtualTime() ? QString() : standardSoundFont());
      if (!fontChoice().chosen && virtualTime()) return;
    }
    if (path.isEmpty()) {
      warnOnce(QStringLiteral("no General MIDI soundfont in /usr/share/sounds/sf2 or sf3: the songs play in silence"));
      return;
    }
    Presets presets = basePresets();
    for (const QString& song : songFiles()) {
      const MidiRead read = readSong(resolveNoCase(song));
      if (read.song) presets |= presetsOf(*read.song);
    }
    {
      std::lock_guard held(jobsMutex_);
      presets |= presets_;
      loadedPresets_ = presets;
    }
    if (const QString fault = loadSoundFont(synth, path, presets); !fault.isNull()) {
      warnOnce(QStringLiteral("cannot load the soundfont %1 (%2): the songs play in silence").arg(path, fault));
      return;
    }
    Instruments wanted;
    {
      std::lock_guard held(jobsMutex_);
      wanted = wanted_;
    }
    levels.setGains(instrumentGains(path, !virtualTime(), wanted));
    fontPath_ = path;
  }

  fluid_synth_t* synth_ = nullptr;  // published by the loader under the output's lock
  std::atomic<bool> loaded_ = false;
  QString fontPath_;          // of the soundfont loaded, written before it is published
  unsigned opened_ = 0;       // window thread: songs opened
  unsigned fontChanges_ = 0;  // window thread
  std::mutex jobsMutex_;
  Instruments wanted_;     // the instruments of the songs opened
  Presets presets_;        // the presets of the songs opened
  Presets loadedPresets_;  // those the soundfont holds
  std::deque<GainJob> jobs_;
  bool measuring_ = false;
  bool exiting_ = false;
  std::thread measurer_;  // under jobsMutex_
  std::atomic<bool> stopMeasuring_ = false;
  std::map<unsigned, float> songGains_;  // under the output's lock
  std::thread loader_;
  unsigned revision_ = 0;
  bool made_ = false;  // window thread
  // under the output's lock
  std::vector<SequencerDevice*> songs_;
  LoopMarks marks_;
  ChannelLevels levels_;
  long long clock_ = 0;  // frames offered to the mix
  std::vector<float> scratch_ = std::vector<float>(static_cast<size_t>(512) * audio::channels);
  static constexpr float inaudible = 1e-4f;  // -80 dB
  int inaudibleFrames_ = 0;
};

// A song's file, read and checked whole; the song, or why it cannot be played.
MidiRead readSong(const QString& file) {
  const FileRead read = readRegularFile(file, largestMediaFile);
  if (!read.bytes) return {std::nullopt, read.fault};
  return readMidi(*read.bytes);
}

// In real time songs are read on a thread of their own: the largest takes
// seconds to check, and the window keeps answering meanwhile. One at a time,
// in the order asked; what was read is handed back on the window thread.
class SongReader {
 public:
  static SongReader& get() {
    static auto* reader = new SongReader;  // joined before Qt goes: its results are posted
    return *reader;
  }

  void read(const QString& file, std::function<void(MidiRead)> done) {
    {
      std::lock_guard held(mutex_);
      jobs_.push_back({file, std::move(done)});
    }
    wake_.notify_one();
  }

 private:
  struct Job {
    QString file;
    std::function<void(MidiRead)> done;
  };

  SongReader() : thread_([this] { run(); }) {
    const auto stop = [] {
      SongReader& r = get();
      {
        std::lock_guard held(r.mutex_);
        r.stopping_ = true;
      }
      r.wake_.notify_one();
      if (r.thread_.joinable()) r.thread_.join();
    };
    atEnd(stop);
    qAddPostRoutine(stop);
  }

  void run() {
    std::unique_lock held(mutex_);
    for (;;) {
      wake_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      held.unlock();
      auto song = std::make_shared<MidiRead>(readSong(job.file));
      post([done = std::move(job.done), song] { done(std::move(*song)); });
      held.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts on what is above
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
    if (virtualTime()) return take(file, readSong(file));
    // Open until the song is read: a play asked for meanwhile begins then.
    open_ = true;
    reading_ = true;
    SongReader::get().read(file,
                           [this, alive = std::weak_ptr(alive_), generation = ++generation_, file](MidiRead midi) {
                             if (alive.expired() || generation != generation_)
                               return;  // closed since, or another song asked for
                             reading_ = open_ = false;
                             const std::optional<std::optional<long>> play = std::exchange(pendingPlay_, std::nullopt);
                             if (!take(file, std::move(midi))) return;
                             // the card may have been closed in the silence while the song was read
                             if (play && this->play(*play) == Play::started) audio::wake();
                             if (onOpened) onOpened();
                           });
    return true;
  }

  // The song read from `file`, taken at its start; false, said once, when it cannot be played.
  bool take(const QString& file, MidiRead midi) {
    if (!midi.song) {
      warnOnce(QStringLiteral("cannot play the song %1: %2").arg(quotedPath(file), midi.fault));
      return false;
    }
    // The synthesiser is made when a song is first to sound, not here: a
    // song opened at start-up may wait long for its first play, or for ever.
    auto held = audio::lock();
    song_ = std::make_unique<MidiSong>(std::move(*midi.song));
    opened_ = Synth::get().opened(*song_);
    levelledOn_ = 0;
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
    ++generation_;  // a song still being read is not wanted any more
    reading_ = false;
    pendingPlay_.reset();
    auto held = audio::lock();
    if (playing()) releaseNotes(Synth::get().synth());
    Synth::get().remove(this);
    Synth::get().forget(opened_);
    open_ = false;
    state_ = State::stopped;
    song_.reset();
  }

  bool isOpen() const override { return open_; }
  bool reading() const override { return reading_; }

  Play play(std::optional<long> from) override {
    if (!open_) return Play::refused;
    if (reading_) {
      pendingPlay_ = from;
      return Play::started;
    }
    Synth::get().prepare();
    Synth::get().refreshFont();
    Synth::get().coverPresets();
    if (std::exchange(levelledOn_, Synth::get().fontChanges() + 1) != Synth::get().fontChanges() + 1)
      Synth::get().levelSong(opened_, *song_);
    auto held = audio::lock();
    if (state_ == State::encore) {
      // the game's rule, From 0 and Play at the end, takes up the restart
      // that is already under way; anything else ends it
      if (from == 0L) {
        state_ = State::playing;
        return Play::started;
      }
      endEncore();
    }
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

  void endReported() override {
    auto held = audio::lock();
    if (state_ == State::encore) endEncore();
  }

  void stop() override {
    pendingPlay_.reset();
    auto held = audio::lock();
    if (state_ == State::encore) endEncore();
    if (state_ != State::playing) return;
    releaseNotes(Synth::get().synth());
    state_ = State::stopped;
  }

  long position() const override {
    auto held = audio::lock();
    if (!open_ || reading_) return 0;
    // half a frame on: a song set to a tick by From reads that tick, not the one before
    const long at = song_->tickAt((static_cast<double>(frame_) + 0.5) / audio::sampleRate);
    return shownPosition(at, song_->ticks(), state_ == State::ended || state_ == State::encore);
  }

  long length() const override {
    auto held = audio::lock();
    return open_ && !reading_ ? song_->ticks() : 0;
  }

  unsigned opened() const { return opened_; }

  // The output's lock held, from here on.
  bool playing() const { return state_ == State::playing || state_ == State::encore; }

  // Sends what is due at the song's present frame, `clock` on the mix's, and
  // says how many frames on the next message, or the end, falls due.
  long long due(fluid_synth_t* synth, ChannelLevels& levels, long long clock, LoopMarks& marks) {
    constexpr long long never = std::numeric_limits<long long>::max();
    if (!playing()) return never;
    const auto& events = song_->events();
    if (std::exchange(starting_, false) && synth != nullptr) {
      // as it would stand had the song played from its start to here
      levels.setSongGain(Synth::get().songGainOf(opened_));
      resetChannels(synth, std::exchange(fresh_, false), &levels);
      for (size_t i = 0; i < next_; ++i)
        if (!isNote(events[i])) send(synth, *song_, events[i], levels);
    }
    for (; next_ < events.size() && frameAt(*song_, events[next_].tick) <= frame_; ++next_) {
      const MidiSong::Event& e = events[next_];
      if (synth != nullptr) send(synth, *song_, e, levels);
      if ((e.status & 0xF0) == 0x90 && e.data[1] > 0 && marks.restarted < marks.ended) marks.restarted = clock;
    }
    if (frame_ >= endFrame_) {
      // The end is the last event played: a note held past it is let go, not
      // waited for. When the end is reported, the song goes on from its start
      // at once, for the game's handler to take up: the window thread may be
      // busy, and the loop must not wait for it.
      releaseNotes(synth);
      marks.ended = clock;
      // an encore not taken up in a whole play of the song ends there
      const bool reported = state_ == State::playing && onEnded && onEnded();
      if (!reported || endFrame_ == 0) {
        state_ = State::ended;
        return never;
      }
      state_ = State::encore;
      frame_ = 0;
      next_ = 0;
      starting_ = true;
      return 0;
    }
    const long long nextFrame = next_ < events.size() ? frameAt(*song_, events[next_].tick) : endFrame_;
    return std::min(nextFrame, endFrame_) - frame_;
  }

  void advance(int frames) {
    if (playing()) frame_ += frames;
  }

 private:
  // encore: playing on from the start after a reported end, until the
  // game's handler takes it up; the position reads the end meanwhile
  enum class State { stopped, playing, ended, encore };

  void endEncore() {
    releaseNotes(Synth::get().synth());
    state_ = State::ended;
    frame_ = endFrame_;
    next_ = song_->events().size();
  }

  bool open_ = false;  // window thread, as the four below
  bool reading_ = false;
  unsigned generation_ = 0;                         // of the song last asked for
  std::optional<std::optional<long>> pendingPlay_;  // a play asked for while the song is read, and its start
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // shared with the mix
  std::unique_ptr<MidiSong> song_;
  long long endFrame_ = 0;
  long long frame_ = 0;  // where the song stands
  size_t next_ = 0;      // its next event
  bool starting_ = false;
  bool fresh_ = false;       // not played since it was opened
  unsigned opened_ = 0;      // which opening of a song, for its gain
  unsigned levelledOn_ = 0;  // window thread: the soundfont its gain was asked on, counted from 1
  State state_ = State::stopped;
};

void Synth::setSongGain(unsigned opened, float gain) {
  songGains_[opened] = gain;
  for (SequencerDevice* s : songs_)
    if (s->opened() == opened && s->playing()) levels_.setSongGain(gain);
  reapplyLevels();
}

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
    for (SequencerDevice* s : songs_) until = std::min(until, s->due(synth_, levels_, clock + done, marks_));
    const int n = static_cast<int>(until);
    for (SequencerDevice* s : songs_) s->advance(n);
    done += n;
    if (synth_ == nullptr) continue;  // no FluidSynth: the songs keep their time in silence
    fl().fluid_synth_write_float(synth_, n, scratch_.data(), 0, audio::channels, scratch_.data(), 1, audio::channels);
    float* to = out + static_cast<ptrdiff_t>(done - n) * audio::channels;
    for (int i = 0; i < n * audio::channels; ++i) to[i] += scratch_[static_cast<size_t>(i)];
    // Some instruments fade for seconds after a song stops, far below
    // hearing at the end: once nothing has been heard for half a second the
    // tail is cut, so that the synthesiser, and the sound card, can rest.
    const bool playing = std::any_of(songs_.begin(), songs_.end(), [](SequencerDevice* s) { return s->playing(); });
    const auto heard = [&] {
      return std::any_of(scratch_.begin(), scratch_.begin() + n * audio::channels,
                         [](float v) { return std::abs(v) > inaudible; });
    };
    inaudibleFrames_ = playing || heard() ? 0 : inaudibleFrames_ + n;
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

int mci::polyphony() {
  auto held = audio::lock();
  fluid_synth_t* synth = Synth::get().synth();
  return synth == nullptr ? 0 : fl().fluid_synth_get_polyphony(synth);
}

void setSongFiles(const QStringList& paths) {
  auto& f = mci::fontChoice();
  std::lock_guard held(f.mutex);
  f.songs = paths;
}

void stopMeasuring() { mci::Synth::get().stopMeasuring(); }

void setSoundFont(const QString& path) {
  auto& f = mci::fontChoice();
  std::lock_guard held(f.mutex);
  f.chosen = !path.isEmpty();
  f.path = path;
  ++f.revision;
}

}  // namespace platform
