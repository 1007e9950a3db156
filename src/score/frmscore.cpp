#include "score/frmscore.h"

// the sheet's client area as designed, in twips
FrmScore::FrmScore() : platform::Form(9300, 6816) { Command1.setCaption(QStringLiteral("NEW GAME")); }

FrmScore::~FrmScore() = default;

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

platform::FormHandle<FrmScore>& frmscoreForm() {
  static platform::FormHandle<FrmScore> handle;
  return handle;
}

FrmScore& frmscore() { return frmscoreForm()(); }
