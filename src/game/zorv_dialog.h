// Dialogs: pages of text that an actor shows the player. Each page is a
// text from a lump or from a file of the packs' DIALOGS folder, word-wrapped
// and written over a translucent backdrop; the pages are menu pages, so the
// menu keys page through them and Escape abandons the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct menu_t;

constexpr int32_t DIALOG_MAXPAGES = 16;
// The left margin of the dialog text; the line width is 320 minus twice it.
constexpr int32_t DIALOG_MARGIN = 39;

// The dialog action: shows the pages named by the state's parameters, at
// most 16. Called like every action routine with the acting map object and
// none. Does nothing while a menu is shown, in a network game, while a demo
// plays or records, or when the state carries no parameter.
void A_Dialog(void* actor, void* extra);
// Fills the action table's A_Dialog entry in (at start-up).
void ZORV_InstallDialogAction();

// A dialog page's text: the lump of that name when the name has at most 8
// characters and such a lump exists (zero bytes as blanks), else the file
// of that name in the packs' DIALOGS folder, its lines joined with "\r\n".
// Empty when neither exists, and for a name holding a path separator or
// "..".
std::string ZORV_LoadDialogText(std::string_view name);

// The text upper-cased and broken into lines of at most 320 - 2 * margin
// pixels in the dialog font (lines end with "\r\n"); a word wider than the
// line stays whole on a line of its own.
std::string ZORV_WrapDialogText(int32_t margin, std::string_view text);

// The dialog in progress: the page count, the page shown (0-based), the
// name of page i ("" outside the pages) and its menu page.
int32_t ZORV_DialogPageCount();
int32_t ZORV_DialogPage();
std::string ZORV_DialogPageName(int32_t page);
menu_t* ZORV_DialogMenuPage(int32_t page);
