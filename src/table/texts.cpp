// The rules in English and in Italian, and the information box. The rules
// boxes are 55 and 56 characters wide, so no line is longer.
#include "table/texts.h"

// The text is a raw string literal, so everything between the delimiters is kept as written. Each
// line break becomes a newline, the three-space indent under a numbered rule is part of the text,
// and no backslash escape is read. A line may not contain a closing parenthesis followed by a
// double quote unless the delimiter is changed. The dashed rules are 55 characters wide, the width
// of the box, so a new line must not be longer. The text is plain ASCII, but it goes through
// fromUtf8 like the Italian text.
QString englishRules() {
  return QString::fromUtf8(R"(Tavolux (Spazzatavolo) lets you play Scopa against the
computer. There are three kinds of game: a single game,
a game to 11 points and a game to 21 points. You choose
one on the start screen.

From the Music menu you can pick a song to play in the
background while you play.

At the end of each hand the score sheet shows the
points of both players and the score of the game.
-------------------------------------------------------
                      Game Rules

1. Spazzatavolo is a variant of Scopa, a card game
   widespread in the south of Italy; its rules and
   scores are those of Scopa. There are three types of
   game: a single game, a game to 11 points and a game
   to 21 points. A game never ends level: while the
   points are equal, play goes on.

2. The dealer lays 4 cards face up on the table and
   deals 3 cards face down to each player, three at a
   time. The other player starts.

3. The aim is to take more cards than your opponent.
   If a card of the same value as the one you play lies
   on the table, you must take it. Otherwise your card
   may take table cards whose values add up to its own
   value: a seven takes 6 + 1, or 5 + 2, and so on.
   Select the table cards by clicking each of them;
   click a selected card again to deselect it.

4. Taking all the cards from the table makes a scopa
   (a sweep), except on the last play of the hand. The
   card that made it stays face up on the right of the
   taker's pile of taken cards. Each scopa scores one
   point.

5. An ace takes all the cards on the table and counts
   as a scopa; but if an ace lies on the table, your
   ace takes only that one.

6. The number of denari (coins) you take counts in the
   final score, and the settebello, the seven of
   denari, scores one point.

7. The primiera (settanta) of each player is made of
   the best card of each suit, valued as follows:
   seven 21, six 18, ace 16, five 15, four 14,
   three 13, two 12, figures (eight, nine and ten) 10.
   The best possible primiera is the four sevens.

8. Advice: take as many cards as you can, prefer the
   denari, build a good primiera, go after the
   settebello and the aces, and look for a scopa.
-------------------------------------------------------)");
}

// The text is decoded as UTF-8, so this source file must stay saved in UTF-8 for letters such as
// è, ò, é, à and ì to show correctly. It is written separately from englishRules, not derived from
// it. It tells more about when a points game ends, and it closes with the list of points given at
// each hand, which the English text does not have. A change to a rule has to be made in both texts
// by hand, and each must keep to its own width, 56 characters here.
QString italianRules() {
  return QString::fromUtf8(R"(Tavolux (Spazzatavolo) ti fa giocare a Scopa contro il
computer. Ci sono tre tipi di partita: la partita
singola, la partita a 11 punti e la partita a 21 punti.
La scelta si fa nella schermata iniziale.

Dal menu Music puoi scegliere una canzone da ascoltare
in sottofondo mentre giochi.

Alla fine di ogni mano il foglio dei punti mostra i
punti dei due giocatori e i totali della partita.
--------------------------------------------------------
                    Regole del gioco

1. Spazzatavolo è una variante della Scopa, gioco di
   carte molto diffuso nell'Italia meridionale: le
   regole e i punteggi sono quelli della Scopa. Si può
   giocare una partita singola, una partita a 11 punti
   o una partita a 21 punti. Nelle partite a punti si
   gioca finché un giocatore arriva a 11, o a 21, o più
   punti; con i totali in parità si va avanti, e lo
   stesso vale per la partita singola.

2. Il mazziere mette 4 carte scoperte sul tavolo e dà
   a ciascun giocatore 3 carte coperte alla volta.
   Comincia l'altro giocatore.

3. Lo scopo del gioco è prendere più carte
   dell'avversario. Se sul tavolo c'è una carta dello
   stesso valore di quella giocata, bisogna prendere
   quella. Altrimenti la carta giocata può prendere le
   carte del tavolo la cui somma è uguale al suo
   valore: il sette prende 6 + 1, oppure 5 + 2, e così
   via. Le carte da prendere si scelgono cliccandole
   una per una; un secondo clic su una carta la toglie
   dalla scelta.

4. Chi prende tutte le carte del tavolo fa scopa,
   tranne che con l'ultima giocata della mano. La
   carta che ha fatto scopa resta scoperta accanto al
   mazzetto delle carte prese. Ogni scopa vale un
   punto.

5. L'asso prende tutte le carte del tavolo e vale
   come una scopa; ma se sul tavolo c'è un asso,
   l'asso prende soltanto quello.

6. Il numero dei denari presi conta nel punteggio
   finale, e il settebello (il sette di denari) vale
   un punto.

7. La primiera (settanta) di ogni giocatore si forma
   con la carta migliore di ogni seme, che vale: sette
   21, sei 18, asso 16, cinque 15, quattro 14, tre 13,
   due 12, figure (otto, nove e dieci) 10. La primiera
   migliore è quella dei quattro sette.

8. Consigli: prendi più carte che puoi, preferisci i
   denari, fatti una buona primiera, dai la caccia al
   settebello e agli assi, e cerca di fare scopa.

Alla fine di ogni mano si assegna un punto per
ciascuna di queste voci:
 - carte: a chi ha preso più carte (almeno 21);
 - denari: a chi ha preso più denari (almeno 6);
 - settanta: a chi ha la primiera migliore;
 - settebello: a chi ha preso il sette di denari;
 - scope: un punto per ogni scopa.
--------------------------------------------------------)");
}

// The leading spaces on each of the three lines are part of the text and set it in from the box's
// edge. The promise on the last line is kept elsewhere. Form_MouseDown calls closeTextBoxes on any
// press on the table, and a click on either turn lamp does the same through Verde_Click and
// Rosso_Click.
QString aboutText() {
  return QString::fromUtf8(R"(   Spazzatavolo  -  ver. 3.0
   Scopa for one player, against the PC
   Click on the table to close this box)");
}
