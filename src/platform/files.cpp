#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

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

FileRead readRegularFile(const QString& path, qint64 maxBytes, bool refuseLonger) {
  FileRead r;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.fault = errno == ENOENT ? QStringLiteral("no such file") : QString::fromLocal8Bit(std::strerror(errno));
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.fault = QStringLiteral("not a regular file");
    return r;
  }
  if (st.st_size > maxBytes && refuseLonger) {
    ::close(fd);
    r.fault = QStringLiteral("the file is far too large");
    return r;
  }
  // Read against the limit, not the size stat gave: the file may grow meanwhile.
  QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.fault = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  if (got > maxBytes) {
    if (refuseLonger) {
      r.fault = QStringLiteral("the file is far too large");
      return r;
    }
    r.cut = true;
    got = static_cast<qsizetype>(maxBytes);
  }
  bytes.truncate(got);
  r.bytes = std::move(bytes);
  return r;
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
