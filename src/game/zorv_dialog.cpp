/*
 * Runs a dialog as a chain of menu pages that share one drawer and one row action. A_Dialog copies
 * the page names from the actor's state parameters, builds a page for each and opens the menu at
 * page 0; NextDialogPage then moves pageshown on. DrawDialogPage loads and wraps a page's text
 * when it first draws that page. The state is static, so one dialog exists at a time.
 */
#include "game/zorv_dialog.h"

#include <algorithm>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/deh_actions.h"
#include "actordef/sc_params.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "game/m_menu.h"
#include "game/m_writetext.h"
#include "play/p_common.h"
#include "resources/v_video.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

namespace {

constexpr uint8_t DIALOG_HOTKEY = 32;

std::string pagenames[DIALOG_MAXPAGES];
std::vector<menuitem_t> pagerows[DIALOG_MAXPAGES];
menu_t pages[DIALOG_MAXPAGES];
int32_t pagecount = 0;
int32_t pageshown = 0;

// The wrapped text of the page shown: the drawer runs twice a frame, so the
// text is loaded once per page.
int32_t wrappedpage = -1;
std::string wrappedtext;

// The row's action: the next page, or the menu closes after the last one.
void NextDialogPage(int32_t) {
  pageshown++;
  if (pageshown >= pagecount) {
    M_CloseMenu();
    return;
  }
  M_SetCurrentMenu(&pages[pageshown]);
}

void DrawDialogPage() {
  const int32_t lump = W_CheckNumForName("M_DIALOG", 0);
  if (lump >= 0)
    V_DrawPatchTranslucent(20, 10, 0, true, static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_CACHE)),
                           W_LumpLength(lump));
  // After the last page pageshown equals pagecount, one past the pages in use, so the index needs
  // this check.
  if (pageshown < 0 || pageshown >= pagecount) return;
  if (wrappedpage != pageshown) {
    wrappedtext = ZORV_WrapDialogText(DIALOG_MARGIN, ZORV_LoadDialogText(pagenames[pageshown]));
    wrappedpage = pageshown;
  }
  textpos_t out;
  M_WriteText(DIALOG_MARGIN, 17, wrappedtext, out, SCREEN_BACKGROUND, hu_fonts[fnt_STCFP], hu_fonts[fnt_STCFR],
              WT_ALIGNLEFT | WT_UPPERCASE);
}

// A name that could reach outside the DIALOGS folder.
bool RefusedFileName(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
         name.find("..") != std::string_view::npos;
}

}  // namespace

std::string ZORV_LoadDialogText(std::string_view name) {
  if (name.empty()) return {};
  // The lump is looked up before the path check, so a short name with a backslash can still name a
  // lump; only names about to be used as files are refused.
  if (name.size() <= 8) {
    const int32_t lump = W_CheckNumForName(name, 0);
    if (lump >= 0) return W_TextLumpNum(lump);
  }
  if (RefusedFileName(name)) return {};
  TPakStream stream(name, "DIALOGS", "", 1);
  if (!stream.Found() || stream.IOResult() != 0) return {};
  TKStringList lines;
  if (!lines.LoadFromStream(&stream)) return {};
  std::string text;
  for (int32_t i = 0; i < lines.Count(); i++) {
    if (i > 0) text += "\r\n";
    text += lines.Strings(i);
  }
  return text;
}

std::string ZORV_WrapDialogText(int32_t margin, std::string_view text) {
  const int32_t width = 320 - 2 * margin;
  const hufont_t font = hu_fonts[fnt_STCFR];
  TKStringList lines;
  lines.SetTextStr(UpperCaseText(text));
  std::string out;
  for (int32_t i = 0; i < lines.Count(); i++) {
    const std::string& line = lines.Strings(i);
    // The width of the current line is kept as it grows: a text's width is
    // the sum of its characters' widths.
    std::string current;
    int32_t currentwidth = 0;
    const int32_t blankwidth = M_TextWidth(" ", WT_UPPERCASE, font);
    size_t at = 0;
    while (at < line.size()) {
      const size_t blank = line.find(' ', at);
      const size_t end = blank == std::string::npos ? line.size() : blank;
      const std::string_view word(line.data() + at, end - at);
      at = end + 1;
      // Leading and repeated blanks give empty words; skipping them leaves a single blank between
      // words in the output.
      if (word.empty()) continue;
      const int32_t wordwidth = M_TextWidth(word, WT_UPPERCASE, font);
      // Without the test for an empty current line, an over-wide first word would put out a blank
      // line before itself.
      if (!current.empty() && currentwidth + wordwidth > width) {
        out += current + "\r\n";
        current = word;
        currentwidth = wordwidth;
      } else {
        if (!current.empty()) {
          current += ' ';
          currentwidth += blankwidth;
        }
        current += word;
        currentwidth += wordwidth;
      }
    }
    out += current;
    if (i + 1 < lines.Count()) out += "\r\n";
  }
  return out;
}

void A_Dialog(void* actorp, void*) {
  auto* actor = static_cast<mobj_t*>(actorp);
  // The menu test also protects the state below: a second dialog started while one is open would
  // overwrite its names and page number.
  if (menuShown || netgame || demoplayback || demorecording) return;
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  const TCustomParamList* params = P_StateParams(actor);
  // The cap keeps the loop inside the fixed arrays; with 20 parameters the last four are ignored.
  pagecount = params ? std::min(params->Count, DIALOG_MAXPAGES) : 0;
  if (pagecount <= 0) return;
  pageshown = 0;
  // Page 0 of the previous dialog may still be cached, and a new dialog starts at 0 too, so the
  // cache must be dropped.
  wrappedpage = -1;
  for (int32_t i = 0; i < pagecount; i++) {
    pagenames[i] = P_ParamString(actor, i);
    pagerows[i] = {{MIK_ITEM, "", "", NextDialogPage, nullptr, DIALOG_HOTKEY}};
    M_SetPage(pages[i], pagerows[i], nullptr, nullptr, nullptr, DrawDialogPage, {0, 0, 10, MF_HOTKEYACTIVATES, 0});
  }
  // Names left from a longer earlier dialog would otherwise still be returned by
  // ZORV_DialogPageName, which checks only the array size.
  for (int32_t i = pagecount; i < DIALOG_MAXPAGES; i++) pagenames[i].clear();
  M_StartControlPanel();
  M_PlayMenuSound();
  M_SetCurrentMenu(&pages[0]);
}

int32_t ZORV_DialogPageCount() { return pagecount; }
int32_t ZORV_DialogPage() { return pageshown; }
std::string ZORV_DialogPageName(int32_t page) {
  return page >= 0 && page < DIALOG_MAXPAGES ? pagenames[page] : std::string();
}
menu_t* ZORV_DialogMenuPage(int32_t page) { return page >= 0 && page < pagecount ? &pages[page] : nullptr; }

void ZORV_InstallDialogAction() { DEH_SetActionRoutine("A_Dialog", A_Dialog); }
