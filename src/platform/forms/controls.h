#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/forms/colour.h"

class QWidget;
class QAction;
class QMenu;

namespace platform {

class Form;

/// What every control has: a place in logical units, visibility, a text tag,
/// a z-order. Controls that are never shown need no widget; one is made the
/// first time the control becomes visible.
class Control {
 public:
  Control(Form& form, QString name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const QString& Name() const { return name_; }
  int Index() const { return index_; }
  void setIndex(int i) { index_ = i; }
  Form& form() const { return form_; }

  virtual float Left() const { return left_; }
  virtual float Top() const { return top_; }
  virtual float Width() const { return width_; }
  virtual float Height() const { return height_; }
  void Move(float left, float top);
  void Move(float left, float top, float width, float height);
  /// A design place in twips, converted to the form's logical units.
  void designPlace(float leftTwips, float topTwips, float widthTwips = -1, float heightTwips = -1);

  bool Visible() const { return visible_; }
  void setVisible(bool v);
  const QString& Tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }
  void ZOrder();  ///< bring to the front
  /// Presses on the control reach the form beneath it, as if it were not there.
  void setClickThrough();

  std::function<void()> onClick;

  QWidget* widget() const { return widget_; }
  void applyGeometry();
  /// Copies the design (picture, size, colours, font) of another control.
  virtual void copyDesign(const Control& other);

 protected:
  virtual QWidget* createWidget(QWidget* parent) = 0;
  virtual void refresh() {}  ///< pushes properties to the widget
  QWidget* ensureWidget();
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  Form& form_;
  QString name_;
  int index_ = -1;
  bool visible_ = false;
  bool clickThrough_ = false;
  QString tag_;
  QWidget* widget_ = nullptr;
  long zSerial_ = 0;
};

/// Font and colours of the controls that show text.
struct TextStyle {
  QString family = QStringLiteral("DejaVu Sans");  // stands in for "MS Sans Serif"
  double points = 9.6;
  bool bold = false;
  Colour fore = 0x000000;
  Colour back = 0xFFFFFF;
  bool opaque = true;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

/// A picture with a place. Without Stretch its size is the picture's own
/// pixel size (and its border's, if it has one); with Stretch the picture
/// fills the control's rectangle.
class Image : public Control {
 public:
  using Control::Control;
  const QImage& Picture() const;
  void setPicture(const QImage& p);
  /// A picture file read when it is first shown, measured or asked for (of
  /// an icon, the image of iconSize). False when there is no such file.
  bool setPictureFile(const QString& path, QSize iconSize = {});
  void setStretch(bool s);
  float Width() const override;
  float Height() const override;
  void copyDesign(const Control& other) override;

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;
  /// Pixels of border on each side of the picture.
  virtual int borderPixels() const { return 0; }

 private:
  QSize pictureSize() const;
  float unstretched(float designed, int pixels, double pixelsPerUnit) const;

  mutable QImage picture_;
  mutable QString pendingFile_;  // read into picture_ at first use
  QSize pendingIconSize_;
  bool stretch_ = false;
};

/// A picture box sized to its picture, with a background and an optional
/// sunken border two pixels wide round the picture.
class PictureBox : public Image {
 public:
  using Image::Image;
  Colour BackColor() const { return back_; }
  void setBackColor(Colour c);
  void setBorder(bool b);
  void copyDesign(const Control& other) override;

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;
  int borderPixels() const override { return border_ ? 2 : 0; }

 private:
  Colour back_ = 0xFFFFFF;
  bool border_ = false;
};

class Label : public Control {
 public:
  using Control::Control;
  const QString& Caption() const { return caption_; }
  void setCaption(const QString& c);
  TextStyle& style() { return style_; }
  const TextStyle& style() const { return style_; }
  void setForeColor(Colour c);
  void setFontSize(double points);
  void restyle();  ///< after changing style() directly
  void copyDesign(const Control& other) override;

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;
  QString caption_;
  TextStyle style_;
};

/// A multi-line text box; a click on it raises onClick, a change of its text onChange.
class TextBox : public Control {
 public:
  using Control::Control;
  QString Text() const { return text_; }
  void setText(const QString& t);
  TextStyle& style() { return style_; }
  void setScrollBar(bool vertical) { scroll_ = vertical; }
  std::function<void()> onChange;

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;

 private:
  QString text_;
  TextStyle style_;
  bool scroll_ = false;
};

class CommandButton : public Label {
 public:
  using Label::Label;
  void click();  ///< as a press of the button would

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;
};

/// One of a form's mutually exclusive options.
class OptionButton : public Label {
 public:
  using Label::Label;
  bool Value() const { return value_; }
  void setValue(bool v);
  void click();  ///< as a click on it would: selects it and raises onClick

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void refresh() override;

 private:
  bool value_ = false;
};

/// A menu of the menu bar, an item of a menu, or a command on the bar itself.
class MenuItem {
 public:
  MenuItem(QString name, QString caption);
  ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const QString& Name() const { return name_; }
  QString Caption() const;
  void setCaption(const QString& c);
  bool Checked() const;
  void setChecked(bool c);
  int Index() const { return index_; }
  void setIndex(int i) { index_ = i; }
  void add(MenuItem& item);  ///< makes this a menu holding item
  void click();              ///< as a choice of the item would
  std::function<void()> onClick;

  QAction* action() const;
  QMenu* menu() const { return menu_; }

 private:
  QString name_;
  QAction* action_;
  QMenu* menu_ = nullptr;
  int index_ = -1;
};

/// Controls of one kind under one name, addressed by index. A new element is
/// a hidden copy of the lowest element's design; one handler serves them all.
template <class T>
class ControlArray {
 public:
  ControlArray(Form& form, QString name) : form_(form), name_(std::move(name)) {}

  /// Creates element i (design time or run time); an existing one is kept.
  T& Load(int i) {
    auto it = items_.find(i);
    if (it != items_.end()) return *it->second;
    auto item = std::make_unique<T>(form_, name_);
    item->setIndex(i);
    if (!items_.empty()) item->copyDesign(*items_.begin()->second);
    T& ref = *item;
    items_[i] = std::move(item);
    wire(ref);
    return ref;
  }
  T& operator()(int i) {
    auto it = items_.find(i);
    if (it == items_.end()) throw std::out_of_range(name_.toStdString() + ": no element " + std::to_string(i));
    return *it->second;
  }
  bool exists(int i) const { return items_.count(i) != 0; }
  int UBound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
  int LBound() const { return items_.empty() ? 0 : items_.begin()->first; }
  int Count() const { return static_cast<int>(items_.size()); }
  void setOnClick(std::function<void(int)> handler) {
    onClick_ = std::move(handler);
    for (auto& [i, item] : items_) wire(*item);
  }

 private:
  void wire(T& item) {
    if (!onClick_) return;
    int i = item.Index();
    item.onClick = [this, i] { onClick_(i); };
  }
  Form& form_;
  QString name_;
  std::map<int, std::unique_ptr<T>> items_;
  std::function<void(int)> onClick_;
};

/// Menu items under one name (Music, Play rate).
class MenuArray {
 public:
  explicit MenuArray(QString name) : name_(std::move(name)) {}
  MenuItem& Load(int i, const QString& caption);
  MenuItem& operator()(int i);
  bool exists(int i) const { return items_.count(i) != 0; }
  int UBound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
  int LBound() const { return items_.empty() ? 0 : items_.begin()->first; }
  void setOnClick(std::function<void(int)> handler);

 private:
  QString name_;
  std::map<int, std::unique_ptr<MenuItem>> items_;
  std::function<void(int)> onClick_;
};

}  // namespace platform
