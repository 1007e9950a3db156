#pragma once
// Internal: the Qt widgets behind a Form. Thin adapters that convert Qt's
// events into the form's handlers.
#include <QMainWindow>
#include <QWidget>

namespace platform {
class Form;

class Canvas : public QWidget {
 public:
  Canvas(Form& form, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Form& form_;
};

class FormWindow : public QMainWindow {
 public:
  explicit FormWindow(Form& form);
  bool programClose = false;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  Form& form_;
};

}  // namespace platform
