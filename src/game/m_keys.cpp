/*
 * Keeps the player's key bindings: a table ties each rebindable control to its names, console
 * variable and key variable, and the pages, swap and presets write those variables directly.
 * Choosing a row calls the page's M_Bind routine, which arms the capture; the menu responder then
 * hands the next key to M_CaptureKey, and M_BindKey stores it. The current layout is recorded
 * nowhere: it is found by comparing the keys with the presets. Pages address the table by
 * position, so its order, the drawers' ranges, the row counts and the binders' offsets must change
 * together.
 */
#include "game/m_keys.h"

#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "game/d_net.h"
#include "game/m_menu.h"
#include "game/m_options.h"

// While this is set, M_Responder sends the next menu key to M_CaptureKey instead of to the open
// page.
bool capturingKey = false;
int32_t captureControl = 0;
int32_t captureOldKey = 0;

// Indexed by the KL_ values. The three preset names must stay in upper case, because
// M_KeyboardLayoutFromText compares them with upper-cased text.
const char* const keyboardlayoutnames[4] = {"ARROWS", "WASD", "ESDF", "CUSTOM"};

// The position of an entry decides its page: 0 to 7 general, 8 to 11 actions, 12 to 16 look, 17 to
// 26 weapons, 27 to 33 automap. An entry put in the middle moves all later ones, so the page
// ranges must move with it.
const keycontrol_t keycontrols[NUMKEYCONTROLS] = {
    {"Move forward", "", "key_up", &key_up},
    {"Move backward", "", "key_down", &key_down},
    {"Turn left", "", "key_left", &key_left},
    {"Turn right", "", "key_right", &key_right},
    {"Strafe left", "", "key_strafeleft", &key_strafeleft},
    {"Strafe right", "", "key_straferight", &key_straferight},
    {"Jump/Fly up", "", "key_jump", &key_jump},
    {"Crouch/Fly down", "", "key_crouch", &key_crouch},
    {"Fire", "", "key_fire", &key_fire},
    {"Use", "", "key_use", &key_use},
    {"Strafe", "", "key_strafe", &key_strafe},
    {"Run", "", "key_speed", &key_speed},
    {"Look up", "", "key_lookup", &key_lookup},
    {"Look down", "", "key_lookdown", &key_lookdown},
    {"Look center", "", "key_lookcenter", &key_lookcenter},
    {"Look left", "", "key_lookleft", &key_lookleft},
    {"Look right", "", "key_lookright", &key_lookright},
    {"Fist", "", "key_weapon0", &key_weapon0},
    {"Pistol", "", "key_weapon1", &key_weapon1},
    {"Shock gun", "", "key_weapon2", &key_weapon2},
    {"Nerve gun", "", "key_weapon3", &key_weapon3},
    {"Freeze gun", "", "key_weapon4", &key_weapon4},
    {"Flame gun", "", "key_weapon5", &key_weapon5},
    {"Grenade launcher", "", "key_weapon6", &key_weapon6},
    {"Boomerang", "", "key_weapon7", &key_weapon7},
    {"Missile launcher", "", "key_weapon8", &key_weapon8},
    {"Tracking missile launcher", "Tracking missiles", "key_weapon9", &key_weapon9},
    {"Automap max zoom", "Max Zoom", "key_am_gobigkey", &key_am_gobigkey},
    {"Automap follow on/off", "Follow On/Off", "key_am_followkey", &key_am_followkey},
    {"Automap grid on/off", "Grid On/Off", "key_am_gridkey", &key_am_gridkey},
    {"Automap rotate on/off", "Rotate On/Off", "key_am_rotatekey", &key_am_rotatekey},
    {"Automap texture on/off", "Texture On/Off", "key_am_texturedautomap", &key_am_texturedautomap},
    {"Automap add mark", "Add Mark", "key_am_markkey", &key_am_markkey},
    {"Automap clear mark", "Clear Mark", "key_am_clearmarkkey", &key_am_clearmarkkey},
};

menu_t keysGeneralMenu, keysActionsMenu, keysLookMenu, keysWeaponsMenu, keysAutomapMenu;

namespace {

// The keys a layout sets: every control of the table and the forward look,
// which the menu cannot rebind. The layouts differ only in the first eight
// controls' movement keys.
struct layoutkey_t {
  int32_t* key;
  // Indexed by KL_ARROWS, KL_WASD and KL_ESDF (0, 1, 2). KL_CUSTOM has no column and must not be
  // used as an index.
  int32_t value[3];
};

const layoutkey_t layoutkeys[] = {
    {&key_up, {173, 'w', 'e'}},
    {&key_down, {175, 's', 'd'}},
    {&key_strafeleft, {',', 'a', 's'}},
    {&key_straferight, {'.', 'd', 'f'}},
    {&key_jump, {'a', 'e', 'a'}},
    {&key_crouch, {'z', 'q', 'z'}},
    {&key_right, {174, 174, 174}},
    {&key_left, {172, 172, 172}},
    {&key_fire, {157, 157, 157}},
    {&key_use, {32, 32, 32}},
    {&key_strafe, {184, 184, 184}},
    {&key_speed, {182, 182, 182}},
    {&key_lookup, {197, 197, 197}},
    {&key_lookdown, {202, 202, 202}},
    {&key_lookcenter, {199, 199, 199}},
    {&key_lookright, {198, 198, 198}},
    {&key_lookleft, {200, 200, 200}},
    {&key_lookforward, {13, 13, 13}},
    {&key_weapon0, {'0', '0', '0'}},
    {&key_weapon1, {'1', '1', '1'}},
    {&key_weapon2, {'2', '2', '2'}},
    {&key_weapon3, {'3', '3', '3'}},
    {&key_weapon4, {'4', '4', '4'}},
    {&key_weapon5, {'5', '5', '5'}},
    {&key_weapon6, {'6', '6', '6'}},
    {&key_weapon7, {'7', '7', '7'}},
    {&key_weapon8, {'8', '8', '8'}},
    {&key_weapon9, {'9', '9', '9'}},
    {&key_am_gobigkey, {'o', 'o', 'o'}},
    {&key_am_followkey, {'f', 'f', 'f'}},
    {&key_am_gridkey, {'g', 'g', 'g'}},
    {&key_am_rotatekey, {'r', 'r', 'r'}},
    {&key_am_texturedautomap, {'t', 't', 't'}},
    {&key_am_markkey, {'m', 'm', 'm'}},
    {&key_am_clearmarkkey, {'c', 'c', 'c'}},
};

// The pages hold bare pointers into these vectors, so they must not grow or be reassigned without
// setting the pages again.
std::vector<menuitem_t> generalrows, actionrows, lookrows, weaponrows, automaprows;

// The control keeps its old key while the capture runs; the saved copy is what Escape writes back.
void StartCapture(int32_t control) {
  capturingKey = true;
  captureControl = control;
  captureOldKey = *keycontrols[control].key;
}

// Draws controls first to last - 1, one every 8 pixels from y 81, the same start and step that
// SetBindingPage gives the cursor. With ten rows the last one is at 81 + 8 * 9 = 153.
void M_DrawKeyBindings(const char* pagename, int32_t first, int32_t last) {
  M_DrawTitleBar(15, "Controls");
  M_DrawLeftTitleBar(40, "Key Bindings");
  M_DrawSubTitleBar(65, pagename);
  for (int32_t c = first; c < last; c++) {
    const int32_t r = c - first;
    // The long name and ": " fit the 28 characters of a row.
    textpos_t end;
    M_WriteBigText(32, 81 + 8 * r, keycontrols[c].longname, end, WT_UPPERCASE);
    M_WriteBigText(end.x, 81 + 8 * r, ": ", end, WT_UPPERCASE);
    // The binding being captured blinks with a period of 36 tics.
    if (capturingKey && captureControl == c && (gametic / 18) % 2 == 1) continue;
    textpos_t end2;
    M_WriteSmallText(end.x, 81 + 8 * r, M_KeyName(*keycontrols[c].key), end2, WT_UPPERCASE);
  }
}

// A page holds at most ten rows, so that its list ends above the status bar
// (row 160 of the layout): the moves and the actions have a page each.
void DrawGeneralKeys() { M_DrawKeyBindings("General", 0, 8); }
void DrawActionKeys() { M_DrawKeyBindings("Actions", 8, 12); }
void DrawLookKeys() { M_DrawKeyBindings("Look", 12, 17); }
void DrawWeaponKeys() { M_DrawKeyBindings("Weapons", 17, 27); }
void DrawAutomapKeys() { M_DrawKeyBindings("Automap", 27, 34); }

// MF_HOTKEYACTIVATES is left out, so a row's digit only moves the cursor there and Enter starts
// the capture.
void SetBindingPage(menu_t& page, std::vector<menuitem_t>& rows, menudrawer_t drawer, menu_t* left, menu_t* right) {
  M_SetPage(page, rows, &controlsMenu, left, right, drawer, {32, 81, 8, MF_TEXTUREDBACKGROUND | MF_CURSOR, 0});
}

}  // namespace

// Printable codes name themselves, except three that show the shifted character of their key, as
// on a US keyboard.
std::string M_KeyName(int32_t key) {
  if (key >= 33 && key <= 126) {
    if (key == '=') return "+";
    if (key == ',') return "<";
    if (key == '.') return ">";
    return std::string(1, char(key));
  }
  // 187 gives F1 and 196 gives F10; F11 and F12 lie apart, at 215 and 216.
  if (key >= 187 && key <= 196) return "F" + std::to_string(key - 186);
  switch (key) {
    case 9: return "TAB";
    case 13: return "ENTER";
    case 27: return "ESCAPE";
    case 32: return "SPACE";
    case 127: return "BACKSPACE";
    case 157: return "CTRL";
    case 172: return "LEFTARROW";
    case 173: return "UPARROW";
    case 174: return "RIGHTARROW";
    case 175: return "DOWNARROW";
    case 182: return "SHIFT";
    case 184: return "ALT";
    case 197: return "PAGEDOWN";
    case 198: return "PAGEUP";
    case 199: return "INS";
    case 200: return "HOME";
    case 201: return "END";
    case 202: return "DELETE";
    case 215: return "F11";
    case 216: return "F12";
    case 217: return "PRNT";
    case 255: return "PAUSE";
    default: return "";
  }
}

// Tab, Enter, Escape and the function keys are left out, so M_BindKey can never put one of them on
// a control.
bool M_IsBindableKey(int32_t key) {
  return (key >= 32 && key <= 125) || key == 127 || key == 157 || (key >= 172 && key <= 175) || key == 182 ||
         key == 184 || (key >= 197 && key <= 202);
}

int32_t M_FindKeyControl(const std::string& variable) {
  for (int32_t i = 0; i < NUMKEYCONTROLS; i++)
    if (UpperCaseText(keycontrols[i].variable) == UpperCaseText(variable)) return i;
  return -1;
}

// A swap keeps two controls off one key. With the ARROWS preset, binding 173 to "Move backward"
// finds "Move forward" holding 173, gives that one the previous 175, then stores 173. Binding a
// control to the key it already has changes nothing.
bool M_BindKey(int32_t control, int32_t key) {
  if (control < 0 || control >= NUMKEYCONTROLS) return false;
  // The keyboard layer's raw Shift, Ctrl and Alt codes.
  if (key == 16) key = 182;
  if (key == 17) key = 157;
  if (key == 18) key = 184;
  if (!M_IsBindableKey(key)) return false;
  // Taken before the loop, since this is the value the other holder of the key receives.
  const int32_t previous = *keycontrols[control].key;
  for (int32_t i = 0; i < NUMKEYCONTROLS; i++)
    if (i != control && *keycontrols[i].key == key) *keycontrols[i].key = previous;
  *keycontrols[control].key = key;
  return true;
}

// Writes every variable of layoutkeys, so weapon, look and automap keys the player has changed
// return to their preset values too. A number outside the three presets changes nothing.
void M_SetKeyboardLayout(int32_t layout) {
  if (layout < KL_ARROWS || layout > KL_ESDF) return;
  for (const layoutkey_t& k : layoutkeys) *k.key = k.value[layout];
}

// One differing key is enough for KL_CUSTOM, and that includes key_lookforward, which is on none
// of the binding pages.
int32_t M_GetKeyboardLayout() {
  for (int32_t layout = KL_ARROWS; layout <= KL_ESDF; layout++) {
    bool all = true;
    for (const layoutkey_t& k : layoutkeys) all = all && *k.key == k.value[layout];
    if (all) return layout;
  }
  return KL_CUSTOM;
}

// Goes from ARROWS to WASD to ESDF and round again. A custom layout takes the default case and
// becomes ARROWS, which overwrites the player's own keys.
void M_NextKeyboardPreset(int32_t) {
  switch (M_GetKeyboardLayout()) {
    case KL_ARROWS: M_SetKeyboardLayout(KL_WASD); break;
    case KL_WASD: M_SetKeyboardLayout(KL_ESDF); break;
    default: M_SetKeyboardLayout(KL_ARROWS); break;
  }
}

// The loop ends at KL_ESDF, so "3" and "CUSTOM" give -1: there is no set of keys to apply for
// them.
int32_t M_KeyboardLayoutFromText(const std::string& text) {
  for (int32_t layout = KL_ARROWS; layout <= KL_ESDF; layout++)
    if (text == std::to_string(layout) || UpperCaseText(text) == keyboardlayoutnames[layout]) return layout;
  return -1;
}

void Cmd_keyboardmode(const std::string& p1, const std::string& p2) {
  // A second parameter makes the command invalid, just like a missing or unknown mode; the list is
  // printed and the keys stay as they are.
  const int32_t layout = p2.empty() ? M_KeyboardLayoutFromText(p1) : -1;
  if (layout < 0) {
    PrintText("Specify the keyboard mode:\r\n");
    PrintText("  0: Arrows\r\n");
    PrintText("  1: WASD\r\n");
    PrintText("  2: ESDF\r\n");
    return;
  }
  M_SetKeyboardLayout(layout);
}

// The number added to the row is the page's first index in keycontrols; row 2 of the weapons page
// captures control 17 + 2 = 19, "Shock gun".
void M_BindGeneralKey(int32_t row) { StartCapture(0 + row); }
void M_BindActionKey(int32_t row) { StartCapture(8 + row); }
void M_BindLookKey(int32_t row) { StartCapture(12 + row); }
void M_BindWeaponKey(int32_t row) { StartCapture(17 + row); }
void M_BindAutomapKey(int32_t row) { StartCapture(27 + row); }

void M_CaptureKey(int32_t key) {
  // Cleared first, so the capture ends whatever the key is. A key that M_BindKey refuses leaves
  // the old binding in place.
  capturingKey = false;
  if (key == 13) return;
  if (key == 27) {
    *keycontrols[captureControl].key = captureOldKey;
    return;
  }
  M_BindKey(captureControl, key);
}

// The rows are made before the pages, because M_SetPage stores their address and count. The counts
// 8, 4, 5, 10 and 7 add up to NUMKEYCONTROLS, and the left and right links join the five pages in
// a ring.
void M_InitKeyPages() {
  capturingKey = false;
  generalrows = M_NumberedRows(8, M_BindGeneralKey);
  actionrows = M_NumberedRows(4, M_BindActionKey);
  lookrows = M_NumberedRows(5, M_BindLookKey);
  weaponrows = M_NumberedRows(10, M_BindWeaponKey);
  automaprows = M_NumberedRows(7, M_BindAutomapKey);
  SetBindingPage(keysGeneralMenu, generalrows, DrawGeneralKeys, &keysAutomapMenu, &keysActionsMenu);
  SetBindingPage(keysActionsMenu, actionrows, DrawActionKeys, &keysGeneralMenu, &keysLookMenu);
  SetBindingPage(keysLookMenu, lookrows, DrawLookKeys, &keysActionsMenu, &keysWeaponsMenu);
  SetBindingPage(keysWeaponsMenu, weaponrows, DrawWeaponKeys, &keysLookMenu, &keysAutomapMenu);
  SetBindingPage(keysAutomapMenu, automaprows, DrawAutomapKeys, &keysWeaponsMenu, &keysGeneralMenu);
}
