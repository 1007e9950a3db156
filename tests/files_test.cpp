// A file rewritten where it lies, in a folder that may not be written, and
// the write failing part way: the old file must be left whole, whatever the
// lengths of old and new.
#include "platform/core/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>

namespace {

QByteArray fileContent(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes in a child whose files may not grow past `limit` bytes (a write
// beyond fails as on a full disk), as an ordinary user when run as root,
// for whom a read-only folder is no bar. The child's exit: 0 written, 1 not.
int writeLimited(const QString& path, const QByteArray& content, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit at{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &at) != 0) _exit(2);
    _exit(platform::writeFileAtomically(path, content) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

TEST(FileRewriteInPlace, AFailedWriteLeavesTheOldFileWhole) {
  const QByteArray shortText(40, 's');
  const QByteArray longText = QByteArray(300, 'l') + "end";
  const struct {
    const char* name;
    QByteArray before, after;
    rlim_t limit;
  } cases[] = {
      // clang-format off
      {"longer, failing past the old end",     shortText, longText,  100},
      {"shorter, failing inside the old file", longText,  shortText, 20},
      {"longer, failing inside the old file",  shortText, longText,  20},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.kzq");
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.before);
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                                QFileDevice::WriteGroup));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    const int written = writeLimited(path, c.after, c.limit);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(fileContent(path), c.before);
  }
}

// Within the limit the same rewrite in place succeeds: the cases above fail
// for the limit, not for the folder.
TEST(FileRewriteInPlace, WithinTheLimitTheFileIsRewritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.kzq");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, 'o'));
  }
  ASSERT_TRUE(QFile::setPermissions(
      path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup));
  EXPECT_EQ(writeLimited(path, "new", 1000), 0);
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(fileContent(path), "new");
}
