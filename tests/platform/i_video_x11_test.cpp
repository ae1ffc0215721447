// Full screen on a real X server without a window manager (Xvfb): the
// window must cover the display and show the frame. The test program runs
// this under xvfb-run (tests/CMakeLists.txt); in the headless run of every
// other test there is no X display and it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/i_video_sdl.h"

// The X headers last: their macros (None, Bool, Status) would clash with the
// test framework's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool OnX() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("DISPLAY") && driver && std::strcmp(driver, "x11") == 0;
}

struct xwindow_t {
  Display* display = nullptr;
  Window window = 0;
};

xwindow_t XOf(void* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// The screen's pixel at the centre of a w x h window at 0, 0, after the
// events are handled and the server has caught up (0 if it cannot be read).
unsigned long ShownCentre(const xwindow_t& x, int w, int h) {
  I_VideoPumpEvents(nullptr);
  XSync(x.display, False);
  XImage* img = XGetImage(x.display, DefaultRootWindow(x.display), w / 2, h / 2, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long pixel = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return pixel;
}

TEST(FullScreenOnX, BothFullScreenFormsCoverTheDisplayAndShowTheFrame) {
  if (!OnX()) GTEST_SKIP() << "needs an X display (SDL_VIDEODRIVER=x11), as under xvfb-run";
  std::string error;
  ASSERT_TRUE(I_VideoInit(error)) << error;
  int dw = 0, dh = 0;
  I_VideoDesktopSize(dw, dh);
  ASSERT_GT(dw, 0);
  for (int mode : {1, 0, 2}) {
    SCOPED_TRACE(mode);
    void* window = I_VideoCreateWindow("full screen test", 0, 0, mode == 1, error);
    ASSERT_NE(window, nullptr) << error;
    const int w = mode == 2 ? 640 : dw, h = mode == 2 ? 400 : dh;
    ASSERT_TRUE(I_VideoSetWindowMode(window, mode, 0, 0, w, h, error)) << error;
    ASSERT_TRUE(I_VideoCreateOutput(window, 320, 200, false, error)) << error;
    const std::vector<uint32_t> red(320 * 200, 0x00FF0000u);
    const xwindow_t x = XOf(window);
    ASSERT_NE(x.display, nullptr);
    // The X server handles a client's requests in order: after a round trip
    // the geometry is the one asked for.
    XSync(x.display, False);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.display, x.window, &a));
    EXPECT_EQ(a.width, w);
    EXPECT_EQ(a.height, h);
    EXPECT_EQ(a.map_state, IsViewable);
    // The frame reaches the screen (the window lies at 0, 0) within a
    // bounded number of presentations.
    unsigned long pixel = 0;
    for (int i = 0; i < 200 && (pixel & 0xFFFFFF) != 0xFF0000; i++) {
      ASSERT_TRUE(I_VideoPresent(red.data(), 320 * 4, 1));
      pixel = ShownCentre(x, w, h);
    }
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u);
    if (mode == 2) {
      // On a software renderer a frame drawn once is written straight into
      // the window's pixels; it reaches the screen the same way.
      I_VideoDestroyOutput();
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      ASSERT_TRUE(I_VideoCreateOutput(window, 320, 200, false, error)) << error;
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
      pixel = 0;
      for (int i = 0; i < 200 && (pixel & 0xFFFFFF) != 0x00FF00; i++) {
        uint32_t* out = nullptr;
        int32_t pitch = 0, ow = 0, oh = 0;
        ASSERT_TRUE(I_VideoBeginDirectFrame(out, pitch, ow, oh, 1));
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
        for (int32_t y = 0; y < oh; y++) std::fill_n(out + size_t(y) * size_t(pitch), ow, 0x0000FF00u);
        ASSERT_TRUE(I_VideoEndDirectFrame(1));
        EXPECT_EQ(I_VideoLastBlitCount(), 1);
        pixel = ShownCentre(x, w, h);
      }
      EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);
    }
    I_VideoDestroyOutput();
    I_VideoDestroyWindow(window);
  }
  I_VideoShutDown();
}

}  // namespace
