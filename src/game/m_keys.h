// Key bindings: the 34 controls the menu can rebind, the names of the keys,
// binding with swapping, the three preset layouts and the four key-binding
// pages reached from the Controls page.
#pragma once

#include <cstdint>
#include <string>

struct menu_t;

constexpr int32_t NUMKEYCONTROLS = 34;

struct keycontrol_t {
  const char* longname;   // at most 26 characters
  const char* shortname;  // at most 20 characters, often empty
  const char* variable;   // the console variable holding the key code
  int32_t* key;
};

extern const keycontrol_t keycontrols[NUMKEYCONTROLS];

// Key capture of the binding pages.
extern bool capturingKey;
extern int32_t captureControl;
extern int32_t captureOldKey;

// Layouts.
constexpr int32_t KL_ARROWS = 0;
constexpr int32_t KL_WASD = 1;
constexpr int32_t KL_ESDF = 2;
constexpr int32_t KL_CUSTOM = 3;
extern const char* const keyboardlayoutnames[4];

extern menu_t keysGeneralMenu, keysActionsMenu, keysLookMenu, keysWeaponsMenu, keysAutomapMenu;

// The name shown for a key code; empty for codes without one.
std::string M_KeyName(int32_t key);
bool M_IsBindableKey(int32_t key);
// The control of a console variable, -1 when it is none.
int32_t M_FindKeyControl(const std::string& variable);
// Binds the key to the control; another control holding the key gets this
// control's previous key. False (nothing changed) for an unknown control or
// a key that cannot be bound.
bool M_BindKey(int32_t control, int32_t key);
void M_SetKeyboardLayout(int32_t layout);
// 0, 1 or 2 when every key of that layout is in place, else 3.
int32_t M_GetKeyboardLayout();
void M_NextKeyboardPreset(int32_t choice = 0);
// A layout number from its text ("0".."2" or the name in any case), -1 when
// none.
int32_t M_KeyboardLayoutFromText(const std::string& text);
void Cmd_keyboardmode(const std::string& p1, const std::string& p2);

void M_BindGeneralKey(int32_t row);
void M_BindActionKey(int32_t row);
void M_BindLookKey(int32_t row);
void M_BindWeaponKey(int32_t row);
void M_BindAutomapKey(int32_t row);
// The capture's answer to a key: Enter keeps, Escape restores, anything
// else goes to M_BindKey; the capture ends.
void M_CaptureKey(int32_t key);

void M_InitKeyPages();
