// The load and save pages: nine slots with their descriptions, the selected
// slot's thumbnail and map, typing a description when saving, and quick
// save and quick load with a remembered slot. The saved-game file itself
// belongs to the game; these pages read only its first fields.
#pragma once

#include <cstdint>
#include <string>

#include "resources/i_resolution.h"

struct menu_t;
class TKStream;

constexpr int32_t NUMSAVESLOTS = 9;
constexpr int32_t SAVEDESCRIPTIONSIZE = 14;
constexpr int32_t SAVEMAPTEXTSIZE = 5;
// Where the thumbnail record starts in a saved-game file.
constexpr int32_t SAVETHUMBNAILOFFSET = 35;

struct saveslot_t {
  std::string description;
  std::string maptext;
  uint8_t thumbnail[MENUSCREENSHOTSIZE] = {};
};

extern saveslot_t saveslots[NUMSAVESLOTS];
extern menu_t loadMenu, saveMenu;

// Description typing on the save page.
extern int32_t typingDescription;
extern int32_t typingSlot;
extern int32_t typingLength;
extern std::string typingBackup;
// -1 no quick-save slot, -2 one is being chosen, else the slot.
extern int32_t quickSlot;

void M_InitLoadSavePages();
// The file of a slot: the save folder, the saved-game base name, the slot
// number and ".sav" (as the game names it).
std::string M_SaveSlotFileName(int32_t slot);
// What a slot's row shows: its description, or EMPTYSLOTTEXT for a slot
// without a game (unless a description is being typed into it).
inline const std::string EMPTYSLOTTEXT = "empty slot";
std::string M_SlotText(int32_t slot);
void M_LoadSaveDescriptions();
// Reads one slot from its file: a missing, short or damaged file leaves an
// empty slot or a zeroed thumbnail. True when the file opened.
bool M_ReadSaveSlot(const std::string& filename, saveslot_t& slot);
// The same from a stream (null: no file).
void M_ReadSaveSlotFrom(TKStream* stream, saveslot_t& slot);
void M_LoadGame(int32_t choice = 0);
void M_SaveGame(int32_t choice = 0);
void M_LoadSlot(int32_t slot);
void M_SaveSlot(int32_t slot);
void M_DoSave(int32_t slot);
void M_QuickSave();
void M_QuickSaveAnswer(int32_t key);
void M_QuickLoad();
void M_QuickLoadAnswer(int32_t key);
// The responder's description typing: one key.
void M_TypeDescriptionKey(int32_t key);
// Draws a thumbnail record at (123, 42) of the menu layer.
void M_DrawThumbnail(const uint8_t* record);
