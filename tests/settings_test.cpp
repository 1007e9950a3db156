// The settings file: good and damaged files, what may lie in its place, the
// exact written form, the round trip of every whole percent, folders and files
// that cannot be written, and a user whose locale writes decimals with a comma.
#include "table/settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

QByteArray fileContent(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

constexpr char bom[] = "\xEF\xBB\xBF";

// As a Windows editor saves "Unicode": little-endian UTF-16 behind its mark.
QByteArray utf16(const char* text) {
  const QString s = QChar(0xFEFF) + QString::fromLatin1(text);
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

TEST(SettingsRead, GoodFiles) {
  const struct {
    QByteArray content;
    int song, rate;
    float scale;
  } cases[] = {
      // clang-format off
      {" 0 \r\n 1 \r\n 100 \r\n",                              0, 1, 100},
      {" 12 \r\n 3 \r\n 80 \r\n",                              12, 3, 80},
      {"3\n2\n100\n",                                          3, 2, 100},     // line feeds only
      {"3\r2\r100\r",                                          3, 2, 100},     // carriage returns only
      {" 3 \r\n 2 \n 62.5 ",                                   3, 2, 62.5f},   // mixed ends, none after the last
      {"\t5\t\r\n  2  \r\n\t800 \t\r\n\r\n \r\n",              5, 2, 800},     // blanks around, blank lines after
      {QByteArray(bom) + " 7 \r\n 3 \r\n 90 \r\n",             7, 3, 90},      // as an editor saves it
      {utf16(" 4 \r\n 1 \r\n 5 "),                            4, 1, 5},       // UTF-16 with its mark
      {" 1 \r\n 3 \r\n 1 \r\n",                                1, 3, 1},       // tiny, but a scale
      {" 1 \r\n 3 \r\n 1e-30 \r\n",                            1, 3, 1e-30f},
      {" +3 \r\n +2 \r\n +62.5 \r\n",                          3, 2, 62.5f},   // with a sign
      // clang-format on
  };
  for (const auto& c : cases) {
    const SettingsRead r = parseSettings(c.content);
    EXPECT_TRUE(r.problems.isEmpty()) << c.content.toStdString() << ": " << r.problems.join(" | ").toStdString();
    EXPECT_EQ(r.values.song, c.song) << c.content.toStdString();
    EXPECT_EQ(r.values.playRate, c.rate) << c.content.toStdString();
    EXPECT_EQ(r.values.scalePercent, c.scale) << c.content.toStdString();
  }
}

// Each bad line falls back to its own default and is named; the good lines
// keep their values, whatever the bad ones hold.
TEST(SettingsRead, DamagedFiles) {
  const struct {
    const char* name;
    QByteArray content;
    int song, rate;
    float scale;
    QStringList problems;  // how each begins
  } cases[] = {
      // clang-format off
      {"empty",                       "",                                      0, 2, 100,  {"line 1: no song", "line 2: no", "line 3: no"}},
      {"blanks only",                 " \r\n \r\n",                            0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"too short",                   " 7 \r\n 3 \r\n",                        7, 3, 100,  {"line 3: no card scale"}},
      {"one number",                  " 7 ",                                   7, 2, 100,  {"line 2", "line 3"}},
      {"a stray word on line 1",      "x 3 \r\n 2 \r\n 100 \r\n",              0, 2, 100,  {"line 1: song \"x 3\" is not a number"}},
      {"a stray word on line 2",      " 3 \r\n fast 2 \r\n 50 \r\n",           3, 2, 50,   {"line 2"}},
      {"a word after the number",     " 3 \r\n 1 \r\n 50 cm\r\n",              3, 1, 100,  {"line 3"}},
      {"an empty line 2",             " 3 \r\n\r\n 50 \r\n",                   3, 2, 50,   {"line 2: no play rate"}},
      {"a blank line between",        " 3 \r\n\r\n 1 \r\n 50 \r\n",            3, 2, 1,    {"line 2", "more than three lines"}},
      {"all three on one line",       "5 2 800\r\n",                           0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"a mark and a stray word",     QByteArray(bom) + "x\r\n 3 \r\n 80 ",    0, 3, 80,   {"line 1"}},
      {"a mark alone",                bom,                                     0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"words",                       "song\r\nfast\r\nbig\r\n",               0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"comma decimal",               " 4 \r\n 1 \r\n 62,5 \r\n",              4, 1, 100,  {"line 3"}},
      {"song above 12",               " 13 \r\n 1 \r\n 100 \r\n",              0, 1, 100,  {"line 1: song \"13\" is not 0 to 12"}},
      {"song negative",               " -1 \r\n 3 \r\n 100 \r\n",              0, 3, 100,  {"line 1"}},
      {"song not whole",              " 2.5 \r\n 3 \r\n 100 \r\n",             0, 3, 100,  {"line 1"}},
      {"rate 0",                      " 1 \r\n 0 \r\n 100 \r\n",               1, 2, 100,  {"line 2: play rate \"0\" is not 1, 2 or 3"}},
      {"rate 4",                      " 1 \r\n 4 \r\n 100 \r\n",               1, 2, 100,  {"line 2"}},
      {"rate 256 (0 in a byte)",      " 1 \r\n 256 \r\n 100 \r\n",             1, 2, 100,  {"line 2"}},
      {"scale 0",                     " 1 \r\n 3 \r\n 0 \r\n",                 1, 3, 100,  {"line 3"}},
      {"scale negative",              " 1 \r\n 3 \r\n -50 \r\n",               1, 3, 100,  {"line 3"}},
      {"scale 0 as a float",          " 1 \r\n 3 \r\n 1e-60 \r\n",             1, 3, 100,  {"line 3"}},
      {"scale 0 once divided by 100", " 1 \r\n 3 \r\n 1e-45 \r\n",             1, 3, 100,  {"line 3: card scale \"1e-45\" is too small"}},
      {"scale nan",                   " 1 \r\n 3 \r\n nan \r\n",               1, 3, 100,  {"line 3"}},
      {"scale inf",                   " 1 \r\n 3 \r\n inf \r\n",               1, 3, 100,  {"line 3"}},
      {"scale huge",                  " 1 \r\n 3 \r\n 1e30 \r\n",              1, 3, 100,  {"line 3"}},
      {"scale beyond double",         " 1 \r\n 3 \r\n 1e999 \r\n",             1, 3, 100,  {"line 3"}},
      {"scale just above the bound",  " 1 \r\n 3 \r\n 1000.5 \r\n",            1, 3, 100,  {"line 3"}},
      {"digits without end",          " 1 \r\n 3 \r\n " + QByteArray(100000, '9'), 1, 3, 100, {"line 3"}},
      {"two signs",                   " +-3 \r\n ++2 \r\n +-50 \r\n",       0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"hex",                         " 0x3 \r\n 2 \r\n 100 \r\n",             0, 2, 100,  {"line 1"}},
      {"binary garbage",              QByteArray("\x00\xff\x01\x7f\x80", 5),   0, 2, 100,  {"line 1", "line 2", "line 3"}},
      {"number glued to garbage",     " 3\x01 \r\n 2 \r\n 100 \r\n",           0, 2, 100,  {"line 1"}},
      {"a fourth number",             " 3 \r\n 2 \r\n 100 \r\n 7 \r\n",        3, 2, 100,  {"more than three lines"}},
      // clang-format on
  };
  for (const auto& c : cases) {
    const SettingsRead r = parseSettings(c.content);
    EXPECT_EQ(r.values.song, c.song) << c.name;
    EXPECT_EQ(r.values.playRate, c.rate) << c.name;
    EXPECT_EQ(r.values.scalePercent, c.scale) << c.name;
    ASSERT_EQ(r.problems.size(), c.problems.size()) << c.name << ": " << r.problems.join(" | ").toStdString();
    for (qsizetype i = 0; i < r.problems.size(); ++i) {
      const QString& p = r.problems[i];
      EXPECT_TRUE(p.startsWith(c.problems[i])) << c.name << ": " << p.toStdString();
      EXPECT_FALSE(p.contains('\n') || p.contains('\r')) << c.name;  // one line each on standard error
      EXPECT_LT(p.size(), 120) << c.name;
    }
  }
}

// Whatever lies at the file's place, the start goes on with what it can read
// and one line naming the file; a FIFO with no writer does not hold it up,
// and of a huge file only the start is read.
TEST(SettingsRead, WhatMayLieInTheFilesPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.kzq");
  auto huge = [&] {
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(" 5 \r\n 3 \r\n 90 \r\n");
    big.write(QByteArray(8 << 20, ' '));
  };
  const struct {
    const char* name;
    std::function<void()> make;
    int song, rate;
    float scale;
    const char* said;
  } cases[] = {
      // clang-format off
      {"missing",  [] {},                                                          0, 2, 100, "no such file"},
      {"a FIFO",   [&] { ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0644), 0); }, 0, 2, 100, "not a regular file"},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); },                       0, 2, 100, "not a regular file"},
      {"huge",     huge,                                                           5, 3, 90,  "only its start was read"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const SettingsRead r = readSettingsFile(path);
    EXPECT_EQ(r.values.song, c.song);
    EXPECT_EQ(r.values.playRate, c.rate);
    EXPECT_EQ(r.values.scalePercent, c.scale);
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].contains("config.kzq") && r.problems[0].count(path) <= 1) << r.problems[0].toStdString();
    EXPECT_TRUE(r.problems[0].contains(c.said)) << r.problems[0].toStdString();
    QFile::remove(path);
    QDir().rmdir(path);
  }
}

TEST(SettingsWrite, ExactForm) {
  const struct {
    int song;
    float rate, scale;
    QByteArray text;
  } cases[] = {
      {3, 2, 100, " 3 \r\n 2 \r\n 100 \r\n"},
      {0, 1, 100, " 0 \r\n 1 \r\n 100 \r\n"},
      {12, 3, 80, " 12 \r\n 3 \r\n 80 \r\n"},
      {1, 20 / 10.0f, 62.5f, " 1 \r\n 2 \r\n 62.5 \r\n"},
      {1, 30 / 10.0f, 0.8f * 100, " 1 \r\n 3 \r\n 80 \r\n"},  // 80.00001 in single precision
      {1, 2, 100.0f / 3, " 1 \r\n 2 \r\n 33.33333 \r\n"},     // seven significant digits
      {1, 2, 0.00125f, " 1 \r\n 2 \r\n 0.00125 \r\n"},        // never an exponent
      {1, 2, 1000, " 1 \r\n 2 \r\n 1000 \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSettings(c.song, c.rate, c.scale), c.text) << c.text.toStdString();
}

// The game keeps the scale as percent / 100 and writes it back as scale x 100,
// both in single precision: every whole percent must survive the trip.
TEST(SettingsWrite, EveryWholePercentReadsBackTheSame) {
  for (int percent = 1; percent <= 800; ++percent) {
    const float scalaCarte = static_cast<float>(percent) / 100;
    const QByteArray text = formatSettings(4, 2, scalaCarte * 100);
    ASSERT_EQ(text, " 4 \r\n 2 \r\n " + QByteArray::number(percent) + " \r\n") << percent;
    const SettingsRead back = parseSettings(text);
    ASSERT_TRUE(back.problems.isEmpty()) << percent;
    ASSERT_EQ(back.values.scalePercent / 100, scalaCarte) << percent;
  }
}

TEST(SettingsWrite, ReplacesTheFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.kzq");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(" 1 \r\n 1 \r\n 100 \r\n and a long tail that must not survive the rewrite \r\n");
  old.close();
  ASSERT_TRUE(writeSettingsFile(path, 9, 3, 100));
  EXPECT_EQ(fileContent(path), " 9 \r\n 3 \r\n 100 \r\n");
}

// A folder or a file the user may not write to, as a new user would have
// them: root writes through permission bits, so root tries it as "nobody".
bool writeAsOrdinaryUser(const QString& path) {
  if (geteuid() != 0) return writeSettingsFile(path, 9, 3, 100);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(writeSettingsFile(path, 9, 3, 100) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become an ordinary user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The choice is kept wherever the file itself may be written, in place when
// no new file can be made beside it; else the file is left exactly as it was.
TEST(SettingsWrite, ReadOnlyFoldersAndFiles) {
  const QByteArray before = " 5 \r\n 1 \r\n 100 \r\n and a tail longer than the new content \r\n";
  const QByteArray after = " 9 \r\n 3 \r\n 100 \r\n";
  const struct {
    const char* name;
    mode_t folder;
    std::optional<mode_t> file;  // nothing: there is no file
    bool fifo;
    bool written;
  } cases[] = {
      // clang-format off
      {"both writable",              0777, 0666,         false, true},
      {"folder read-only",           0555, 0666,         false, true},
      {"file read-only",             0777, 0444,         false, false},
      {"both read-only",             0555, 0444,         false, false},
      {"no file, folder read-only",  0555, std::nullopt, false, false},
      {"no file, folder writable",   0777, std::nullopt, false, true},
      {"a FIFO, folder read-only",   0555, 0666,         true,  false},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.kzq");
    const QByteArray where = path.toLocal8Bit();
    if (c.fifo) {
      ASSERT_EQ(mkfifo(where.constData(), *c.file), 0);
    } else if (c.file) {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write(before);
      old.close();
    }
    if (c.file) {
      ASSERT_EQ(chmod(where.constData(), *c.file), 0);
    }
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), c.folder), 0);
    const bool written = writeAsOrdinaryUser(path);
    chmod(dir.path().toLocal8Bit().constData(), 0755);

    EXPECT_EQ(written, c.written);
    if (c.fifo) continue;
    const std::optional<QByteArray> now = QFile::exists(path) ? std::optional(fileContent(path)) : std::nullopt;
    EXPECT_EQ(now, written ? std::optional(after) : c.file ? std::optional(before) : std::nullopt);
    // what a folder that may not be written holds is only the file
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), now ? 1 : 0);
  }
  EXPECT_FALSE(writeSettingsFile(QDir::tempPath() + "/no such folder/config.kzq", 1, 2, 100));
}

// Nothing but a regular file, or nothing at all, is ever replaced: a link
// is not written through nor replaced, and a device, a FIFO or a socket stays
// what it is; the file elsewhere that a link leads to is untouched.
TEST(SettingsWrite, OnlyARegularFileInItsPlaceIsReplaced) {
  QTemporaryDir dir, elsewhere;
  const QString path = dir.filePath("config.kzq");
  const QByteArray where = QFile::encodeName(path);
  const QString other = elsewhere.filePath("other");
  const QByteArray otherBytes = " 4 \r\n 1 \r\n 70 \r\n";
  auto linkTo = [&](const QString& target) { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), where), 0); };
  auto socketHere = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(where.size()), sizeof at.sun_path);
    std::memcpy(at.sun_path, where.constData(), static_cast<size_t>(where.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ::close(fd);
  };
  const struct {
    const char* name;
    std::function<void()> make;
    mode_t folder;
    bool written;
  } cases[] = {
      // clang-format off
      {"nothing",                            [] {},                                                        0777, true},
      {"a regular file",                     [&] { ASSERT_TRUE(QFile::copy(other, path)); },               0777, true},
      {"a link to a regular file elsewhere", [&] { linkTo(other); },                                       0777, false},
      {"a link to a device",                 [&] { linkTo("/dev/null"); },                                 0777, false},
      {"a link that loops",                  [&] { linkTo(path); },                                        0777, false},
      {"a link to nothing",                  [&] { linkTo(elsewhere.filePath("none")); },                  0777, false},
      {"a FIFO",                             [&] { ASSERT_EQ(mkfifo(where, 0666), 0); },                   0777, false},
      {"a socket",                           socketHere,                                                   0777, false},
      {"a device node",                      [&] { ASSERT_EQ(mknod(where, S_IFCHR | 0666, makedev(1, 3)), 0); }, 0777, false},
      {"a second name of a file elsewhere",  [&] { ASSERT_EQ(::link(QFile::encodeName(other), where), 0); }, 0777, true},
      {"the same, in a read-only folder",    [&] { ASSERT_EQ(::link(QFile::encodeName(other), where), 0); }, 0555, false},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a device node" && geteuid() != 0) continue;  // only root makes one
    {
      QFile f(other);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(otherBytes);
    }
    ASSERT_EQ(chmod(QFile::encodeName(other), 0666), 0);  // writable by anyone: the place alone decides
    c.make();
    struct stat before {};
    const bool existed = ::lstat(where, &before) == 0;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()), c.folder), 0);
    const bool written = writeAsOrdinaryUser(path);
    chmod(QFile::encodeName(dir.path()), 0755);

    EXPECT_EQ(written, c.written);
    EXPECT_EQ(fileContent(other), otherBytes) << "written through to a file elsewhere";
    struct stat after {};
    if (written) {
      EXPECT_EQ(fileContent(path), " 9 \r\n 3 \r\n 100 \r\n");
      EXPECT_TRUE(::lstat(where, &after) == 0 && S_ISREG(after.st_mode));
    } else {
      ASSERT_TRUE(existed);
      EXPECT_TRUE(::lstat(where, &after) == 0 && after.st_mode == before.st_mode && after.st_ino == before.st_ino);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
              existed || written ? 1 : 0)
        << "a file left beside it";
    ::unlink(where);
  }
}

// A menu choice changes its own line only: every other line that holds a good
// number is written back with the digits it was read with, whatever they are.
TEST(SettingsWrite, AChoiceKeepsTheOtherLinesAsRead) {
  const Settings held{6, 2, 100};
  const struct {
    const char* name;
    QByteArray file;
    int line, value;
    QByteArray written;
  } cases[] = {
      // clang-format off
      {"the song",                      " 1 \r\n 2 \r\n 52.6 \r\n",       1, 5, " 5 \r\n 2 \r\n 52.6 \r\n"},
      {"the rate",                      " 1 \r\n 2 \r\n 52.6 \r\n",       2, 3, " 1 \r\n 3 \r\n 52.6 \r\n"},
      {"digits as an editor wrote them", "+1\n2.0\r1e2",                  2, 1, " +1 \r\n 1 \r\n 1e2 \r\n"},
      {"a scale too small to play",     " 1 \r\n 2 \r\n 0.001 \r\n",      1, 0, " 0 \r\n 2 \r\n 0.001 \r\n"},
      {"bad lines take the game's",     " 13 \r\n x \r\n -1 \r\n",        2, 3, " 6 \r\n 3 \r\n 100 \r\n"},
      {"no file",                       "",                               1, 9, " 9 \r\n 2 \r\n 100 \r\n"},
      {"UTF-16 with its mark",          utf16(" 4 \r\n 1 \r\n 5 "),       2, 3, " 4 \r\n 3 \r\n 5 \r\n"},
      {"a fourth line",                 " 1 \r\n 2 \r\n 80 \r\n 7 \r\n",  1, 2, " 2 \r\n 2 \r\n 80 \r\n"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(settingsWithChoice(c.file, c.line, c.value, held), c.written) << c.name;
  // every scale with one decimal, 0.1 to 1000, comes back in the digits it had
  for (int tenths = 1; tenths <= 10000; ++tenths) {
    const QByteArray scale =
        QByteArray::number(tenths / 10) + (tenths % 10 ? "." + QByteArray::number(tenths % 10) : "");
    ASSERT_EQ(settingsWithChoice(" 1 \r\n 2 \r\n " + scale + " \r\n", 2, 3, held), " 1 \r\n 3 \r\n " + scale + " \r\n");
  }
}

// A user whose locale writes "62,5" still gets "62.5" in the file, and reads
// it back.
TEST(SettingsLocale, GermanUserWritesAndReadsAPoint) {
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE");
  if (!german) std::printf("note: no de_DE locale on this machine; only Qt's default locale is German\n");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

  const QByteArray text = formatSettings(2, 3, 62.5f);
  const SettingsRead back = parseSettings(" 2 \r\n 3 \r\n 62.5 \r\n");

  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, oldLocale.c_str());
  EXPECT_EQ(text, " 2 \r\n 3 \r\n 62.5 \r\n");
  EXPECT_TRUE(back.problems.isEmpty());
  EXPECT_EQ(back.values.scalePercent, 62.5f);
}

}  // namespace
