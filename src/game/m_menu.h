// The in-game menu: statically built pages of rows that run a routine,
// toggle a console variable or move a slider; the responder that turns key,
// mouse and joystick events into navigation (and the function-key shortcuts
// while no menu is open); a modal message box with an optional yes/no
// answer; and the drawer that paints the current page into the 320 x 200
// menu layer (screen 3) and lays it over the darkened frame.
//
// This file also holds the pages that start and end games: the main menu,
// the episode and skill pages, the help pages and the quit and end-game
// questions. The option pages, the load and save pages and the key-binding
// pages have modules of their own (m_options, m_loadsave, m_keys).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Base/d_event.h"
#include "Base/d_gamestate.h"
#include "game/hu_lib.h"
#include "game/m_writetext.h"

class TKThread;
class TKNumberList;

// A row's routine: the row index, or 0 (left) and 1 (right) for a slider.
using menuaction_t = void (*)(int32_t choice);
using menudrawer_t = void (*)();

// Row kinds.
constexpr int16_t MIK_INACTIVE = 0;
constexpr int16_t MIK_ITEM = 1;
constexpr int16_t MIK_SLIDER = 2;
constexpr int16_t MIK_SPACER = -1;

// One row of a page.
struct menuitem_t {
  int16_t kind = MIK_INACTIVE;
  // A caption beginning with "!" is drawn by the generic row drawer; others
  // by the page's drawer or not at all.
  const char* caption = "";
  // The console variable a boolean row toggles (empty for other rows).
  const char* command = "";
  menuaction_t action = nullptr;
  // The boolean behind the console variable of a boolean row.
  bool* boolValue = nullptr;
  uint8_t hotkey = 0;
};

// Page flags.
constexpr uint32_t MF_TEXTUREDBACKGROUND = 1;
constexpr uint32_t MF_CURSOR = 2;
constexpr uint32_t MF_HOTKEYACTIVATES = 4;

// One page.
struct menu_t {
  int16_t itemCount = 0;
  menu_t* parent = nullptr;
  menu_t* leftPage = nullptr;
  menu_t* rightPage = nullptr;
  menuitem_t* items = nullptr;
  menudrawer_t drawer = nullptr;
  int16_t x = 0, y = 0;
  int16_t lastRow = 0;
  int32_t rowHeight = 16;
  uint32_t flags = 0;
};

// Menu state (whether the menus are open: Base/d_gamestate.h).
extern menu_t* currentPage;
extern int16_t currentRow;

extern int32_t msgBoxUp;
extern std::string msgBoxText;
extern void (*msgBoxAnswer)(int32_t key);
extern bool msgBoxYesNo;
extern bool msgBoxPrevShown;

extern bool altHeld;
extern int32_t joyRepeatTime, mouseRepeatTime;
extern int32_t mouseAccumX, mouseAccumY, mouseRefX, mouseRefY;
// The menu's copy of the screen size, 0..8 (screenblocks - 4).
extern int32_t screenSizeStep;
// Set by pages that cover the whole layer: the frame is not darkened.
extern bool menuFullPicture;
extern TKThread* menuShadeThread;
extern std::string gammaMessages[5];

// The help pictures (lumps "HELP01" .. "HELP99" that exist) and the one
// shown; the episode chosen on the episode page (0-based).
extern TKNumberList* helpPictures;
extern int32_t helpPage;
extern int32_t episodeChoice;

// The pages of this file.
extern menu_t mainMenu, episodeMenu, skillMenu, helpMenu1, helpMenu2, helpMenu3, helpMenu4;

// The menu fonts (loaded by HU_Init).
hufont_t M_BigFont();
hufont_t M_SmallFont();
hufont_t M_ShadowFont();

// What a program changes in the shared menus, set before the engine starts;
// a routine left null keeps the shared behaviour.
struct menuvariant_t {
  // The software renderer's Detail page and its console command exist.
  bool detailpage = true;
  // After the shared pages are built (M_InitMenus) and after the shared
  // menu commands are registered (M_Init).
  void (*buildpages)() = nullptr;
  void (*registercommands)() = nullptr;
  // Alt+Enter while no menu is open (the shared one cycles the three
  // full-screen modes).
  void (*togglefullscreen)() = nullptr;
  // Sets the palette after the gamma key changed usegamma (the shared one
  // sets PLAYPAL through I_SetPalette).
  void (*gammapalette)() = nullptr;
};
extern menuvariant_t menuvariant;

void M_InitMenus();
void M_Init();
void M_ShutDownMenus();
bool M_Responder(const event_t& ev);
void M_RunTic();
void M_DrawMenuLayer();
void M_StartControlPanel();
void M_SetCurrentMenu(menu_t* menu);
void M_CloseMenu();
void M_OpenMessageBox(const std::string& text, void (*answer)(int32_t key), bool needsInput);
void M_PlayMenuSound();
void M_BoolCmd(int32_t index);
// The menu_* commands: opens the page (reading the slot descriptions first
// for the load and save pages) and closes the console.
void M_OpenMenuByCommand(menu_t* page);

// Drawing helpers of every page, on the menu layer.
void M_WriteBigText(int32_t x, int32_t y, std::string_view text, textpos_t& out, uint32_t flags);
void M_WriteSmallText(int32_t x, int32_t y, std::string_view text, textpos_t& out, uint32_t flags);
void M_DrawTitleBar(int32_t y, std::string_view text);
void M_DrawLeftTitleBar(int32_t y, std::string_view text);
void M_DrawSubTitleBar(int32_t y, std::string_view text);
void M_DrawSlider(int32_t x, int32_t y, int32_t steps, int32_t range, int32_t value);
// The captions of a page centred at x 160, 14 pixels apart, the current row
// in the bright title font (the main-menu family and the option roots).
void M_DrawCentredCaptions(const char* const* captions, int32_t count);
void M_DrawBackgroundFlat(std::string_view name);
// Where a page's rows stand and how it looks.
struct menulayout_t {
  int16_t x = 0, y = 0;
  int32_t rowHeight = 16;
  uint32_t flags = 0;
  int16_t lastRow = 0;
};
// Builds a page over its rows (which must outlive it).
void M_SetPage(menu_t& page, std::vector<menuitem_t>& rows, menu_t* parent, menu_t* left, menu_t* right,
               menudrawer_t drawer, const menulayout_t& layout);
// Rows without caption running the routine, their hot keys '1' + row.
std::vector<menuitem_t> M_NumberedRows(int32_t count, menuaction_t action);
void M_FinishMenuLayer(int32_t rows);
void M_ShadeBackground();
// The shading thread's job: darkens the second half of the frame.
int32_t M_ShadeWorker(void* parm);

// Main, new-game and help pages.
void M_StartNewGameMenu(int32_t choice);
void M_Episode(int32_t choice);
void M_ChooseSkill(int32_t choice);
void M_ConfirmHardestSkill(int32_t key);
void M_QuitGame(int32_t choice = 0);
void M_QuitAnswer(int32_t key);
void M_QuitNow();
void M_EndGame(int32_t choice = 0);
void M_EndGameAnswer(int32_t key);
void M_HelpPicturesStart(int32_t choice = 0);
void M_HelpPicturesNext(int32_t choice = 0);
// Fills helpPictures from the lumps present.
void M_CollectHelpPictures();
