#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {
QString& overrideFolder() {
  static QString f;
  return f;
}
}  // namespace

QString programFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

std::optional<QByteArray> readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

bool writeFileAtomically(const QString& path, const QByteArray& content) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(content) != content.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

QString findFileNoCase(const QString& dir, const QString& name) {
  QDir d(dir);
  const QString exact = d.filePath(name);
  if (QFile::exists(exact)) return exact;
  for (const QString& entry : d.entryList(QDir::Files | QDir::Hidden))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(entry);
  return exact;
}

}  // namespace platform
