/*
 * Holds the main window's one handle; its first call passes it and the score sheet's handle to
 * registerForms.
 */
#include "table/frmscopa.h"

#include "score/frmscore.h"

FrmScopa::~FrmScopa() = default;

platform::FormHandle<FrmScopa>& frmscopaForm() {
  static platform::FormHandle<FrmScopa> handle;
  static bool registered = (registerForms(handle, frmscoreForm()), true);
  (void)registered;
  return handle;
}

FrmScopa& frmscopa() { return frmscopaForm()(); }
