#include <unistd.h>

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/fault.h"
#include "platform/core/files.h"
#include "platform/forms/app.h"
#include "table/frmscopa.h"

namespace {
// While Qt opens the display, what it says is held back: if no display can
// be opened it ends the program with a fatal message that suggests a
// reinstall, after warnings about plugins. The player is told the one thing
// that matters instead, and the program ends without a core.
QStringList heldBack;
QStringList pluginsNotFound;  // named by QT_QPA_PLATFORM, not installed
bool pluginFound = false;

[[noreturn]] void noDisplay() {
  auto variable = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(v))
             : QStringLiteral("%1 not set").arg(QLatin1String(name));
  };
  platform::reportFault(
      QStringLiteral("needs a graphical display and could not open one (%1, %2); on a machine without "
                     "one, start it under a virtual display: xvfb-run spazzatavolo")
          .arg(variable("DISPLAY"), variable("WAYLAND_DISPLAY")));
  std::fflush(stderr);
  _exit(1);
}

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    static const QRegularExpression notFound(QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
    if (const auto m = notFound.match(message); m.hasMatch())
      pluginsNotFound << m.captured(1);
    else if (message.contains(QLatin1String("even though it was found")))
      pluginFound = true;
    heldBack << qFormatLogMessage(type, context, message);
    return;
  }
  // A display is worth asking for only if a platform that needs one was there.
  if (pluginFound || pluginsNotFound.isEmpty()) noDisplay();
  QString available = message.section(QLatin1String("Available platform plugins are: "), 1).trimmed();
  if (available.endsWith(QLatin1Char('.'))) available.chop(1);
  platform::reportFault(
      QStringLiteral("no Qt platform plugin \"%1\", as QT_QPA_PLATFORM asks, is installed (there are: %2)")
          .arg(pluginsNotFound.join(QLatin1String("\", \"")), available));
  std::fflush(stderr);
  _exit(1);
}

// A display server that accepts and never answers would hold the start for
// ever: past a bound the start is taken for one that found no display.
class DisplayWatch {
 public:
  DisplayWatch()
      : watch_([this] {
          std::unique_lock held(mutex_);
          if (!answered_.wait_for(held, std::chrono::seconds(5), [this] { return opened_; })) noDisplay();
        }) {}
  ~DisplayWatch() {
    {
      std::lock_guard held(mutex_);
      opened_ = true;
    }
    answered_.notify_one();
    watch_.join();
  }
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool opened_ = false;
  std::thread watch_;
};
}  // namespace

int main(int argc, char** argv) {
  platform::beforeApplication();
  qInstallMessageHandler(whileOpening);
  auto watch = std::make_unique<DisplayWatch>();
  QApplication app(argc, argv);
  watch.reset();
  qInstallMessageHandler(nullptr);
  for (const QString& line : heldBack) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  heldBack.clear();

  // Nothing is read or written but in the program's own folder.
  if (platform::programFolder().isEmpty()) {
    platform::reportFault(QStringLiteral("cannot find the folder it was started from (/proc/self/exe cannot be read)"));
    return 1;
  }
  platform::initApplication();
  frmscopa().Show();
  return app.exec();
}
