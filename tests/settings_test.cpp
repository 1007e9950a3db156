// The settings file: good and damaged files, the exact written form, the
// round trip of every whole percent, a folder that cannot be written, and a
// user whose locale writes decimals with a comma.
#include "table/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>

namespace {

QByteArray fileContent(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(SettingsRead, GoodFiles) {
  const struct {
    QByteArray content;
    int song, rate;
    float scale;
  } cases[] = {
      {" 0 \r\n 1 \r\n 100 \r\n", 0, 1, 100},
      {" 12 \r\n 3 \r\n 80 \r\n", 12, 3, 80},
      {"3\n2\n100\n", 3, 2, 100},                     // line feeds only
      {" 3 \r\n\r\n 2 \r\n\r\n 62.5 ", 3, 2, 62.5f},  // blank lines and no final line end
      {"\t5\t2\t800", 5, 2, 800},
  };
  for (const auto& c : cases) {
    const SettingsRead r = parseSettings(c.content);
    EXPECT_TRUE(r.problems.isEmpty()) << c.content.toStdString() << ": " << r.problems.join(" | ").toStdString();
    EXPECT_EQ(r.values.song, c.song) << c.content.toStdString();
    EXPECT_EQ(r.values.playRate, c.rate) << c.content.toStdString();
    EXPECT_EQ(r.values.scalePercent, c.scale) << c.content.toStdString();
  }
}

// Each bad line falls back to its own default, the good lines are kept, and
// every fault is named.
TEST(SettingsRead, DamagedFiles) {
  const struct {
    const char* name;
    QByteArray content;
    int song, rate;
    float scale;
    int problems;
  } cases[] = {
      {"empty", "", 0, 2, 100, 3},
      {"blanks only", " \r\n \r\n", 0, 2, 100, 3},
      {"too short", " 7 \r\n 3 \r\n", 7, 3, 100, 1},
      {"one number", " 7 ", 7, 2, 100, 2},
      {"words", "song\r\nfast\r\nbig\r\n", 0, 2, 100, 3},
      {"comma decimal", " 4 \r\n 1 \r\n 62,5 \r\n", 4, 1, 100, 1},
      {"song above 12", " 13 \r\n 1 \r\n 100 \r\n", 0, 1, 100, 1},
      {"song negative", " -1 \r\n 3 \r\n 100 \r\n", 0, 3, 100, 1},
      {"song not whole", " 2.5 \r\n 3 \r\n 100 \r\n", 0, 3, 100, 1},
      {"rate 0 and 4", " 1 \r\n 0 \r\n 100 \r\n", 1, 2, 100, 1},
      {"rate 4", " 1 \r\n 4 \r\n 100 \r\n", 1, 2, 100, 1},
      {"rate 256 (wraps to 0 in a byte)", " 1 \r\n 256 \r\n 100 \r\n", 1, 2, 100, 1},
      {"scale 0", " 1 \r\n 3 \r\n 0 \r\n", 1, 3, 100, 1},
      {"scale negative", " 1 \r\n 3 \r\n -50 \r\n", 1, 3, 100, 1},
      {"scale too small for a float", " 1 \r\n 3 \r\n 1e-60 \r\n", 1, 3, 100, 1},
      {"scale nan", " 1 \r\n 3 \r\n nan \r\n", 1, 3, 100, 1},
      {"scale inf", " 1 \r\n 3 \r\n inf \r\n", 1, 3, 100, 1},
      {"scale huge", " 1 \r\n 3 \r\n 1e30 \r\n", 1, 3, 100, 1},
      {"scale beyond double", " 1 \r\n 3 \r\n 1e999 \r\n", 1, 3, 100, 1},
      {"scale just above the bound", " 1 \r\n 3 \r\n 1000.5 \r\n", 1, 3, 100, 1},
      {"digits without end", " 1 \r\n 3 \r\n " + QByteArray(100000, '9') + " \r\n", 1, 3, 100, 1},
      {"hex", " 0x3 \r\n 2 \r\n 100 \r\n", 0, 2, 100, 1},
      {"binary garbage", QByteArray("\x00\xff\x01\x7f\x80", 5), 0, 2, 100, 3},
      {"number glued to garbage", " 3\x01 \r\n 2 \r\n 100 \r\n", 0, 2, 100, 1},
      {"a fourth number", " 3 \r\n 2 \r\n 100 \r\n 7 \r\n", 3, 2, 100, 1},
  };
  for (const auto& c : cases) {
    const SettingsRead r = parseSettings(c.content);
    EXPECT_EQ(r.values.song, c.song) << c.name;
    EXPECT_EQ(r.values.playRate, c.rate) << c.name;
    EXPECT_EQ(r.values.scalePercent, c.scale) << c.name;
    EXPECT_EQ(r.problems.size(), c.problems) << c.name << ": " << r.problems.join(" | ").toStdString();
    for (const QString& p : r.problems) {
      EXPECT_FALSE(p.contains('\n') || p.contains('\r')) << c.name;  // one line each on standard error
      EXPECT_LT(p.size(), 120) << c.name;
    }
  }
}

TEST(SettingsRead, MissingOrHugeFile) {
  QTemporaryDir dir;
  const SettingsRead missing = readSettingsFile(dir.filePath("config.kzq"));
  EXPECT_EQ(missing.values.song, 0);
  EXPECT_EQ(missing.values.playRate, 2);
  EXPECT_EQ(missing.values.scalePercent, 100);
  ASSERT_EQ(missing.problems.size(), 1);
  EXPECT_TRUE(missing.problems[0].contains("config.kzq"));

  // A huge file of that name is read only as far as a settings file goes.
  QFile big(dir.filePath("big.kzq"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(" 5 \r\n 3 \r\n 90 \r\n");
  big.write(QByteArray(8 << 20, ' '));
  big.close();
  const SettingsRead huge = readSettingsFile(big.fileName());
  EXPECT_EQ(huge.values.song, 5);
  EXPECT_EQ(huge.values.playRate, 3);
  EXPECT_EQ(huge.values.scalePercent, 90);
  EXPECT_EQ(huge.problems.size(), 1);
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

// A program folder the user may not write to, as a new user would have it:
// root writes through permission bits, so root tries it as "nobody".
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

TEST(SettingsWrite, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.kzq");
  const QByteArray before = " 5 \r\n 1 \r\n 100 \r\n";
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(before);
  old.close();
  ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0666), 0);  // the file itself is writable: only the folder is not
  ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
  const bool written = writeAsOrdinaryUser(path);
  chmod(dir.path().toLocal8Bit().constData(), 0755);
  EXPECT_FALSE(written);
  EXPECT_EQ(fileContent(path), before);
  EXPECT_FALSE(writeSettingsFile(dir.filePath("gone/config.kzq"), 1, 2, 100));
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
