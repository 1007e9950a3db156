#pragma once
// The score sheet: each hand's result, the match totals, the primiera cards
// and the hand-back to the table.
#include "platform/controls.h"
#include "platform/form.h"

class FrmScore : public platform::Form {
 public:
  FrmScore();
  ~FrmScore() override;

  platform::CommandButton Command1{*this, "Command1"};  // "CONTINUE" or "NEW GAME": the hand-back token
  platform::CommandButton Command2{*this, "Command2"};  // "QUIT"

  void Form_Load() override;
  void Form_Resize() override;
};

FrmScore& frmscore();
platform::FormHandle<FrmScore>& frmscoreForm();
