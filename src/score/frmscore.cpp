#include "score/frmscore.h"

#include <QImage>

#include "platform/forms/picture_files.h"

namespace {
// the design's colours, &HBBGGRR
constexpr platform::Colour sheetBack = 0x80FF;     // the sheet: orange
constexpr platform::Colour titleBack = 0xC0FFFF;   // pale yellow
constexpr platform::Colour cellBack = 0xC0FFC0;    // light green
constexpr platform::Colour headerBack = 0xFFFF80;  // light cyan
constexpr platform::Colour totalBack = 0x80C0FF;   // light orange
constexpr platform::Colour maroon = 0x80;
constexpr platform::Colour white = 0xFFFFFF;
constexpr platform::Colour continueBack = 0x8080;        // olive
constexpr platform::Colour activeBorderGrey = 0xB4B4B4;  // the system's active-border grey

void styleLabel(platform::Label& l, platform::Colour back, double points, bool bold = false,
                platform::Colour fore = 0x000000) {
  auto& s = l.style();
  s.family = QStringLiteral("DejaVu Sans");
  s.points = points;
  s.bold = bold;
  s.back = back;
  s.fore = fore;
  s.opaque = true;
  s.align = Qt::AlignCenter;
  l.restyle();
}
}  // namespace

// the sheet's client area as designed, in twips
FrmScore::FrmScore() : platform::Form(9300, 6816) { designControls(); }

FrmScore::~FrmScore() = default;

void FrmScore::designControls() {
  setCaption(QStringLiteral("Spazzatavolo \u2014 Score"));
  // the table's own icon, read as the table reads it
  setIcon(platform::readPictureFile(QStringLiteral(":/pictures/icon.ico"), QSize(32, 32)));
  setBackColor(sheetBack);

  LBLtit.designPlace(120, 240, 6612, 492);
  styleLabel(LBLtit, titleBack, 19.2, true, maroon);
  LBLtit.setCaption(QStringLiteral("SCORE"));
  LBLtit.setVisible(true);

  auto& cellTemplate = LBLdat.Load(0);  // every cell made later is a copy of it
  cellTemplate.designPlace(120, 720, 6612, 240);
  styleLabel(cellTemplate, cellBack, 12);
  for (int i = 1; i <= 2; ++i) {
    auto& header = LBLdat.Load(i);
    header.designPlace(i == 1 ? 120 : 3960, 960, 2772, 360);
    styleLabel(header, headerBack, 12);
    // the name at the foot of its band: the primiera cards hang into its top
    header.style().align = Qt::AlignHCenter | Qt::AlignBottom;
    header.restyle();
    header.setVisible(true);
  }

  for (int i = 0; i <= 1; ++i) {
    auto& total = lblTot.Load(i);
    total.designPlace(i == 0 ? 2520 : 3360, 5040, 732, 372);
    styleLabel(total, totalBack, 12, true, white);
    total.setVisible(true);
  }

  static constexpr int lefts[9] = {0, 840, 1320, 1800, 2280, 3120, 3600, 4080, 4560};
  for (int i = 1; i <= 8; ++i) {
    auto& card = imgset.Load(i);
    card.designPlace(lefts[i], 2040, 372, 600);
    card.setStretch(true);
    card.setVisible(true);
  }

  Command1.designPlace(720, 5520, 1812, 252);
  Command1.setCaption(QStringLiteral("NEW GAME"));
  Command1.style().back = continueBack;
  Command1.restyle();
  Command1.setVisible(true);
  Command1.onClick = [this] { Command1_Click(); };

  Command2.designPlace(4200, 5400, 1812, 252);
  Command2.setCaption(QStringLiteral("QUIT"));
  Command2.style().back = activeBorderGrey;
  Command2.restyle();
  Command2.setVisible(true);
  Command2.onClick = [this] { Command2_Click(); };

  // the cards in front of the labels, the buttons in front of everything,
  // also of the cells that later rows add
  for (int i = 1; i <= 8; ++i) imgset(i).ZOrder();
  Command1.ZOrder();
  Command2.ZOrder();
}

void FrmScore::Form_Load() {
  setWindowState(vbMaximized);
  Form_Resize();
}

void FrmScore::Form_Resize() {
  if (WindowState() != vbMinimized) {
    setScaleWidth(800);
    setScaleHeight(600);
  }
}

void FrmScore::Form_QueryUnload(int& /*Cancel*/, int unloadMode) {
  if (unloadMode == vbFormControlMenu) platform::End();  // the close box quits the game
}

platform::FormHandle<FrmScore>& frmscoreForm() {
  static platform::FormHandle<FrmScore> handle;
  return handle;
}

FrmScore& frmscore() { return frmscoreForm()(); }
