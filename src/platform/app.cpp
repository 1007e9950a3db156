#include "platform/app.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>
#include <thread>

#include "platform/shared_palette_style.h"

namespace platform {

void initApplication() {
  // The font database and the session bus are first needed by the menu bar,
  // a few milliseconds on: both are thread-safe and made ready meanwhile, off
  // the window thread.
  // Joined before Qt's own statics go; never destroyed, so that a program
  // that leaves by exit() does not stop on threads left unjoined.
  static auto* fonts = new std::thread([] { QFontDatabase::families(); });
  static auto* bus = new std::thread([] { QDBusConnection::sessionBus(); });
  qAddPostRoutine([] {
    if (fonts->joinable()) fonts->join();
    if (bus->joinable()) bus->join();
  });

  // one look everywhere, so that button and option colours show as designed
  QApplication::setStyle(new SharedPaletteStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(9.6);
  QApplication::setFont(f);
}

}  // namespace platform
