// A control brought to the front stays there when a control shown later gets
// its widget: widgets are made on first show, and a new widget lands on top.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace {
class Sheet : public platform::Form {
 public:
  Sheet() : platform::Form(9600, 7200) {}
  platform::Label below{*this, "below"};
  platform::Image middle{*this, "middle"};
  platform::CommandButton top{*this, "top"};
  platform::Label late{*this, "late"};
};

int stackPlace(const platform::Form& f, const platform::Control& c) {
  return static_cast<int>(f.canvasWidget()->children().indexOf(c.widget()));
}
}  // namespace

TEST(ControlZOrder, ControlsBroughtToTheFrontStayInFrontOfLaterWidgets) {
  auto* f = new Sheet;
  f->below.setVisible(true);
  f->middle.setVisible(true);
  f->top.setVisible(true);
  f->middle.ZOrder();
  f->top.ZOrder();
  f->late.setVisible(true);  // its widget is made now

  EXPECT_LT(stackPlace(*f, f->late), stackPlace(*f, f->middle));
  EXPECT_LT(stackPlace(*f, f->middle), stackPlace(*f, f->top));
  EXPECT_LT(stackPlace(*f, f->below), stackPlace(*f, f->middle));

  f->late.ZOrder();  // and an explicit call still wins
  EXPECT_GT(stackPlace(*f, f->late), stackPlace(*f, f->top));
  f->unload();
}
