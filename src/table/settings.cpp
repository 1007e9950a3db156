#include "table/settings.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/core/files.h"

namespace {

// A real settings file is about twenty bytes; a huge file of that name is not
// ours and must not hold up the start.
constexpr qint64 maxFileBytes = 64 * 1024;

// The file's lines, each ended by CR LF, LF or CR, the last maybe by nothing.
// A byte order mark, which some editors put first, picks the encoding and is
// dropped; anything but ASCII can only be a line that is not a number.
std::vector<QByteArray> linesOf(const QByteArray& content) {
  QByteArray text = content;
  if (const auto encoding = QStringConverter::encodingForData(content)) {
    QStringDecoder decode(*encoding);
    text = QString(decode(content)).toUtf8();
  }
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.mid(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.mid(start));
  return lines;
}

// The number a line holds between the blanks that the writer puts around it.
QByteArray numberOn(const QByteArray& line) {
  qsizetype first = 0, last = line.size();
  while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
  while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
  return line.mid(first, last - first);
}

// from_chars reads the C locale's notation whatever the user's locale is.
std::optional<double> decimal(const QByteArray& word) {
  double v = 0;
  const char* first = word.constData();
  const char* last = first + word.size();
  if (word.size() > 1 && word[0] == '+' && word[1] != '-') ++first;  // a sign from_chars does not take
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
  const char* fallback;
  // why a number cannot be this line's value; nullptr when it can
  const char* (*fault)(double);
};

// The number on line n, or nothing after noting why it cannot be used.
std::optional<double> lineValue(const std::vector<QByteArray>& lines, int n, const Line& line, QStringList& problems) {
  const QString where = QStringLiteral("line %1: ").arg(n);
  const QString fallback = QStringLiteral("; %1 used").arg(line.fallback);
  const QByteArray word = static_cast<int>(lines.size()) >= n ? numberOn(lines[n - 1]) : QByteArray();
  if (word.isEmpty()) {
    problems << where + QStringLiteral("no %1").arg(line.what) + fallback;
    return std::nullopt;
  }
  const std::optional<double> v = decimal(word);
  const char* fault = v ? line.fault(*v) : "not a number";
  if (fault) {
    problems << where + QStringLiteral("%1 %2 is %3").arg(line.what, quoted(word), fault) + fallback;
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
QByteArray numberLine(const QByteArray& number) { return (number.startsWith('-') ? "" : " ") + number + " \r\n"; }
QByteArray numberLine(double v) { return numberLine(decimalText(v)); }

// The file's three lines, in order.
constexpr Line songLine{"song", "0", [](double v) { return wholeIn(v, 0, 12) ? nullptr : "not 0 to 12"; }};
constexpr Line rateLine{"play rate", "2", [](double v) { return wholeIn(v, 1, 3) ? nullptr : "not 1, 2 or 3"; }};
// Judged as the game keeps it, percent / 100 in single precision: a number
// too small for that is no scale at all, and could not be written back.
constexpr Line scaleLine{"card scale", "100", [](double v) -> const char* {
                           const float f = static_cast<float>(v);
                           if (!std::isfinite(v) || !(f > 0) || f > maxScalePercent)
                             return "not above 0 and at most 1000 percent";
                           return std::isnormal(f / 100) ? nullptr : "too small to keep as a scale";
                         }};
constexpr const Line* fileLines[] = {&songLine, &rateLine, &scaleLine};

}  // namespace

SettingsRead parseSettings(const QByteArray& content) {
  SettingsRead read;
  const std::vector<QByteArray> lines = linesOf(content);
  if (const auto v = lineValue(lines, 1, songLine, read.problems)) read.values.song = static_cast<std::uint8_t>(*v);
  if (const auto v = lineValue(lines, 2, rateLine, read.problems)) read.values.playRate = static_cast<std::uint8_t>(*v);
  if (const auto v = lineValue(lines, 3, scaleLine, read.problems)) read.values.scalePercent = static_cast<float>(*v);
  if (std::any_of(lines.begin() + std::min<std::size_t>(lines.size(), 3), lines.end(),
                  [](const QByteArray& l) { return !numberOn(l).isEmpty(); }))
    read.problems << QStringLiteral("more than three lines; the rest ignored");
  return read;
}

SettingsRead readSettingsFile(const QString& path) {
  const platform::FileRead file = platform::readRegularFile(path, maxFileBytes, false);
  SettingsRead read;
  if (!file.bytes) {
    read.problems << QStringLiteral("cannot read %1 (%2); song 0, play rate 2, card scale 100 used")
                         .arg(platform::quotedPath(path), file.fault);
    return read;
  }
  read = parseSettings(*file.bytes);
  if (file.cut) read.problems << QStringLiteral("the file is too long; only its start was read");
  if (read.values.scalePercent < minPlayableScalePercent)
    read.problems << QStringLiteral("line 3: card scale %1 is too small to play; cards drawn at %2")
                         .arg(read.values.scalePercent)
                         .arg(minPlayableScalePercent);
  // the folder is the program's own, so the file's name is enough to find it
  const QString name = QFileInfo(path).fileName();
  for (QString& p : read.problems) p = name + QStringLiteral(": ") + p;
  return read;
}

QByteArray formatSettings(int song, float playRateIndex, float scalePercent) {
  return numberLine(song) + numberLine(playRateIndex) + numberLine(scalePercent);
}

bool writeSettingsFile(const QString& path, int song, float playRateIndex, float scalePercent) {
  return platform::writeFileAtomically(path, formatSettings(song, playRateIndex, scalePercent));
}

QByteArray settingsWithChoice(const QByteArray& content, int line, double value, const Settings& held) {
  const std::vector<QByteArray> lines = linesOf(content);
  const double heldValues[] = {static_cast<double>(held.song), static_cast<double>(held.playRate), held.scalePercent};
  QByteArray text;
  for (int n = 1; n <= 3; ++n) {
    QStringList unused;
    if (n == line)
      text += numberLine(value);
    else if (lineValue(lines, n, *fileLines[n - 1], unused))
      text += numberLine(numberOn(lines[static_cast<std::size_t>(n - 1)]));  // as it was read
    else
      text += numberLine(heldValues[n - 1]);
  }
  return text;
}

bool writeSettingsChoice(const QString& path, int line, double value, const Settings& held) {
  const platform::FileRead now = platform::readRegularFile(path, maxFileBytes, false);
  return platform::writeFileAtomically(path, settingsWithChoice(now.bytes.value_or(QByteArray()), line, value, held));
}
