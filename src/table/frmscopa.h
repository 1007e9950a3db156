#pragma once
// The main window: the card table, its design, start-up, hand entry, input,
// menus, texts and mascots.
#include "engine/game_table.h"

class FrmScopa : public GameTable {
 public:
  FrmScopa();
  ~FrmScopa() override;

  void Form_Load() override;
  void Form_Resize() override;
};

/// The main window by name: the first reference loads it.
FrmScopa& frmscopa();
platform::FormHandle<FrmScopa>& frmscopaForm();
