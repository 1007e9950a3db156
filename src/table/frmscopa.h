#pragma once
// The main window: the card table, its design, start-up, hand entry, input,
// menus, texts and mascots.
#include "engine/game_table.h"
#include "platform/forms/controls.h"

class FrmScopa : public GameTable {
 public:
  FrmScopa();  // the window as designed
  ~FrmScopa() override;

  void Form_Load() override;
  void Form_Resize() override;
  void Form_Activate() override;  // enters a hand (hand_entry.cpp)
  void Form_QueryUnload(int& Cancel, int UnloadMode) override;
  void Form_Unload(int& Cancel) override;
  void Form_MouseDown(int Button, int Shift, float X, float Y) override;  // the player's presses (mouse.cpp)

  // ---- the start screen (start_screen.cpp)
  void presentazione();  // the start screen: the game types, GO and both mascots
  void GO_Click();
  void Option1_Click(int Index);
  bool avvio = false;  // start: GO has been pressed

  // ---- the window's own controls (the engine's are GameTable's)
  platform::TextBox Text1{*this, "Text1"};                                   // the English rules
  platform::TextBox Text3{*this, "Text3"};                                   // the Italian rules
  platform::TextBox Text4{*this, "Text4"};                                   // the information box
  platform::CommandButton GO{*this, "GO"};                                   // leaves the start screen
  platform::ControlArray<platform::OptionButton> Option1{*this, "Option1"};  // game type: single, to 11, to 21
  platform::PictureBox Picture4{*this, "Picture4"};                          // the title banner

  // ---- the menu bar, in its order
  platform::MenuItem play_rate{"play_rate", "&Play rate"};
  platform::MenuArray velocita_gioco{"velocità_gioco"};        // play rate: (1) low, (2) middle, (3) high
  platform::MenuItem istruzioni{"istruzioni", "&Game rules"};  // instructions
  platform::MenuItem Italiano{"Italiano", "Italiano"};
  platform::MenuItem english{"english", "English"};
  platform::MenuItem Musica{"Musica", "&Music"};
  platform::MenuArray canzoni{"canzoni"};  // songs: (0) none, (1..12) the song files
  platform::MenuItem menu_about{"menu_about", "&Info"};
  platform::MenuItem esci{"esci", "&QUIT"};  // quit

  // ---- the menus and the text boxes (menus.cpp), the music (music.cpp)
  void canzoni_Click(int Index);
  void MMC1_Done(int NotifyCode);
  void MMC1_StopCompleted(long Errorcode);
  void velocita_gioco_Click(int Index);  // the game's velocità_gioco_Click, spelled as C++ allows
  void english_Click();
  void Italiano_Click();
  void menu_about_Click();
  void esci_Click();
  void Text1_Click();
  void Text3_Click();
  void Text4_Change();
  void Verde_Click(int Index);
  void Rosso_Click(int Index);
  void closeTextBoxes();  // the rules in both languages and the information

  // ---- the geometry of a hand, worked out at every hand entry
  /// First stage: the window's size factors and its centre.
  void measureWindow();
  /// Second stage: the window measured again, the card size from the face
  /// pictures and the card scale, then the top-left corner of the table grid.
  void measureCards();

 private:
  void openDevices();         // the start-up's "Open" of both devices, after the first frame
  bool songFromMenu = false;  // a song chosen from the menu: the start-up opens none
  void designControls();
  void designMenuBar();
  void wireHandlers();  // the menus, text boxes and lamps
  void wireMusic();
  /// The song file of a Music menu item, beside the program as shipped.
  QString songFile(int Index);
  /// Writes one menu choice to the settings file (startup.cpp, where it is read).
  void saveSettings(int line, int value);
};

/// The top-left corner of the 3 x 4 table grid, with gaps of 6 units,
/// centred on (centreX, centreY) for cards of the given size.
struct TableOrigin {
  float x, y;
};
TableOrigin tableOrigin(float centreX, float centreY, float cardWidth, float cardHeight);

/// The largest card scale at which a hand's cards keep clear of each other,
/// for cards of the given size at scale 1: the table's middle row clear of
/// both hand rows, the played card clear of the table, the hand clear of the
/// piles beside it.
float largestFittingScale(float centreX, float centreY, float cardWidth, float cardHeight);

/// The main window by name: the first reference loads it.
FrmScopa& frmscopa();
platform::FormHandle<FrmScopa>& frmscopaForm();
