#include "platform/forms/controls.h"

#include <qdrawutil.h>

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/picture_files.h"

namespace platform {
namespace {
long zCounter = 0;

// A picture shown at its place; a press on it is the control's click.
class PictureWidget : public QWidget {
 public:
  PictureWidget(Control& c, QWidget* parent) : QWidget(parent), control_(c) {}
  QImage picture;
  bool stretch = false;
  int border = 0;  // pixels on each side
  QColor back = Qt::white;
  bool fillBack = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (fillBack) p.fillRect(rect(), back);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect inside = rect().adjusted(border, border, -border, -border);
    if (!picture.isNull()) {
      const QImage drawn = asDrawn(picture);
      if (stretch)
        p.drawImage(inside, drawn);
      else
        p.drawImage(QRectF(inside.topLeft(), QSizeF(drawn.size())), drawn);
    }
    if (border > 0) qDrawWinPanel(&p, rect(), palette(), true);
  }
  void mousePressEvent(QMouseEvent*) override {
    if (control_.onClick) control_.onClick();
  }
  // the second press of a double-click is no new press
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }

 private:
  Control& control_;
};

// A button or an option is a bar: a press anywhere on it is its click, not
// only on its caption and mark, and a double-click is one click.
template <class Button>
class WholeButton : public Button {
 public:
  using Button::Button;

 protected:
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// Clicks on a text box reach the game (a click closes the rules).
class ClickFilter : public QObject {
 public:
  ClickFilter(Control& c, QObject* parent) : QObject(parent), control_(c) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && control_.onClick) control_.onClick();
    return false;
  }

 private:
  Control& control_;
};

QFont fontOf(const TextStyle& s) {
  QFont f(s.family);
  f.setPointSizeF(s.points);
  f.setBold(s.bold);
  return f;
}

void paletteOf(QWidget* w, const TextStyle& s) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, toQColor(s.fore));
  pal.setColor(QPalette::Text, toQColor(s.fore));
  pal.setColor(QPalette::ButtonText, toQColor(s.fore));
  pal.setColor(QPalette::Window, toQColor(s.back));
  pal.setColor(QPalette::Base, toQColor(s.back));
  pal.setColor(QPalette::Button, toQColor(s.back));
  w->setPalette(pal);
  w->setAutoFillBackground(s.opaque);
  w->setFont(fontOf(s));
}
}  // namespace

// ---------------------------------------------------------------- control

Control::Control(Form& form, QString name) : form_(form), name_(std::move(name)) { form_.registerControl(this); }

Control::~Control() {
  form_.unregisterControl(this);
  delete widget_;
}

void Control::Move(float left, float top) { Move(left, top, width_, height_); }

void Control::Move(float left, float top, float width, float height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  applyGeometry();
}

void Control::designPlace(float leftTwips, float topTwips, float widthTwips, float heightTwips) {
  Move(form_.twipsToUnitsX(leftTwips), form_.twipsToUnitsY(topTwips),
       widthTwips < 0 ? width_ : form_.twipsToUnitsX(widthTwips),
       heightTwips < 0 ? height_ : form_.twipsToUnitsY(heightTwips));
}

void Control::setVisible(bool v) {
  visible_ = v;
  if (v) ensureWidget();
  if (widget_) widget_->setVisible(v);
}

void Control::ZOrder() {
  zSerial_ = ++zCounter;
  ensureWidget()->raise();
}

void Control::setClickThrough() {
  clickThrough_ = true;
  if (widget_) widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget* Control::ensureWidget() {
  if (!widget_) {
    widget_ = createWidget(form_.canvasWidget());
    widget_->setVisible(false);
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough_);
    refresh();
    applyGeometry();
    // a widget made late lands on top of its siblings: what was brought to
    // the front before goes back in front of it, in its order
    std::vector<Control*> front;
    for (Control* c : form_.Controls())
      if (c != this && c->widget_ && c->zSerial_ > zSerial_) front.push_back(c);
    std::sort(front.begin(), front.end(), [](Control* a, Control* b) { return a->zSerial_ < b->zSerial_; });
    for (Control* c : front) c->widget_->raise();
    widget_->setVisible(visible_);
  }
  return widget_;
}

void Control::applyGeometry() {
  if (!widget_) return;
  const double sx = form_.pixelsPerUnitX(), sy = form_.pixelsPerUnitY();
  const int l = static_cast<int>(std::lround(Left() * sx));
  const int t = static_cast<int>(std::lround(Top() * sy));
  const int w = std::max(1, static_cast<int>(std::lround(Width() * sx)));
  const int h = std::max(1, static_cast<int>(std::lround(Height() * sy)));
  widget_->setGeometry(l, t, w, h);
}

void Control::copyDesign(const Control& other) {
  width_ = other.width_;
  height_ = other.height_;
  left_ = other.left_;
  top_ = other.top_;
}

// ---------------------------------------------------------------- image

const QImage& Image::Picture() const {
  if (!pendingFile_.isEmpty()) {
    picture_ = readPictureFile(pendingFile_, pendingIconSize_);
    pendingFile_.clear();
  }
  return picture_;
}

// Asked for when the control is placed or measured, which comes just before
// it is shown: the picture is read then, and its size with it.
QSize Image::pictureSize() const { return Picture().size(); }

void Image::setPicture(const QImage& p) {
  picture_ = p;
  pendingFile_.clear();
  refresh();
  applyGeometry();
}

bool Image::setPictureFile(const QString& path, QSize iconSize) {
  // most pictures wait in the wings (40 faces, the mascots' frames): reading
  // them all before the first frame, even for their sizes, would hold the
  // window back
  if (!QFileInfo(path).isFile()) {
    setPicture(QImage());
    return false;
  }
  picture_ = QImage();
  pendingFile_ = path;
  pendingIconSize_ = iconSize;
  refresh();
  applyGeometry();
  return true;
}

void Image::setStretch(bool s) {
  stretch_ = s;
  refresh();
  applyGeometry();
}

float Image::unstretched(float designed, int pixels, double pixelsPerUnit) const {
  if (stretch_ || pictureSize().isEmpty()) return designed;
  return static_cast<float>((pixels + 2 * borderPixels()) / pixelsPerUnit);
}

float Image::Width() const { return unstretched(width_, pictureSize().width(), form().pixelsPerUnitX()); }
float Image::Height() const { return unstretched(height_, pictureSize().height(), form().pixelsPerUnitY()); }

void Image::copyDesign(const Control& other) {
  Control::copyDesign(other);
  if (auto* o = dynamic_cast<const Image*>(&other)) {
    picture_ = o->picture_;
    pendingFile_ = o->pendingFile_;
    pendingIconSize_ = o->pendingIconSize_;
    stretch_ = o->stretch_;
  }
}

QWidget* Image::createWidget(QWidget* parent) { return new PictureWidget(*this, parent); }

void Image::refresh() {
  if (auto* w = dynamic_cast<PictureWidget*>(widget())) {
    // Shown as it is, a picture may repaint many times a second (the
    // mascots): it is kept ready to draw. Shown scaled, it is drawn seldom.
    if (!stretch_) picture_ = asDrawn(Picture());
    w->picture = Picture();
    w->stretch = stretch_;
    w->update();
  }
}

void PictureBox::setBackColor(Colour c) {
  back_ = c;
  refresh();
}

void PictureBox::setBorder(bool b) {
  border_ = b;
  refresh();
}

void PictureBox::copyDesign(const Control& other) {
  Image::copyDesign(other);
  if (auto* o = dynamic_cast<const PictureBox*>(&other)) {
    back_ = o->back_;
    border_ = o->border_;
  }
}

QWidget* PictureBox::createWidget(QWidget* parent) { return Image::createWidget(parent); }

void PictureBox::refresh() {
  Image::refresh();
  if (auto* w = dynamic_cast<PictureWidget*>(widget())) {
    w->back = toQColor(back_);
    w->fillBack = true;
    w->border = borderPixels();
    w->update();
  }
}

// ---------------------------------------------------------------- label

void Label::setCaption(const QString& c) {
  caption_ = c;
  refresh();
}

void Label::setForeColor(Colour c) {
  style_.fore = c;
  refresh();
}

void Label::setFontSize(double points) {
  style_.points = points;
  refresh();
}

void Label::restyle() { refresh(); }

void Label::copyDesign(const Control& other) {
  Control::copyDesign(other);
  if (auto* o = dynamic_cast<const Label*>(&other)) style_ = o->style_;
}

QWidget* Label::createWidget(QWidget* parent) { return new QLabel(parent); }

void Label::refresh() {
  if (auto* l = dynamic_cast<QLabel*>(widget())) {
    l->setText(caption_);
    l->setAlignment(style_.align);
    paletteOf(l, style_);
  }
}

// ---------------------------------------------------------------- text box

void TextBox::setText(const QString& t) {
  const bool changed = t != text_;
  text_ = t;
  refresh();
  if (changed && onChange) onChange();
}

QWidget* TextBox::createWidget(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  e->setReadOnly(true);
  e->viewport()->installEventFilter(new ClickFilter(*this, e));
  return e;
}

void TextBox::refresh() {
  if (auto* e = dynamic_cast<QPlainTextEdit*>(widget())) {
    if (e->toPlainText() != text_) e->setPlainText(text_);
    e->setVerticalScrollBarPolicy(scroll_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paletteOf(e, style_);
  }
}

// ---------------------------------------------------------------- buttons

void CommandButton::click() {
  if (onClick) onClick();
}

QWidget* CommandButton::createWidget(QWidget* parent) {
  auto* b = new WholeButton<QPushButton>(parent);
  QObject::connect(b, &QPushButton::clicked, [this] { click(); });
  return b;
}

void CommandButton::refresh() {
  if (auto* b = dynamic_cast<QPushButton*>(widget())) {
    b->setText(caption_);
    paletteOf(b, style_);
  }
}

void OptionButton::setValue(bool v) {
  value_ = v;
  if (v) {
    // one option of a form at a time
    for (Control* c : form().Controls())
      if (auto* o = dynamic_cast<OptionButton*>(c); o && o != this && o->value_) {
        o->value_ = false;
        o->refresh();
      }
  }
  refresh();
}

void OptionButton::click() {
  setValue(true);
  if (onClick) onClick();
}

QWidget* OptionButton::createWidget(QWidget* parent) {
  auto* r = new WholeButton<QRadioButton>(parent);
  r->setAutoExclusive(false);  // the control keeps the one selection itself
  QObject::connect(r, &QRadioButton::clicked, [this] { click(); });
  return r;
}

void OptionButton::refresh() {
  if (auto* r = dynamic_cast<QRadioButton*>(widget())) {
    r->setText(caption_);
    r->setChecked(value_);
    paletteOf(r, style_);
  }
}

// ---------------------------------------------------------------- menus

MenuItem::MenuItem(QString name, QString caption) : name_(std::move(name)), action_(new QAction(caption)) {
  QObject::connect(action_, &QAction::triggered, [this](bool checked) {
    // Qt toggles a checkable item on its own; only the game sets the marks
    if (action_->isCheckable()) action_->setChecked(!checked);
    click();
  });
}

MenuItem::~MenuItem() {
  delete menu_;
  delete action_;
}

QString MenuItem::Caption() const { return action()->text(); }

void MenuItem::setCaption(const QString& c) {
  action_->setText(c);
  if (menu_) menu_->setTitle(c);
}

bool MenuItem::Checked() const { return action_->isChecked(); }

void MenuItem::setChecked(bool c) {
  // Only a checked item is checkable: styles draw an empty box beside an
  // unchecked checkable item, and an item would then look different after
  // its mark was cleared than before it was ever set.
  action_->setCheckable(c);
  action_->setChecked(c);
}

void MenuItem::add(MenuItem& item) {
  if (!menu_) menu_ = new QMenu(action_->text());
  menu_->addAction(item.action());
}

QAction* MenuItem::action() const { return menu_ ? menu_->menuAction() : action_; }

void MenuItem::click() {
  if (onClick) onClick();
}

MenuItem& MenuArray::Load(int i, const QString& caption) {
  auto& slot = items_[i];
  if (!slot) {
    slot = std::make_unique<MenuItem>(name_, caption);
    slot->setIndex(i);
    if (onClick_) slot->onClick = [this, i] { onClick_(i); };
  }
  return *slot;
}

MenuItem& MenuArray::operator()(int i) {
  auto it = items_.find(i);
  if (it == items_.end()) throw std::out_of_range(name_.toStdString() + ": no item " + std::to_string(i));
  return *it->second;
}

void MenuArray::setOnClick(std::function<void(int)> handler) {
  onClick_ = std::move(handler);
  for (auto& [i, item] : items_) item->onClick = [this, i = i] { onClick_(i); };
}

}  // namespace platform
