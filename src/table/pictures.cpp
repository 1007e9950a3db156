#include "table/pictures.h"

#include <QImageReader>
#include <cstdio>

namespace {
QStringList& missing() {
  static QStringList names;
  return names;
}

QImage readPicture(const QString& path, QSize iconSize) {
  QImageReader reader(path);
  if (!iconSize.isValid()) return reader.read();
  // an icon holds several images; take the one of the size asked for
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.size() == iconSize) return image;
  }
  return {};
}

void reportMissing(const QString& name) {
  if (missing().contains(name)) return;
  missing().append(name);
  std::fprintf(stderr, "spazzatavolo: missing picture %s\n", qPrintable(name));
}

const QString carried = QStringLiteral(":/pictures/");
}  // namespace

QImage carriedPicture(const QString& file, QSize iconSize) {
  QImage image = readPicture(carried + file, iconSize);
  if (image.isNull())
    reportMissing(iconSize.isValid()
                      ? QStringLiteral("%1 (%2 x %3)").arg(file).arg(iconSize.width()).arg(iconSize.height())
                      : file);
  return image;
}

bool carryPictureLater(platform::Image& image, const QString& file) {
  if (image.setPictureFile(carried + file)) return true;
  reportMissing(file);
  return false;
}

const QStringList& missingPictures() { return missing(); }
