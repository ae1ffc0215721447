// Keyboard, mouse and game controller over SDL2, in the terms the input
// layer reads them: a 256-byte key state indexed by Windows virtual-key
// number (bit 7 set while down; the mouse buttons are keys 1, 2, 4, 5 and 6
// as there), a cursor that mouse motion moves (relative mouse mode), and the
// first game controller as a joystick with 0..65535 axes and button bits.
#pragma once

#include <cstdint>

// Installs the event listener of the window layer and opens the first game
// controller (when one is attached).
void I_InputPlatformInit();
void I_InputPlatformShutDown();

// The virtual-key number of an SDL scancode (positions of a US keyboard,
// keypad as with Num Lock on); 0 for keys without one.
int I_VirtualKeyOfScancode(int scancode);

void I_GetKeyboardState(uint8_t state[256]);

// One change of a key (or mouse button) by virtual-key number. Every press
// and release is kept, in order, however long ago the last poll was.
struct keychange_t {
  int vk;
  bool down;
  bool injected;  // pushed by I_InjectKeyChange
};
// Takes the oldest change not yet taken; false when there is none.
bool I_TakeKeyChange(keychange_t& change);
// Test seam: puts a press and a release of the key with this virtual-key
// number into SDL's event queue, where the next pump finds them like a
// typed key. Their changes are marked injected. False when no scancode
// gives the key or the queue refused the events.
bool I_InjectKeyChange(int vk);
// Only the press (down) or only the release of the key.
bool I_InjectKeyState(int vk, bool down);
void I_GetCursorPos(int& x, int& y);
void I_SetCursorPos(int x, int y);
bool I_CapsLockToggled();

// True when the window has the keyboard focus and is not minimised.
bool I_InputWindowActive(void* window);
// Test seam: 1 or 0 forces the answer of I_InputWindowActive, -1 ends that.
void I_InputForceWindowActive(int active);

struct joyreading_t {
  uint32_t x = 32767, y = 32767;  // 0..65535
  uint32_t buttons = 0;           // bit n = button n + 1
  uint32_t pressed = 0;           // how many buttons are down
};

int I_JoystickDevices();
bool I_JoystickCapture();
bool I_JoystickRead(joyreading_t& reading);
void I_JoystickRelease();
