#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "platform/app.h"
#include "table/frmscopa.h"

namespace {
// While Qt opens the display, what it says is held back: if no display can
// be opened it ends the program with a fatal message that suggests a
// reinstall, after warnings about plugins. The player is told the one thing
// that matters instead, and the program ends without a core.
QStringList heldBack;

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    heldBack << qFormatLogMessage(type, context, message);
    return;
  }
  auto variable = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(v))
             : QStringLiteral("%1 not set").arg(QLatin1String(name));
  };
  std::fprintf(stderr,
               "spazzatavolo: needs a graphical display and could not open one (%s, %s); on a machine without one, "
               "start it under a virtual display: xvfb-run spazzatavolo\n",
               variable("DISPLAY").toLocal8Bit().constData(), variable("WAYLAND_DISPLAY").toLocal8Bit().constData());
  std::fflush(stderr);
  _exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(whileOpening);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  for (const QString& line : heldBack) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  heldBack.clear();

  platform::initApplication();
  frmscopa().Show();
  return app.exec();
}
