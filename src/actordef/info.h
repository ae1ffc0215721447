// The working state, sprite-name and map-object type tables: installation
// from the built-in rows, appending rows, switching the built-in action
// routines off and on, and freeing everything.
//
// Rows are appended one at a time but the storage grows geometrically; an
// append may move the rows, so no pointer to a row may be kept across one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actordef/info_h.h"

extern state_t* states;
extern int32_t numstates;
extern mobjinfo_t* mobjinfo;
extern int32_t nummobjtypes;
extern int32_t* spritenames;  // numspritenames + 1 entries, the last one 0
extern int32_t numspritenames;

// The built-in rows as compiled in; never changed after they are filled.
extern state_t states_builtin[HK_NUMSTATES];
extern mobjinfo_t mobjinfo_builtin[HK_NUMMOBJTYPES];
extern int32_t spritenames_builtin[HK_NUMSPRITES];
// The texts of the built-in sprite names, in order.
extern const char* const sprnames_builtin[HK_NUMSPRITES];

// The types that play code uses for effects, -2 until looked up.
extern int32_t MT_GREENBLOOD, MT_BLUEBLOOD, MT_SPLASHBASE, MT_SPLASH,
    MT_LAVASPLASH, MT_LAVASMOKE, MT_SLUDGESPLASH, MT_SLUDGECHUNK,
    MT_NUKAGESPLASH, MT_NUKAGECHUNK, MT_BARREL, MT_GREENGIBS, MT_BLUEGIBS;

void Info_InitBuiltInTables();
// Installs the tables on the first call; switches the built-in action
// routines off (false) or on (true).
void I_InitInfo(bool thinkers);
// True while the built-in action routines are switched off.
bool Info_ThinkersSwitchedOff();

int32_t Info_FrameFromLetter(char letter);
int32_t Info_GetNewState();
int32_t Info_GetNewMobjInfo();
// Four letters packed into 32 bits, first letter lowest.
int32_t Info_PackSpriteName(std::string_view name);
std::string Info_UnpackSpriteName(int32_t packed);
int32_t Info_GetSpriteNumForName(std::string_view name);
int32_t Info_CheckSpriteNumForName(std::string_view name);
void Info_SetMobjName(int32_t type, std::string_view name);
std::string Info_GetMobjName(int32_t type);
std::string Info_NameToString(const char (&field)[MOBJINFONAMESIZE]);
void Info_SaveActions();
bool Info_RestoreActions();
void Info_ResolveSpecialMobjTypes();
void Info_ShutDown();

// Console command routines "startthinkers" and "stopthinkers" (the second
// refuses while a demo plays or records).
void Cmd_startthinkers(const std::string&, const std::string&);
void Cmd_stopthinkers(const std::string&, const std::string&);
