// The window layer over SDL2: the main window, its events, message boxes and
// the size of the display. Headless runs use SDL_VIDEODRIVER=dummy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

// Starts SDL's video part once; false (with the reason in `error`) when no
// video driver can start.
bool I_VideoInit(std::string& error);
void I_VideoShutDown();
// True when a real display is present (a driver other than the headless
// "dummy" and "offscreen" ones is running).
bool I_VideoHasDisplay();

// Creates the main window, hidden; the video output sizes and shows it.
// Returns an opaque handle (null on failure, with the reason in `error`).
void* I_VideoCreateWindow(const std::string& title, int x, int y, bool topmost, std::string& error);
void I_VideoDestroyWindow(void* window);
void I_VideoHideWindow(void* window);
void I_VideoHideCursor();

// Size of the primary display; 0 x 0 when unknown.
void I_VideoDesktopSize(int& width, int& height);
// Test seam ZORV_TEST_WINDOW_SIZE: sizes the window from outside the
// program's own window code, as a window manager does (SDL_SetWindowSize).
void I_VideoResizeWindow(void* window, int width, int height);

struct screenrect_t {
  int x, y, width, height;
};
struct messageboxplace_t {
  bool onparent;  // centred on the parent window, else on the display
  int x, y;       // the box's centre
};
// Where a message box goes: centred on its parent window when that is shown
// (`parent` not null), big enough to hold it and inside the display; else
// centred on the display.
messageboxplace_t I_PlaceMessageBox(const screenrect_t* parent, const screenrect_t& display);

// Shows the text in a message box (only when a real display exists), placed
// by I_PlaceMessageBox, and waits until it is closed. A stop asked while it
// is up (see I_VideoSetStopCheck) takes it down and returns at once: without
// a window manager nothing may give the box the keyboard, and a program
// ending on a fatal error must still end. No box is shown once a stop was
// asked.
void I_VideoShowMessageBox(const std::string& title, const std::string& text, bool error, void* parent);
// `check` returns non-zero once the program was asked to stop (a stop
// signal); a shown message box polls it. Null: boxes wait until closed.
void I_VideoSetStopCheck(int (*check)());

// Window events the system layer reacts to.
enum windowevent_t { we_none, we_destroy, we_activate, we_deactivate };

// Asks the window to end the program (the destroy message): the next pump
// reports we_destroy.
void I_VideoPostDestroy();

// Takes every pending event. Window events go to `onwindow`; every other
// event goes to the listener installed by the input layer (dropped when
// there is none). Quit requests of the window manager are ignored: the
// program ends only through its own commands.
void I_VideoPumpEvents(void (*onwindow)(windowevent_t));
// With this on, closing the window (the window manager's close button or
// quit request) reports we_destroy as well: the program ends in order.
void I_VideoSetCloseEndsProgram(bool on);
void I_VideoSetEventListener(void (*listener)(const SDL_Event& event));

// --- Frame output ---------------------------------------------------------
// The window shows frames through a renderer and a streaming texture of the
// frame's size (ARGB8888, or RGB565 for a 16-bit desktop), stretched over
// the output size.

struct videomode_t {
  int32_t width, height, bpp;
};

// The modes of the primary display, one by one (false past the last).
bool I_VideoGetDisplayMode(int32_t index, videomode_t& mode);
// Bits per pixel of the desktop's format (bytes per pixel x 8).
int32_t I_VideoDesktopDepth();

// Screen modes of the output: 0 full-screen window on the desktop's mode,
// 1 exclusive full screen with the display mode `width` x `height`, 2 a
// framed window whose client area is `width` x `height` at x, y.
bool I_VideoSetWindowMode(void* window, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
                          std::string& error);
void I_VideoGetWindowPosition(void* window, int32_t& x, int32_t& y);
// Keeps the task-switch keys inside the window (exclusive full screen).
void I_VideoGrabKeyboard(void* window, bool grab);

// Creates (or re-creates) the window's renderer and a texture of the frame
// size; false with the reason in `error`.
bool I_VideoCreateOutput(void* window, int32_t width, int32_t height, bool rgb565, std::string& error);
void I_VideoDestroyOutput();
bool I_VideoOutputExists();
// Uploads the frame (pitch in bytes), draws it `blits` times over the output
// area and shows it. False when the output was lost; the caller restores it.
bool I_VideoPresent(const void* pixels, int32_t pitch, int32_t blits);
// The frame written straight into the output, where the renderer is a
// software one (which would otherwise copy the frame into a texture and
// then scale and copy it again on the CPU): I_VideoBeginDirectFrame hands
// out a buffer of 0x00RRGGBB words of the output's own size (`pitch` in
// words); the caller fills all of it and I_VideoEndDirectFrame draws it
// `blits` times and shows it. False from Begin: present with
// I_VideoPresent instead. False from End: the output was lost. A frame
// drawn once (`blits` 1) goes straight into the window's own pixels where
// they have that layout, so that no copy of it is made at all.
bool I_VideoBeginDirectFrame(uint32_t*& pixels, int32_t& pitch, int32_t& width, int32_t& height, int32_t blits);
bool I_VideoEndDirectFrame(int32_t blits);
// The window's own pixels as a frame of width x height 0x00RRGGBB words in
// rows of exactly `width`, where the output shows them as they are (a
// software output of that size, drawn once): a frame drawn there is shown
// with no copy. Null where that cannot be. The pixels stay the window's
// until the hook runs: before a window-mode change, a new output, the
// window's end or a size change SDL reports; the hook moves the frame out
// (the pixels are still valid while it runs) and the frame may be bound
// again with a new call.
uint32_t* I_VideoWindowPixels(int32_t width, int32_t height, int32_t blits);
void I_VideoSetWindowPixelsLostHook(void (*hook)());
// Runs the hook now, where the frame is in the window's pixels.
void I_VideoReleaseWindowPixels();
// With capture on, each presentation also reads the drawn picture back
// (ARGB8888 of the output size), as a test sees the screen.
void I_VideoSetCapture(bool on);
bool I_VideoCaptured(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Number of blits of the last presentation.
int32_t I_VideoLastBlitCount();
