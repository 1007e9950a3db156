// The main window as designed: every control in its place with its picture,
// colours and font, and the menu bar. Places are in twips as drawn.
#include <QString>

#include "table/frmscopa.h"
#include "table/pictures.h"
#include "table/texts.h"

namespace {
// stands in for the old "MS Sans Serif" at the same point size
const QString designFont = QStringLiteral("DejaVu Sans");
// The window's own font size, which both rules boxes use; the smaller size serves the information
// box, GO and the game-type options.
constexpr double windowPoints = 9.6;
constexpr double smallPoints = 7.8;

// &HBBGGRR
constexpr platform::Colour blue = 0xFF0000;        // the window's ground
constexpr platform::Colour white = 0xFFFFFF;       // the window's text
constexpr platform::Colour paleYellow = 0xC0FFFF;  // text boxes and options
constexpr platform::Colour maroon = 0x80;          // the options' captions
constexpr platform::Colour olive = 0x8080;         // the GO button

// Pads the number to two digits with zeros, so numbered("carta", 7, "bmp") gives "carta07.bmp"; a
// number of three digits is written in full.
QString numbered(const char* stem, int n, const char* extension) {
  return QStringLiteral("%1%2.%3")
      .arg(QLatin1String(stem))
      .arg(n, 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(extension));
}

// The caller places the box first; this sets only its font, ground, scroll bar and text.
void designTextBox(platform::TextBox& box, const QString& text, double points, bool scrollBar) {
  box.style().family = designFont;
  box.style().points = points;
  box.style().back = paleYellow;
  box.setScrollBar(scrollBar);
  box.setText(text);
}

// Element 0 gets the full place, the table's green ground and the icon; element 1 gets only a
// place 480 twips higher, at the same left.
void designLamp(platform::ControlArray<platform::PictureBox>& lamp, const QString& icon, float left) {
  platform::PictureBox& first = lamp.Load(0);
  first.designPlace(left, 1800, 384, 384);
  first.setBackColor(verdeTavolo);
  carryPictureLater(first, icon, QSize(32, 32));
  lamp.Load(1).designPlace(left, 1320);
}
}  // namespace

// The menu arrays' items are loaded in designMenuBar, so wiring the menus has to come after both
// design steps.
FrmScopa::FrmScopa() {
  setCaption(QStringLiteral("Spazzatavolo"));
  setIcon(carriedPicture(QStringLiteral("icon.ico"), QSize(32, 32)));
  setBackColor(blue);
  setForeColor(white);
  setFont(designFont, windowPoints);
  designControls();
  designMenuBar();
  wireHandlers();
  wireMusic();
}

void FrmScopa::designControls() {
  designLamp(Verde, QStringLiteral("verde.ico"), 7440);
  designLamp(Rosso, QStringLiteral("rosso.ico"), 6960);

  // Text3 starts 2760 twips below Text1, less than their 2904 height, so the two boxes overlap by
  // 144.
  Text1.designPlace(-240, 1560, 4320, 2904);
  designTextBox(Text1, englishRules(), windowPoints, true);
  Text3.designPlace(-240, 4320, 4320, 2904);
  designTextBox(Text3, italianRules(), windowPoints, true);
  Text4.designPlace(7320, 6480, 2652, 1212);
  designTextBox(Text4, aboutText(), smallPoints, false);

  GO.designPlace(7800, 7800, 1812, 360);
  GO.setCaption(QStringLiteral("GO"));
  GO.style().family = designFont;
  GO.style().points = smallPoints;
  GO.style().back = olive;
  GO.restyle();

  // In the order the game types are given: single, to 11, to 21.
  const char* const gameTypes[] = {"Single Game", "11 points Game", "21 points Game"};
  for (int i = 0; i < 3; ++i) {
    platform::OptionButton& option = Option1.Load(i);
    option.designPlace(6000, 5280 + 360 * i, 3012, 252);
    option.style().family = designFont;
    option.style().points = smallPoints;
    option.style().back = paleYellow;
    option.style().fore = maroon;
    option.setCaption(QString::fromLatin1(gameTypes[i]));
  }
  // A single game is chosen until the player picks another.
  Option1(0).setValue(true);

  // The banner's picture is set at once and shown from the start; the other pictures are carried
  // later.
  Picture4.designPlace(1200, -240, 8796, 1548);
  Picture4.setPicture(carriedPicture(QStringLiteral("banner.jpg")));
  Picture4.setVisible(true);

  Picture2.designPlace(6000, 1920, 852, 384);
  Picture2.setBorder(true);
  carryPictureLater(Picture2, QStringLiteral("scopa.jpg"));

  for (int i = 1; i <= 10; ++i) {
    platform::Image& frame = Gorilla.Load(i);
    // The first four frames are 1704 twips high, the other six 1716.
    frame.designPlace(4440, 4560, 1260, i <= 4 ? 1704 : 1716);
    carryPictureLater(frame, numbered("gorilla", i, "gif"));
  }
  for (int i = 1; i <= 5; ++i) {
    platform::Image& frame = Mask2.Load(i);
    // Frame 2 sits 120 twips lower than the others.
    frame.designPlace(4200, i == 2 ? 3120 : 3000, 1800, 1356);
    carryPictureLater(frame, numbered("mask", i, "gif"));
  }

  // carta(0) is an empty placeholder that shows nothing; it must not swallow
  // the presses that the table below it is waiting for
  platform::Image& empty = carta.Load(0);
  empty.designPlace(5880, 4440, 1152, 1836);
  empty.setVisible(true);
  empty.setClickThrough();
  // Codes run (suit - 1) * 10 + value, so code 17 is the 7 of the second suit, read from
  // carta17.bmp.
  for (int code = 1; code <= 40; ++code) {
    platform::Image& face = carta.Load(code);
    face.designPlace(3240, 6360, 1200, 2232);
    carryPictureLater(face, numbered("carta", code, "bmp"));
  }

  // The deck and the first face-down card show the same back picture.
  Mazzo.designPlace(5880, 6360, 1152, 1836);
  carryPictureLater(Mazzo, QStringLiteral("dorso.bmp"));
  platform::Image& firstBack = dorso.Load(0);
  firstBack.designPlace(4560, 6360, 1152, 1836);
  carryPictureLater(firstBack, QStringLiteral("dorso.bmp"));
}

void FrmScopa::designMenuBar() {
  const char* const rates[] = {"Low", "Middle", "High"};
  // The play-rate items are numbered from 1, with no element 0; the songs below start at 0,
  // "None".
  for (int i = 1; i <= 3; ++i) play_rate.add(velocita_gioco.Load(i, QString::fromLatin1(rates[i - 1])));
  addMenu(play_rate);

  istruzioni.add(Italiano);
  istruzioni.add(english);
  addMenu(istruzioni);

  // the captions of the songs are also the names of their files
  const char* const songs[] = {"None",     "Humanoid", "Impact",   "Go4yrgun", "Sevilana", "Bugs", "Astro",
                               "Champion", "Champs",   "Easycity", "Fastlane", "Lastday",  "Scopa"};
  for (int i = 0; i <= 12; ++i) Musica.add(canzoni.Load(i, QString::fromLatin1(songs[i])));
  addMenu(Musica);

  // The bar shows the menus in the order they are added: play rate, rules, music, info, quit.
  addMenu(menu_about);
  addMenu(esci);
}
