#include "platform/app.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace platform {

void initApplication() {
  // one look everywhere, so that button and option colours show as designed
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(9.6);
  QApplication::setFont(f);
}

}  // namespace platform
