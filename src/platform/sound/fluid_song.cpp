#include "platform/sound/fluid_song.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/sound/audio.h"
#include "platform/sound/fluid_library.h"

namespace platform::mci {
namespace {
// Only called where a synthesiser exists, so the library is open.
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

// After a note: room for the next before the voices run out. The voices
// added stay, for the song plays again.
void makeRoom(fluid_synth_t* synth) {
  const int polyphony = fl().fluid_synth_get_polyphony(synth);
  if (fl().fluid_synth_get_active_voice_count(synth) + spareVoices > polyphony)
    fl().fluid_synth_set_polyphony(synth, polyphony + 2 * spareVoices);
}
}  // namespace

void routeFluidLog() {
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fl().fluid_set_log_function(level, fluidLog, nullptr);
  // A file FluidSynth cannot read as a soundfont goes on to libinstpatch,
  // which asserts aloud through GLib in no domain of its own: a second line
  // beside ours, in a foreign voice. GLib is there as FluidSynth's own.
  using Handler = void (*)(const char*, int, const char*, void*);
  using SetHandler = unsigned (*)(const char*, int, Handler, void*);
  const Handler silent = [](const char*, int, const char*, void*) {};
  constexpr int everyLevel = ~0;  // fatal or not
  if (void* glib = dlopen(libraries::glib, RTLD_NOW | RTLD_NOLOAD)) {
    if (auto set = reinterpret_cast<SetHandler>(dlsym(glib, "g_log_set_handler")))
      set(nullptr, everyLevel, silent, nullptr);
    dlclose(glib);  // it stays, as FluidSynth holds it
  }
}

QString loadSoundFont(fluid_synth_t* synth, const QString& path, const Presets& wanted) {
  const QByteArray name = QFile::encodeName(path);
  // Checked first: FluidSynth hands what is not a soundfont to a second
  // loader that complains on stderr in its own words.
  if (!QFileInfo::exists(path)) return QStringLiteral("no such file");
  if (!fl().fluid_is_soundfont(name.constData())) return QStringLiteral("not a soundfont");
  // No instrument is chosen for the channels here: each song chooses its
  // own as it starts, and the samples of instruments chosen now would be
  // read for nothing.
  const PresetFilter filter(wanted);
  if (fl().fluid_synth_sfload(synth, name.constData(), 0) == FLUID_FAILED) {
    const QString why = takeFluidError();
    return why.isEmpty() ? QStringLiteral("FluidSynth could not load it") : why;
  }
  return {};
}

QString standardSoundFont() {
  const std::pair<QDir, QString> places[] = {{QDir(QStringLiteral("/usr/share/sounds/sf2")), QStringLiteral("sf2")},
                                             {QDir(QStringLiteral("/usr/share/sounds/sf3")), QStringLiteral("sf3")}};
  for (const auto& [dir, kind] : places)
    if (const QString chosen = dir.filePath(QStringLiteral("default-GM.") + kind); QFileInfo::exists(chosen))
      return chosen;
  for (const auto& [dir, kind] : places) {
    const QStringList fonts =
        dir.entryList({QStringLiteral("*.") + kind, QStringLiteral("*.") + kind.toUpper()}, QDir::Files, QDir::Name);
    if (!fonts.isEmpty()) return dir.filePath(fonts.first());
  }
  return {};
}

fluid_settings_t* newSynthSettings(bool effects) {
  if (fluidLibrary() == nullptr) return nullptr;
  fluid_settings_t* settings = fl().new_fluid_settings();
  fl().fluid_settings_setnum(settings, "synth.sample-rate", audio::sampleRate);
  // At this gain the songs are written to sit near -21 LUFS, with the card's
  // snap at least 6 dB over them in its band (tools/songmeter measures both as
  // the game plays them). Song and card together may still pass full scale:
  // the output's limiter holds the sum. Every channel stands the headroom
  // under it, less its instrument's gain.
  fl().fluid_settings_setnum(settings, "synth.gain", 0.6 * std::pow(10.0, levelHeadroomDb / 20));
  // A full General MIDI soundfont can be 140 MB of samples, and a song uses a
  // handful of its instruments: load those only, when a song asks for them.
  fl().fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fl().fluid_settings_setint(settings, "synth.polyphony", startPolyphony);
  fl().fluid_settings_setint(settings, "synth.reverb.active", effects ? 1 : 0);
  fl().fluid_settings_setint(settings, "synth.chorus.active", effects ? 1 : 0);
  return settings;
}

// Nothing drones on after the end of a play; what sounds rings out in its release.
void releaseNotes(fluid_synth_t* synth) {
  if (synth == nullptr) return;
  for (int channel = 0; channel < 16; ++channel) {
    fl().fluid_synth_cc(synth, channel, 64, 0);  // sustain
    fl().fluid_synth_cc(synth, channel, 66, 0);  // sostenuto
  }
  fl().fluid_synth_all_notes_off(synth, -1);
}

// Without silencing what still rings. A loop keeps the instruments, so that
// the soundfont does not load their samples again.
void resetChannels(fluid_synth_t* synth, bool instruments, ChannelLevels* levels) {
  releaseNotes(synth);
  for (int channel = 0; channel < 16; ++channel) {
    for (auto [controller, value] : {std::pair{121, 0}, {7, 100}, {10, 64}, {91, 40}, {93, 0}})
      fl().fluid_synth_cc(synth, channel, controller, value);
    if (instruments) {
      fl().fluid_synth_cc(synth, channel, 0, 0);
      fl().fluid_synth_cc(synth, channel, 32, 0);
      fl().fluid_synth_program_change(synth, channel, 0);
    }
    if (levels == nullptr) continue;
    if (instruments)
      levels->apply(synth, channel, 0);
    else
      levels->apply(synth, channel);
  }
}

void send(fluid_synth_t* synth, const MidiSong& song, const MidiSong::Event& e, ChannelLevels& levels) {
  const int channel = e.status & 0x0F;
  const int a = e.data[0];
  const int b = e.data[1];
  switch (e.status & 0xF0) {
    case 0x80:
      fl().fluid_synth_noteoff(synth, channel, a);
      break;
    case 0x90:
      if (b == 0) {
        fl().fluid_synth_noteoff(synth, channel, a);
      } else {
        fl().fluid_synth_noteon(synth, channel, a, b);
        makeRoom(synth);
      }
      break;
    case 0xA0:
      fl().fluid_synth_key_pressure(synth, channel, a, b);
      break;
    case 0xB0:
      fl().fluid_synth_cc(synth, channel, a, b);
      if (a == 121) levels.apply(synth, channel);  // in case the reset took the channel's level with it
      break;
    case 0xC0:
      fl().fluid_synth_program_change(synth, channel, a);
      levels.apply(synth, channel, a);
      break;
    case 0xD0:
      fl().fluid_synth_channel_pressure(synth, channel, a);
      break;
    case 0xE0:
      fl().fluid_synth_pitch_bend(synth, channel, a | (b << 7));
      break;
    default: {  // System Exclusive
      const QByteArray data = song.sysex(e);
      fl().fluid_synth_sysex(synth, data.constData(), static_cast<int>(data.size()), nullptr, nullptr, nullptr, 0);
    }
  }
}

long long frameAt(const MidiSong& song, long tick) { return std::llround(song.secondsAt(tick) * audio::sampleRate); }

}  // namespace platform::mci
