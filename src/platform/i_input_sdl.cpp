/*
 * Turns SDL events into a key table with Windows key numbers, an ordered queue of changes, a
 * cursor position and controller readings. The video layer's event pump feeds OnEvent, and the
 * input layer then polls the results. Mouse buttons share the table and the queue with the keys.
 * Injected keys take the same path through SDL's queue, so they show up only after events are
 * pumped. Nothing here locks, so the pump and the readers belong on one thread.
 */
#include "platform/i_input_sdl.h"

#include <SDL.h>

#include <cstring>
#include <deque>

#include "platform/i_video_sdl.h"

namespace {

// Bit 0x80 means down. The Caps Lock toggle bit is not kept here but added by I_GetKeyboardState.
uint8_t keystate[256];
// A running sum of relative mouse motion, not limited to any screen; I_SetCursorPos moves its
// origin.
int cursorx = 0, cursory = 0;
// -1 asks SDL for the window's focus; 0 and 1 override the answer.
int forcedactive = -1;
bool controllerup = false;
SDL_GameController* controller = nullptr;

// Key and button changes in the order they happened, until the input layer
// takes them.
std::deque<keychange_t> changes;
// Key events pushed by I_InjectKeyChange carry this window id.
constexpr Uint32 INJECTEDWINDOW = 0x7A6F7276u;

// Windows virtual-key numbers by SDL scancode.
struct scanmap_t {
  SDL_Scancode scancode;
  uint8_t vk;
};

// Letters, digits, function keys and keypad 1 to 9 are computed in I_VirtualKeyOfScancode instead.
// Some keys share a number, such as both Enter keys with 13, and so share one state.
const scanmap_t scanmap[] = {
    {SDL_SCANCODE_RETURN, 13},      {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},     {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_NONUSHASH, 220}, {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_GRAVE, 192},     {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, 190},     {SDL_SCANCODE_SLASH, 191},     {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45},      {SDL_SCANCODE_HOME, 36},       {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, 46},      {SDL_SCANCODE_END, 35},        {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, 39},       {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_UP, 38},          {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_ENTER, 13},    {SDL_SCANCODE_KP_0, 96},       {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_LSHIFT, 160},     {SDL_SCANCODE_LALT, 164},      {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RCTRL, 163},      {SDL_SCANCODE_RSHIFT, 161},    {SDL_SCANCODE_RALT, 165},
    {SDL_SCANCODE_RGUI, 92},
};

// Sets the key's state; a change is also recorded in order. Repeats of a
// held key are no change.
void SetKey(int vk, bool down, bool injected) {
  // Unmapped keys and buttons arrive as 0 and are dropped here.
  if (vk <= 0 || vk > 255) return;
  const bool was = (keystate[vk] & 0x80) != 0;
  if (down)
    keystate[vk] |= 0x80;
  else
    keystate[vk] &= uint8_t(~0x80);
  if (was != down) changes.push_back(keychange_t{vk, down, injected});
}

// Shift, Ctrl and Alt are down while either of their two keys is.
void UpdateModifiers(bool injected) {
  // With both Shift keys held, releasing one leaves 16 down and records no change for it. Each of
  // these numbers is queued after the left or right key that caused it.
  SetKey(16, (keystate[160] | keystate[161]) & 0x80, injected);
  SetKey(17, (keystate[162] | keystate[163]) & 0x80, injected);
  SetKey(18, (keystate[164] | keystate[165]) & 0x80, injected);
}

// Number 3 is no mouse button among the Windows key numbers, so the middle one is 4.
int MouseButtonKey(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
  }
}

void OpenController() {
  // An open controller is kept, which makes repeated calls harmless.
  if (controller || !controllerup) return;
  for (int i = 0; i < SDL_NumJoysticks(); i++) {
    if (!SDL_IsGameController(i)) continue;
    controller = SDL_GameControllerOpen(i);
    if (controller) return;
  }
}

void OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool injected = e.key.windowID == INJECTEDWINDOW;
      SetKey(I_VirtualKeyOfScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN, injected);
      UpdateModifiers(injected);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      SetKey(MouseButtonKey(e.button.button), e.type == SDL_MOUSEBUTTONDOWN, false);
      break;
    case SDL_MOUSEMOTION:
      cursorx += e.motion.xrel;
      cursory += e.motion.yrel;
      break;
    case SDL_CONTROLLERDEVICEADDED:
      OpenController();
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // The event may concern another controller, so the open one is closed only when it is really
      // gone.
      if (controller && !SDL_GameControllerGetAttached(controller)) {
        SDL_GameControllerClose(controller);
        controller = nullptr;
      }
      break;
    default:
      break;
  }
}

}  // namespace

int I_VirtualKeyOfScancode(int scancode) {
  // SDL numbers these keys in runs, so an offset is enough: F5 is 112 + 4 = 116. The digit 0
  // follows 9 in SDL's order, so it needs a test of its own.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + (scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 97 + (scancode - SDL_SCANCODE_KP_1);
  for (const scanmap_t& m : scanmap)
    if (m.scancode == scancode) return m.vk;
  return 0;
}

void I_InputPlatformInit() {
  // Old state is cleared before the listener is set, so no key from an earlier session stays down.
  std::memset(keystate, 0, sizeof keystate);
  changes.clear();
  cursorx = cursory = 0;
  I_VideoSetEventListener(OnEvent);
  // On failure the flag stays false, and the controller functions then report no device.
  if (!controllerup) controllerup = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  OpenController();
  // In relative mode motion keeps arriving when the pointer would have hit the edge of the screen.
  SDL_SetRelativeMouseMode(SDL_TRUE);
}

void I_InputPlatformShutDown() {
  I_VideoSetEventListener(nullptr);
  // The controller is closed while its SDL subsystem still runs.
  I_JoystickRelease();
  if (controllerup) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  controllerup = false;
  SDL_SetRelativeMouseMode(SDL_FALSE);
}

void I_GetKeyboardState(uint8_t state[256]) {
  std::memcpy(state, keystate, 256);
  // In the Windows key state layout the low bit of key 20 tells that Caps Lock is on.
  if (SDL_GetModState() & KMOD_CAPS) state[20] |= 1;
}

// Hands out one change per call, oldest first; call it until it returns false to empty the queue.
bool I_TakeKeyChange(keychange_t& change) {
  if (changes.empty()) return false;
  change = changes.front();
  changes.pop_front();
  return true;
}

namespace {

// Uses the first scancode that maps to the key, so 13 is sent as Return and not as keypad Enter.
// Keys without a scancode, such as 16 or the mouse buttons, give false; Shift has to be sent as
// 160 or 161.
bool PushKeyEvents(int vk, bool down, bool up) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    if (I_VirtualKeyOfScancode(sc) != vk) continue;
    // The press goes before the release, so a full key stroke yields two changes in that order.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      if ((type == SDL_KEYDOWN && !down) || (type == SDL_KEYUP && !up)) continue;
      SDL_Event e;
      std::memset(&e, 0, sizeof e);
      e.type = type;
      // The mark by which OnEvent tells these events from real ones.
      e.key.windowID = INJECTEDWINDOW;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_Scancode(sc);
      // SDL returns 1 only when the event was queued; 0 means an event filter dropped it.
      if (SDL_PushEvent(&e) != 1) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool I_InjectKeyChange(int vk) { return PushKeyEvents(vk, true, true); }

bool I_InjectKeyState(int vk, bool down) { return PushKeyEvents(vk, down, !down); }

void I_GetCursorPos(int& x, int& y) {
  x = cursorx;
  y = cursory;
}

void I_SetCursorPos(int x, int y) {
  cursorx = x;
  cursory = y;
}

bool I_CapsLockToggled() { return (SDL_GetModState() & KMOD_CAPS) != 0; }

bool I_InputWindowActive(void* window) {
  if (forcedactive >= 0) return forcedactive == 1;
  if (!window) return false;
  Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window));
  // A minimized window does not count as active even if it still holds the focus.
  return (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & SDL_WINDOW_MINIMIZED);
}

void I_InputForceWindowActive(int active) { forcedactive = active; }

int I_JoystickDevices() {
  if (!controllerup) return 0;
  int n = 0;
  // Joysticks that SDL has no controller mapping for are not counted.
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_IsGameController(i)) n++;
  return n;
}

bool I_JoystickCapture() {
  OpenController();
  return controller != nullptr;
}

bool I_JoystickRead(joyreading_t& r) {
  if (!controller || !SDL_GameControllerGetAttached(controller)) return false;
  // Shifts SDL's -32768..32767 to 0..65535, with the stick at rest near 32768.
  r.x = uint32_t(int(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)) + 32768);
  r.y = uint32_t(int(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)) + 32768);
  r.buttons = 0;
  r.pressed = 0;
  // The bit mask holds 32 buttons, whatever number SDL defines.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; b++)
    if (SDL_GameControllerGetButton(controller, SDL_GameControllerButton(b))) {
      r.buttons |= 1u << b;
      r.pressed++;
    }
  return true;
}

void I_JoystickRelease() {
  if (controller) SDL_GameControllerClose(controller);
  // Null lets OpenController pick a controller again and makes a second release harmless.
  controller = nullptr;
}
