/*
 * Both loaders look a picture up under the carried-resource prefix. On a failure they report its
 * name once per run, through one shared list that the tests read and clear.
 */
#include "table/pictures.h"

#include "platform/core/fault.h"

namespace {
// The list is built on its first call, so a miss reported during static start-up still finds it.
QStringList& missing() {
  static QStringList names;
  return names;
}

void reportMissing(const QString& name) {
  if (missing().contains(name)) return;
  missing().append(name);
  platform::reportFault(QStringLiteral("missing picture %1").arg(name));
}

const QString carried = QStringLiteral(":/pictures/");
}  // namespace

QImage carriedPicture(const QString& file, QSize iconSize) {
  QImage image = platform::readPictureFile(carried + file, iconSize);
  // An icon's miss is named with the size asked for, so two sizes of one file are reported apart.
  if (image.isNull())
    reportMissing(iconSize.isValid()
                      ? QStringLiteral("%1 (%2 x %3)").arg(file).arg(iconSize.width()).arg(iconSize.height())
                      : file);
  return image;
}

bool carryPictureLater(platform::Image& image, const QString& file, QSize iconSize) {
  if (image.setPictureFile(carried + file, iconSize)) return true;
  reportMissing(file);
  return false;
}

const QStringList& missingPictures() { return missing(); }
void forgetMissingPictures() { missing().clear(); }
