// songmeter [--soundfont F] [--card carta.wav] [--parts] [--check] file.mid...
// songmeter --form file.mid...
// songmeter --instruments [--soundfont F]
// One line a song: loudness, loudness range, true peak, semitone clashes,
// the intro's and each section's loudness, and whether every note ends; with
// --parts, each channel's loudness alone, as channel/program:LUFS, loudest first.
// With --form instead what the song is made of (song_form.h), and how alike
// the songs' tunes are. --instruments prints the level of each instrument of
// the soundfont as the game measures it, one a line: programs 0..127, then
// the drum kit.
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "song_form.h"
#include "song_meter.h"

namespace {
int usage() {
  std::fputs(
      "usage: songmeter [--soundfont F] [--card carta.wav] [--parts] [--check] file.mid...\n"
      "       songmeter --form file.mid...\n"
      "       songmeter --instruments [--soundfont F]\n",
      stderr);
  return 2;
}

// Each song's form figures, then the two tunes most alike and the median of
// all pairs.
int reportForms(const QStringList& files) {
  std::vector<songmeter::FormFigures> forms;
  QStringList names;
  for (const QString& path : files) {
    QString fault;
    const auto f = songmeter::formOfFile(path, &fault);
    if (!f) {
      std::fprintf(stderr, "songmeter: %s: %s\n", qPrintable(path), qPrintable(fault));
      return 2;
    }
    names << QFileInfo(path).completeBaseName();
    forms.push_back(*f);
    std::printf("%s\n", qPrintable(songmeter::formReport(names.back(), *f)));
  }
  std::vector<double> pairs;
  QString closest;
  double least = 2;
  for (size_t i = 0; i < forms.size(); ++i)
    for (size_t j = i + 1; j < forms.size(); ++j) {
      pairs.push_back(songmeter::jsDivergence(forms[i].profile, forms[j].profile));
      if (pairs.back() < least) {
        least = pairs.back();
        closest = names[static_cast<qsizetype>(i)] + QLatin1Char('/') + names[static_cast<qsizetype>(j)];
      }
    }
  if (!pairs.empty()) {
    std::sort(pairs.begin(), pairs.end());
    std::printf("alike: least divergence %.3f (%s), median %.3f over %zu pairs\n", least, qPrintable(closest),
                pairs[pairs.size() / 2], pairs.size());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  songmeter::Options options;
  bool check = false;
  bool form = false;
  bool instruments = false;
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--soundfont") == 0 && i + 1 < argc) {
      options.soundFont = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--card") == 0 && i + 1 < argc) {
      options.card = songmeter::cardSnap(QString::fromLocal8Bit(argv[++i]));
      if (!options.card) return 2;
    } else if (std::strcmp(argv[i], "--instruments") == 0) {
      instruments = true;
    } else if (std::strcmp(argv[i], "--parts") == 0) {
      options.parts = true;
    } else if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--form") == 0) {
      form = true;
    } else if (argv[i][0] == '-') {
      return usage();
    } else {
      files << QString::fromLocal8Bit(argv[i]);
    }
  }
  if (instruments) {
    QString fault;
    const auto levels = songmeter::instrumentLevels(options.soundFont, &fault);
    if (!levels) {
      std::fprintf(stderr, "songmeter: %s\n", qPrintable(fault));
      return 2;
    }
    for (float v : *levels) std::printf("%.2f\n", v);
    return 0;
  }
  if (files.isEmpty()) return usage();
  if (form) return reportForms(files);
  bool unreadable = false;
  bool missed = false;
  const std::vector<songmeter::Measurement> measured = songmeter::measureSongs(files, options);
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString& path = files[i];
    const QString name = QFileInfo(path).completeBaseName();
    const songmeter::Measurement& m = measured[static_cast<size_t>(i)];
    if (!m.figures) {
      std::fprintf(stderr, "songmeter: %s: %s\n", qPrintable(path), qPrintable(m.fault));
      unreadable = true;
      continue;
    }
    std::printf("%s\n", qPrintable(songmeter::report(name, *m.figures)));
    if (!check) continue;
    for (const QString& miss : songmeter::misses(*m.figures)) {
      std::printf("%s misses: %s\n", qPrintable(name), qPrintable(miss));
      missed = true;
    }
  }
  return unreadable ? 2 : missed ? 1 : 0;
}
