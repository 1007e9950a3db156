// The scripted player that the match tests rely on, where it once spun: a
// press that was not its own played the card, while another card of the same
// suit, one it had played itself, still lay at the played-card spot. It must go
// by the face that is painted there, or it marks a capture for the wrong card
// and the game waits for ever.
#include "support/scripted_player.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cards.h"
#include "platform/core/events.h"
#include "support/fixture.h"
#include "support/table_layout.h"

namespace {

class ScriptedPlayerTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // a capture the player never makes fails the case instead of the run:
    // the waits here are called straight from the test, so this unwinds
    previous_ = platform::setStuckHandler([](const std::string& why) { throw std::runtime_error(why); });
  }
  void TearDown() override {
    platform::setStuckHandler(previous_);
    GameFixture::TearDown();
  }

  // A card in a hand slot (1..3) as the deal leaves it: painted, its image
  // there, and in the deck where the slot reads it.
  void putInHand(int slot, int code) {
    auto& t = table();
    const float w = t.larghezzaCarta, h = t.altezzaCarta;
    const float left = t.centroX - 1.5f * w - 6 + static_cast<float>(slot - 1) * (w + 6);
    mazzo[t.carteDistribuite + slot - 3] = code;
    t.dipingiCarta(code, left, 595 - h);
    t.carta(code).Move(left, 595 - h);
  }
  std::vector<int> taken() {
    auto& t = table();
    return {t.carteDaMuovere + 1, t.carteDaMuovere + 1 + t.nCarteDaMuovere};
  }

 private:
  platform::StuckHandler previous_;
};

TEST_F(ScriptedPlayerTest, GoesByTheCardPaintedOnTheSpot) {
  const int earlier = card(7, 4), inPlay = card(5, 4);  // the seven and the five of spade look alike
  const struct {
    const char* what;
    bool playedEarlierItself;
  } cases[] = {
      {"its own card of the last move still lies at the spot", true},
      {"a card of the same suit from before lies under the one in play", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = table();
    setUpTable(t);
    // cards of the size this window gives them in a match, not the designed
    // 62 x 116: there the five and the seven of spade are hardest to tell apart
    t.measureWindow();
    t.measureCards();
    t.turno = 1;
    t.carteDistribuite = 10;
    ScriptedPlayer player(1);
    player.wrongFirstChance = 0;
    player.install();

    if (c.playedEarlierItself) {
      // its move: the seven, the only card in its hand, takes the seven
      layTable(t, {card(7, 2)});
      putInHand(1, earlier);
      t.cartaGiocata = 0;
      t.gioco1();
      t.verifica();
      ASSERT_EQ(t.cartaGiocata, earlier);
      ASSERT_EQ(taken(), std::vector<int>{card(7, 2)});
    } else {
      showPlayed(t, earlier);
    }

    // the next move: a press that is not the player's plays the five, which
    // must take the five on the table alone (with the seven, five and two
    // would make the capture)
    t.filledBox(0, 0, 800, 600, verdeTavolo);
    clearTable(t);
    layTable(t, {card(2, 1), card(5, 2)});
    putInHand(2, inPlay);
    t.stato = Stato::gioco1;
    t.cartaGiocata = 0;
    t.pressMouse(t.carta(inPlay).Left() + 30, t.carta(inPlay).Top() + 50);
    ASSERT_EQ(t.cartaGiocata, inPlay);
    t.verifica();
    EXPECT_EQ(taken(), std::vector<int>{card(5, 2)});
  }
}

}  // namespace
