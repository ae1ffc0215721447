// The window layer over SDL2: the main window, its events, message boxes and
// the size of the display. Headless runs use SDL_VIDEODRIVER=dummy.
#pragma once

#include <string>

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

// Shows the text in a message box (only when a real display exists).
void I_VideoShowMessageBox(const std::string& title, const std::string& text, bool error, void* parent);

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
void I_VideoSetEventListener(void (*listener)(const SDL_Event& event));
