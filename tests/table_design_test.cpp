// The main window as the player first meets it: what is shown, the menu bar,
// the pictures it carries and the texts of its three boxes.
#include <QAction>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/events.h"
#include "platform/forms/window.h"
#include "support/fixture.h"
#include "table/pictures.h"
#include "table/texts.h"

namespace {
using DesignTest = GameFixture;

TEST_F(DesignTest, OnlyTheBannerAndTheEmptyCardAreShownAtStart) {
  FrmScopa& t = table();
  for (platform::Control* c : t.Controls()) {
    // Every other control, card images and backs included, must be hidden; the message names the
    // control and its index.
    const bool shown = c->Name() == "Picture4" || (c->Name() == "carta" && c->Index() == 0);
    EXPECT_EQ(c->Visible(), shown) << c->Name().toStdString() << "(" << c->Index() << ")";
  }
  // Index 0 is the empty card and carries no picture.
  EXPECT_TRUE(t.carta(0).Picture().isNull());
  EXPECT_FALSE(t.Timer1.Enabled());
  EXPECT_EQ(t.Timer1.Interval(), 80);
  EXPECT_FALSE(t.Timer2.Enabled());
  EXPECT_EQ(t.Timer2.Interval(), 120);
  EXPECT_TRUE(t.Option1(0).Value());
  EXPECT_FALSE(t.Option1(1).Value());
  EXPECT_FALSE(t.Option1(2).Value());
}

TEST_F(DesignTest, TheEmptyCardLetsPressesThroughToTheTable) {
  FrmScopa& t = table();
  showTableAside();
  const platform::Image& empty = t.carta(0);
  // The empty card's centre, turned from logical units into canvas pixels.
  const QPoint centre(static_cast<int>((empty.Left() + empty.Width() / 2) * t.pixelsPerUnitX()),
                      static_cast<int>((empty.Top() + empty.Height() / 2) * t.pixelsPerUnitY()));
  // No child widget at that pixel means a press there reaches the canvas and so the table, not the
  // empty card.
  EXPECT_EQ(t.canvasWidget()->childAt(centre), nullptr);
}

TEST_F(DesignTest, StartUpAddsTwoHiddenBacksForTheComputersHand) {
  FrmScopa& t = table();
  // Index 0 comes from the design, and start-up adds indexes 1 and 2.
  ASSERT_EQ(t.dorso.Count(), 3);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_FALSE(t.dorso(i).Visible()) << i;
    EXPECT_FALSE(t.dorso(i).Picture().isNull()) << i;
    // The added backs must show the same picture as the designed one.
    EXPECT_EQ(t.dorso(i).Picture(), t.dorso(0).Picture()) << i;
  }
}

TEST_F(DesignTest, MenuBarReadsInOrderWithNothingChecked) {
  struct Menu {
    const char* caption;
    std::vector<const char*> items;
  };
  // Captions keep their accelerator ampersand; Info and QUIT have no submenu, so their item lists
  // are empty.
  const std::vector<Menu> design = {
      {"&Play rate", {"Low", "Middle", "High"}},
      {"&Game rules", {"Italiano", "English"}},
      {"&Music",
       {"None", "Humanoid", "Impact", "Go4yrgun", "Sevilana", "Bugs", "Astro", "Champion", "Champs", "Easycity",
        "Fastlane", "Lastday", "Scopa"}},
      {"&Info", {}},
      {"&QUIT", {}},
  };
  // The fixture's table has already started up, so its items could be checked; a fresh form shows
  // the menus as designed.
  FrmScopa designed;  // before start-up checks the settings' items
  const QList<QAction*> bar = designed.menuBar()->actions();
  ASSERT_EQ(bar.size(), static_cast<qsizetype>(design.size()));
  for (size_t m = 0; m < design.size(); ++m) {
    QAction* menu = bar[static_cast<qsizetype>(m)];
    EXPECT_EQ(menu->text(), QString::fromUtf8(design[m].caption));
    EXPECT_FALSE(menu->isChecked()) << design[m].caption;
    std::vector<QString> items;
    // A caption with no submenu leaves items empty, which matches the empty expected list.
    if (menu->menu())
      for (QAction* item : menu->menu()->actions()) {
        items.push_back(item->text());
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
      }
    std::vector<QString> expected;
    for (const char* item : design[m].items) expected.push_back(QString::fromUtf8(item));
    EXPECT_EQ(items, expected) << design[m].caption;
  }
}

TEST_F(DesignTest, EveryPictureIsCarriedAtItsSize) {
  FrmScopa& t = table();
  struct Holder {
    QString name;
    // A getter per holder lets cards, backs, banners and animation frames of different control
    // types share one list.
    std::function<const QImage&()> picture;
    QSize size;
  };
  std::vector<Holder> holders;
  for (int code = 1; code <= 40; ++code)
    holders.push_back({QStringLiteral("carta(%1)").arg(code),
                       [&t, code]() -> const QImage& { return t.carta(code).Picture(); },
                       {100, 186}});
  holders.push_back({"Mazzo", [&t]() -> const QImage& { return t.Mazzo.Picture(); }, {96, 153}});
  holders.push_back({"dorso(0)", [&t]() -> const QImage& { return t.dorso(0).Picture(); }, {96, 153}});
  holders.push_back({"Picture4", [&t]() -> const QImage& { return t.Picture4.Picture(); }, {733, 129}});
  holders.push_back({"Picture2", [&t]() -> const QImage& { return t.Picture2.Picture(); }, {67, 28}});
  for (int f = 1; f <= 10; ++f)
    holders.push_back({QStringLiteral("Gorilla(%1)").arg(f),
                       [&t, f]() -> const QImage& { return t.Gorilla(f).Picture(); },
                       {105, f <= 4 ? 142 : 143}});
  for (int f = 1; f <= 5; ++f)
    holders.push_back(
        {QStringLiteral("Mask2(%1)").arg(f), [&t, f]() -> const QImage& { return t.Mask2(f).Picture(); }, {150, 113}});
  for (int i = 0; i <= 1; ++i) {
    holders.push_back(
        {QStringLiteral("Verde(%1)").arg(i), [&t, i]() -> const QImage& { return t.Verde(i).Picture(); }, {32, 32}});
    holders.push_back(
        {QStringLiteral("Rosso(%1)").arg(i), [&t, i]() -> const QImage& { return t.Rosso(i).Picture(); }, {32, 32}});
  }
  for (const Holder& h : holders) {
    const QImage& p = h.picture();
    EXPECT_FALSE(p.isNull()) << h.name.toStdString() << " has no picture";
    // The size is compared only when a picture exists, so a missing one fails once, by name.
    if (!p.isNull()) {
      EXPECT_EQ(p.size(), h.size) << h.name.toStdString();
    }
  }
  EXPECT_FALSE(t.window()->windowIcon().isNull()) << "the window has no icon";
  // Start-up must not have recorded any picture name as missing.
  EXPECT_TRUE(missingPictures().isEmpty()) << "missing: " << missingPictures().join(", ").toStdString();
}

TEST_F(DesignTest, AMissingPictureIsNamedOnceOnStderr) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(carriedPicture("nowhere.gif").isNull());
  // The second request for the same name prints nothing, so the expected output names it once.
  EXPECT_TRUE(carriedPicture("nowhere.gif").isNull());
  // With a size given, the message adds it as "(48 x 48)".
  EXPECT_TRUE(carriedPicture("icon.ico", QSize(48, 48)).isNull());
  platform::Image later(table(), "later");
  // carryPictureLater reports false for a missing file and leaves the image's picture null.
  EXPECT_FALSE(carryPictureLater(later, "nowhere.bmp"));
  EXPECT_TRUE(later.Picture().isNull());
  const std::string said = testing::internal::GetCapturedStderr();
  // Exactly three lines: one per distinct missing name, in the order requested.
  EXPECT_EQ(said,
            "spazzatavolo: missing picture nowhere.gif\n"
            "spazzatavolo: missing picture icon.ico (48 x 48)\n"
            "spazzatavolo: missing picture nowhere.bmp\n");
  // A name stays in the missing list after it has been printed.
  EXPECT_TRUE(missingPictures().contains("nowhere.gif"));
}

TEST_F(DesignTest, TheDesignFontIsInstalled) {
  // without it Qt draws every caption as empty boxes
  EXPECT_TRUE(QFontDatabase::hasFamily("DejaVu Sans"));
}

// One rules text: the function giving it, the widest line its box allows, and the heading expected
// under the first dashed line.
struct RulesCase {
  const char* name;
  QString (*text)();
  int width;
  const char* heading;
};

class RulesText : public ::testing::TestWithParam<RulesCase> {};

TEST_P(RulesText, HoldsItsShapeWithinTheBoxWidth) {
  const RulesCase& c = GetParam();
  const QStringList lines = c.text().split('\n');
  for (const QString& line : lines) EXPECT_LE(line.size(), c.width) << line.toStdString();
  // A full line of dashes as wide as the box, for example 55 for the English text.
  const QString dashes(c.width, '-');
  EXPECT_TRUE(lines.first().contains("Tavolux (Spazzatavolo)"));
  EXPECT_EQ(lines.last(), dashes);
  // The first dashed line must not be the last line, so a heading line follows it.
  const qsizetype firstDashes = lines.indexOf(dashes);
  ASSERT_LT(firstDashes, lines.size() - 1);
  EXPECT_EQ(lines[firstDashes + 1].trimmed(), QString::fromUtf8(c.heading));
  qsizetype from = firstDashes;
  for (int rule = 1; rule <= 8; ++rule) {
    // indexOf with a regular expression needs the whole line to match, so the line must begin with
    // the rule's number, a dot and a space; the search starts at the last line found.
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("%1\\. .*").arg(rule)), from);
    // A missing rule gives -1, and a rule found before the last one is not looked for there, so
    // both fail this check.
    EXPECT_GT(at, from) << "rule " << rule << " missing or out of order";
    // max keeps a failed lookup from moving the search back to the start.
    from = std::max(from, at);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, RulesText,
                         ::testing::Values(RulesCase{"English", englishRules, 55, "Game Rules"},
                                           RulesCase{"Italian", italianRules, 56, "Regole del gioco"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(TextsTest, ItalianRulesEndWithTheFiveScoringParts) {
  const QString text = italianRules();
  // Each scoring part must appear as its own " - name:" line somewhere after the start of rule 8.
  const qsizetype rule8 = text.indexOf("\n8. ");
  for (const char* part : {"carte", "denari", "settanta", "settebello", "scope"})
    EXPECT_GT(text.indexOf(QStringLiteral("\n - %1:").arg(QLatin1String(part))), rule8) << part;
}

TEST(TextsTest, InformationTextIsThreeIndentedLinesNamingTheVersion) {
  const QStringList lines = aboutText().split('\n');
  // The text must split into exactly three lines, each indented by at least one space.
  ASSERT_EQ(lines.size(), 3);
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith(' ')) << line.toStdString();
  EXPECT_TRUE(lines[0].contains("Spazzatavolo"));
  EXPECT_TRUE(lines[0].contains("ver. 3.0"));
}

}  // namespace
