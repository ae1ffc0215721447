// The action table: every action routine that states can name, bound to its
// name and numbered by its place in the table. Patches name actions by
// number ("Codep Frame = 11") or by name, with or without "A_".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actordef/info_h.h"

// The record an action routine expects as its first argument: a map object
// (states of map objects), a player with the weapon sprite (states of weapon
// sprites), or either (the routine tells them apart itself).
enum actioncontext_t : uint8_t { ac_mobj, ac_weapon, ac_any };

struct deh_action_t {
  actionf_p2 action = nullptr;  // none for entry 0
  std::string name;             // as declared, without "A_"
  std::string uppername;        // name in upper case
  actioncontext_t context = ac_mobj;
};

constexpr int32_t MAXDEHACTIONS = 400;
constexpr int32_t NUMBUILTINACTIONS = 354;

extern deh_action_t dehactions[MAXDEHACTIONS];
extern int32_t numdehactions;

// Appends an entry from a declaration text ("A_Name(params...)"); only the
// name is kept. Fatal when the table is full.
void DEH_AddAction(actionf_p2 routine, std::string_view declaration,
                   actioncontext_t context = ac_mobj);
void DEH_AddActionToHash(std::string_view name, int32_t index);
// Index of the action of that name through the hash ("A_" or "a_" and case
// do not matter); -1 when the hash does not hold it.
int32_t DEH_FindAction(std::string_view name);
// The hash first, then every entry from 0 up by upper-case name, with and
// without "A_" in front: finds entries added after the hash was built.
int32_t DEH_SearchAction(std::string_view name);
// uppername of the first entry with that routine; "NULL" for none; empty
// when no entry has it.
std::string DEH_ActionNameOf(actionf_p2 routine);
// The calling context of a routine (of its first entry); ac_any for none or
// an unknown routine.
actioncontext_t DEH_ActionContextOf(actionf_p2 routine);
void DEH_CreateActionHash();
void DEH_FreeActionHash();
// The bucket (0..127) of a name in the action hash.
int32_t DEH_ActionHashBucket(std::string_view name);
// Entry 0, the built-in actions in their fixed order, and the hash over them.
void DEH_InitActions();
// Fills in the entry of an action whose routine belongs to a higher module
// (A_RunScript, the A_Overlay* family, A_Dialog); the module calls it at
// start-up. Nil puts back the stand-in, which stops the program naming the
// action when a state runs it. Fatal for any other name.
void DEH_SetActionRoutine(std::string_view name, actionf_p2 routine);
