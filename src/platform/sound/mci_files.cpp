/*
 * Finds the file a path names on disk when only letter case differs. It walks the cleaned absolute
 * path from the root, and matches each missing part against its folder's entries without regard to
 * case.
 */
#include <QDir>
#include <QFileInfo>

#include "platform/sound/mci_device.h"

namespace platform::mci {

QString resolveNoCase(const QString& path) {
  QString wanted = path;
  wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
  wanted = QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
  // A path that exists as written returns at once, with no folder listed.
  if (QFileInfo::exists(wanted)) return wanted;
  QString at = QStringLiteral("/");
  for (const QString& part : wanted.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const QDir dir(at);
    QString next = dir.filePath(part);
    if (!QFileInfo::exists(next)) {
      const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      auto match = std::find_if(entries.begin(), entries.end(),
                                [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
      // With no match, the cleaned path as asked returns, not the part found so far.
      if (match == entries.end()) return wanted;
      next = dir.filePath(*match);
    }
    at = next;
  }
  return at;
}

}  // namespace platform::mci
