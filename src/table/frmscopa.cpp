#include "table/frmscopa.h"

#include "score/frmscore.h"

FrmScopa::~FrmScopa() = default;

void FrmScopa::Form_Load() {
  setWindowState(vbMaximized);
  // the subset table of the capture search is built here, before the backs

  // the computer's hand: three backs, the design holds the first
  dorso.Load(1);
  dorso.Load(2);

  // then the settings file, the menus' check marks, the two devices and the
  // first dealer
}

platform::FormHandle<FrmScopa>& frmscopaForm() {
  static platform::FormHandle<FrmScopa> handle;
  static bool registered = (registerForms(handle, frmscoreForm()), true);
  (void)registered;
  return handle;
}

FrmScopa& frmscopa() { return frmscopaForm()(); }
