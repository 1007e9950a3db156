#include "scripted_player.h"

#include <QLatin1String>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cards.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "table/frmscopa.h"

namespace {
bool marked(FrmScopa& t, int code) { return t.carta(code).Tag() == QLatin1String("SEL"); }
bool near(float a, float b) { return std::fabs(a - b) < 0.5f; }

struct OnTable {
  int code;
  float left, top;
};

// The cards the player sees on the table, where they lie.
std::vector<OnTable> tableCards(FrmScopa& t) {
  std::vector<OnTable> cards;
  for (const TablePlace& p : scanOrder) {
    const int code = t.tavolo[p.riga][p.colonna];
    if (code != 0) cards.push_back({code, t.xPosto(p.colonna), t.yPosto(p.riga)});
  }
  return cards;
}
}  // namespace

ScriptedPlayer::ScriptedPlayer(unsigned seed) : rng_(seed) {}

ScriptedPlayer::~ScriptedPlayer() {
  if (!installed_) return;
  platform::setIdleHook(nullptr);
  platform::removeTimeListener(clockListener_);
}

void ScriptedPlayer::install() {
  platform::setIdleHook([this] { return act(); });
  clockListener_ = platform::addTimeListener([this](double, double) {
    FrmScopa* t = frmscopaForm().peek();
    if (clickQueued_ || !t || !t->GO.Visible()) return;
    clickQueued_ = true;
    platform::post([this, alive = std::weak_ptr<int>(alive_)] {
      if (alive.expired()) return;
      clickQueued_ = false;
      if (FrmScopa* table = frmscopaForm().peek()) pressStartScreen(*table);
    });
  });
  installed_ = true;
}

double ScriptedPlayer::uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

bool ScriptedPlayer::act() {
  FrmScopa* t = frmscopaForm().peek();
  if (!t) return false;
  if (pressStartScreen(*t)) return true;
  if (t->stato == Stato::gioco1 && t->cartaGiocata == 0) return playHandCard(*t);
  if (t->stato == Stato::selezione) return markTable(*t);
  return false;
}

bool ScriptedPlayer::pressStartScreen(FrmScopa& t) {
  if (!t.GO.Visible()) return false;
  if (gameType >= 0 && gameType <= 2 && !t.Option1(gameType).Value()) {
    t.Option1(gameType).click();
  } else {
    t.GO.click();
    ++goPresses;
  }
  return true;
}

void ScriptedPlayer::pressCard(FrmScopa& t, float left, float top) {
  // anywhere on the card, as a hand would land, clear of its edges
  const float w = t.larghezzaCarta, h = t.altezzaCarta;
  const float mx = std::min(2.0f, w / 4), my = std::min(2.0f, h / 4);
  const auto x = static_cast<float>(uniform(left + mx, left + w - mx));
  const auto y = static_cast<float>(uniform(top + my, top + h - my));
  t.pressMouse(x, y, 1);
}

bool ScriptedPlayer::playHandCard(FrmScopa& t) {
  const float w = t.larghezzaCarta, h = t.altezzaCarta;
  const float L = t.centroX - 1.5f * w - 6, top = 595 - h;
  // the slots still showing a card, and which card each shows
  std::vector<std::pair<float, int>> held;
  for (int k = 0; k < 3; ++k) {
    const float left = L + static_cast<float>(k) * (w + 6);
    if (t.Point(left + w / 2, top + h / 2) == verdeTavolo) continue;
    for (int code = 1; code <= 40; ++code)
      if (near(t.carta(code).Left(), left) && near(t.carta(code).Top(), top)) held.emplace_back(left, code);
  }
  if (held.empty()) return false;
  const auto& [left, code] = held[std::uniform_int_distribution<std::size_t>(0, held.size() - 1)(rng_)];
  played_ = code;
  planned_ = false;
  pressCard(t, left, top);
  ++handPresses;
  return true;
}

void ScriptedPlayer::planCapture(FrmScopa& t) {
  planned_ = true;
  target_.clear();
  wrongCard_ = 0;
  const std::vector<OnTable> cards = tableCards(t);
  const int value = cardValue(played_);

  // a card of the played value is taken alone: any one of them
  std::vector<int> same;
  for (const OnTable& c : cards)
    if (cardDigit(c.code) == cardDigit(played_)) same.push_back(c.code);
  if (!same.empty()) {
    target_.push_back(same[std::uniform_int_distribution<std::size_t>(0, same.size() - 1)(rng_)]);
  } else {
    // else any set of cards that adds up to it
    std::vector<int> candidates;
    for (const OnTable& c : cards)
      if (cardDigit(c.code) != 0 && cardDigit(c.code) <= value) candidates.push_back(c.code);
    std::vector<unsigned> sums;
    for (unsigned m = 1; m < (1u << candidates.size()); ++m) {
      int s = 0;
      for (std::size_t p = 0; p < candidates.size(); ++p)
        if (m & (1u << p)) s += cardDigit(candidates[p]);
      if (s == value) sums.push_back(m);
    }
    if (sums.empty()) {
      // the ace that sweeps: the whole table, which comes marked already
      for (const OnTable& c : cards) target_.push_back(c.code);
      return;
    }
    const unsigned m = sums[std::uniform_int_distribution<std::size_t>(0, sums.size() - 1)(rng_)];
    for (std::size_t p = 0; p < candidates.size(); ++p)
      if (m & (1u << p)) target_.push_back(candidates[p]);
  }

  // now and then a slip: a card that could never be the capture by itself
  if (uniform(0, 1) < wrongFirstChance) {
    std::vector<int> wrong;
    for (const OnTable& c : cards)
      if (std::find(target_.begin(), target_.end(), c.code) == target_.end() && cardValue(c.code) != value)
        wrong.push_back(c.code);
    if (!wrong.empty()) wrongCard_ = wrong[std::uniform_int_distribution<std::size_t>(0, wrong.size() - 1)(rng_)];
  }
}

namespace {
// How far the painted table at (left, top) is from a card's face: the face is
// drawn into a picture of the card's size on the surface, as the window draws
// it, and compared pixel by pixel; 0 where that very face is painted. Faces
// of one suit differ in a few strokes only, which a handful of sample points
// can miss.
long faceDistance(FrmScopa& t, int code, float left, float top) {
  const QImage& surface = t.surface();
  const double sx = surface.width() / static_cast<double>(t.ScaleWidth());
  const double sy = surface.height() / static_cast<double>(t.ScaleHeight());
  const int l = static_cast<int>(std::lround(left * sx)),
            r = static_cast<int>(std::lround((left + t.larghezzaCarta) * sx));
  const int y0 = static_cast<int>(std::lround(top * sy)),
            b = static_cast<int>(std::lround((top + t.altezzaCarta) * sy));
  const QRect painted = QRect(l, y0, r - l, b - y0).intersected(surface.rect());
  if (painted.isEmpty()) return std::numeric_limits<long>::max();

  QImage drawn(r - l, b - y0, QImage::Format_RGB32);
  {
    QPainter p(&drawn);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(drawn.rect(), t.carta(code).Picture());
  }
  // both are RGB32: read by scan line, as pixel() per point costs the whole
  // match benchmark a tenth of its speed
  long d = 0;
  for (int y = painted.top(); y <= painted.bottom(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(surface.constScanLine(y));
    const auto* c = reinterpret_cast<const QRgb*>(drawn.constScanLine(y - y0));
    for (int x = painted.left(); x <= painted.right(); ++x)
      d += std::abs(qRed(a[x]) - qRed(c[x - l])) + std::abs(qGreen(a[x]) - qGreen(c[x - l])) +
           std::abs(qBlue(a[x]) - qBlue(c[x - l]));
  }
  return d;
}
}  // namespace

bool ScriptedPlayer::markTable(FrmScopa& t) {
  // Someone else may have pressed a hand card, and the card this player put
  // down in an earlier move may still lie at the spot, as the images of
  // played cards do: the card in play is the one whose face is painted there.
  const float xSpot = t.centroX + 178, ySpot = t.centroY - t.altezzaCarta / 2;
  int best = 0;
  long bestDistance = 0;
  for (int code = 1; code <= 40; ++code) {
    if (!near(t.carta(code).Left(), xSpot) || !near(t.carta(code).Top(), ySpot)) continue;
    const long d = faceDistance(t, code, xSpot, ySpot);
    if (best == 0 || d < bestDistance) {
      best = code;
      bestDistance = d;
    }
  }
  if (best != 0 && best != played_) {
    played_ = best;
    planned_ = false;
  }
  if (played_ == 0) return false;  // came in after the card was chosen: nothing to go by
  if (!planned_) planCapture(t);
  const std::vector<OnTable> cards = tableCards(t);
  auto inTarget = [this](int code) { return std::find(target_.begin(), target_.end(), code) != target_.end(); };

  for (const OnTable& c : cards)
    if (c.code == wrongCard_ && !marked(t, c.code)) {
      wrongCard_ = 0;
      pressCard(t, c.left, c.top);
      ++wrongMarks;
      ++tablePresses;
      return true;
    }
  wrongCard_ = 0;
  // take back whatever is marked and should not be, then mark what is missing
  for (const OnTable& c : cards)
    if (marked(t, c.code) && !inTarget(c.code)) {
      pressCard(t, c.left, c.top);
      ++tablePresses;
      return true;
    }
  for (const OnTable& c : cards)
    if (!marked(t, c.code) && inTarget(c.code)) {
      pressCard(t, c.left, c.top);
      ++tablePresses;
      return true;
    }
  return false;
}
