// Look-ups over the info tables: types by editor number, name and alias,
// root types and state lists, the state owners, the check for endless
// chains of zero-tic states, states by sprite, and the random monster
// buckets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actordef/info_h.h"

class TKNumberList;
class TKStringList;

void Info_InitLookupCaches();
void Info_FreeLookupCaches();

int32_t Info_GetMobjNumForEditorNumber(int32_t number);
int32_t Info_GetMobjNumForName(std::string_view name);
// A type found by name the first time it is needed: Get gives -1 when there
// is no such type; `type` -2 means not looked up yet.
struct mobjtypecache_t {
  const char* name;
  int32_t type = -2;
  int32_t Get();
};
bool Info_AddMobjAlias(std::string_view name1, std::string_view name2);
int32_t Info_GetMobjNumForAlias(std::string_view name);
bool Info_ResolveMobjType(std::string_view name, int32_t& type);
// The topmost ancestor along inheritsfrom; the type itself when it has no
// parent or when the chain does not end (a cycle).
mobjinfo_t* Info_GetRootType(mobjinfo_t* type);
// A new list; the caller frees it.
TKNumberList* Info_GetMobjStateList(int32_t type);
void Info_InitStateOwners();
void Info_AddStateOwner(int32_t state, int32_t type);
void Info_CheckStates();
// A new list; the caller frees it.
TKNumberList* Info_FindStatesFromSprite(std::string_view name);
void Info_InitRandom();
void Info_ShutDownRandom();
bool Info_IsMonster(int32_t type);
int32_t Info_SelectRandomMonster(int32_t type);

// The level's random-monster seed: how many draws of the second play
// stream precede the one that picks a replacement. Set by the level set-up.
extern int32_t randommonsterseed;
// The spawn test of map editor numbers: false for 32000 and 1150..1157.
bool Info_EditorNumberSpawnable(int32_t number);
// The alias list (tests look at it; lines are never removed).
const TKStringList* Info_AliasList();
