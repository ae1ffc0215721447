// Where the window layer puts a message box.
#include "platform/i_video_sdl.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxPlace, CentredOnTheDisplayUnlessTheParentCanHoldIt) {
  const screenrect_t display{0, 0, 1920, 1080};
  struct case_t {
    const char* what;
    bool hasparent;
    screenrect_t parent;
    bool onparent;
    int x, y;
  };
  // The place is a centre point. The normal window gives 100 + 800 / 2 = 500 and 50 + 600 / 2 =
  // 350; the one past the right edge ends at 1500 + 800 = 2300, beyond 1920, so the display's
  // centre is used.
  const case_t cases[] = {
      {"no parent", false, {0, 0, 0, 0}, false, 960, 540},
      {"the 1 x 1 window before the output sizes it", true, {0, 0, 1, 1}, false, 960, 540},
      {"a window partly off the display", true, {-300, 100, 800, 600}, false, 960, 540},
      {"a window past the right edge", true, {1500, 100, 800, 600}, false, 960, 540},
      {"a normal window", true, {100, 50, 800, 600}, true, 500, 350},
      {"a full-screen window", true, {0, 0, 1920, 1080}, true, 960, 540},
  };
  for (const case_t& c : cases) {
    const messageboxplace_t p = I_PlaceMessageBox(c.hasparent ? &c.parent : nullptr, display);
    EXPECT_EQ(p.onparent, c.onparent) << c.what;
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
  }
  // A second display to the right of the first.
  const messageboxplace_t p = I_PlaceMessageBox(nullptr, screenrect_t{1920, 0, 1280, 1024});
  // The display's own origin counts: 1920 + 1280 / 2 = 2560 across and 0 + 1024 / 2 = 512 down.
  EXPECT_EQ(p.x, 2560);
  EXPECT_EQ(p.y, 512);
}

}  // namespace
