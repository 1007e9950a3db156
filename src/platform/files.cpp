#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The executable's folder, from the bytes of its path whatever the locale.
// A name that is not UTF-8 does not survive the way through a QString: the
// folder is then reached through a descriptor held open on it for the run.
// Empty when it cannot be found.
QString ownFolder() {
  QByteArray exe(4096, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), static_cast<size_t>(exe.size()));
    if (n < 0) return {};
    if (n < exe.size()) {
      exe.truncate(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const qsizetype slash = exe.lastIndexOf('/');
  if (!exe.startsWith('/') || slash < 0) return {};
  const QByteArray folder = slash == 0 ? QByteArray("/") : exe.left(slash);
  const QString name = QFile::decodeName(folder);
  if (QFile::encodeName(name) == folder) return name;
  const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(fd);
}
}  // namespace

QString programFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  static const QString own = ownFolder();
  return own;
}

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

namespace {
// A descriptor opened without blocking, so that a FIFO in a file's place
// cannot wait for a peer, and closed on every way out.
struct OpenFile {
  OpenFile(const QString& path, int flags)
      : fd(::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};
}  // namespace

FileRead readRegularFile(const QString& path, qint64 maxBytes, bool refuseLonger) {
  FileRead r;
  const OpenFile file(path, O_RDONLY);
  const int fd = file.fd;
  if (fd < 0) {
    r.fault = errno == ENOENT ? QStringLiteral("no such file") : QString::fromLocal8Bit(std::strerror(errno));
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.fault = QStringLiteral("not a regular file");
    return r;
  }
  if (st.st_size > maxBytes && refuseLonger) {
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
      return r;
    }
    if (n == 0) break;
    got += n;
  }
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

namespace {
bool writeAll(int fd, const char* data, qsizetype size) {
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(size - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// A file that may be written in a folder that may not: rewritten where it
// lies. Its old start is kept in memory and put back if the new content
// cannot be written whole, so a false return leaves the file as it was.
bool rewriteInPlace(const QString& path, const QByteArray& content) {
  const OpenFile file(path, O_WRONLY);
  const int fd = file.fd;
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  QByteArray old;
  if (ok) {
    const OpenFile reading(path, O_RDONLY);
    old.resize(content.size());
    const ssize_t got = reading.fd < 0 ? -1 : ::pread(reading.fd, old.data(), static_cast<size_t>(old.size()), 0);
    ok = got >= 0;
    old.truncate(got < 0 ? 0 : got);
  }
  if (ok && !(writeAll(fd, content.constData(), content.size()) && ::ftruncate(fd, content.size()) == 0 &&
              ::fsync(fd) == 0)) {
    writeAll(fd, old.constData(), old.size());
    if (::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    ok = false;
  }
  return ok;
}
}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    // No new file beside it (a read-only folder): a file that may itself be
    // written is rewritten in place. A read-only file is left alone: it was
    // made so on purpose.
    const QFileInfo target(path);
    return target.exists() && target.isWritable() && rewriteInPlace(path, content);
  }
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
