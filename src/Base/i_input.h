// Keyboard, mouse and joystick input: once per pass of the main loop every
// key press and release since the last pass (in order), the mouse and the
// joystick become event_t records in the event ring.
//
// Test seam for headless runs (not a game feature): with the environment
// variable ZORV_TEST_INPUT_EVENT set to n (1 or more), the n-th poll after
// start-up queues one neutral mouse event (no buttons, no movement) whatever
// the window's state, so that the automatic console commands run. Unset, it
// changes nothing.
#pragma once

#include <cstdint>

// Engine key numbers of the keys without a character.
constexpr int32_t KEY_RIGHTARROW = 174;
constexpr int32_t KEY_LEFTARROW = 172;
constexpr int32_t KEY_UPARROW = 173;
constexpr int32_t KEY_DOWNARROW = 175;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_TAB = 9;
constexpr int32_t KEY_BACKSPACE = 127;
constexpr int32_t KEY_PAUSE = 255;
constexpr int32_t KEY_F1 = 187;
constexpr int32_t KEY_F10 = 196;
constexpr int32_t KEY_F11 = 215;
constexpr int32_t KEY_F12 = 216;
constexpr int32_t KEY_RSHIFT = 182;
constexpr int32_t KEY_RCTRL = 157;
constexpr int32_t KEY_RALT = 184;
constexpr int32_t KEY_PAGEUP = 198;
constexpr int32_t KEY_PAGEDOWN = 197;
constexpr int32_t KEY_HOME = 200;
constexpr int32_t KEY_END = 201;
constexpr int32_t KEY_INS = 199;
constexpr int32_t KEY_DEL = 202;
constexpr int32_t KEY_PRINT = 217;
constexpr int32_t KEY_CONSOLE = 126;

// Polls to skip after the window is activated.
constexpr int32_t INPUTSKIPPOLLS = 15;

// The key number of a virtual-key code (0: no event), and the second
// translation of the modifier keys.
int32_t I_TranslateKey(int32_t vk);
int32_t I_TranslateModifierKey(int32_t vk);

void I_InitInput();
void I_ReadInput();
void I_ShutDownInput();
void I_SetInputActive(bool active);
bool I_IsCapsLockOn();

// Test seam of ZORV_TEST_KEYS: a press and a release of the engine key
// `key`, put into the platform's event queue as if typed, so that they take
// the path of real keys (the next poll turns them into events).
void I_InjectKey(int32_t key);
// The same with `held` pressed before and released after (Alt+Enter).
void I_InjectKeyChord(int32_t held, int32_t key);
// Only the press of `key` (down) or only its release: the key stays held
// from the one to the other, as a player holds it.
void I_InjectKeyHold(int32_t key, bool down);

// Whether I_InitInput found a joystick.
bool I_JoystickPresent();
