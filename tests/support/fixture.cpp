/*
 * Builds a fresh world for each GameFixture test. SetUp unloads any window left by an earlier
 * test, clears the shared module's globals, switches to virtual time with seed 1, and gives the
 * program a temporary folder of its own. That folder holds copies of the settings file, card sound
 * and songs from the assets. TearDown unloads again, so no window outlives its test. The helpers
 * drive the shown window through the event loop, and failStuckWait prints how the table stands
 * before it aborts.
 */
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QLatin1String>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "engine/cards.h"
#include "engine/modScopa.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/files.h"
#include "platform/core/random.h"
#include "platform/sound/audio.h"
#include "table/pictures.h"

QString assetsFolder() { return QStringLiteral(SPAZZA_ASSETS_DIR); }

// Polls in steps of 0.1 virtual seconds, at most 100 of them (ten seconds in all), and returns
// true at the first step after which the peak taken is zero.
bool letTheMixFallSilent() {
  for (int step = 0; step < 100; ++step) {
    platform::waitUntil([] { return false; }, platform::now() + 0.1);
    if (platform::audio::takePeak() == 0) return true;
  }
  return false;
}

namespace {
// Copies only the files directly inside `from`; subfolders are not followed.
void copyTree(const QString& from, const QString& to) {
  QDir src(from);
  QDir().mkpath(to);
  for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), QDir(to).filePath(f));
}

// The table as the player sees it, for a wait that can never end.
std::string tableState() {
  FrmScopa* t = frmscopaForm().peek();
  if (!t) return "the table is not loaded";
  const char* phases[] = {"\"\"", "\"gioco1\"", "\"selezione\""};
  std::string s = std::string("phase ") + phases[static_cast<int>(t->stato)] + ", turn " + std::to_string(t->turno) +
                  ", card played " + std::to_string(t->cartaGiocata) + " to make " + std::to_string(t->valoreGiocata) +
                  ", table";
  // Walks the table places in scanOrder, skips empty ones (code 0), and stars a card whose Tag is
  // "SEL".
  for (const TablePlace& p : scanOrder)
    if (const int code = t->tavolo[p.riga][p.colonna]; code != 0)
      s += " " + std::to_string(code) + (t->carta(code).Tag() == QLatin1String("SEL") ? "*" : "");
  s += " (* marked); a hand running: " + std::string(handRunning ? "yes" : "no") +
       ", a hand to score: " + (handToScore ? "yes" : "no");
  return s;
}

// The shared module as a fresh start of the program has it: a test that
// leaves a match, a hand or the mascots half-way leaves nothing to the next.
void resetModule() {
  // Each global of the module goes back to zero, false or empty, so a test never starts from
  // another test's match.
  std::fill(std::begin(mazzo), std::end(mazzo), 0);
  std::fill(std::begin(prese), std::end(prese), 0);
  carteGiocatore = 0;
  denariGiocatore = 0;
  settebelloGiocatore = false;
  std::fill(std::begin(scope), std::end(scope), 0);
  for (auto& side : settanta) std::fill(std::begin(side), std::end(side), 0);
  std::fill(std::begin(totSettanta), std::end(totSettanta), 0);
  vincitorePrimiera = 0;
  mazziere = 0;
  tipoPartita = 0;
  totGiocatore = 0;
  totComputer = 0;
  rigaPunti = 0;
  nomeGiocatore.clear();
  handToScore = false;
  handRunning = false;
  fotoGorilla = 0;
  giriGorilla = 0;
  fotoMaschera = 0;
  giriMaschera = 0;
}

void unloadAll() {
  if (frmscopaForm().isLoaded()) frmscopaForm().form().unload(platform::Form::vbFormCode);
  if (frmscoreForm().isLoaded()) frmscoreForm().form().unload(platform::Form::vbFormCode);
  platform::doEvents();  // the deferred deletions
}
}  // namespace

// The flush comes before abort because abort does not flush stdio buffers, and the failure text
// would otherwise be lost.
void failStuckWait(const std::string& why) {
  ADD_FAILURE() << "a wait can never end: " << why << "\n" << tableState();
  std::fflush(stdout);
  std::abort();
}

// These steps run before any test calls table(), whose first use runs the start-up that reads
// config.kzq. That start-up therefore sees the copied settings, the virtual clock and seed 1.
void GameFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  unloadAll();
  resetModule();
  forgetMissingPictures();
  platform::useVirtualTime();
  platform::useFixedSeed(1);
  platform::setIdleHook(nullptr);
  platform::setProgramFolder(dir_.path());
  const QString assets = assetsFolder();
  // dir_ is new for each test object, so these copies never meet an existing file, which
  // QFile::copy would not overwrite.
  QFile::copy(assets + "/config.kzq", dir_.filePath("config.kzq"));
  QFile::copy(assets + "/carta.wav", dir_.filePath("carta.wav"));
  copyTree(assets + "/music", dir_.filePath("music"));
}

void GameFixture::TearDown() {
  platform::setIdleHook(nullptr);
  unloadAll();
}

// Truncate ensures that shorter content leaves no tail of the earlier file, and an empty array
// leaves an empty file.
void GameFixture::writeSettings(const QByteArray& content) {
  QFile f(dir_.filePath("config.kzq"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// handRunning is true only around Show and its one pump, so the activation handled in that pump is
// ignored. It is false again afterwards.
void GameFixture::showTableAside() {
  handRunning = true;
  table().Show();
  pump();
  handRunning = false;
}

// The click targets the widget's centre, mapped into its top-level window's coordinates, because
// QTest clicks on the window handle. A hidden or missing widget fails the assertion instead.
void GameFixture::clickThroughWindow(const platform::Control& c) {
  QWidget* w = c.widget();
  ASSERT_NE(w, nullptr) << c.Name().toStdString() << " has no widget";
  ASSERT_TRUE(w->isVisible()) << c.Name().toStdString() << " is not on the screen";
  QWidget* window = w->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, w->rect().center()));
}

void GameFixture::pump() { platform::doEvents(); }

// waitUntil returns false once the deadline passes. The test is then marked failed, but the false
// is still returned so the caller can stop.
bool GameFixture::pumpUntil(const std::function<bool()>& cond, double seconds) {
  const bool ok = platform::waitUntil(cond, platform::now() + seconds);
  EXPECT_TRUE(ok) << "the condition did not come true within " << seconds << " virtual seconds";
  return ok;
}
