/*
 * Drives the video output without a real display: pictures go through the 2D layer into the frame,
 * I_FinishUpdate shows the frame, and the captured output is compared with what was drawn. Most of
 * the tests share a fixture that sets up SDL, a window and a small WAD, after which Start picks
 * size and mode and brings up V_Init and then I_InitGraphics. The display modes and the sizes that
 * fail to be set come from two global lists, so a test fills those before the call that consults
 * them. The last tests need no window and check the resolution limits, the menu screenshot, the
 * mode list and picture scaling on their own.
 */
#include "resources/i_video.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_system.h"
#include "Base/z_zone.h"
#include "platform/i_video_sdl.h"
#include "resources/i_displaymodes.h"
#include "resources/i_resolution.h"
#include "resources/v_pictures.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "screens_fixture.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace screentest;
using namespace testsupport;

namespace {

std::vector<videomode_t> fakemodes;
// Serves as I_DisplayModeSource: the index runs over fakemodes, and false for an index outside it
// tells the caller that the list has ended. Changing fakemodes has no effect on a mode list built
// earlier until the modes are enumerated again.
bool FakeModes(int32_t i, videomode_t& m) {
  if (i < 0 || size_t(i) >= fakemodes.size()) return false;
  m = fakemodes[size_t(i)];
  return true;
}

std::vector<std::pair<int, int>> rejected;
// Hook asked before a window mode is set; false makes that attempt fail. The first argument is
// ignored, so a listed size is refused whichever kind of mode asks for it.
bool RejectSome(int32_t, int32_t w, int32_t h) {
  for (auto [rw, rh] : rejected)
    if (rw == w && rh == h) return false;
  return true;
}

// The program's video set-up headless: SDL's dummy driver, a main window,
// a WAD with PLAYPAL (the test palette) and a few pictures.
class OutputTest : public testing::Test {
 protected:
  // The capture, the fake mode list and the hook are in place before any test calls Start, so even
  // the first mode set goes through them. Threads are switched off for the fixture's tests.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(I_VideoInit(error)) << error;
    I_VideoDesktopSize(desktopwidth, desktopheight);
    mainwindow = I_VideoCreateWindow("test", 0, 0, false, error);
    ASSERT_NE(mainwindow, nullptr) << error;
    auto pal = TestPalette();
    std::string palette(pal.begin(), pal.end());
    // 768 zero bytes are 256 black colours, which makes a switch to palette 1 easy to recognise.
    palette += std::string(768, '\0');  // a second palette
    // The colours run from 1 to 255 and never use index 0, and they change with both column and
    // row, so a shifted or swapped picture does not compare equal.
    auto title = SolidPicture(320, 200, 0, 0, [](int c, int r) { return uint8_t(1 + (c + 2 * r) % 255); });
    // Halving the coordinates gives blocks of 2 x 2 equal pixels and a pattern unlike TITLEPIC's,
    // so a frame left over from the other picture is noticed.
    auto big = SolidPicture(640, 400, 0, 0, [](int c, int r) { return uint8_t(1 + (c / 2 + r / 2) % 255); });
    WadBuilder wad;
    wad.lump("PLAYPAL", palette)
        .lump("TITLEPIC", std::string(title.begin(), title.end()))
        .lump("BIGPIC", std::string(big.begin(), big.end()));
    list.Add(wad.save(dir, "screens.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    saved = {soft_screenwidth, soft_screenheight, soft_fullscreen, r_blitmultiplier};
    savedfix = fixstallhack;
    savedmt = usemultithread;
    usemultithread = false;
    I_DisplayModeSource = FakeModes;
    fakemodes = {{640, 400, 32}, {800, 600, 32}, {1024, 768, 32}};
    i_setwindowmodehook = RejectSome;
    rejected.clear();
    I_VideoSetCapture(true);
  }
  // Takes things down in the reverse of their dependence: graphics and pictures before the WAD
  // they read from, the streams once the WAD code has let go of them, and the window last. The
  // globals a test may have changed are put back here, so a test that stops at a failed ASSERT
  // leaves nothing behind for the next one.
  void TearDown() override {
    I_VideoSetCapture(false);
    I_ShutDownGraphics();
    V_ShutDown();
    videomode32 = false;
    i_setwindowmodehook = nullptr;
    i_desktopdepthoverride = 0;
    I_DisplayModeSource = I_VideoGetDisplayMode;
    W_ShutDown();
    PAK_ShutDown();
    // The list holds its streams as plain objects and does not know their type, hence the cast
    // before deleting them.
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    I_VideoDestroyWindow(mainwindow);
    mainwindow = nullptr;
    // The lump number belongs to the WAD just closed; it must not be carried over to the next one.
    playpallump = -2;
    soft_screenwidth = saved[0];
    soft_screenheight = saved[1];
    soft_fullscreen = saved[2];
    r_blitmultiplier = saved[3];
    fixstallhack = savedfix;
    usemultithread = savedmt;
  }
  // The modes are 0 for a full-screen window, 1 for exclusive full screen and 2 for a framed
  // window. The settings must be stored before the two calls, which read them and may write back
  // adjusted values: 1280 becomes 1278 under the stall fix, and mode 4 becomes 1.
  void Start(int w, int h, int mode) {
    soft_screenwidth = w;
    soft_screenheight = h;
    soft_fullscreen = mode;
    V_Init();
    I_InitGraphics();
  }
  // Runs f while fatal errors are thrown as exceptions instead of ending the program, and returns
  // the message. The text for no error matches no real message, so a missing error fails the
  // comparison.
  std::string Fatal(const std::function<void()>& f) {
    FatalErrorsThrow thrower;
    try {
      f();
    } catch (const FatalError& e) {
      return e.message;
    }
    return "<no error>";
  }
  // Sizes the buffer by the current screen size, not by the one passed to Start, so it stays right
  // after a resolution change.
  std::vector<uint32_t> Read() {
    std::vector<uint32_t> v(size_t(soft_screenwidth) * size_t(soft_screenheight));
    I_ReadScreen32(v.data());
    return v;
  }
  PrintCapture cap;
  TempDir dir;
  TKStringList list;
  std::vector<int32_t> saved;
  bool savedfix = true, savedmt = false;
};

}  // namespace

TEST_F(OutputTest, PresentsWhatTheTwoDLayerDrew) {
  Start(640, 400, 2);
  ASSERT_TRUE(I_GraphicsActive());
  EXPECT_NE(cap.take().find("I_InitGraphics: Initializing directdraw.\r\n"), std::string::npos);
  EXPECT_EQ(displaywidth, 640);
  V_DrawFullScreenPatchName("TITLEPIC");
  ASSERT_TRUE(I_FinishUpdate());
  std::vector<uint32_t> frame = Read();
  // The first pixel, one inside and the last, each looked up through the palette from the 8-bit
  // screen.
  for (int i : {0, 1234, 640 * 400 - 1}) EXPECT_EQ(frame[size_t(i)], blitpalette32[screens[0].data[i]]);
  std::vector<uint32_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(I_VideoCaptured(shown, w, h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  // Only the captured word is masked, so this also requires the top byte of the frame's words to
  // be zero in 8-bit mode.
  for (size_t i = 0; i < shown.size(); i++) ASSERT_EQ(shown[i] & 0xFFFFFF, frame[i]) << i;

  // The 32-bit detail levels draw into the frame, which is shown as it is.
  videomode32 = true;
  V_DrawFullScreenPatchName("TITLEPIC");
  ASSERT_TRUE(I_FinishUpdate());
  frame = Read();
  EXPECT_EQ(frame, std::vector<uint32_t>(screen32, screen32 + 640 * 400));
  ASSERT_TRUE(I_VideoCaptured(shown, w, h));
  for (size_t i = 0; i < shown.size(); i++) ASSERT_EQ(shown[i] & 0xFFFFFF, frame[i] & 0xFFFFFF) << i;
}

// Where the window shows its pixels as they are (a software output of the
// frame's size), the 32-bit frame is drawn in them; when the window changes
// under it (a size change SDL reports, a frame drawn more than once), the
// picture moves to the frame's own buffer whole, the view is set up again
// (its row table names the frame's rows), and the next frame shows it.
TEST_F(OutputTest, AFrameInTheWindowsPixelsKeepsItsPictureWhenTheWindowChanges) {
  Start(640, 400, 2);
  if (!I_VideoWindowPixels(640, 400, 1)) GTEST_SKIP() << "the output here is not a software one";
  videomode32 = true;
  auto* window = static_cast<SDL_Window*>(mainwindow);
  std::vector<uint32_t> shown;
  int32_t w = 0, h = 0;
  // One blit, then two, then one again takes the frame out of the window's pixels and back in. The
  // pictures alternate, so each pass would show up a frame kept from the pass before.
  for (int32_t blits : {1, 2, 1}) {
    SCOPED_TRACE(blits);
    r_blitmultiplier = blits;
    V_DrawFullScreenPatchName(blits == 2 ? "BIGPIC" : "TITLEPIC");
    const std::vector<uint32_t> drawn = Read();
    setsizeneeded = false;
    ASSERT_TRUE(I_FinishUpdate());
    EXPECT_EQ(Read(), drawn);
    EXPECT_EQ(I_VideoLastBlitCount(), blits);
    ASSERT_TRUE(I_VideoCaptured(shown, w, h));
    ASSERT_EQ(w * h, 640 * 400);
    for (size_t i = 0; i < shown.size(); i++) ASSERT_EQ(shown[i] & 0xFFFFFF, drawn[i] & 0xFFFFFF) << i;
  }
  // The frame is in the window's pixels again (drawn once): the window
  // grows under it.
  V_DrawFullScreenPatchName("BIGPIC");
  const std::vector<uint32_t> drawn = Read();
  // Cleared just before the resize, so that finding it set afterwards can only come from the
  // window change.
  setsizeneeded = false;
  SDL_SetWindowSize(window, 800, 500);
  // Read before anything is drawn again: the picture has to have survived the loss of the window's
  // old pixels.
  EXPECT_EQ(Read(), drawn);
  EXPECT_TRUE(setsizeneeded);
  ASSERT_TRUE(I_FinishUpdate());
  ASSERT_TRUE(I_VideoCaptured(shown, w, h));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 500);
  // Nearest-pixel scaling, from about the centre of each output pixel.
  for (int32_t y = 0; y < h; y += 37)
    for (int32_t x = 0; x < w; x += 53) {
      const uint32_t got = shown[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
      // The centre of output pixel x is (2x + 1) / 2, scaled by 640 / 800 in whole numbers. For x
      // = 53 this is 107 * 640 / 1600 = 42, and for y = 37 it is 75 * 400 / 1000 = 30. The search
      // around it allows the scaler to round one pixel either way.
      const int32_t sx = (2 * x + 1) * 640 / 1600, sy = (2 * y + 1) * 400 / 1000;
      bool near = false;
      for (int32_t dy = -1; dy <= 1; dy++)
        for (int32_t dx = -1; dx <= 1; dx++) {
          const int32_t px = std::clamp(sx + dx, 0, 639), py = std::clamp(sy + dy, 0, 399);
          near = near || got == (drawn[size_t(py) * 640 + size_t(px)] & 0xFFFFFF);
        }
      ASSERT_TRUE(near) << x << "," << y;
    }
  // Back to the frame's size: a mode change takes the frame into the
  // window again, picture and all.
  I_ChangeFullScreen(2);
  EXPECT_EQ(Read(), drawn);
  ASSERT_TRUE(I_FinishUpdate());
  ASSERT_TRUE(I_VideoCaptured(shown, w, h));
  ASSERT_EQ(w * h, 640 * 400);
  for (size_t i = 0; i < shown.size(); i++) ASSERT_EQ(shown[i] & 0xFFFFFF, drawn[i] & 0xFFFFFF) << i;
}

TEST_F(OutputTest, ScreenModesSwitchAtRunTime) {
  Start(640, 400, 2);
  // Starting from mode 2, this order goes through each of the six possible changes between two
  // different modes once.
  for (int mode : {0, 1, 2, 1, 0, 2}) {
    I_ChangeFullScreen(mode);
    EXPECT_EQ(I_ScreenMode(), mode);
    EXPECT_EQ(soft_fullscreen, mode);
    EXPECT_TRUE(I_FinishUpdate()) << mode;
  }
  // Covers the whole run, start-up included, since the captured text was not taken before.
  EXPECT_EQ(cap.take().find("I_Warning"), std::string::npos);
}

// A framed window takes the size asked for, not the nearest display mode
// (the only listed mode here is larger), and so does a change back to it.
TEST_F(OutputTest, AWindowTakesTheScreenSize) {
  fakemodes = {{1024, 768, 32}};
  Start(800, 600, 2);
  EXPECT_EQ(displaywidth, 800);
  EXPECT_EQ(displayheight, 600);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(I_FinishUpdate());
  ASSERT_TRUE(I_VideoCaptured(pixels, w, h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // Leaves the framed window and returns, because the way back sets the window size anew and could
  // pick the listed 1024 x 768 instead.
  I_ChangeFullScreen(0);
  I_ChangeFullScreen(2);
  EXPECT_EQ(displaywidth, 800);
  EXPECT_EQ(displayheight, 600);
  ASSERT_TRUE(I_FinishUpdate());
  ASSERT_TRUE(I_VideoCaptured(pixels, w, h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(OutputTest, StartUpModeSettingsAndStallFix) {
  r_blitmultiplier = 9;
  Start(1280, 720, 4);  // 4 is taken modulo 3: exclusive full screen
  EXPECT_EQ(I_ScreenMode(), 1);
  EXPECT_EQ(soft_screenwidth, 1278);
  EXPECT_EQ(V_GetScreenWidth(0), 1278);
  EXPECT_TRUE(I_FinishUpdate());
  // The setting of 9 is held to 4, and the limited value is written back to the variable as well
  // as used for the blits.
  EXPECT_EQ(r_blitmultiplier, 4);
  EXPECT_EQ(I_VideoLastBlitCount(), 4);
  // The buffer has twenty rows more than the screen and is cut to whole blocks of 1024 pixels of
  // four bytes: 1278 * 740 = 945720 pixels, 923 blocks, 3780608 bytes. That still exceeds the
  // 920160 pixels shown.
  EXPECT_EQ(I_Frame32Bytes(1278, 720), int32_t((1278LL * 740) / 1024 * 1024 * 4));
}

TEST_F(OutputTest, FullScreenFailureFallsBackToTheWindow) {
  // Only the requested size is refused; the full-screen window takes the desktop's size and can
  // still be set, so the mode ends as 0.
  rejected = {{800, 600}};
  Start(800, 600, 1);
  EXPECT_EQ(I_ScreenMode(), 0);
  std::string log = cap.take();
  EXPECT_NE(log.find("SetDisplayMode(): Failed to fullscreen 800x600x32, trying window mode...\r\n"), std::string::npos);
  EXPECT_NE(log.find("Window Mode 800x600\r\n"), std::string::npos);
}

// Where neither full-screen form can be set the game still shows, in a
// framed window, with a warning.
TEST_F(OutputTest, WithoutAnyFullScreenFormAFramedWindowIsUsed) {
  rejected = {{800, 600}, {desktopwidth, desktopheight}};
  Start(800, 600, 1);
  EXPECT_EQ(I_ScreenMode(), 2);
  EXPECT_EQ(soft_fullscreen, 2);
  // The fallback window is 640 x 480, which is neither the size asked for nor one of the listed
  // modes.
  EXPECT_EQ(displaywidth, 640);
  EXPECT_EQ(displayheight, 480);
  const std::string log = cap.take();
  EXPECT_NE(log.find("SetDisplayMode(): Failed to full screen window " + std::to_string(desktopwidth) + "x" +
                     std::to_string(desktopheight) + ", using a framed window...\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(I_FinishUpdate());
}

TEST_F(OutputTest, ModeChangeFallsBackToTheNearestListedMode) {
  Start(1000, 700, 2);
  // 1024 x 768 is off by 24 and 68, 800 x 600 by 200 and 100, so the second is tried only once the
  // first has failed.
  rejected = {{1024, 768}};  // the nearest mode to 1000 x 700 fails
  I_ChangeFullScreen(1);
  EXPECT_EQ(I_ScreenMode(), 1);
  EXPECT_EQ(displaywidth, 800);
  EXPECT_EQ(displayheight, 600);
  // The window (of the screen size, 1000 x 700) and every fallback fail.
  rejected = {{1000, 700}, {1024, 768}, {800, 600}, {desktopwidth, desktopheight}, {640, 400}};
  I_ChangeFullScreen(2);
  EXPECT_NE(cap.take().find("I_ChangeFullScreen(): Can not change to fullscreen mode\r\n"), std::string::npos);
  // When nothing can be set the mode number stays at the last one that worked, not at the one
  // asked for.
  EXPECT_EQ(I_ScreenMode(), 1);
}

TEST_F(OutputTest, DesktopDepths) {
  i_desktopdepthoverride = 24;
  EXPECT_EQ(Fatal([&] { Start(640, 400, 2); }),
            "I_InitGraphics(): invalid colordepth = 24, only 16 and 32 bit color depth allowed");
  // The fatal error left I_InitGraphics part of the way through, so its state is cleared before
  // the second start.
  I_ShutDownGraphics();
  i_desktopdepthoverride = 16;
  Start(640, 400, 2);
  EXPECT_NE(cap.take().find("using 16 bit color depth desktop in non fullscreen mode reduces performance"),
            std::string::npos);
  ASSERT_NE(screen16, nullptr);
  screens[0].data[5] = 200;
  EXPECT_TRUE(I_FinishUpdate());
  uint32_t c = blitpalette32[200];
  // Packs the colour into 16 bits with the top five bits of each channel: red from bit 11, green
  // from bit 6, blue from bit 0. Green gets no sixth bit, so bit 5 stays clear and white would be
  // 0xFFDF rather than 0xFFFF.
  EXPECT_EQ(screen16[5], uint16_t(((c >> 19) & 31) << 11 | ((c >> 11) & 31) << 6 | ((c >> 3) & 31)));
}

TEST_F(OutputTest, ResolutionRequestsApplyAtTheNextPassLastOneWinning) {
  Start(640, 400, 2);
  I_RequestResolution(800, 600);
  I_RequestResolution(1024, 768);
  // A request is only noted. The size changes in I_ApplyPendingResolution, and the later request
  // has replaced the earlier one by then.
  EXPECT_EQ(soft_screenwidth, 640);
  I_ApplyPendingResolution();
  EXPECT_EQ(soft_screenwidth, 1022);  // 1024 avoided by the stall fix
  EXPECT_EQ(soft_screenheight, 768);
  EXPECT_EQ(V_GetScreenWidth(1), 1022);
  EXPECT_TRUE(I_GraphicsActive());
  EXPECT_TRUE(setsizeneeded);
  EXPECT_TRUE(I_FinishUpdate());
  // False means that nothing had to change. The comparison is made with the limited size, so 1023
  // x 769, which comes down to 1022 x 768, counts as the current one too.
  EXPECT_FALSE(I_ChangeResolution(1022, 768));
  EXPECT_FALSE(I_ChangeResolution(1023, 769));  // the same once the limits apply
}

TEST_F(OutputTest, ALostOutputCostsOneFrame) {
  Start(640, 400, 2);
  ASSERT_TRUE(I_FinishUpdate());
  I_VideoDestroyOutput();
  // The frame that finds the output gone reports failure; the next call succeeds without any
  // restart by the caller.
  EXPECT_FALSE(I_FinishUpdate());
  EXPECT_TRUE(I_FinishUpdate());
}

TEST_F(OutputTest, DamagedPictureLumpIsNamedOnce) {
  Start(320, 200, 2);
  // TITLEPIC cut in the middle of its posts, as a lump of its own.
  auto title = SolidPicture(320, 200, 0, 0, [](int, int) { return uint8_t(9); });
  // The start of the lump, with the first columns, survives; posts of later columns now lie past
  // its end.
  title.resize(title.size() / 2);
  WadBuilder wad;
  wad.lump("BROKEN", std::string(title.begin(), title.end()));
  W_ShutDown();
  // The path is copied before the list is cleared, so the first WAD can be opened again beside the
  // broken one.
  std::string first = list.Get(0);
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  list.Clear();
  list.Add(first);
  list.Add(wad.save(dir, "broken.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  cap.take();
  V_DrawPatchByName(0, 0, 1, false, "BROKEN");
  // Drawn twice on purpose: the second draw must not repeat the warning.
  V_DrawPatchByName(0, 0, 1, false, "BROKEN");
  std::string log = cap.take();
  EXPECT_NE(log.find("I_Warning: V_DrawPatch(): picture BROKEN is damaged, a post lies outside the lump\r\n"),
            std::string::npos)
      << log;
  // Searches again from one character past the first warning, so a second one anywhere in the log
  // fails the test.
  EXPECT_EQ(log.find("I_Warning", log.find("I_Warning") + 1), std::string::npos);
  // The columns that are whole are drawn.
  EXPECT_EQ(screens[1].data[0], 9);
}

TEST_F(OutputTest, RendererTableFollowsTheColourTranslation) {
  Start(320, 200, 2);
  uint8_t translation[256];
  // Reverses the palette: index i shows the colour of entry 255 - i, so index 17 takes entry 238.
  for (int i = 0; i < 256; i++) translation[i] = uint8_t(255 - i);
  r_colortranslation = translation;
  r_currentpalette = 0;
  // The table is built from r_colortranslation and r_currentpalette at the time of the call, so
  // each change of either below is followed by another call.
  V_UpdateColorTable32();
  const uint8_t* g = V_GammaRow();
  auto pal = TestPalette();
  for (int i : {1, 17, 255}) {
    const uint8_t* t = &pal[size_t(3 * (255 - i))];
    EXPECT_EQ(palette32[i], 0xFF000000u | uint32_t(g[t[0]]) << 16 | uint32_t(g[t[1]]) << 8 | g[t[2]]) << i;
  }
  // Entry 0 is the exception: its top byte is clear, while the entries checked above carry 0xFF
  // there.
  EXPECT_EQ(palette32[0] >> 24, 0u);
  r_currentpalette = 1;  // the second palette of the lump is black
  V_UpdateColorTable32();
  // Black still goes through the gamma row, so each channel holds g[0], which need not be 0. The
  // multiplication copies it into all three channels.
  EXPECT_EQ(palette32[7], 0xFF000000u | uint32_t(g[0]) * 0x010101u);
  // The pointer refers to an array local to this test and must be dropped before the test returns.
  r_colortranslation = nullptr;
  r_currentpalette = 0;
  V_UpdateColorTable32();
  EXPECT_EQ(palette32[7], blitpalette32[7]);
}

TEST_F(OutputTest, ShortPaletteLumpIsAClearFatalError) {
  W_ShutDown();
  // The streams of the fixture's WAD are deleted before Clear forgets them, and only after
  // W_ShutDown has stopped using them.
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  list.Clear();
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(700, '\1'));
  list.Add(wad.save(dir, "short.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  playpallump = -2;
  EXPECT_EQ(Fatal([] { V_Init(); }), "V_ReadPalette(): PLAYPAL is 700 bytes long, shorter than one palette of 768 bytes");
}

TEST_F(OutputTest, FullScreenPictureAtSixteenByNineHasBars) {
  Start(1920, 1080, 2);
  // The bars take the palette's black as the colour loading fills in.
  auto pal = TestPalette();
  uint32_t rgb[256];
  for (int i = 0; i < 256; i++) rgb[i] = uint32_t(pal[size_t(3 * i)]) << 16 | uint32_t(pal[size_t(3 * i + 1)]) << 8 | pal[size_t(3 * i + 2)];
  // The search starts at index 1, so the bars are never drawn with index 0.
  nearestblack = uint8_t(V_FindNearestColor(rgb, 0, 1, 255));
  V_DrawFullScreenPatchName("TITLEPIC");
  // The bars are 12 % of the width, 230 of 1920. The band is 1920 - 460 + 1 = 1461 pixels wide,
  // which makes the right bar one pixel narrower than the left: it covers 1691 to 1919.
  const int s = V_PillarboxBarWidth(1920, 1080), b = 1920 - 2 * s + 1;
  EXPECT_EQ(s, 230);
  // The picture scaled to the screen, then squeezed into the band.
  auto title = [](int c, int r) { return uint8_t(1 + (c + 2 * r) % 255); };
  const int64_t sx = (320LL << 16) / 1920, sy = (200LL << 16) / 1080;
  for (int y : {0, 333, 1079}) {
    const uint8_t* row = screens[0].data + size_t(y) * 1920;
    for (int x = 0; x < s; x++) ASSERT_EQ(row[x], nearestblack);
    for (int k = 0; k < b; k++) {
      // Two steps, each rounding down, must be followed in the same order to hit the same texel.
      // Band pixel 730 comes from screen column 730 * 1920 / 1461 = 959, and with the 16.16 step
      // of 10922 that is picture column 159.
      int old = int(int64_t(k) * 1920 / b);
      ASSERT_EQ(row[s + k], title(int((old * sx) >> 16), int((y * sy) >> 16))) << y << "," << k;
    }
    for (int x = s + b; x < 1920; x++) ASSERT_EQ(row[x], nearestblack);
  }
  EXPECT_TRUE(I_FinishUpdate());
}

TEST(Resolution, Limits) {
  const struct {
    int w, h, ew, eh;
  } cases[] = {{1921, 1081, 1920, 1080}, {5000, 4000, 4096, 3072}, {100, 100, 320, 200}, {800, 1200, 800, 800}};
  // In order: odd sizes go down to even ones, large ones to 4096 x 3072, small ones up to 320 x
  // 200, and a height above the width is held to the width.
  for (auto c : cases) {
    int w = c.w, h = c.h;
    I_LimitResolution(w, h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

TEST(MenuScreenshot, RecordOfTheViewAsPaletteIndices) {
  Screens s(320, 200);
  // The left 100 columns hold index 0 and the rest 1 to 255, so both the replacement of 0 and the
  // plain copy are met.
  for (int i = 0; i < 64000; i++) s.s(0)[i] = uint8_t(i % 320 < 100 ? 0 : 1 + (i % 320 + i / 320) % 255);
  menuscreenshotrequest = true;
  MN_TakeMenuScreenshot();
  EXPECT_FALSE(menuscreenshotrequest);
  // Fourteen bytes of tag, the letters of MENUSCREENSHOT, followed by 160 x 100 pixels.
  EXPECT_EQ(sizeof(menuscreenshot), 16014u);
  EXPECT_TRUE(MN_IsMenuScreenshot(menuscreenshot));
  const uint8_t* px = menuscreenshot + 14;
  int black = V_FindNearestColor(basepalette32, basepalette32[0], 1, 255);
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 160; j++) {
      // Every second pixel of every second row: record pixel (50, 1) comes from screen pixel (100,
      // 2), which holds 1 + 102 = 103.
      uint8_t src = s.s(0)[(i * 2) * 320 + j * 2];
      // Index 0 does not occur in the record; it is replaced by the nearest colour among 1 to 255.
      ASSERT_EQ(px[i * 160 + j], src ? src : black) << i << "," << j;
    }
  std::string other = "menuscreenshot and more";
  // The tag is matched with its case, and whatever follows the fourteen letters does not matter.
  EXPECT_FALSE(MN_IsMenuScreenshot(other.data()));
  std::string yes = "MENUSCREENSHOT anything";
  EXPECT_TRUE(MN_IsMenuScreenshot(yes.data()));
}

TEST(DisplayModes, ListedSortedAndNearest) {
  auto savedsource = I_DisplayModeSource;
  I_DisplayModeSource = FakeModes;
  // Three of the six remain, sorted by width: the 16-bit mode gives way to the 32-bit ones, the
  // repeated 640 x 480 is listed once, and the 5000 wide mode is left out.
  fakemodes = {{1920, 1080, 32}, {640, 480, 32}, {1024, 768, 16}, {800, 600, 32}, {640, 480, 32}, {5000, 600, 32}};
  I_EnumDisplayModes();
  ASSERT_EQ(I_NumDisplayModes(), 3);
  EXPECT_EQ(displaymodes[0].width, 640);
  EXPECT_EQ(displaymodes[1].width, 800);
  EXPECT_EQ(displaymodes[2].width, 1920);
  EXPECT_FALSE(I_DisplayModeExists(1024, 768));

  // With no 32-bit mode on offer the 16-bit ones are used, still without 320 x 200 and without the
  // 8-bit mode.
  fakemodes = {{320, 200, 16}, {800, 600, 16}, {640, 480, 16}, {640, 400, 8}};
  I_EnumDisplayModes();
  ASSERT_EQ(I_NumDisplayModes(), 2);
  EXPECT_EQ(displaymodes[0].width, 640);
  EXPECT_EQ(displaymodes[1].width, 800);

  // A source with no modes at all still yields a list of two, 320 x 200 and 640 x 400.
  fakemodes = {};
  I_EnumDisplayModes();
  ASSERT_EQ(I_NumDisplayModes(), 2);
  EXPECT_EQ(I_FindDisplayMode(320, 200), 0);
  EXPECT_EQ(I_FindDisplayMode(640, 400), 1);

  fakemodes = {{1024, 768, 32}, {800, 600, 32}};
  I_EnumDisplayModes();
  // The index refers to the sorted list, where 1024 x 768 comes second although the source names
  // it first.
  EXPECT_EQ(I_NearestDisplayMode(1000, 700), 1);  // 1024 x 768
  EXPECT_EQ(I_NearestDisplayMode(800, 600), 0);
  fakemodes = {{600, 400, 32}, {800, 400, 32}};
  I_EnumDisplayModes();
  EXPECT_EQ(I_NearestDisplayMode(700, 400), 0);  // equal distances keep the smaller mode
  I_ClearDisplayModes();
  // An explicitly cleared list is not refilled by the search, so there is no mode to return and
  // the result is -1.
  EXPECT_EQ(I_NearestDisplayMode(700, 400), -1);
  I_DisplayModeSource = savedsource;
}

TEST(Pictures, FullScreenPillarboxAndBackground) {
  {
    Screens s(320, 200);
    auto pic = SolidPicture(320, 200, 0, 0, [](int c, int r) { return uint8_t(1 + (c * r) % 255); });
    V_DrawFullScreenPatch(AsPatch(pic), int32_t(pic.size()));
    for (int r = 0; r < 200; r += 7)
      for (int c = 0; c < 320; c += 3) ASSERT_EQ(s.s(0)[r * 320 + c], 1 + (c * r) % 255);
  }
  {
    Screens s(640, 480);
    std::vector<uint8_t> before(s.s(0), s.s(0) + 640 * 480);
    for (size_t i = 0; i < before.size(); i++) s.s(0)[i] = before[i] = uint8_t(i % 97);
    V_PillarboxScreen();  // 4:3: nothing changes
    EXPECT_EQ(std::vector<uint8_t>(s.s(0), s.s(0) + 640 * 480), before);
  }
  {
    Screens s(1280, 720, true);
    EXPECT_EQ(V_PillarboxBarWidth(1280, 720), 153);  // p = 25, 12 % of the width
    // Each column gets its own value and none is 0, so bar pixels and moved columns can be told
    // apart.
    for (size_t i = 0; i < s.frame.size(); i++) s.frame[i] = uint32_t(0x100000 + i % 1280);
    V_PillarboxScreen();
    // 1280 - 306 + 1 = 975 pixels, so the right bar is 152 wide. The last band pixel shows column
    // 974 * 1280 / 975 = 1278.
    int b = 1280 - 2 * 153 + 1;
    for (int y : {0, 719}) {
      const uint32_t* row = s.frame.data() + size_t(y) * 1280;
      for (int x = 0; x < 153; x++) ASSERT_EQ(row[x], 0u);
      for (int k = 0; k < b; k++) ASSERT_EQ(row[153 + k], uint32_t(0x100000 + k * 1280 / b));
      for (int x = 153 + b; x < 1280; x++) ASSERT_EQ(row[x], 0u);
    }
  }
  {
    // A 640 x 400 background is resampled to 320 x 200.
    Screens s(320, 200);
    auto big = SolidPicture(640, 400, 0, 0, [](int c, int r) { return uint8_t(1 + (c + r) % 250); });
    V_DrawBackgroundPatch(AsPatch(big), int32_t(big.size()));
    // Each screen pixel takes the source pixel at twice its column and row, without averaging.
    for (int r = 0; r < 200; r += 5)
      for (int c = 0; c < 320; c += 5) ASSERT_EQ(s.s(3)[r * 320 + c], 1 + (2 * c + 2 * r) % 250);
    EXPECT_EQ(V_GetScreenWidth(3), 320);
    // The same picture full screen on a smaller screen shows every second pixel.
    std::memset(s.s(0), 0, 64000);
    V_DrawFullScreenPatch(AsPatch(big), int32_t(big.size()));
    // Column 9 of row 7 comes from column 18 of row 14 and holds 33; screen 0 was cleared first,
    // so the value can only come from this draw.
    EXPECT_EQ(s.s(0)[7 * 320 + 9], 1 + (18 + 14) % 250);
  }
}
