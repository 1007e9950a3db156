#include "table/frmscopa.h"

#include "score/frmscore.h"

FrmScopa::FrmScopa() { setCaption(QStringLiteral("Spazzatavolo")); }

FrmScopa::~FrmScopa() = default;

void FrmScopa::Form_Load() { setWindowState(vbMaximized); }

void FrmScopa::Form_Resize() {
  if (WindowState() != vbMinimized) {
    setScaleWidth(800);
    setScaleHeight(600);
  }
}

platform::FormHandle<FrmScopa>& frmscopaForm() {
  static platform::FormHandle<FrmScopa> handle;
  static bool registered = (registerForms(handle, frmscoreForm()), true);
  (void)registered;
  return handle;
}

FrmScopa& frmscopa() { return frmscopaForm()(); }
