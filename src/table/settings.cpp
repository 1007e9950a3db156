#include "table/settings.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace {

// A real settings file is about twenty bytes; a huge file of that name is not
// ours and must not hold up the start.
constexpr qint64 maxFileBytes = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<QByteArray> numbersOf(const QByteArray& content) {
  std::vector<QByteArray> words;
  qsizetype i = 0;
  while (i < content.size()) {
    while (i < content.size() && isBlank(content[i])) ++i;
    const qsizetype start = i;
    while (i < content.size() && !isBlank(content[i])) ++i;
    if (i > start) words.push_back(content.mid(start, i - start));
  }
  return words;
}

// from_chars reads the C locale's notation whatever the user's locale is.
std::optional<double> decimal(const QByteArray& word) {
  double v = 0;
  const char* first = word.constData();
  const char* last = first + word.size();
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (end != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return HUGE_VAL;  // only ever out of range
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// A word from a damaged file, fit to be quoted on one line of a terminal.
QString quoted(const QByteArray& word) {
  QString s;
  for (const char c : word.left(16)) s += (c >= 0x20 && c < 0x7f) ? QChar(c) : QChar('?');
  if (word.size() > 16) s += "...";
  return '"' + s + '"';
}

struct Line {
  const char* what;
  const char* range;
  const char* fallback;
};

constexpr Line songLine{"song", "0 to 12", "0"};
constexpr Line rateLine{"play rate", "1, 2 or 3", "2"};
constexpr Line scaleLine{"card scale", "above 0 and at most 1000 percent", "100"};

// The number on line n, or nothing after noting why it cannot be used.
std::optional<double> lineValue(const std::vector<QByteArray>& words, int n, const Line& line, bool (*valid)(double),
                                QStringList& problems) {
  const QString where = QStringLiteral("line %1: ").arg(n);
  const QString fallback = QStringLiteral("; %1 used").arg(line.fallback);
  if (static_cast<int>(words.size()) < n) {
    problems << where + QStringLiteral("no %1").arg(line.what) + fallback;
    return std::nullopt;
  }
  const QByteArray& word = words[n - 1];
  const std::optional<double> v = decimal(word);
  if (!v) {
    problems << where + QStringLiteral("%1 %2 is not a number").arg(line.what, quoted(word)) + fallback;
    return std::nullopt;
  }
  if (!valid(*v)) {
    problems << where + QStringLiteral("%1 %2 is not %3").arg(line.what, quoted(word), line.range) + fallback;
    return std::nullopt;
  }
  return v;
}

bool wholeIn(double v, int low, int high) { return v == std::trunc(v) && v >= low && v <= high; }

// 7 significant digits, the precision of a single-precision real, in plain
// decimal notation; a whole value has no point.
QByteArray decimalText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
  double rounded = 0;
  std::from_chars(buf, r.ptr, rounded);
  r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";  // only a non-finite value, which no caller holds
  return QByteArray(buf, r.ptr - buf);
}

// One blank in the sign's place of a non-negative number, and one after.
QByteArray numberLine(double v) { return (v < 0 ? "" : " ") + decimalText(v) + " \r\n"; }

}  // namespace

SettingsRead parseSettings(const QByteArray& content) {
  SettingsRead read;
  const std::vector<QByteArray> words = numbersOf(content);
  if (const auto v = lineValue(
          words, 1, songLine, [](double x) { return wholeIn(x, 0, 12); }, read.problems))
    read.values.song = static_cast<std::uint8_t>(*v);
  if (const auto v = lineValue(
          words, 2, rateLine, [](double x) { return wholeIn(x, 1, 3); }, read.problems))
    read.values.playRate = static_cast<std::uint8_t>(*v);
  // Judged in single precision, as the game keeps it: a tiny number that is
  // 0 as a float is no scale at all.
  const auto scaleValid = [](double x) {
    const float f = static_cast<float>(x);
    return std::isfinite(x) && f > 0 && f <= maxScalePercent;
  };
  if (const auto v = lineValue(words, 3, scaleLine, scaleValid, read.problems))
    read.values.scalePercent = static_cast<float>(*v);
  if (words.size() > 3) read.problems << QStringLiteral("more than three numbers; the rest ignored");
  return read;
}

SettingsRead readSettingsFile(const QString& path) {
  const platform::FileRead file = platform::readRegularFile(path, maxFileBytes, false);
  if (!file.bytes) {
    SettingsRead read;
    read.problems
        << QStringLiteral("%1 cannot be read (%2); song 0, play rate 2, scale 100 used").arg(path, file.fault);
    return read;
  }
  SettingsRead read = parseSettings(*file.bytes);
  if (file.cut) read.problems << QStringLiteral("the file is too long; only its start was read");
  return read;
}

QByteArray formatSettings(int song, float playRateIndex, float scalePercent) {
  return numberLine(song) + numberLine(playRateIndex) + numberLine(scalePercent);
}

bool writeSettingsFile(const QString& path, int song, float playRateIndex, float scalePercent) {
  return platform::writeFileAtomically(path, formatSettings(song, playRateIndex, scalePercent));
}
