#include "Base/i_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/d_event.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "platform/i_input_sdl.h"

namespace {

bool inputup = false;
uint32_t mousebuttons = 0;
int32_t mousecentrex = 0, mousecentrey = 0;
bool joystickpresent = false;
uint32_t joycentrex = 0, joycentrey = 0;
int32_t skippolls = 0;
// Polls until the test event, 0 for none.
int32_t testeventpolls = 0;

void CentreMouse() {
  mousecentrex = requestedscreenwidth / 2;
  mousecentrey = requestedscreenheight / 2;
  I_SetCursorPos(mousecentrex, mousecentrey);
  mousebuttons = 0;
}

void Queue(evtype_t type, int32_t d1, int32_t d2 = 0, int32_t d3 = 0) {
  event_t ev;
  ev.type = type;
  ev.data1 = d1;
  ev.data2 = d2;
  ev.data3 = d3;
  D_QueueEvent(ev);
}

}  // namespace

int32_t I_TranslateKey(int32_t vk) {
  switch (vk) {
    case 8: return 127;
    case 9: return 9;
    case 13: return 13;
    case 19: return 255;
    case 27: return 27;
    case 33: case 105: return 198;
    case 34: case 99: return 197;
    case 35: case 97: return 201;
    case 36: case 103: return 200;
    case 37: case 100: return 172;
    case 38: case 104: return 173;
    case 39: case 102: return 174;
    case 40: case 98: return 175;
    case 44: return 217;
    case 45: case 96: return 199;
    case 46: return 202;
    case 106: return 42;
    case 107: return 43;
    case 109: case 189: return 45;
    case 110: case 190: return 46;
    case 111: case 191: return 47;
    case 187: return 61;
    case 188: return 44;
    case 192: return 126;
    case 220: return 92;
    case 122: return 215;
    case 123: return 216;
    default: break;
  }
  if (vk >= 'A' && vk <= 'Z') return vk + 32;
  if (vk >= 112 && vk <= 121) return 187 + (vk - 112);
  if (vk >= 0 && vk < 128) return vk;
  return 0;
}

int32_t I_TranslateModifierKey(int32_t vk) {
  switch (vk) {
    case 16: return 182;
    case 17: return 157;
    case 18: return 184;
    default: return 0;
  }
}

void I_InitInput() {
  skippolls = 0;
  I_InputPlatformInit();
  inputup = true;
  PrintText(" Keyboard initialized\r\n");
  CentreMouse();
  PrintText(" Mouse initialized\r\n");
  joystickpresent = false;
  joyreading_t r;
  if (I_JoystickDevices() > 0 && I_JoystickCapture() && I_JoystickRead(r)) {
    joystickpresent = true;
    joycentrex = r.x;
    joycentrey = r.y;
    PrintText(" Joystick initialized\r\n");
  } else {
    I_JoystickRelease();
    PrintText(" Joystick not found\r\n");
  }
  const char* seam = std::getenv("ZORV_TEST_INPUT_EVENT");
  testeventpolls = seam ? std::max(0, std::atoi(seam)) : 0;
}

void I_ReadInput() {
  if (!inputup) return;
  if (testeventpolls > 0 && --testeventpolls == 0) {
    Queue(ev_mouse, 0, 0, 0);
  }
  // Every press and release since the last poll becomes an event, in the
  // order it happened, so a key pressed and released between two polls (a
  // slow frame) is still seen. Presses made while the window is in the
  // background are dropped; releases always count, so that no key stays
  // down. Injected test keys always count.
  const bool active = !I_GameFinished() && !windowinactive && I_InputWindowActive(mainwindow);
  for (keychange_t c; I_TakeKeyChange(c);) {
    if (!active && !c.injected && c.down) continue;
    if (c.vk == 1 || c.vk == 2 || c.vk == 4) {
      const uint32_t bit = uint32_t(c.vk);
      if (c.down)
        mousebuttons |= bit;
      else
        mousebuttons &= ~bit;
    }
    const evtype_t type = c.down ? ev_keydown : ev_keyup;
    if (int32_t key = I_TranslateKey(c.vk)) Queue(type, key);
    if (int32_t key = I_TranslateModifierKey(c.vk)) Queue(type, key);
  }
  // After the window is activated the mouse and joystick are left alone for
  // a few polls (the cursor comes back from elsewhere); key changes are
  // events and are never skipped.
  if (skippolls > 0) {
    skippolls--;
    return;
  }
  if (!active) return;

  int x, y;
  I_GetCursorPos(x, y);
  Queue(ev_mouse, int32_t(mousebuttons), mousecentrex - x, mousecentrey - y);
  I_SetCursorPos(mousecentrex, mousecentrey);

  joyreading_t r;
  if (joystickpresent && I_JoystickRead(r))
    Queue(ev_joystick, r.pressed > 0 ? int32_t(r.buttons & 0xFFF) : 0, int32_t(r.x) - int32_t(joycentrex),
          int32_t(r.y) - int32_t(joycentrey));
}

void I_InjectKey(int32_t key) {
  // The first virtual-key code that gives the key and that a scancode
  // produces.
  for (int32_t vk = 1; vk < 256; vk++)
    if (I_TranslateKey(vk) == key && I_InjectKeyChange(vk)) return;
}

void I_InjectKeyHold(int32_t key, bool down) {
  for (int32_t vk = 1; vk < 256; vk++)
    if (I_TranslateKey(vk) == key && I_InjectKeyState(vk, down)) return;
}

void I_InjectKeyChord(int32_t held, int32_t key) {
  int32_t heldvk = 0;
  for (int32_t vk = 1; vk < 256 && !heldvk; vk++) {
    // Shift, Ctrl and Alt are pressed through their left keys.
    const int32_t press = I_TranslateModifierKey(vk) == held ? 160 + 2 * (vk - 16) : vk;
    if ((I_TranslateKey(vk) == held || I_TranslateModifierKey(vk) == held) && I_InjectKeyState(press, true))
      heldvk = press;
  }
  I_InjectKey(key);
  if (heldvk) I_InjectKeyState(heldvk, false);
}

void I_ShutDownInput() {
  if (!inputup) return;
  inputup = false;
  I_InputPlatformShutDown();
  joystickpresent = false;
}

void I_SetInputActive(bool active) {
  if (active) skippolls = INPUTSKIPPOLLS;
}

bool I_IsCapsLockOn() { return I_CapsLockToggled(); }

bool I_JoystickPresent() { return joystickpresent; }
