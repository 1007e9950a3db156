#pragma once
// The card table as the game engine sees it: the main window's state, the
// controls the engine draws with, and the engine's procedures. The table
// window (frmscopa) extends it with the design, the handlers and start-up.
#include <QString>
#include <cstdint>

#include "engine/modScopa.h"
#include "platform/core/timer.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/sound/mci.h"

constexpr platform::Colour verdeTavolo = 0x7000;   // table green: red 0, green 112, blue 0
constexpr platform::Colour rossoSelezione = 0xFF;  // the red frame of a selected card

/// The input phase: what a press on the table means.
enum class Stato { nessuno, gioco1, selezione };  // "", "gioco1", "selezione"

class GameTable : public platform::Form {
 public:
  GameTable();
  ~GameTable() override;

  // ---- controls the engine draws with (their design is the table window's)
  platform::ControlArray<platform::Image> carta{*this, "carta"};       // (code) a card's face, place and tag
  platform::ControlArray<platform::Image> dorso{*this, "dorso"};       // (slot) the computer's hand: code in the tag
  platform::Image Mazzo{*this, "Mazzo"};                               // the back painted for deck and piles
  platform::ControlArray<platform::PictureBox> Verde{*this, "Verde"};  // turn lamps: (0) the player, (1) the computer
  platform::ControlArray<platform::PictureBox> Rosso{*this, "Rosso"};
  platform::ControlArray<platform::Image> Gorilla{*this, "Gorilla"};  // the computer's mascot frames 1..10
  platform::ControlArray<platform::Image> Mask2{*this, "Mask2"};      // the player's mascot frames 1..5
  platform::PictureBox Picture2{*this, "Picture2"};                   // the "Scopa" sign
  platform::Timer Timer1{80};                                         // steps Gorilla
  platform::Timer Timer2{120};                                        // steps Mask2
  platform::MMControl MMC1{"Sequencer"};                              // the music
  platform::MMControl MMCw{"WaveAudio"};                              // the card sound

  // ---- geometry, written at every hand entry
  float fattoreX = 0, fattoreY = 0;
  float centroX = 400, centroY = 300;
  float larghezzaCarta = 0, altezzaCarta = 0;  // card size
  float xTavolo = 0, yTavolo = 0;              // table row 1, column 1
  float yMazzo[3] = {};                        // pile rows: (1) the player's, bottom; (2) the computer's, top

  // ---- settings
  std::uint8_t canzone = 0;    // song 0..12, 0 none
  std::uint8_t velocita = 20;  // play rate x 10: 10, 20, 30
  float scalaCarte = 1;        // card scale

  // ---- the hand
  int tavolo[4][5] = {};     // table (row 1..3, column 1..4): card code, 0 empty
  int carteDistribuite = 0;  // deck position of the player's last dealt card
  int turno = 0;             // side on move: 1 the player, 2 the computer
  int mosseMano = 0;         // plays made in this deal, 0..6
  int ultimaPresa = 0;       // side that captured last
  Stato stato = Stato::nessuno;

  // ---- the play in progress
  int cartaGiocata = 0;         // code of the card played
  int valoreGiocata = 0;        // what the capture must add up to
  bool presa = false;           // a capture is due
  bool stessoValore = false;    // a card of the played value lies on the table
  std::uint8_t postiVuoti = 0;  // empty places met by the last capture search (12: empty table)
  int sommaSelezione = 0;
  // move list: taken cards (0: a hole), with where they lie; entries 1..12,
  // and up to 15 when cards lie on the spare places (engine/cards.h)
  int carteDaMuovere[16] = {};
  int xDaMuovere[16] = {};
  int yDaMuovere[16] = {};
  int nCarteDaMuovere = 0;     // 0: the played card is laid on the table
  std::uint8_t carteMano = 0;  // the computer's cards at the start of its move
  std::uint8_t assiMano = 0;   // aces among them
  int postoMano = 0;           // hand slot tried, drawn or played

  // ---- the subset table of the capture search: (m) 8 characters for subset m of 8 candidates
  QString combinazioni[256];

  // ---- the engine's procedures
  void Mescola();             // shuffle, wipe, the four first table cards, the deck (shuffle.cpp)
  void daicarte();            // three cards to each side (shuffle.cpp)
  void ritardo(float t);      // the pause: t x 10 / velocita seconds (pause.cpp)
  void Timer1_Timer();        // one step of the computer's mascot (mascots.cpp)
  void Timer2_Timer();        // one step of the player's mascot (mascots.cpp)
  void spazzatavolo();        // the ace that takes the whole table (sweep.cpp)
  void Trova_Combinazioni();  // builds the subset table (capture.cpp)
  void combina();             // the capture search of the card played (capture.cpp)
  /// Carries a play out; `spazzataFinale` marks the end-of-hand sweep of the
  /// cards left to the last capturer, which records no played card (moves.cpp).
  void muovicarte(bool spazzataFinale = false);
  void gioco2();    // the computer's move (computer.cpp)
  void gioco1();    // the player's card from the hand (human.cpp)
  void verifica();  // the player's capture, marked on the table (human.cpp)
  void gioco();     // the hand driver: one whole hand, to the score sheet (hand.cpp)

  // ---- helpers of the procedures
  int tentativiMescola = 0;  // decks drawn by the last Mescola, the rejected ones included
  float xPosto(int colonna) const { return xTavolo + static_cast<float>(colonna - 1) * (larghezzaCarta + 6); }
  float yPosto(int riga) const { return yTavolo + static_cast<float>(riga - 1) * (altezzaCarta + 6); }
  void dipingiCarta(int code, float x, float y);  // a card's face, scaled to the card size
  void segnaCarta(int code);                      // the selection mark: a red frame and the tag "SEL"
  void suonaCarta();                              // the card sound, from its start
  void listToMove(int entry, int code);           // a move-list entry: the card and where it lies now
};
