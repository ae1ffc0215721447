/*
 * Runs the load and save pages and the quick-save slot over one shared array of slot records.
 * Opening a page reads the head of each slot's file into saveslots; the drawers show that copy,
 * and loading passes on only the slot number. Saving takes two steps: choosing a row starts typing
 * into the slot's description, the responder feeds keys to M_TypeDescriptionKey, and Enter reaches
 * M_DoSave, which hands slot and text to the game. At -2, quickSlot makes the next M_DoSave fix
 * the slot for later quick saves and loads.
 */
#include "game/m_loadsave.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/d_net.h"
#include "actordef/d_strings.h"
#include "game/g_game.h"
#include "game/g_save.h"
#include "game/m_menu.h"
#include "game/zorv_gamever.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

saveslot_t saveslots[NUMSAVESLOTS];
menu_t loadMenu, saveMenu;

int32_t typingDescription = 0;
int32_t typingSlot = 0;
int32_t typingLength = 0;
std::string typingBackup;
int32_t quickSlot = -1;

namespace {

constexpr int32_t THUMBX = 123, THUMBY = 42;
// With its closing zero a typed name fills the 14 bytes of SAVEDESCRIPTIONSIZE exactly.
constexpr int32_t MAXTYPEDLENGTH = 13;
constexpr int32_t MAXTYPEDWIDTH = 96;

std::vector<menuitem_t> loadrows, saverows;

// The thumbnail as drawn: a copy, so that the slot keeps what its file holds.
uint8_t thumbnailpixels[MENUSCREENSHOTWIDTH * MENUSCREENSHOTHEIGHT];

// A fixed-size text field: the bytes up to the first zero.
std::string FieldText(const uint8_t* bytes, size_t size) {
  // The size limit matters for a full field, which has no closing zero.
  size_t n = 0;
  while (n < size && bytes[n] != 0) n++;
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

void DrawPicture(int32_t x, int32_t y, const char* name, bool addoffsets) {
  const int32_t lump = W_CheckNumForName(name, 0);
  // A lump under 8 bytes is too short for the patch header, whose offsets are read below.
  if (lump < 0 || W_LumpLength(lump) < 8) return;
  const auto* p = static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  if (addoffsets) {
    x += p->leftoffset;
    y += p->topoffset;
  }
  V_DrawPatch(x, y, SCREEN_BACKGROUND, false, p, W_LumpLength(lump));
}

void WriteSlotText(int32_t x, int32_t y, std::string_view text) {
  textpos_t out;
  M_WriteText(x, y, text, out, SCREEN_BACKGROUND, hu_fonts[fnt_STCFP], hu_fonts[fnt_STCFN], WT_UPPERCASE);
}

// What the load and save pages share; the save page shows the frame
// captured when the menu opened in place of the slot's thumbnail.
void DrawSlotPage(const char* title, bool saving) {
  DrawPicture(0, 0, "M_DETAIL", false);
  // The Chinese editions cover the slot area's corner with a picture of their own.
  if (zorvlanguage == 1) DrawPicture(29, 144, "M_FIXSL", false);
  uint8_t* layer = screens[SCREEN_BACKGROUND].data;
  if (layer)
    for (int32_t x = 29; x <= 109; x++) layer[174 * 320 + x] = 123;
  DrawPicture(28, 19, title, true);
  for (int32_t i = 0; i < NUMSAVESLOTS; i++) {
    const int32_t y = 44 + 15 * i;
    WriteSlotText(28, y, M_SlotText(i));
    // Only the selected slot shows its thumbnail and map.
    if (i != currentRow) continue;
    WriteSlotText(20, y, "-");
    M_DrawThumbnail(saving ? menuscreenshot : saveslots[i].thumbnail);
    WriteSlotText(224, 162, saveslots[i].maptext);
  }
  // The typing mark stands behind the text for 18 tics, then is gone for 18.
  if (saving && typingDescription && (gametic / 18) % 2 == 0) {
    const std::string& d = saveslots[typingSlot].description;
    WriteSlotText(28 + M_TextWidth(d, WT_UPPERCASE, hu_fonts[fnt_STCFN]), 44 + 15 * typingSlot, "_");
  }
}

void M_DrawLoadPage() { DrawSlotPage("M_LGTTL", false); }
void M_DrawSavePage() { DrawSlotPage("M_SGTTL", true); }

// The slot's description for a question; the slot number is checked by
// every caller.
const std::string& SlotDescription(int32_t slot) { return saveslots[slot].description; }

}  // namespace

std::string M_SlotText(int32_t slot) {
  if (slot < 0 || slot >= NUMSAVESLOTS) return "";
  const std::string& d = saveslots[slot].description;
  // A slot without a game shows that it is free, so that every slot can
  // be seen and chosen; not while a description is typed into it.
  if (d.empty() && !(typingDescription && typingSlot == slot)) return EMPTYSLOTTEXT;
  return d;
}

std::string M_SaveSlotFileName(int32_t slot) { return G_GetSaveFileName(std::to_string(slot)); }

bool M_ReadSaveSlot(const std::string& filename, saveslot_t& slot) {
  TFile file(filename, fOpenRead);
  if (!file.IsOpen()) {
    // The null stream empties the record, so a slot whose file is gone does not go on showing its
    // old game.
    M_ReadSaveSlotFrom(nullptr, slot);
    return false;
  }
  M_ReadSaveSlotFrom(&file, slot);
  return true;
}

// Reads from the stream's current position: 5 bytes of map text, 14 of description, then the
// thumbnail at its fixed offset. The record is emptied first, so a short file leaves only what was
// really read.
void M_ReadSaveSlotFrom(TKStream* stream, saveslot_t& slot) {
  slot.description.clear();
  slot.maptext.clear();
  std::memset(slot.thumbnail, 0, sizeof slot.thumbnail);
  if (!stream) return;
  uint8_t map[SAVEMAPTEXTSIZE] = {}, description[SAVEDESCRIPTIONSIZE] = {};
  // A failed read can return a negative count; it counts as nothing read. The description is tried
  // only after a complete map text, as it would otherwise start at the wrong byte.
  const int32_t gotmap = std::max(stream->Read(map, SAVEMAPTEXTSIZE), 0);
  const int32_t gotdescription =
      gotmap == SAVEMAPTEXTSIZE ? std::max(stream->Read(description, SAVEDESCRIPTIONSIZE), 0) : 0;
  slot.maptext = FieldText(map, size_t(gotmap));
  slot.description = FieldText(description, size_t(gotdescription));
  // A thumbnail cut short is cleared again, so no half picture is left.
  if (stream->Seek(SAVETHUMBNAILOFFSET, sFromBeginning) != SAVETHUMBNAILOFFSET ||
      stream->Read(slot.thumbnail, MENUSCREENSHOTSIZE) != MENUSCREENSHOTSIZE)
    std::memset(slot.thumbnail, 0, sizeof slot.thumbnail);
}

// Needs the rows made by M_InitLoadSavePages, as it marks them by index. An inactive row can be
// selected, but Enter does not run its action; the save rows stay active, since an empty slot can
// be saved to.
void M_LoadSaveDescriptions() {
  for (int32_t i = 0; i < NUMSAVESLOTS; i++) {
    const bool found = M_ReadSaveSlot(M_SaveSlotFileName(i), saveslots[i]);
    loadrows[size_t(i)].kind = found ? MIK_ITEM : MIK_INACTIVE;
  }
}

void M_LoadGame(int32_t) {
  if (netgame) {
    M_OpenMessageBox(LOADNET + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  M_SetCurrentMenu(&loadMenu);
  M_LoadSaveDescriptions();
}

void M_SaveGame(int32_t) {
  if (!usergame) {
    M_OpenMessageBox(SAVEDEAD + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  if (gamestate != gs_level) return;
  M_SetCurrentMenu(&saveMenu);
  M_LoadSaveDescriptions();
}

void M_LoadSlot(int32_t slot) {
  // A page opened before the network game began loads nothing in it.
  if (netgame && !demoplayback) {
    M_OpenMessageBox(LOADNET + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  // The slot number alone names the file inside the save folder.
  loadgame(std::to_string(slot));
  M_CloseMenu();
}

// Starts the typing; nothing is written until Enter. The old description is kept so that Escape
// can put it back.
void M_SaveSlot(int32_t slot) {
  typingDescription = 1;
  typingSlot = slot;
  std::string& d = saveslots[slot].description;
  typingBackup = d;
  if (keepsavegamename) {
    // The length 4 is given because the set begins with a zero byte, which would otherwise end the
    // string at once. The name is cut at the first space too: "BASE TWO" leaves "BASE".
    const size_t cut = d.find_first_of(std::string("\0\n\r ", 4));
    if (cut != std::string::npos) d.resize(cut);
  } else {
    d.clear();
  }
  typingLength = int32_t(d.size());
}

void M_TypeDescriptionKey(int32_t key) {
  std::string& d = saveslots[typingSlot].description;
  switch (key) {
    case 127:
      if (typingLength > 0) {
        typingLength--;
        d.resize(size_t(typingLength));
      }
      return;
    case 27:
      typingDescription = 0;
      d = typingBackup;
      return;
    case 13:
      typingDescription = 0;
      // An empty description ends the typing without saving.
      if (!d.empty()) M_DoSave(typingSlot);
      return;
    default: {
      // Letters are stored in upper case: 'a' (97) becomes 'A' (65). Codes below 33 are refused,
      // the space among them.
      const int32_t c = key >= 'a' && key <= 'z' ? key - 32 : key;
      if (c < 33 || c > 127 || typingLength >= MAXTYPEDLENGTH) return;
      // The width is measured before the new character, so the last one accepted may reach past
      // MAXTYPEDWIDTH.
      if (M_TextWidth(d, 0, hu_fonts[fnt_STCFN]) >= MAXTYPEDWIDTH) return;
      d += char(c);
      typingLength++;
    }
  }
}

void M_DoSave(int32_t slot) {
  G_RequestSaveGame(slot, saveslots[slot].description);
  M_CloseMenu();
  // The slot chosen after a first quick save becomes the quick-save slot here.
  if (quickSlot == -2) quickSlot = slot;
}

// Without a slot it opens the save page and leaves -2 for M_DoSave to resolve; with one it asks
// before overwriting.
void M_QuickSave() {
  if (!usergame) {
    M_PlayMenuSound();
    return;
  }
  if (gamestate != gs_level) return;
  if (quickSlot < 0) {
    // Must come before the page is set, because opening the menu selects the main menu.
    M_StartControlPanel();
    M_LoadSaveDescriptions();
    M_SetCurrentMenu(&saveMenu);
    quickSlot = -2;
    return;
  }
  M_OpenMessageBox(FormatText(QSPROMPT, SlotDescription(quickSlot)) + "\r\n" + PRESSYN, M_QuickSaveAnswer, true);
}

void M_QuickSaveAnswer(int32_t key) {
  if (key != 'y') return;
  M_DoSave(quickSlot);
  M_PlayMenuSound();
}

void M_QuickLoad() {
  if (netgame) {
    M_OpenMessageBox(QLOADNET + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  if (quickSlot < 0) {
    M_OpenMessageBox(QSAVESPOT + "\r\n" + PRESSKEY, nullptr, false);
    return;
  }
  M_OpenMessageBox(FormatText(QLPROMPT, SlotDescription(quickSlot)) + "\r\n" + PRESSYN, M_QuickLoadAnswer, true);
}

void M_QuickLoadAnswer(int32_t key) {
  if (key != 'y') return;
  // Goes through M_LoadSlot, so a network game that began while the question was open is still
  // refused.
  M_LoadSlot(quickSlot);
  M_PlayMenuSound();
}

// Colour 0 in the layer means nothing drawn, so black pixels of the picture are changed to
// nearestblack and stay solid. A record that is not a menu screenshot gives a plain block of that
// colour.
void M_DrawThumbnail(const uint8_t* record) {
  if (!record) return;
  const uint8_t* pixels = record + MENUSCREENSHOTTAGSIZE;
  const int32_t n = MENUSCREENSHOTWIDTH * MENUSCREENSHOTHEIGHT;
  if (!MN_IsMenuScreenshot(record)) {
    std::memset(thumbnailpixels, nearestblack, sizeof thumbnailpixels);
  } else {
    for (int32_t i = 0; i < n; i++) thumbnailpixels[i] = pixels[i] ? pixels[i] : nearestblack;
  }
  uint8_t* layer = screens[SCREEN_BACKGROUND].data;
  if (!layer) return;
  for (int32_t y = 0; y < MENUSCREENSHOTHEIGHT; y++)
    std::memcpy(layer + (THUMBY + y) * 320 + THUMBX, thumbnailpixels + y * MENUSCREENSHOTWIDTH, MENUSCREENSHOTWIDTH);
}

void M_InitLoadSavePages() {
  // The rows are made first, since the pages keep pointers to them.
  loadrows = M_NumberedRows(NUMSAVESLOTS, M_LoadSlot);
  saverows = M_NumberedRows(NUMSAVESLOTS, M_SaveSlot);
  M_SetPage(loadMenu, loadrows, &mainMenu, nullptr, nullptr, M_DrawLoadPage, {28, 44, 15, 0, 0});
  M_SetPage(saveMenu, saverows, &mainMenu, nullptr, nullptr, M_DrawSavePage, {28, 44, 15, 0, 0});
  typingDescription = 0;
}
