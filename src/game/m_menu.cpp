/*
 * Turns input into menu actions and draws the menu. M_Responder converts an event into one key
 * code and offers it in a fixed order: description typing, key capture, message box, then the
 * closed or the open menu. currentPage and currentRow say where the player is, and a page's
 * lastRow brings the cursor back to its row. M_DrawMenuLayer fills a 320 by 200 layer in which
 * colour 0 stays see-through; M_FinishMenuLayer then copies it over the game screen. M_InitMenus
 * fills the row vectors before building the pages, which hold pointers into them.
 */
#include "game/m_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "actordef/d_strings.h"
#include "game/g_game.h"
#include "game/hu_stuff.h"
#include "game/m_keys.h"
#include "game/m_loadsave.h"
#include "game/m_options.h"
#include "game/st_stuff.h"
#include "play/d_player.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"
#include "sound/s_sound.h"
#include "sound/zorv_sounds.h"

// Hooks that may be left empty: each function is tested before it is called, and the built-in way
// is used where there is one.
menuvariant_t menuvariant;
menu_t* currentPage = &mainMenu;
int16_t currentRow = 0;

int32_t msgBoxUp = 0;
// The state of the one message box. Opening another overwrites it; boxes do not stack.
std::string msgBoxText;
void (*msgBoxAnswer)(int32_t key) = nullptr;
bool msgBoxYesNo = false;
// Whether the menu was showing when the box opened, as the box itself sets menuShown.
bool msgBoxPrevShown = false;
namespace {
// The open box returns to the page it was opened on when it closes.
bool msgBoxKeepsMenu = false;
}  // namespace

bool altHeld = false;
// The tic up to which further joystick or mouse events are ignored, so that a held stick or button
// does not race through the rows.
int32_t joyRepeatTime = 0, mouseRepeatTime = 0;
// The sums of mouse movement and the points they are measured from; MenuKey makes an arrow key
// when a sum is more than 30 from its point.
int32_t mouseAccumX = 0, mouseAccumY = 0, mouseRefX = 0, mouseRefY = 0;
int32_t screenSizeStep = 6;
// Set by a drawer whose page covers the whole layer; M_FinishMenuLayer uses it once and clears it,
// so the drawer must set it on every frame.
bool menuFullPicture = false;
TKThread* menuShadeThread = nullptr;
std::string gammaMessages[5];

// Lump numbers of the help pictures found. The list is owned here and freed by M_ShutDownMenus.
TKNumberList* helpPictures = nullptr;
int32_t helpPage = 0;
// Counted from 0; the map names and G_RequestNewGame take it plus 1.
int32_t episodeChoice = 0;

menu_t mainMenu, episodeMenu, skillMenu, helpMenu1, helpMenu2, helpMenu3, helpMenu4;

namespace {

constexpr int32_t LAYERWIDTH = 320;
constexpr int32_t LAYERHEIGHT = 200;
constexpr int32_t LAYERBYTES = LAYERWIDTH * LAYERHEIGHT;

// Game sounds of the menu.
constexpr int32_t SND_MENU = 55;      // "SWON"
constexpr int32_t SND_QUIT = 56;      // "TELEPORT"
constexpr int32_t SND_SCREENSIZE = 30;  // "ITEMUP"

uint8_t* Layer() { return screens[SCREEN_BACKGROUND].data; }

// The pages point into these vectors, so changing one means calling SetPage again.
std::vector<menuitem_t> mainrows, episoderows, skillrows, helprows1, helprows2, helprows3, helprows4;

const char* const maincaptions[] = {"New Game", "Options", "Load Game", "Save Game", "Help", "Quit"};
const char* const episodecaptions[] = {"Episode 1", "Episode 2", "Episode 3"};
const char* const skillcaptions[] = {"Beginner", "Easy", "Normal", "Hard", "Nightmare"};

// The "TI_WATER" translation: -2 until looked up, -1 when missing.
int32_t tiwaterlump = -2;

struct shadepart_t {
  int32_t start = 0, count = 0;
};
// Outlives the call that fills it, because the worker thread reads it through a pointer.
shadepart_t shadesecondhalf;

// The main-menu family: 16-pixel rows, no flags.
void SetPage(menu_t& page, std::vector<menuitem_t>& rows, menu_t* parent, menudrawer_t drawer, int16_t x, int16_t y,
             int16_t lastrow) {
  M_SetPage(page, rows, parent, nullptr, nullptr, drawer, {x, y, 16, 0, lastrow});
}

menuitem_t Row(const char* caption, uint8_t hotkey, menuaction_t action) {
  return {MIK_ITEM, caption, "", action, nullptr, hotkey};
}

// --- drawers of the main-menu family ------------------------------------------------

void M_DrawMainPage() {
  const int32_t lump = W_CheckNumForName("M_ZORV", 0);
  if (lump >= 0 && W_LumpLength(lump) >= 8) {
    const auto* p = static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_CACHE));
    // Centred by its own width: a picture 200 wide starts at (320 - 200) / 2 = 60.
    V_DrawPatch((320 - p->width) / 2, 6, SCREEN_BACKGROUND, false, p, W_LumpLength(lump));
  }
  M_DrawCentredCaptions(maincaptions, 6);
}

void M_DrawEpisodePage() {
  M_DrawTitleBar(15, "New Game");
  M_DrawLeftTitleBar(40, "Select Episode");
  M_DrawCentredCaptions(episodecaptions, 3);
}

void M_DrawSkillPage() {
  M_DrawTitleBar(15, "New Game");
  M_DrawLeftTitleBar(40, "Select Skill");
  M_DrawCentredCaptions(skillcaptions, 5);
}

// Each write returns where it ended, and the next part starts there, so key and action join
// whatever their widths.
void M_DrawHelpPair(int32_t x, int32_t y, std::string_view key, std::string_view action) {
  textpos_t end;
  M_WriteSmallText(x, y, key, end, WT_UPPERCASE);
  M_WriteSmallText(end.x, y, ": ", end, WT_UPPERCASE);
  textpos_t end2;
  M_WriteBigText(end.x, y, action, end2, WT_UPPERCASE);
}

// Looks the control up by its console variable, so the page shows the key bound now. The long name
// stands in where the short one is empty, and an unknown variable draws nothing.
void M_DrawHelpBinding(int32_t x, int32_t y, const char* variable) {
  const int32_t c = M_FindKeyControl(variable);
  if (c < 0) return;
  const char* name = keycontrols[c].shortname[0] ? keycontrols[c].shortname : keycontrols[c].longname;
  textpos_t end;
  M_WriteBigText(x, y, name, end, WT_UPPERCASE);
  M_WriteBigText(end.x, y, ": ", end, WT_UPPERCASE);
  textpos_t end2;
  M_WriteSmallText(end.x, y, M_KeyName(*keycontrols[c].key), end2, WT_UPPERCASE);
}

// The common top of the three text help pages.
void HelpPageTop(std::string_view subtitle) {
  // The background fills the whole layer, so the game screen need not be shaded behind it.
  menuFullPicture = true;
  M_DrawBackgroundFlat(menubackgroundflat);
  M_DrawTitleBar(15, "HELP");
  M_DrawSubTitleBar(34, subtitle);
}

struct helppair_t {
  int16_t x, y;
  const char* key;
  const char* action;
};

struct helpbinding_t {
  int16_t x, y;
  const char* variable;
};

void M_DrawHelpKeys() {
  static const helppair_t pairs[] = {
      {10, 48, "F1", "HELP"},        {160, 48, "F2", "SAVE"},         {10, 58, "F3", "LOAD"},
      {160, 58, "F4", "SOUND VOLUME"}, {10, 68, "F5", "TOGGLE DETAIL"}, {160, 68, "F6", "QUICKSAVE"},
      {10, 78, "F7", "END GAME"},    {160, 78, "F8", "MESSAGES"},     {10, 88, "F9", "QUICKLOAD"},
      {160, 88, "F10", "QUIT GAME"}, {10, 98, "F11", "GAMMA"},        {160, 98, "F12", "OBJECTIVES"},
      {10, 108, "TAB", "AUTOMAP"},   {160, 108, "ESC", "MENU"},       {10, 118, "+/-", "VIEW SIZE"},
      {160, 118, "PRTSC", "SCREENSHOT"}, {10, 128, "PAUSE", "PAUSE GAME"},
  };
  static const helppair_t menupairs[] = {
      {10, 156, "ARROWS", "NAVIGATE"}, {160, 156, "ENTER", "SELECT"}, {10, 166, "BACKSPACE", "GO BACK"}};
  HelpPageTop("MISCELLANIOUS OPTIONS");
  for (const helppair_t& p : pairs) M_DrawHelpPair(p.x, p.y, p.key, p.action);
  M_DrawSubTitleBar(142, "MENU");
  for (const helppair_t& p : menupairs) M_DrawHelpPair(p.x, p.y, p.key, p.action);
}

void M_DrawHelpMovement() {
  static const helpbinding_t bindings[] = {
      {10, 48, "key_up"},          {160, 48, "key_down"},       {10, 58, "key_left"},
      {160, 58, "key_right"},      {10, 68, "key_strafeleft"},  {160, 68, "key_straferight"},
      {10, 78, "key_jump"},        {160, 78, "key_crouch"},     {10, 88, "key_fire"},
      {160, 88, "key_use"},        {10, 98, "key_lookup"},      {160, 98, "key_lookdown"},
      {10, 108, "key_lookcenter"}, {160, 108, "key_lookleft"},  {10, 118, "key_lookright"},
      {160, 118, "key_strafe"},    {10, 128, "key_speed"},
  };
  HelpPageTop("MOVEMENT CONTROLS");
  for (const helpbinding_t& b : bindings) M_DrawHelpBinding(b.x, b.y, b.variable);
}

void M_DrawHelpWeapons() {
  static const helpbinding_t weapons[] = {
      {10, 48, "key_weapon0"}, {160, 48, "key_weapon1"}, {10, 58, "key_weapon2"}, {160, 58, "key_weapon3"},
      {10, 68, "key_weapon4"}, {160, 68, "key_weapon5"}, {10, 78, "key_weapon6"}, {160, 78, "key_weapon7"},
      {10, 88, "key_weapon8"}, {160, 88, "key_weapon9"},
  };
  static const helpbinding_t automap[] = {
      {10, 116, "key_am_followkey"},       {160, 116, "key_am_markkey"},   {10, 126, "key_am_clearmarkkey"},
      {160, 126, "key_am_gridkey"},        {10, 136, "key_am_texturedautomap"}, {160, 136, "key_am_rotatekey"},
      {10, 146, "key_am_gobigkey"},
  };
  HelpPageTop("WEAPON SELECTION");
  for (const helpbinding_t& b : weapons) M_DrawHelpBinding(b.x, b.y, b.variable);
  M_DrawSubTitleBar(102, "AUTOMAP");
  for (const helpbinding_t& b : automap) M_DrawHelpBinding(b.x, b.y, b.variable);
  M_DrawHelpPair(160, 146, "+/-", "ZOOM SIZE");
}

void M_DrawHelpPicture() {
  menuFullPicture = true;
  // With no picture to show the layer stays empty, and it is still copied without shading.
  if (!helpPictures || helpPage < 0 || helpPage >= helpPictures->Count()) return;
  V_DrawFullScreenPatchName(char8tostring(W_GetNameForNum(helpPictures->Get(helpPage))));
}

// --- the responder's parts ----------------------------------------------------------------

// The menu key of an event (-1: none) and whether it came from the mouse or
// the joystick.
int32_t MenuKey(const event_t& ev, bool& fromdevice) {
  fromdevice = false;
  const int32_t now = I_GetTime();
  int32_t k = -1;
  if (ev.type == ev_joystick) {
    if (now <= joyRepeatTime) return -1;
    fromdevice = true;
    if (ev.data3 < 0) {
      k = 173;
      joyRepeatTime = now + 5;
    } else if (ev.data3 > 0) {
      k = 175;
      joyRepeatTime = now + 5;
    }
    if (ev.data2 < 0) {
      k = 172;
      // Left and right wait 2 tics instead of 5, so a slider held with the stick moves faster than
      // the cursor.
      joyRepeatTime = now + 2;
    } else if (ev.data2 > 0) {
      k = 174;
      joyRepeatTime = now + 2;
    }
    if (ev.data1 & 1) {
      k = 13;
      joyRepeatTime = now + 5;
    }
    if (ev.data1 & 2) {
      k = 127;
      joyRepeatTime = now + 5;
    }
    return k;
  }
  if (ev.type == ev_mouse) {
    if (now <= mouseRepeatTime) return -1;
    fromdevice = true;
    mouseAccumY += ev.data3;
    // For example, with the reference at 0 a sum of -35 gives one down key, and both values become
    // -30; the extra 5 is dropped. The sign is the reverse of the joystick's, where a negative
    // data3 means up.
    if (mouseAccumY < mouseRefY - 30) {
      k = 175;
      mouseRefY -= 30;
      mouseAccumY = mouseRefY;
      mouseRepeatTime = now + 5;
    } else if (mouseAccumY > mouseRefY + 30) {
      k = 173;
      mouseRefY += 30;
      mouseAccumY = mouseRefY;
      mouseRepeatTime = now + 5;
    }
    mouseAccumX += ev.data2;
    if (mouseAccumX < mouseRefX - 30) {
      k = 172;
      mouseRefX -= 30;
      mouseAccumX = mouseRefX;
      mouseRepeatTime = now + 5;
    } else if (mouseAccumX > mouseRefX + 30) {
      k = 174;
      mouseRefX += 30;
      mouseAccumX = mouseRefX;
      mouseRepeatTime = now + 5;
    }
    if (ev.data1 & 1) {
      k = 13;
      // A button waits 15 tics, three times as long as a movement, so that one click is not taken
      // for several.
      mouseRepeatTime = now + 15;
    }
    if (ev.data1 & 2) {
      k = 127;
      mouseRepeatTime = now + 15;
    }
    return k;
  }
  if (ev.type == ev_keydown) return ev.data1;
  return -1;
}

// Steps 0 to 4 and back to 0. The clamp guards the message index against a negative usegamma,
// which the wrap above does not catch.
void NextGammaLevel() {
  usegamma++;
  if (usegamma > 4) usegamma = 0;
  SetPlayerMessage(players[consoleplayer], gammaMessages[std::clamp(usegamma, 0, 4)]);
  if (menuvariant.gammapalette) {
    menuvariant.gammapalette();
    return;
  }
  // 768 bytes are one palette of 256 colours with three bytes each; a shorter lump is not read.
  if (W_CheckNumForName("PLAYPAL", 0) >= 0 && W_LumpLength(W_CheckNumForName("PLAYPAL", 0)) >= 768)
    I_SetPalette(V_ReadPalette(ZT_CACHE));
}

// Returns true for a key it used; false leaves the key to the rest of the game.
bool ClosedMenuKey(int32_t k) {
  if (k == 13 && altHeld) {
    if (menuvariant.togglefullscreen)
      menuvariant.togglefullscreen();
    else
      I_ChangeFullScreen((soft_fullscreen + 1) % 3);
    return true;
  }
  switch (k) {
    case '+':
    case '=':
    case '-':
      // In this automap state and while chatting these keys have another use, so they are passed
      // on.
      if (automapstate == 1 || chatActive) return false;
      M_SizeDisplay(k == '-' ? 0 : 1);
      ZORV_StartSound(nullptr, SND_SCREENSIZE);
      return true;
    case 187:  // F1
      // Has to come before the page is set, because it selects the main menu when it opens.
      M_StartControlPanel();
      currentPage = &helpMenu1;
      currentRow = 0;
      M_PlayMenuSound();
      return true;
    case 188:  // F2
      M_StartControlPanel();
      M_PlayMenuSound();
      // When M_SaveGame refuses outside a level, the main menu opened above stays on the screen.
      M_SaveGame();
      return true;
    case 189:  // F3
      M_StartControlPanel();
      M_PlayMenuSound();
      M_LoadGame();
      return true;
    case 190:  // F4
      M_StartControlPanel();
      currentPage = &volumeMenu;
      currentRow = 0;
      M_PlayMenuSound();
      return true;
    case 191:  // F5
      M_ChangeDetail();
      M_PlayMenuSound();
      return true;
    case 192:  // F6
      M_PlayMenuSound();
      M_QuickSave();
      return true;
    case 193:  // F7
      M_PlayMenuSound();
      M_EndGame();
      return true;
    case 194:  // F8
      M_ChangeMessages();
      M_PlayMenuSound();
      return true;
    case 195:  // F9
      M_PlayMenuSound();
      M_QuickLoad();
      return true;
    case 196:  // F10
      M_PlayMenuSound();
      M_QuitGame();
      return true;
    case 215:  // F11
      NextGammaLevel();
      return true;
    case 27:
      M_StartControlPanel();
      M_PlayMenuSound();
      return true;
    default:
      return false;
  }
}

// Moves the cursor one row and on over spacers.
void StepRow(int32_t step) {
  const int32_t n = currentPage->itemCount;
  if (n <= 0) return;
  // At most one full round, so a page of spacers alone cannot loop for ever.
  for (int32_t tries = 0; tries < n; tries++) {
    // Adding n before the second remainder keeps the row positive: from row 0 of 6, a step of -1
    // gives -1, then 5, the last row.
    currentRow = int16_t(((currentRow + step) % n + n) % n);
    M_PlayMenuSound();
    if (currentPage->items[currentRow].kind != MIK_SPACER) return;
  }
}

// PAGEUP and PAGEDOWN: from outside the page onto its first or last
// selectable row.
void EdgeRow(int32_t step) {
  const int32_t n = currentPage->itemCount;
  if (n <= 0) return;
  // The start lies one row outside, so the first step lands on the edge: with 8 rows and step -1
  // it goes from 8 to 7. Spacers are then passed while a further row remains.
  currentRow = int16_t(step > 0 ? -1 : n);
  do {
    currentRow = int16_t(currentRow + step);
    M_PlayMenuSound();
  } while (currentRow + step >= 0 && currentRow + step < n && currentPage->items[currentRow].kind == MIK_SPACER);
}

void SwitchPage(menu_t* page) {
  // Remembered before the switch, which loads the new page's row into currentRow.
  currentPage->lastRow = currentRow;
  M_SetCurrentMenu(page);
  M_PlayMenuSound();
}

// Returns true for a key it used. The position is saved before an action runs, because the action
// may change the page and with it currentRow.
bool OpenMenuKey(int32_t k, bool fromdevice) {
  if (currentPage->itemCount <= 0) return false;
  menuitem_t& item = currentPage->items[currentRow];
  switch (k) {
    case 13:
      if (item.action && item.kind != MIK_INACTIVE) {
        currentPage->lastRow = currentRow;
        // A slider's action takes a direction, 1 for up and 0 for down, so Enter raises it; any
        // other row gets its own index.
        item.action(item.kind == MIK_SLIDER ? 1 : currentRow);
        M_PlayMenuSound();
      }
      return true;
    case 27:
      currentPage->lastRow = currentRow;
      M_CloseMenu();
      M_PlayMenuSound();
      return true;
    case 127:
      currentPage->lastRow = currentRow;
      // Backspace walks back through the help pictures first and leaves for the parent page only
      // from the first one.
      if (currentPage == &helpMenu4 && helpPage > 0) {
        helpPage--;
        M_PlayMenuSound();
      } else if (currentPage->parent) {
        M_SetCurrentMenu(currentPage->parent);
        M_PlayMenuSound();
      }
      return true;
    case 172:
    case 174: {
      const bool right = k == 174;
      if (item.kind == MIK_SLIDER && item.action) {
        M_PlayMenuSound();
        item.action(right ? 1 : 0);
      } else if (menu_t* page = right ? currentPage->rightPage : currentPage->leftPage; page && !fromdevice) {
        SwitchPage(page);
      }
      return true;
    }
    case 173:
      StepRow(-1);
      return true;
    case 175:
      StepRow(1);
      return true;
    case 197:
      EdgeRow(-1);
      return true;
    case 198:
      EdgeRow(1);
      return true;
    default: {
      const int32_t n = currentPage->itemCount;
      const uint8_t key = uint8_t(k & 0xFF);
      // The search begins below the cursor and comes back to it last, so pressing a shared hotkey
      // again moves on: on the skill page 'h' goes from "Easy" to "Normal" and back.
      for (int32_t i = 1; i <= n; i++) {
        const int32_t row = (currentRow + i) % n;
        menuitem_t& it = currentPage->items[row];
        // Rows with hotkey 0 cannot be reached by a key, not even by a code whose low byte is 0.
        if (it.hotkey != key || key == 0) continue;
        currentRow = int16_t(row);
        if ((currentPage->flags & MF_HOTKEYACTIVATES) && it.action && it.kind == MIK_ITEM) {
          currentPage->lastRow = currentRow;
          it.action(currentRow);
        }
        M_PlayMenuSound();
        return true;
      }
      return false;
    }
  }
}

// --- drawing ---------------------------------------------------------------------------------

void FillRow(int32_t y, uint8_t color) {
  if (y < 0 || y >= LAYERHEIGHT || !Layer()) return;
  std::memset(Layer() + y * LAYERWIDTH, color, LAYERWIDTH);
}

void PutPixel(int32_t x, int32_t y, uint8_t color) {
  if (x < 0 || x >= LAYERWIDTH || y < 0 || y >= LAYERHEIGHT || !Layer()) return;
  Layer()[y * LAYERWIDTH + x] = color;
}

// The bar is inner + 2 rows high, 16 for the titles and 10 for the subtitles.
void TitleBarRows(int32_t y, int32_t inner) {
  FillRow(y, 161);
  for (int32_t i = 1; i <= inner; i++) FillRow(y + i, 8);
  FillRow(y + inner + 1, 163);
}

void DrawMessageBox() {
  const hufont_t font = hu_fonts[fnt_STCFQ];
  const int32_t h = M_TextHeight(msgBoxText, font) + 2;
  // A text taller than the layer starts at its top, and the cleared rows
  // stay inside the layer.
  int32_t y = std::max((LAYERHEIGHT - h) / 2, 0);
  // A text 42 high starts at (200 - 42) / 2 = 79 and uses 42 + 79 + 20 = 141 rows; only these are
  // cleared and later copied.
  const int32_t rows = std::clamp(h + y + 20, 0, LAYERHEIGHT);
  if (Layer()) std::memset(Layer(), 0, size_t(rows) * LAYERWIDTH);
  const int32_t fh = HU_FontHeight(font);
  // The lines are cut at each "\n"; the "\r" characters are dropped (the
  // writer would take them for line breaks of its own).
  char line[256];
  size_t length = 0;
  textpos_t out;
  for (char c : msgBoxText) {
    if (c == '\r') continue;
    if (c != '\n') {
      // Characters past 256 in a line are dropped. The buffer has no closing zero, so it is passed
      // on with its length.
      if (length < sizeof line) line[length++] = c;
      continue;
    }
    y += fh;
    M_WriteText(160, y, std::string_view(line, length), out, SCREEN_BACKGROUND, nullptr, font,
                WT_ALIGNCENTER | WT_UPPERCASE);
    length = 0;
  }
  // The last line has no "\n" behind it and is written here.
  if (length > 0)
    M_WriteText(160, y + fh, std::string_view(line, length), out, SCREEN_BACKGROUND, nullptr, font,
                WT_ALIGNCENTER | WT_UPPERCASE);
  M_FinishMenuLayer(rows);
}

// The order matters: clear, background, the page's drawer, the captions marked with '!', the
// drawer again, then page arrows and cursor on top.
void DrawPage() {
  if (!Layer()) return;
  std::memset(Layer(), 0, LAYERBYTES);
  menu_t& page = *currentPage;
  if (shademenubackground % 3 == 2 && (page.flags & MF_TEXTUREDBACKGROUND)) M_DrawBackgroundFlat(menubackgroundflat);
  if (page.drawer) page.drawer();
  for (int32_t i = 0; i < page.itemCount; i++) {
    const menuitem_t& it = page.items[i];
    if (!it.caption || it.caption[0] != '!') continue;
    // These rows start at y 65 whatever the page's own y is; only the row height comes from the
    // page.
    const int32_t y = 65 + i * page.rowHeight;
    textpos_t end;
    if (it.boolValue) {
      M_WriteBigText(32, y, it.caption + 1, end, WT_UPPERCASE);
      M_WriteBigText(end.x, y, ": ", end, WT_UPPERCASE);
      textpos_t end2;
      M_WriteSmallText(end.x, y, (*it.boolValue) ? "YES" : "NO", end2, WT_UPPERCASE);
    } else {
      M_WriteBigText(32, y, it.caption + 1, end, WT_UPPERCASE);
    }
  }
  // The second pass writes the pages' values over the generic captions.
  if (page.drawer) page.drawer();
  textpos_t end;
  if (page.leftPage) M_WriteBigText(5, 44, "<<", end, WT_ALIGNLEFT);
  if (page.rightPage) M_WriteBigText(315, 44, ">>", end, WT_ALIGNRIGHT);
  if (page.flags & MF_CURSOR) {
    const int32_t lump = W_CheckNumForName("SFNTB045", 0);
    if (lump >= 0 && W_LumpLength(lump) >= 8)
      V_DrawPatch(24, page.y + currentRow * page.rowHeight - 1, SCREEN_BACKGROUND, false,
                  static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_CACHE)), W_LumpLength(lump));
  }
  M_FinishMenuLayer(LAYERHEIGHT);
}

// --- console commands ------------------------------------------------------------------------

void Cmd_quit(const std::string&, const std::string&) { M_QuitNow(); }
void Cmd_endgame(const std::string&, const std::string&) { M_EndGame(); }

// A console handler receives only its two parameters, so the page is fixed as a template argument
// and each page gets a handler of its own.
template <menu_t* page>
void Cmd_menu(const std::string&, const std::string&) {
  M_OpenMenuByCommand(page);
}

// In a network game the pages that start another game on this machine
// alone say why they do not open, as the main menu's rows do.
void Cmd_menunewgame(const std::string&, const std::string&) {
  if (D_RefusedInNetGame("start a new game")) {
    // The main menu opens first, then M_StartNewGameMenu puts its refusal box over it.
    M_OpenMenuByCommand(&mainMenu);
    M_StartNewGameMenu(0);
    return;
  }
  // Skips the episode page, so the game starts in the episode chosen last, or the first after
  // M_Init.
  M_OpenMenuByCommand(&skillMenu);
}

void Cmd_menuload(const std::string&, const std::string&) {
  if (D_RefusedInNetGame("load a game")) {
    M_OpenMenuByCommand(&mainMenu);
    M_LoadGame(0);
    return;
  }
  M_OpenMenuByCommand(&loadMenu);
}

}  // namespace

// --- fonts and drawing helpers ------------------------------------------------------------------

hufont_t M_BigFont() { return hu_fonts[fnt_STCFQ]; }
hufont_t M_SmallFont() { return hu_fonts[fnt_STCFO]; }
hufont_t M_ShadowFont() { return hu_fonts[fnt_STCFP]; }

void M_WriteBigText(int32_t x, int32_t y, std::string_view text, textpos_t& out, uint32_t flags) {
  M_WriteText(x, y, text, out, SCREEN_BACKGROUND, M_ShadowFont(), M_BigFont(), flags);
}

void M_WriteSmallText(int32_t x, int32_t y, std::string_view text, textpos_t& out, uint32_t flags) {
  M_WriteText(x, y, text, out, SCREEN_BACKGROUND, M_ShadowFont(), M_SmallFont(), flags);
}

void M_DrawTitleBar(int32_t y, std::string_view text) {
  TitleBarRows(y, 14);
  textpos_t out;
  const hufont_t font = hu_fonts[fnt_BFNTA];
  M_WriteText(160, y + (16 - HU_FontHeight(font)) / 2, text, out, SCREEN_BACKGROUND, hu_fonts[fnt_BFNTC], font,
              WT_ALIGNCENTER | WT_UPPERCASE);
}

void M_DrawLeftTitleBar(int32_t y, std::string_view text) {
  TitleBarRows(y, 14);
  textpos_t out;
  const hufont_t font = hu_fonts[fnt_BFNTE];
  M_WriteText(25, y + (16 - HU_FontHeight(font)) / 2, text, out, SCREEN_BACKGROUND, hu_fonts[fnt_BFNTC], font,
              WT_UPPERCASE);
}

void M_DrawSubTitleBar(int32_t y, std::string_view text) {
  TitleBarRows(y, 8);
  textpos_t out;
  M_WriteSmallText(160, y + 1, text, out, WT_ALIGNCENTER | WT_UPPERCASE);
}

void M_DrawSlider(int32_t x, int32_t y, int32_t steps, int32_t range, int32_t value) {
  // A range of 1 or less means one value per step. The lower limit of 2 keeps range - 1 from being
  // zero in the division below.
  if (range <= 1) range = steps;
  if (range < 2) range = 2;
  const int32_t right = x + 8 * steps + 2, bottom = y + 10;
  for (int32_t yy = y; yy <= bottom; yy++)
    for (int32_t xx = x; xx <= right; xx++) PutPixel(xx, yy, 160);
  for (int32_t xx = x; xx <= right; xx++) {
    PutPixel(xx, y, 161);
    PutPixel(xx, bottom, 163);
  }
  for (int32_t yy = y; yy <= bottom; yy++) {
    PutPixel(x, yy, 163);
    PutPixel(right, yy, 161);
  }
  // With 8 steps, range 9 and value 4 this is 4 / 8 * 64 + 1 = 33, so columns 2 to 32 are lit,
  // half of them. Value 0 gives 1 and lights none; value 8 gives 65 and lights all.
  const int32_t fill = int32_t(std::nearbyint(double(value) / double(range - 1) * steps * 8 + 1));
  for (int32_t i = 2; i <= 8 * steps; i += 2)
    for (int32_t yy = y + 2; yy <= y + 8; yy++) PutPixel(x + i, yy, i < fill ? 161 : 164);
}

void M_DrawCentredCaptions(const char* const* captions, int32_t count) {
  textpos_t out;
  // The page's own row height (16 for these pages): 14 would let a big
  // font's glyphs and their shadow touch the next row.
  const int32_t step = std::max<int32_t>(14, currentPage ? currentPage->rowHeight : 14);
  // Six rows from row 62 end, shadow and all, a few rows above the status
  // bar (row 160 of the layout), and the first keeps clear of a title
  // picture's lines above it.
  constexpr int32_t TOP = 62;
  // The caption at currentRow gets its own font, so the captions must be in the order of the
  // page's rows.
  for (int32_t i = 0; i < count; i++)
    M_WriteText(160, TOP + step * i, captions[i], out, SCREEN_BACKGROUND, hu_fonts[fnt_BFNTC],
                hu_fonts[i == currentRow ? fnt_BFNTA : fnt_BFNTE], WT_ALIGNCENTER | WT_UPPERCASE);
}

// Resets the page and links it to the rows without copying them: the vector must outlive the page
// and keep its size.
void M_SetPage(menu_t& page, std::vector<menuitem_t>& rows, menu_t* parent, menu_t* left, menu_t* right,
               menudrawer_t drawer, const menulayout_t& layout) {
  page = menu_t{};
  page.itemCount = int16_t(rows.size());
  page.parent = parent;
  page.leftPage = left;
  page.rightPage = right;
  page.items = rows.data();
  page.drawer = drawer;
  page.x = layout.x;
  page.y = layout.y;
  page.lastRow = layout.lastRow;
  page.rowHeight = layout.rowHeight;
  page.flags = layout.flags;
}

std::vector<menuitem_t> M_NumberedRows(int32_t count, menuaction_t action) {
  std::vector<menuitem_t> rows;
  // The hotkeys are '1' to '9' for the first nine rows; a tenth gets the next character, ':'.
  for (int32_t i = 0; i < count; i++) rows.push_back({MIK_ITEM, "", "", action, nullptr, uint8_t('1' + i)});
  return rows;
}

void M_DrawBackgroundFlat(std::string_view name) {
  int32_t lump = W_CheckNumForName(name, 0);
  // A flat is 64 by 64, so 4096 bytes. A missing or shorter one is replaced by "FLORD-02", and
  // without that nothing is drawn.
  if (lump < 0 || W_LumpLength(lump) < 4096) lump = W_CheckNumForName("FLORD-02", 0);
  if (lump < 0 || W_LumpLength(lump) < 4096 || !Layer()) return;
  const auto* flat = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  for (int32_t y = 0; y < LAYERHEIGHT; y++)
    for (int32_t i = 0; i < 5; i++) std::memcpy(Layer() + y * LAYERWIDTH + 64 * i, flat + (y % 64) * 64, 64);
}

// Shades the game screen, then copies the first rows of the layer over it. That order keeps the
// menu itself from being darkened.
void M_FinishMenuLayer(int32_t rows) {
  rows = std::clamp(rows, 0, LAYERHEIGHT);
  if (stPalette > 13 && Layer()) {
    if (tiwaterlump == -2) tiwaterlump = W_CheckNumForName("TI_WATER", 0);
    if (tiwaterlump >= 0 && W_LumpLength(tiwaterlump) >= 256) {
      const auto* map = static_cast<const uint8_t*>(W_CacheLumpNum(tiwaterlump, ZT_CACHE));
      uint8_t* p = Layer();
      // Pixels of colour 0 are left alone; a translated one could turn solid and hide the game
      // behind the menu.
      for (int32_t i = 0; i < rows * LAYERWIDTH; i++)
        if (p[i]) p[i] = map[p[i]];
    }
  }
  if (menuFullPicture) {
    menuFullPicture = false;
    // Copies the whole layer, whatever rows says, and leaves out the shading.
    V_CopyRectTransparent(0, 0, SCREEN_BACKGROUND, LAYERWIDTH, LAYERHEIGHT, 0, 0, 0, true);
    return;
  }
  M_ShadeBackground();
  if (rows > 0) V_CopyRectTransparent(0, 0, SCREEN_BACKGROUND, LAYERWIDTH, rows, 0, 0, 0, true);
}

int32_t M_ShadeWorker(void* parm) {
  const auto* part = static_cast<const shadepart_t*>(parm);
  V_ShadeScreenSerial(0, part->start, part->count);
  return 0;
}

void M_ShadeBackground() {
  // Brings any value into 0 to 2, negative ones too: -1 becomes 2. At 0 the game stays unshaded.
  shademenubackground = ((shademenubackground % 3) + 3) % 3;
  if (wipeinprogress || shademenubackground == 0) return;
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  const int32_t total = w * h, half = total / 2;
  // The worker shades the second half while this thread does the first; an odd pixel goes to the
  // second. The wait is needed because the menu is copied onto the same screen next.
  if (usemultithread && menuShadeThread) {
    shadesecondhalf = {half, total - half};
    menuShadeThread->Activate(&shadesecondhalf);
    V_ShadeScreenSerial(0, 0, half);
    menuShadeThread->Wait();
  } else {
    V_ShadeScreen(0, 0, total);
  }
}

// --- state ------------------------------------------------------------------------------

void M_SetCurrentMenu(menu_t* menu) {
  currentPage = menu;
  currentRow = menu->lastRow;
}

void M_CloseMenu() { menuShown = false; }

void M_StartControlPanel() {
  // An open menu keeps its page and row, and no new screenshot is asked for.
  if (menuShown) return;
  menuscreenshotrequest = true;
  menuShown = true;
  M_SetCurrentMenu(&mainMenu);
}

// answer may be null for a plain notice. With needsInput only y, n, Space and Escape close the
// box; otherwise any key does.
void M_OpenMessageBox(const std::string& text, void (*answer)(int32_t key), bool needsInput) {
  msgBoxPrevShown = menuShown;
  msgBoxKeepsMenu = false;
  msgBoxUp = 1;
  msgBoxText = text;
  msgBoxAnswer = answer;
  msgBoxYesNo = needsInput;
  menuscreenshotrequest = true;
  menuShown = true;
}

void M_PlayMenuSound() {
  if (gamestate != gs_endscreen) ZORV_StartSound(nullptr, SND_MENU);
}

void M_BoolCmd(int32_t index) {
  const menuitem_t& it = currentPage->items[index];
  if (!it.command || !it.command[0]) I_Error("M_BoolCmd(): Unknown option");
  // The option's state is read here but not written: the command is run with the opposite value as
  // its parameter.
  const bool on = it.boolValue && (*reinterpret_cast<const uint8_t*>(it.boolValue) & 0x7F) != 0;
  C_ExecuteCmdParams(it.command, on ? "NO" : "YES");
}

void M_OpenMenuByCommand(menu_t* page) {
  menuShown = true;
  // The console reaches these pages without M_LoadGame or M_SaveGame, so the slots are read here.
  if (page == &loadMenu || page == &saveMenu) M_LoadSaveDescriptions();
  M_SetCurrentMenu(page);
  C_ExecuteCmd("closeconsole");
}

void M_RunTic() {}

bool M_Responder(const event_t& ev) {
  if (gamestate == gs_endscreen) return false;
  if (ev.data1 == 184) {
    altHeld = ev.type == ev_keydown;
    // Alt is only noted, for Alt+Enter, and passed on so that the game can use it as well.
    return false;
  }
  bool fromdevice = false;
  const int32_t k = MenuKey(ev, fromdevice);
  if (k == -1) return false;

  if (typingDescription) {
    M_TypeDescriptionKey(k);
    return true;
  }
  if (capturingKey) {
    M_CaptureKey(k);
    return true;
  }
  if (msgBoxUp) {
    if (msgBoxYesNo && k != 32 && k != 'n' && k != 'y' && k != 27) return false;
    menuShown = msgBoxPrevShown;
    // The box is marked closed before the answer runs, so that a new box opened by the answer
    // stays up.
    msgBoxUp = 0;
    if (msgBoxAnswer) msgBoxAnswer(k);
    if (!I_GameFinished()) {
      // Closing a box closes the menu as well, unless the box asked to return to its page and the
      // menu was showing before.
      menuShown = msgBoxKeepsMenu && msgBoxPrevShown;
      msgBoxKeepsMenu = false;
      M_PlayMenuSound();
    }
    return true;
  }
  if (!menuShown) return ClosedMenuKey(k);
  return OpenMenuKey(k, fromdevice);
}

void M_DrawMenuLayer() {
  if (msgBoxUp)
    DrawMessageBox();
  else if (menuShown)
    DrawPage();
}

// --- main, new-game and help pages ----------------------------------------------------------

void M_StartNewGameMenu(int32_t) {
  if (netgame && !demoplayback) {
    M_OpenMessageBox(SNEWGAME + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  M_SetCurrentMenu(&episodeMenu);
}

namespace {

// True (with a message box saying so) when the loaded data has no first map
// of the episode (1-based).
bool EpisodeMissing(int32_t episode) {
  // Episode 2 looks for "E2M1".
  const std::string map = FormatText("E%dM1", episode);
  if (W_CheckNumForName(map, 0) >= 0) return false;
  M_OpenMessageBox(FormatText("episode %d is not in the loaded data:\r\nits first map %s is missing.\r\n", episode, map) +
                       "\r\n" + PRESSKEY,
                   nullptr, false);
  // Set after the box is opened, because M_OpenMessageBox clears it.
  msgBoxKeepsMenu = true;
  return true;
}

}  // namespace

void M_Episode(int32_t choice) {
  // An episode whose first map the data lacks cannot start: the page stays.
  if (EpisodeMissing(choice + 1)) return;
  episodeChoice = choice;
  M_SetCurrentMenu(&skillMenu);
}

void M_ChooseSkill(int32_t choice) {
  // Checked again, since the console can open the skill page without going through M_Episode.
  if (EpisodeMissing(episodeChoice + 1)) return;
  // The row number is the skill number, so skillrows must keep the order of the skills.
  if (choice == sk_nightmare) {
    M_OpenMessageBox(SNIGHTMARE + "\r\n" + PRESSYN, M_ConfirmHardestSkill, true);
    return;
  }
  G_RequestNewGame(choice, episodeChoice + 1, 1);
  M_CloseMenu();
}

void M_ConfirmHardestSkill(int32_t key) {
  if (key != 'y') return;
  G_RequestNewGame(sk_nightmare, episodeChoice + 1, 1);
  M_CloseMenu();
}

void M_QuitGame(int32_t) { M_OpenMessageBox(QUITMSG + "\r\n\r\n" + DOSY, M_QuitAnswer, true); }

void M_QuitAnswer(int32_t key) {
  if (key == 'y') M_QuitNow();
}

void M_QuitNow() {
  ZORV_StartSound(nullptr, SND_QUIT);
  // Gives the sound a second to play before the game ends.
  I_WaitMS(1000);
  G_Quit();
}

void M_EndGame(int32_t) {
  if (!usergame) {
    M_PlayMenuSound();
    return;
  }
  // A network game is not ended from here; the box only says so.
  if (netgame) {
    M_OpenMessageBox(NETEND + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  M_OpenMessageBox(SENDGAME + "\r\n" + PRESSYN, M_EndGameAnswer, true);
  C_ExecuteCmdArgs("closeconsole", "1", "");
}

void M_EndGameAnswer(int32_t key) {
  if (key != 'y') return;
  // currentRow belongs to the page open now, so it is stored before the menu closes.
  currentPage->lastRow = currentRow;
  M_CloseMenu();
  D_RestartTitleLoop();
}

// Without help pictures the text help ends in the main menu instead of an empty page.
void M_HelpPicturesStart(int32_t) {
  if (!helpPictures || helpPictures->Count() == 0) {
    M_SetCurrentMenu(&mainMenu);
    return;
  }
  helpPage = 0;
  M_SetCurrentMenu(&helpMenu4);
}

void M_HelpPicturesNext(int32_t) {
  helpPage++;
  // Past the last picture the count returns to the first and the main menu opens.
  if (!helpPictures || helpPage >= helpPictures->Count()) {
    helpPage = 0;
    M_SetCurrentMenu(&mainMenu);
  }
}

void M_CollectHelpPictures() {
  if (!helpPictures) helpPictures = new TKNumberList;
  helpPictures->Clear();
  // Tries HELP01 to HELP99 and leaves out the gaps, so helpPage counts the pictures found, not the
  // number in the name.
  for (int32_t i = 1; i <= 99; i++) {
    const int32_t lump = W_CheckNumForName(FormatText("HELP%.2d", i), 0);
    if (lump >= 0) helpPictures->Add(lump);
  }
}

// --- start-up and shut-down ---------------------------------------------------------------

void M_InitMenus() {
  mainrows = {Row("New Game", 'n', M_StartNewGameMenu),
              Row("Options", 'o', [](int32_t) { M_SetCurrentMenu(&optionsMenu); }),
              Row("Load Game", 'l', M_LoadGame),
              Row("Save Game", 's', M_SaveGame),
              Row("Help", 'r', [](int32_t) { M_SetCurrentMenu(&helpMenu1); }),
              Row("Quit", 'q', M_QuitGame)};
  episoderows = {Row("Episode 1", '1', M_Episode), Row("Episode 2", '2', M_Episode), Row("Episode 3", '3', M_Episode)};
  skillrows = {Row("Beginner", 'i', M_ChooseSkill), Row("Easy", 'h', M_ChooseSkill), Row("Normal", 'h', M_ChooseSkill),
               Row("Hard", 'u', M_ChooseSkill), Row("Nightmare", 'n', M_ChooseSkill)};
  helprows1 = {Row("", 0, [](int32_t) { M_SetCurrentMenu(&helpMenu2); })};
  helprows2 = {Row("", 0, [](int32_t) { M_SetCurrentMenu(&helpMenu3); })};
  helprows3 = {Row("", 0, M_HelpPicturesStart)};
  helprows4 = {Row("", 0, M_HelpPicturesNext)};
  SetPage(mainMenu, mainrows, nullptr, M_DrawMainPage, 32, 65, 0);
  SetPage(episodeMenu, episoderows, &mainMenu, M_DrawEpisodePage, 32, 65, 0);
  // The cursor starts on row 2, "Normal".
  SetPage(skillMenu, skillrows, &episodeMenu, M_DrawSkillPage, 32, 65, 2);
  SetPage(helpMenu1, helprows1, &mainMenu, M_DrawHelpKeys, 330, 165, 0);
  SetPage(helpMenu2, helprows2, &helpMenu1, M_DrawHelpMovement, 330, 165, 0);
  SetPage(helpMenu3, helprows3, &helpMenu2, M_DrawHelpWeapons, 330, 165, 0);
  SetPage(helpMenu4, helprows4, &helpMenu3, M_DrawHelpPicture, 330, 165, 0);
  M_InitOptionPages();
  M_InitLoadSavePages();
  M_InitKeyPages();
  // Runs after the standard pages are built, so a variant can change them.
  if (menuvariant.buildpages) menuvariant.buildpages();

  // Removes the worker of an earlier call, so calling this again leaves one thread.
  delete menuShadeThread;
  menuShadeThread = new TKThread(M_ShadeWorker);
  const std::string* gamma[5] = {&GAMMALVL0, &GAMMALVL1, &GAMMALVL2, &GAMMALVL3, &GAMMALVL4};
  for (int i = 0; i < 5; i++) gammaMessages[i] = *gamma[i];
  const int32_t cursor = W_CheckNumForName("SFNTB045", 0);
  if (cursor >= 0) W_CacheLumpNum(cursor, ZT_CACHE);
}

// Resets the menu's state, quick-save slot included, and registers the console commands. A name
// list such as "exit, quit" gives one handler several names.
void M_Init() {
  for (const char* name : {"M_DETAIL", "M_LGTTL", "M_SGTTL"})
    if (W_CheckNumForName(name, 0) >= 0) W_CacheLumpName(name, ZT_CACHE);
  currentPage = &mainMenu;
  currentRow = mainMenu.lastRow;
  menuShown = false;
  // Turns the view size into the slider's step: screenblocks 10 gives 6, and values outside 0 to 8
  // are cut to the nearest end.
  screenSizeStep = std::clamp(screenblocks - 4, 0, 8);
  msgBoxUp = 0;
  msgBoxText.clear();
  msgBoxAnswer = nullptr;
  msgBoxYesNo = false;
  quickSlot = -1;
  episodeChoice = 0;
  M_CollectHelpPictures();

  C_AddCmd("keyboardmode", Cmd_keyboardmode);
  C_AddCmd("exit, quit", Cmd_quit);
  C_AddCmd("halt", Cmd_halt);
  C_AddCmd("set", Cmd_set);
  C_AddCmd("get", Cmd_get);
  C_AddCmd("typeof", Cmd_typeof);
  C_AddCmd("endgame", Cmd_endgame);
  C_AddCmd("defaults, setdefaults", Cmd_defaults);
  C_AddCmd("default, setdefault", Cmd_defaults);
  C_AddCmd("menu_main", Cmd_menu<&mainMenu>);
  C_AddCmd("menu_newgame, menu_new", Cmd_menunewgame);
  C_AddCmd("menu_options", Cmd_menu<&optionsMenu>);
  C_AddCmd("menu_optionsgeneral, menu_generaloptions", Cmd_menu<&generalMenu>);
  C_AddCmd("menu_optionsdisplay, menu_displayoptions, menu_display", Cmd_menu<&displayMenu>);
  if (menuvariant.detailpage) C_AddCmd("menu_optionsdisplaydetail, menu_displaydetailoptions", Cmd_menu<&detailMenu>);
  C_AddCmd("menu_optionsdisplayappearence, menu_displayappearenceoptions, menu_displayappearence",
           Cmd_menu<&appearenceMenu>);
  C_AddCmd("menu_optionsdisplayadvanced, menu_displayadvancedoptions, menu_displayadvanced", Cmd_menu<&advancedMenu>);
  C_AddCmd("menu_optionsdisplay32bit, menu_display32bitoptions, menu_display32bit", Cmd_menu<&trueColorMenu>);
  C_AddCmd("menu_optionssound, menu_soundoptions, menu_sound", Cmd_menu<&soundMenu>);
  C_AddCmd("menu_optionssoundvol, menu_soundvoloptions, menu_soundvol", Cmd_menu<&volumeMenu>);
  C_AddCmd("menu_optionscompatibility, menu_compatibilityoptions, menu_compatibility", Cmd_menu<&compatibilityMenu>);
  C_AddCmd("menu_optionscontrols, menu_controlsoptions, menu_controls", Cmd_menu<&controlsMenu>);
  C_AddCmd("menu_optionssystem, menu_systemoptions, menu_system", Cmd_menu<&systemMenu>);
  C_AddCmd("menu_load, menu_loadgame", Cmd_menuload);
  C_AddCmd("menu_save, menu_savegame", Cmd_menu<&saveMenu>);
  if (menuvariant.registercommands) menuvariant.registercommands();
}

void M_ShutDownMenus() {
  delete menuShadeThread;
  // Cleared because M_ShadeBackground tests this pointer and shades without the worker when it is
  // null; the help pages test their list in the same way.
  menuShadeThread = nullptr;
  delete helpPictures;
  helpPictures = nullptr;
}
