#pragma once
// The score sheet: each hand's result, the match totals, the primiera cards
// and the hand-back to the table.
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

class FrmScore : public platform::Form {
 public:
  FrmScore();  // the window as designed
  ~FrmScore() override;

  platform::Label LBLtit{*this, "LBLtit"};  // "SCORE"
  // (0) the hidden template of every cell, (1) (2) the side headers,
  // (3..12) the column heads, (13 + rigaPunti ...) the score rows
  platform::ControlArray<platform::Label> LBLdat{*this, "LBLdat"};
  platform::ControlArray<platform::Label> lblTot{*this, "lblTot"};  // match totals: (0) the player, (1) the computer
  platform::ControlArray<platform::Image> imgset{
      *this, "imgset"};                                 // primiera cards: (1..4) the player's, (5..8) the computer's
  platform::CommandButton Command1{*this, "Command1"};  // "CONTINUE" or "NEW GAME": the hand-back token
  platform::CommandButton Command2{*this, "Command2"};  // "QUIT"

  void Form_Load() override;
  void Form_Resize() override;
  void Form_QueryUnload(int& Cancel, int UnloadMode) override;
  void Form_Activate() override;
  void Command1_Click();
  void Command2_Click();

  void risultato();       // scores the hand: its row, the totals, the dealer, the token
  void mostrasettanta();  // shows each side's primiera cards

  bool continues() const;  // the token: the match goes on with another hand
  // Ends the finished match as NEW GAME does: the row offset and the totals
  // zeroed, the window unloaded so that the next reference loads it fresh.
  // `wipe`: cleared and wiped blue first, for a sheet in sight.
  void closeMatch(bool wipe);

 private:
  void designControls();
};

FrmScore& frmscore();
platform::FormHandle<FrmScore>& frmscoreForm();
