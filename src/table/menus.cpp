// The menu bar's play rate, rules, information and QUIT; the rules and
// information boxes, which a click on them or on a turn lamp closes again.

#include "platform/forms/form.h"
#include "table/frmscopa.h"

void FrmScopa::wireHandlers() {
  velocita_gioco.setOnClick([this](int i) { velocita_gioco_Click(i); });
  english.onClick = [this] { english_Click(); };
  Italiano.onClick = [this] { Italiano_Click(); };
  menu_about.onClick = [this] { menu_about_Click(); };
  esci.onClick = [this] { esci_Click(); };
  Text1.onClick = [this] { Text1_Click(); };
  Text3.onClick = [this] { Text3_Click(); };
  Text4.onChange = [this] { Text4_Change(); };
  Verde.setOnClick([this](int i) { Verde_Click(i); });
  Rosso.setOnClick([this](int i) { Rosso_Click(i); });
}

void FrmScopa::velocita_gioco_Click(int Index) {
  if (!velocita_gioco.exists(Index)) return;
  for (int i = 1; i <= 3; ++i)
    if (velocita_gioco.exists(i)) velocita_gioco(i).setChecked(i == Index);
  if (velocita != 10 * Index) saveSettings(2, Index);
  // a pause already under way keeps its length: only the next one is faster
  velocita = static_cast<std::uint8_t>(10 * Index);
}

void FrmScopa::english_Click() {
  Text1.setVisible(true);
  Text1.ZOrder();
  Text3.setVisible(false);
}

void FrmScopa::Italiano_Click() {
  Text3.setVisible(true);
  Text3.ZOrder();
  Text1.setVisible(false);
}

void FrmScopa::menu_about_Click() {
  Text3.setVisible(false);
  if (!Text4.Visible()) {
    Text4.setVisible(true);
    Text4.ZOrder();
  } else {
    Text4.setVisible(false);
  }
}

void FrmScopa::esci_Click() {
  // the unload closes both devices; then the program ends from inside
  // whatever hand, pause or start screen is running, asking nothing
  unload(vbFormCode);
  platform::End();
}

void FrmScopa::Text1_Click() { Text1.setVisible(false); }
void FrmScopa::Text3_Click() { Text3.setVisible(false); }
void FrmScopa::Text4_Change() { Text4.setVisible(false); }

void FrmScopa::closeTextBoxes() {
  Text1.setVisible(false);
  Text3.setVisible(false);
  Text4.setVisible(false);
}

void FrmScopa::Verde_Click(int /*Index*/) { closeTextBoxes(); }

void FrmScopa::Rosso_Click(int Index) { Verde_Click(Index); }
