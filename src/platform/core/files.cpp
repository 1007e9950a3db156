#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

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

// The whole of a file, read through its descriptor; nothing when it cannot be.
std::optional<QByteArray> readAll(int fd, qint64 size) {
  constexpr qint64 largest = 64 << 20;  // far beyond any file the program writes
  if (size < 0 || size > largest) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += n;
  }
  return bytes;
}

// A file that may be written in a folder that may not: rewritten where it
// lies, if it is the regular file found there and no other name leads to it.
// Its whole old content is kept in memory and put back if the new content
// cannot be written whole, so a false return leaves the file as it was.
bool rewriteInPlace(const QByteArray& name, const struct stat& found, const QByteArray& content) {
  const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const auto closing = qScopeGuard([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_dev != found.st_dev ||
      st.st_ino != found.st_ino)
    return false;
  const std::optional<QByteArray> old = readAll(fd, st.st_size);
  if (!old) return false;
  if (writeAll(fd, content.constData(), content.size()) && ::ftruncate(fd, content.size()) == 0 && ::fsync(fd) == 0)
    return true;
  if (writeAll(fd, old->constData(), old->size()) && ::ftruncate(fd, old->size()) == 0) ::fsync(fd);
  return false;
}

// A new file beside the old one, with its permissions and owner, renamed over it.
bool replaceByRename(const QByteArray& name, const std::optional<struct stat>& found, const QByteArray& content) {
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = name + '.' + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt) + ".new";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  if (found) {
    if (::geteuid() == 0) ok = ::fchown(fd, found->st_uid, found->st_gid) == 0;
    ok = ok && ::fchmod(fd, found->st_mode & 07777) == 0;
  }
  ok = ok && writeAll(fd, content.constData(), content.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.constData(), name.constData()) == 0;
  if (!ok) ::unlink(temp.constData());
  return ok;
}
}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content) {
  const QByteArray name = QFile::encodeName(path);
  // Only a regular file is ever replaced, or written where nothing lies:
  // never a link, which leads elsewhere, nor a device, a FIFO, a socket or
  // a folder.
  std::optional<struct stat> found;
  if (struct stat st{}; ::lstat(name.constData(), &st) == 0)
    found = st;
  else if (errno != ENOENT)
    return false;
  if (found && !S_ISREG(found->st_mode)) return false;
  // A read-only file is left alone: it was made so on purpose.
  if (found && ::access(name.constData(), W_OK) != 0) return false;
  if (replaceByRename(name, found, content)) return true;
  // No new file beside it (a read-only folder): the file itself is rewritten.
  return found && rewriteInPlace(name, *found, content);
}

QString quotedPath(const QString& path) {
  QString q = QStringLiteral("\"");
  for (const QChar c : path) {
    switch (c.unicode()) {
      case '"':
      case '\\':
        q += QLatin1Char('\\');
        q += c;
        break;
      case '\n':
        q += QStringLiteral("\\n");
        break;
      case '\r':
        q += QStringLiteral("\\r");
        break;
      case '\t':
        q += QStringLiteral("\\t");
        break;
      default:
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
          q += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          q += c;
    }
  }
  return q + QLatin1Char('"');
}

}  // namespace platform
