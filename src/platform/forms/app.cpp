#include "platform/forms/app.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>
#include <thread>

#include "platform/core/end.h"
#include "platform/forms/shared_palette_style.h"

namespace platform {

void beforeApplication() {
  // The game uses no D-Bus service, yet Qt would ask the session bus for a
  // global menu bar and for the accessibility bus, and wait without bound
  // for a bus that accepts and never answers (or for dbus-launch, with no
  // bus at all). An address of no known kind makes every such ask fail at once.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void initApplication() {
  // The font database is first needed by the menu bar, a few milliseconds
  // on: it is thread-safe and made ready meanwhile, off the window thread.
  // Joined at End() or before Qt's own statics go; never destroyed, so that
  // a program that leaves by exit() does not stop on a thread left unjoined.
  static auto* fonts = new std::thread([] { QFontDatabase::families(); });
  const auto join = [] {
    if (fonts->joinable()) fonts->join();
  };
  atEnd(join);
  qAddPostRoutine(join);

  // one look everywhere, so that button and option colours show as designed
  QApplication::setStyle(new SharedPaletteStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(9.6);
  QApplication::setFont(f);
}

}  // namespace platform
