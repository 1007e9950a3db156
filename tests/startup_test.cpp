// Start-up: what the settings file, good or damaged, makes of the menus, the
// play rate, the card scale and the music; and the first dealer.
#include <QFile>
#include <algorithm>
#include <optional>
#include <string>

#include "engine/modScopa.h"
#include "platform/events.h"
#include "platform/random.h"
#include "support/fixture.h"

namespace {

class StartUp : public GameFixture {
 protected:
  // Unloads the window so that the next reference starts the program afresh.
  void restart() {
    if (frmscopaForm().isLoaded()) frmscopaForm().form().unload(platform::Form::vbFormCode);
    pump();
  }

  std::optional<QByteArray> settingsFile() const {
    QFile f(folder() + "/config.kzq");
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
  }

  static int checkedItem(platform::MenuArray& menu) {
    int checked = -1;
    for (int i = menu.LBound(); i <= menu.UBound(); ++i)
      if (menu.exists(i) && menu(i).Checked()) checked = checked == -1 ? i : -2;  // -2: more than one
    return checked;
  }
};

TEST_F(StartUp, SettingsFileGoodAndDamaged) {
  struct Case {
    const char* name;
    std::optional<QByteArray> file;  // nothing: there is no file
    int song, rate;
    float scale;
    bool complains;
  };
  const Case cases[] = {
      {"no song, Low", " 0 \r\n 1 \r\n 100 \r\n", 0, 1, 1.0f, false},
      {"last song, High, small cards", " 12 \r\n 3 \r\n 80 \r\n", 12, 3, 0.8f, false},
      {"a song, Middle", " 3 \r\n 2 \r\n 100 \r\n", 3, 2, 1.0f, false},
      {"missing", std::nullopt, 0, 2, 1.0f, true},
      {"empty", "", 0, 2, 1.0f, true},
      {"one line only", " 5 \r\n", 5, 2, 1.0f, true},
      {"words", "five\r\nfast\r\nbig\r\n", 0, 2, 1.0f, true},
      {"out of range", " 13 \r\n 0 \r\n 0 \r\n", 0, 2, 1.0f, true},
      {"past 8 bits", " 257 \r\n 258 \r\n 100 \r\n", 0, 2, 1.0f, true},
      {"rate too high, negative scale", " 7 \r\n 4 \r\n -20 \r\n", 7, 2, 1.0f, true},
      {"an absurd scale", " 1 \r\n 3 \r\n 1e30 \r\n", 1, 3, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    if (c.file)
      writeSettings(*c.file);
    else
      QFile::remove(folder() + "/config.kzq");

    testing::internal::CaptureStderr();
    FrmScopa& t = table();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(checkedItem(t.canzoni), c.song);
    EXPECT_EQ(checkedItem(t.velocita_gioco), c.rate);
    EXPECT_EQ(t.canzone, c.song);
    EXPECT_EQ(t.velocita, 10 * c.rate);
    EXPECT_FLOAT_EQ(t.scalaCarte, c.scale);
    // a song is opened from the music folder under its menu caption; "None" opens nothing
    const QString song = c.song == 0 ? QString() : folder() + "/music/" + t.canzoni(c.song).Caption() + ".mid";
    EXPECT_EQ(t.MMC1.FileName(), song);
    EXPECT_EQ(t.MMC1.Length() > 0, c.song != 0) << "the song is open exactly when one is chosen";
    EXPECT_EQ(t.MMC1.Position(), 0) << "opened, not played";
    EXPECT_EQ(t.MMCw.FileName(), folder() + "/carta.wav");
    EXPECT_GT(t.MMCw.Length(), 0) << "the card sound is open";

    if (c.complains) {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find("config.kzq"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(settingsFile(), c.file) << "start-up never writes the file";
  }
}

TEST_F(StartUp, EachSideDealsTheFirstHandAboutHalfTheRuns) {
  constexpr int runs = 200;
  int playerDeals = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    restart();
    platform::useFixedSeed(static_cast<unsigned long long>(seed));
    table();
    ASSERT_TRUE(mazziere == 1 || mazziere == 2) << "seed " << seed << ": " << int(mazziere);
    if (mazziere == 1) ++playerDeals;
  }
  EXPECT_GT(playerDeals, runs * 35 / 100);
  EXPECT_LT(playerDeals, runs * 65 / 100);
}

}  // namespace
