// A form unloaded right after it was shown: its window still gets the
// activation the window system had queued, after the form itself is gone.
#include <gtest/gtest.h>

#include "platform/core/events.h"
#include "platform/forms/form.h"

namespace {
class Plain : public platform::Form {
 public:
  Plain() : platform::Form(9600, 7200) {}
};
}  // namespace

TEST(FormLifetime, AWindowActivatedAfterItsFormIsGoneTouchesNothing) {
  auto* f = new Plain;
  f->Show();
  EXPECT_TRUE(f->unload());
  // the form goes first, its window after; a use after free shows under the sanitizers
  for (int i = 0; i < 5; ++i) platform::doEvents();
  SUCCEED();
}
