#include "platform/sound/mci.h"

#include <atomic>
#include <optional>

#include "platform/core/events.h"
#include "platform/sound/audio.h"
#include "platform/sound/mci_device.h"

namespace platform {

struct MMControl::State {
  MMControl* owner = nullptr;
  QString type;
  QString fileName;
  bool notify = false;
  long updateInterval = 0;
  std::optional<long> from;
  unsigned lastPlay = 0;
  // The play whose end is to be reported, 0 for none. The mix reads it.
  std::shared_ptr<std::atomic<unsigned>> awaited = std::make_shared<std::atomic<unsigned>>(0);
  std::unique_ptr<mci::Device> device;  // none for a device type we do not have

  void raiseDone() {
    if (auto handler = owner->onDone) handler(mciSuccessful);
  }
};

namespace {
void postDone(const std::weak_ptr<MMControl::State>& state) {
  post([state] {
    if (auto s = state.lock()) s->raiseDone();
  });
}
}  // namespace

MMControl::MMControl(QString deviceType) : state_(std::make_shared<State>()) {
  state_->owner = this;
  state_->type = std::move(deviceType);
  if (state_->type.compare(QLatin1String("Sequencer"), Qt::CaseInsensitive) == 0)
    state_->device = mci::makeSequencer();
  else if (state_->type.compare(QLatin1String("WaveAudio"), Qt::CaseInsensitive) == 0)
    state_->device = mci::makeWave();
  if (!state_->device) return;
  // A file read on its own thread: its Open is done when it is read.
  state_->device->onOpened = [weak = std::weak_ptr(state_)] {
    if (auto s = weak.lock(); s && s->notify) s->raiseDone();
  };
  // On the mixing thread: only post, and only for the play still awaited.
  state_->device->onEnded = [weak = std::weak_ptr(state_), awaited = state_->awaited] {
    const unsigned play = awaited->load();
    if (play == 0) return false;
    post([weak, play] {
      auto s = weak.lock();
      if (!s || s->awaited->load() != play) return;
      s->awaited->store(0);
      s->raiseDone();
      if (s->device) s->device->endReported();
    });
    return true;
  };
}

MMControl::~MMControl() {
  state_->awaited->store(0);
  state_->device.reset();  // off the mix before anything else goes
}

QString MMControl::DeviceType() const { return state_->type; }
void MMControl::setNotify(bool on) { state_->notify = on; }
bool MMControl::Notify() const { return state_->notify; }
void MMControl::setUpdateInterval(long ms) { state_->updateInterval = ms; }
long MMControl::UpdateInterval() const { return state_->updateInterval; }
void MMControl::setFileName(const QString& path) { state_->fileName = path; }
QString MMControl::FileName() const { return state_->fileName; }
void MMControl::setFrom(long from) { state_->from = from; }
void MMControl::prepare() {
  if (state_->device) state_->device->prepare();
}

long MMControl::Position() const { return state_->device ? state_->device->position() : 0; }
long MMControl::Length() const { return state_->device ? state_->device->length() : 0; }

void MMControl::setCommand(const QString& command) {
  State& s = *state_;
  mci::Device* device = s.device.get();
  if (device == nullptr) return;
  const QString word = command.trimmed().toLower();
  if (word == QLatin1String("open")) {
    s.awaited->store(0);
    if (device->open(s.fileName) && !device->reading() && s.notify) postDone(state_);
  } else if (word == QLatin1String("close")) {
    s.awaited->store(0);
    device->close();
  } else if (word == QLatin1String("play")) {
    if (!device->isOpen()) return;
    // awaited before the play starts: a short sound may end in its first block
    s.awaited->store(s.notify ? ++s.lastPlay : 0);
    switch (device->play(std::exchange(s.from, std::nullopt))) {
      case mci::Device::Play::started:
        audio::wake();
        break;
      case mci::Device::Play::atEnd:
        s.awaited->store(0);
        if (s.notify) postDone(state_);
        break;
      case mci::Device::Play::refused:
        s.awaited->store(0);
        break;
    }
  } else if (word == QLatin1String("stop")) {
    if (!device->isOpen()) return;
    s.awaited->store(0);
    device->stop();
    if (s.notify) postDone(state_);
    post([weak = std::weak_ptr(state_)] {
      if (auto st = weak.lock())
        if (auto handler = st->owner->onStopCompleted) handler(0);
    });
  }
}

}  // namespace platform
