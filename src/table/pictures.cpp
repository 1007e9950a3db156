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
}  // namespace

QImage carriedPicture(const QString& file, QSize iconSize) {
  QImage image = readPicture(QStringLiteral(":/pictures/") + file, iconSize);
  if (image.isNull()) {
    QString name = file;
    if (iconSize.isValid()) name += QStringLiteral(" (%1 x %2)").arg(iconSize.width()).arg(iconSize.height());
    if (!missing().contains(name)) {
      missing().append(name);
      std::fprintf(stderr, "spazzatavolo: missing picture %s\n", qPrintable(name));
    }
  }
  return image;
}

const QStringList& missingPictures() { return missing(); }
