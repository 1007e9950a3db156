#include "platform/forms/form.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/core/events.h"
#include "platform/forms/controls.h"
#include "platform/forms/picture_files.h"
#include "platform/forms/surface_memory.h"
#include "platform/forms/window.h"

namespace platform {
namespace {
constexpr int twipsPerPixel = 12;
Form* active = nullptr;

xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  const auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  if (!reply) return XCB_NONE;
  xcb_window_t value = XCB_NONE;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

// Whether a window manager places and sizes the windows. Without one (the
// offscreen platform, a bare X server) a request to maximise is ignored and
// the window must size itself; with one, a size set by the program would
// become the size and place the window is restored to, and would fight the
// manager's frame.
bool windowManaged() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return true;  // other desktops always manage their windows
  // a manager announces itself with a window on the root that names itself
  xcb_connection_t* c = x11->connection();
  static const char name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
  if (!atom) return false;
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_window_t child = windowProperty(c, root, check);
  return child != XCB_NONE && windowProperty(c, child, check) == child;
}

// The work area of the window's screen, where a maximised frame lies.
QRect workArea(const QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

int qtButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

int qtShift(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}
}  // namespace

// ---------------------------------------------------------------- widgets

Canvas::Canvas(Form& form, QWidget* parent) : QWidget(parent), form_(form) { setAttribute(Qt::WA_OpaquePaintEvent); }

void Canvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (form_.surfaceBlank()) {
    // nothing drawn since the last clear: no surface is needed to show it
    p.fillRect(rect(), toQColor(form_.blankColour() & 0xFFFFFF));
  } else if (!form_.paintWithoutSurface(p)) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), form_.surface());
  }
  form_.onPainted();
}

void Canvas::mousePressEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  form_.onMousePressed(pos.x(), pos.y(), qtButton(e->button()), qtShift(e->modifiers()));
}

// The second press of a double-click comes as this event alone: the game
// takes one press, so that a quick player's card is not marked and unmarked.
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void Canvas::resizeEvent(QResizeEvent*) { form_.onCanvasResized(); }

FormWindow::FormWindow(Form& form) : form_(form) {}

void FormWindow::closeEvent(QCloseEvent* e) {
  if (programClose) {
    e->accept();
    return;
  }
  bool accept = true;
  form_.onCloseRequested(accept);
  if (accept)
    e->accept();
  else
    e->ignore();
}

bool FormWindow::event(QEvent* e) {
  // the form may be gone already while the window waits for its deferred deletion
  if (e->type() == QEvent::WindowActivate && !programClose) form_.onWindowActivated();
  return QMainWindow::event(e);
}

// ---------------------------------------------------------------- form

Form::Form(int designWidthTwips, int designHeightTwips)
    : designW_(static_cast<float>(designWidthTwips) / twipsPerPixel),
      designH_(static_cast<float>(designHeightTwips) / twipsPerPixel) {
  window_ = new FormWindow(*this);
  canvas_ = new Canvas(*this, window_);
  window_->setCentralWidget(canvas_);
  // the size a window manager gives back when the player restores the window
  window_->resize(designRect(workArea(window_)).size());
  layoutWhileHidden();
}

QRect Form::designRect(const QRect& avail) const {
  // no larger than the screen, at its middle
  QSize size(static_cast<int>(designW_), static_cast<int>(designH_));
  if (!avail.isEmpty()) size = size.boundedTo(avail.size());
  return QRect(avail.topLeft() + QPoint((avail.width() - size.width()) / 2, (avail.height() - size.height()) / 2),
               size);
}

Form::~Form() {
  if (active == this) active = nullptr;
  if (onDestroyed_) onDestroyed_();
  // controls are members of the derived form and are gone already
  window_->programClose = true;
  window_->hide();
  window_->deleteLater();
}

void Form::setCaption(const QString& caption) { window_->setWindowTitle(caption); }
QString Form::Caption() const { return window_->windowTitle(); }
void Form::setIcon(const QImage& icon) { window_->setWindowIcon(QIcon(QPixmap::fromImage(icon))); }

void Form::Show() {
  if (WindowState() == vbMaximized) setWindowState(vbMaximized);  // no window manager may do it
  window_->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    window_->raise();
    window_->activateWindow();
  }
  if (active != this) raiseActivation();
}

bool Form::Visible() const { return window_->isVisible(); }

int Form::WindowState() const {
  const auto s = window_->windowState();
  if (s & Qt::WindowMinimized) return vbMinimized;
  if (s & Qt::WindowMaximized) return vbMaximized;
  return vbNormal;
}

void Form::setWindowState(int state) {
  switch (state) {
    case vbMinimized:
      window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
      break;
    case vbMaximized: {
      if (const QRect avail = workArea(window_); !windowManaged() && window_->frameGeometry().size() != avail.size())
        window_->setGeometry(avail);
      window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      break;
    }
    default:
      window_->setWindowState(Qt::WindowNoState);
      // without a window manager nothing gives the window back its own size
      if (!windowManaged()) window_->setGeometry(designRect(workArea(window_)));
  }
  layoutWhileHidden();
  onCanvasResized();
}

void Form::layoutWhileHidden() {
  // Qt lays a hidden window out only when it is shown; a form loaded hidden
  // (the score sheet, a table under test) must have its drawing area now
  if (window_->isVisible()) return;
  if (QLayout* l = window_->layout()) l->setGeometry(QRect(QPoint(0, 0), window_->size()));
}

void Form::userActivate() {
  if (!window_->isVisible()) return;
  if (active != this) raiseActivation();
}

void Form::afterFirstFrame(std::function<void()> fn) {
  if (framePainted_)
    post([fn = std::move(fn), alive = std::weak_ptr<int>(aliveToken())] {
      if (!alive.expired()) fn();
    });
  else
    afterFirstFrame_.push_back(std::move(fn));
}

void Form::onPainted() {
  if (framePainted_) return;
  framePainted_ = true;
  // posted: the painted frame goes to the screen when this paint returns
  for (auto& fn : std::exchange(afterFirstFrame_, {})) afterFirstFrame(std::move(fn));
}

void Form::raiseActivation() {
  active = this;
  // through the queue: the activation handler may run a whole hand
  post([this, alive = std::weak_ptr<int>(aliveToken())] {
    if (!alive.expired() && active == this && !unloaded_) Form_Activate();
  });
}

void Form::onWindowActivated() {
  if (active != this && !unloaded_ && window_->isVisible()) raiseActivation();
}

bool Form::unload(int mode) {
  if (unloaded_) return true;
  int cancel = 0;
  Form_QueryUnload(cancel, mode);
  if (cancel) return false;
  Form_Unload(cancel);
  if (cancel) return false;
  unloaded_ = true;
  if (active == this) active = nullptr;
  window_->programClose = true;
  window_->hide();
  if (onDestroyed_) {
    onDestroyed_();
    onDestroyed_ = nullptr;
  }
  // deleted from the queue: the handler that unloaded us is still running
  post([this] { delete this; });
  return true;
}

void Form::onCloseRequested(bool& accept) { accept = unload(vbFormControlMenu); }

// ---------------------------------------------------------------- scale

void Form::setScaleWidth(float w) {
  scaleW_ = w;
  layoutControls();
}
void Form::setScaleHeight(float h) {
  scaleH_ = h;
  layoutControls();
}
float Form::ScaleWidth() const { return scaleW_ > 0 ? scaleW_ : static_cast<float>(canvas_->width()); }
float Form::ScaleHeight() const { return scaleH_ > 0 ? scaleH_ : static_cast<float>(canvas_->height()); }
QSize Form::outerPixels() const {
  // A maximised window's frame fills the screen's work area, whatever was
  // last heard of the frame: a window manager maximises a window some time
  // after it is shown, and may tell of its frame's new extents later still.
  return WindowState() == vbMaximized ? workArea(window_).size() : window_->frameGeometry().size();
}

float Form::Width() const { return static_cast<float>(outerPixels().width() * twipsPerPixel); }
float Form::Height() const { return static_cast<float>(outerPixels().height() * twipsPerPixel); }

double Form::pixelsPerUnitX() const { return canvas_->width() / static_cast<double>(ScaleWidth()); }
double Form::pixelsPerUnitY() const { return canvas_->height() / static_cast<double>(ScaleHeight()); }

double Form::fullSizePixelsPerUnitX() const {
  return drawingPixels().width() / canvas_->devicePixelRatioF() / ScaleWidth();
}
double Form::fullSizePixelsPerUnitY() const {
  return drawingPixels().height() / canvas_->devicePixelRatioF() / ScaleHeight();
}

float Form::twipsToUnitsX(float twips) const { return twips / twipsPerPixel * 800.0f / designW_; }
float Form::twipsToUnitsY(float twips) const { return twips / twipsPerPixel * 600.0f / designH_; }

void Form::onCanvasResized() {
  // Learnt from the window itself, frame and bars as the window manager
  // gives them to a maximised window. Only while the frame fills the screen:
  // a window manager may tell of the state before it moves the frame.
  const QScreen* screen = window_->screen();
  if (screen && window_->isVisible() && WindowState() == vbMaximized &&
      window_->frameGeometry().size() == screen->availableGeometry().size()) {
    maximisedPixels_ = canvasPixels();
    maximisedOn_ = screen->availableGeometry().size();
  }
  if (WindowState() != vbMinimized) Form_Resize();
  layoutControls();
}

void Form::layoutControls() {
  for (Control* c : controls_) c->applyGeometry();
}

// ---------------------------------------------------------------- surface

QSize Form::canvasPixels() const {
  const qreal dpr = canvas_->devicePixelRatioF();
  return {std::max(1, static_cast<int>(std::lround(canvas_->width() * dpr))),
          std::max(1, static_cast<int>(std::lround(canvas_->height() * dpr)))};
}

QSize Form::largestCanvasPixels() const {
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize avail = screen->availableGeometry().size();
  if (avail == maximisedOn_) return maximisedPixels_;
  // not yet seen maximised on this screen: the screen less the frame and
  // the menu bar as they are now
  const QSize frame = window_->frameGeometry().size() - window_->size();
  const QSize bars = window_->size() - canvas_->size();
  const QSize client = avail - frame - bars;
  const qreal dpr = canvas_->devicePixelRatioF();
  return {static_cast<int>(std::lround(client.width() * dpr)), static_cast<int>(std::lround(client.height() * dpr))};
}

QSize Form::drawingPixels() const {
  // a window larger than its screen allows keeps its own size
  return canvasPixels().expandedTo(largestCanvasPixels());
}

void Form::ensureSurface() const {
  // a drawing of waiting strokes alone is still blank beneath them
  if (!surface_.isNull() && !surfaceBlank_ && pending_.empty()) return;  // never rescaled under a drawing
  if (const QSize want = drawingPixels(); surface_.size() != want) {
    surface_ = QImage();  // the old one goes first: one surface's memory at a time
    surface_ = freshSurface(want);
    surface_.fill(toQColor(blankColour_ & 0xFFFFFF));
  }
  if (pending_.empty()) return;
  QPainter p(&surface_);
  drawStrokes(p, surface_.size(), std::exchange(pending_, {}));
}

void Form::drawStrokes(QPainter& p, QSize pixels, const std::vector<Stroke>& strokes) const {
  // as surfaceX and surfaceY compute, to the last bit, for a surface of that size
  auto sx = [&](float x) { return x * pixels.width() / static_cast<double>(ScaleWidth()); };
  auto sy = [&](float y) { return y * pixels.height() / static_cast<double>(ScaleHeight()); };
  for (const Stroke& s : strokes) {
    switch (s.kind) {
      case Stroke::Kind::line:
        p.setPen(QPen(toQColor(s.colour), 0));
        p.drawLine(QPointF(std::floor(sx(s.x1)) + 0.5, std::floor(sy(s.y1)) + 0.5),
                   QPointF(std::floor(sx(s.x2)) + 0.5, std::floor(sy(s.y2)) + 0.5));
        break;
      case Stroke::Kind::text:
        p.setPen(QPen(toQColor(s.colour), 0));
        p.setFont(s.font);
        p.drawText(QPointF(sx(s.x1), sy(s.y1) + QFontMetrics(s.font).ascent()), s.text);
        break;
      case Stroke::Kind::box: {
        p.setPen(QPen(toQColor(s.colour), 0));
        p.setBrush(Qt::NoBrush);
        const QRect r = pixelRect(pixels, s.x1, s.y1, s.x2, s.y2);
        p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1));
        break;
      }
      case Stroke::Kind::filledBox:
        p.fillRect(pixelRect(pixels, s.x1, s.y1, s.x2, s.y2), toQColor(s.colour));
        break;
      case Stroke::Kind::picture: {
        const int l = static_cast<int>(std::lround(sx(s.x1))), t = static_cast<int>(std::lround(sy(s.y1)));
        const int r = static_cast<int>(std::lround(sx(s.x2))), b = static_cast<int>(std::lround(sy(s.y2)));
        if (r <= l || b <= t) break;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(l, t, r - l, b - t), asDrawn(s.picture));
        p.restore();
        break;
      }
    }
  }
}

// In pixels of a surface of that size, with room for antialiasing.
QRect Form::strokesBounds(QSize pixels) const {
  static const QImage device(1, 1, QImage::Format_RGB32);  // measures text as a surface draws it
  const double sx = pixels.width() / static_cast<double>(ScaleWidth());
  const double sy = pixels.height() / static_cast<double>(ScaleHeight());
  QRectF bounds;
  for (const Stroke& s : pending_) {
    if (s.kind == Stroke::Kind::text) {
      const QPointF at(s.x1 * sx, s.y1 * sy + QFontMetrics(s.font).ascent());
      bounds |= QFontMetricsF(s.font, &device).boundingRect(s.text).translated(at);
    } else {
      bounds |= QRectF(QPointF(s.x1 * sx, s.y1 * sy), QPointF(s.x2 * sx, s.y2 * sy)).normalized();
    }
  }
  return bounds.toAlignedRect().adjusted(-4, -4, 4, 4);
}

bool Form::paintWithoutSurface(QPainter& p) const {
  // one to one only: a surface shown scaled is smoothed as a whole
  const QSize pixels = drawingPixels();
  if (pending_.empty() || canvas_->devicePixelRatioF() != 1 || canvasPixels() != pixels) return false;
  const QColor ground = toQColor(blankColour_ & 0xFFFFFF);
  // Lines, boxes and pictures come out on the window as on a surface, to the
  // pixel: drawn straight, whatever they cover. Text is smoothed against what
  // lies beneath it, which the window may hold otherwise than a surface.
  if (std::none_of(pending_.begin(), pending_.end(), [](const Stroke& s) { return s.kind == Stroke::Kind::text; })) {
    p.fillRect(QRect(QPoint(0, 0), pixels), ground);
    drawStrokes(p, pixels, pending_);
    return true;
  }
  const QRect bounds = strokesBounds(pixels).intersected(QRect(QPoint(0, 0), pixels));
  // a small piece of surface under the strokes, drawn as the surface would draw them
  if (bounds.width() * bounds.height() > pixels.width() * pixels.height() / 8) return false;
  p.fillRect(QRect(QPoint(0, 0), pixels), ground);
  if (bounds.isEmpty()) return true;
  QImage piece(bounds.size(), QImage::Format_RGB32);
  piece.fill(ground);
  {
    QPainter q(&piece);
    q.translate(-bounds.topLeft());
    drawStrokes(q, pixels, pending_);
  }
  p.drawImage(bounds.topLeft(), piece);
  return true;
}

double Form::surfaceX(float x) const { return x * surface_.width() / static_cast<double>(ScaleWidth()); }
double Form::surfaceY(float y) const { return y * surface_.height() / static_cast<double>(ScaleHeight()); }

void Form::touched() {
  surfaceBlank_ = false;
  canvas_->update();
  frameDrawn();
}

void Form::setBackColor(Colour c) {
  backColor_ = c;
  Cls();
}

void Form::setFont(const QString& family, double points, bool bold) {
  fontFamily_ = family;
  fontPoints_ = points;
  fontBold_ = bold;
}

void Form::Cls() {
  blankColour_ = backColor_;
  // a new drawing: a surface of another size than the window now calls for
  // is dropped, to be made afresh when first needed
  if (!surface_.isNull() && surface_.size() != drawingPixels()) surface_ = QImage();
  if (!surface_.isNull()) surface_.fill(toQColor(backColor_ & 0xFFFFFF));
  pending_ = {};  // a wipe's worth of room is not kept for what follows
  touched();
  surfaceBlank_ = true;
}

void Form::addStroke(Stroke stroke) {
  // a wipe's worth of strokes, and some more, waits on a blank surface;
  // boxes and pictures only while there is no surface at all, for once a
  // hand has made one they are drawn at once, as they were
  constexpr size_t mostPending = 4096;
  const bool lineOrText = stroke.kind == Stroke::Kind::line || stroke.kind == Stroke::Kind::text;
  if ((surfaceBlank_ || !pending_.empty()) && pending_.size() < mostPending && (lineOrText || surface_.isNull())) {
    pending_.push_back(std::move(stroke));
  } else {
    ensureSurface();
    QPainter p(&surface_);
    drawStrokes(p, surface_.size(), {std::move(stroke)});
  }
  touched();
}

void Form::line(float x1, float y1, float x2, float y2, Colour c) {
  addStroke({x1, y1, x2, y2, c, Stroke::Kind::line, {}, {}, {}});
}

QRect Form::pixelRect(QSize pixels, float x1, float y1, float x2, float y2) const {
  // both corners included, as the old surface drew them
  auto sx = [&](float x) {
    return static_cast<int>(std::lround(x * pixels.width() / static_cast<double>(ScaleWidth())));
  };
  auto sy = [&](float y) {
    return static_cast<int>(std::lround(y * pixels.height() / static_cast<double>(ScaleHeight())));
  };
  return QRect(QPoint(sx(std::min(x1, x2)), sy(std::min(y1, y2))), QPoint(sx(std::max(x1, x2)), sy(std::max(y1, y2))));
}

void Form::box(float x1, float y1, float x2, float y2, Colour c) {
  addStroke({x1, y1, x2, y2, c, Stroke::Kind::box, {}, {}, {}});
}

void Form::filledBox(float x1, float y1, float x2, float y2, Colour c) {
  addStroke({x1, y1, x2, y2, c, Stroke::Kind::filledBox, {}, {}, {}});
}

void Form::paintPicture(const QImage& picture, float left, float top, float width, float height) {
  if (picture.isNull()) return;
  addStroke({left, top, left + width, top + height, 0, Stroke::Kind::picture, {}, {}, picture});
}

Colour Form::Point(float x, float y) const {
  ensureSurface();
  const int px = static_cast<int>(std::floor(surfaceX(x)));
  const int py = static_cast<int>(std::floor(surfaceY(y)));
  if (px < 0 || py < 0 || px >= surface_.width() || py >= surface_.height()) return -1;
  return fromQColor(QColor(surface_.pixel(px, py)));
}

void Form::print(float x, float y, const QString& text) {
  QFont f(fontFamily_);
  f.setPointSizeF(fontPoints_ * canvas_->devicePixelRatioF());
  f.setBold(fontBold_);
  addStroke({x, y, x, y, foreColor_, Stroke::Kind::text, text, f, {}});
}

// ---------------------------------------------------------------- controls, input

QMenuBar* Form::menuBar() { return window_->menuBar(); }

MenuItem& Form::addMenu(MenuItem& menu) {
  window_->menuBar()->addAction(menu.action());
  return menu;
}

QWidget* Form::canvasWidget() const { return canvas_; }

void Form::registerControl(Control* c) { controls_.push_back(c); }
void Form::unregisterControl(Control* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void Form::onMousePressed(double px, double py, int button, int shift) {
  // the centre of the pressed pixel, so that Point() reads that very pixel
  const double x = (px + 0.5) / pixelsPerUnitX();
  const double y = (py + 0.5) / pixelsPerUnitY();
  Form_MouseDown(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void Form::pressMouse(float x, float y, int button) { Form_MouseDown(button, 0, x, y); }

std::shared_ptr<int> Form::aliveToken() {
  if (!alive_) alive_ = std::make_shared<int>(0);
  return alive_;
}

Form* activeForm() { return active; }

}  // namespace platform
