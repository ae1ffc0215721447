// State names and state labels: the list in which entry n names state n
// (one name or several comma-separated spellings), and the resolution of
// labels such as "See+2", "Parent::Death" or a custom label for a map
// object at play time.
#pragma once

#include <cstdint>
#include <string_view>

class TTokenList;
struct mobj_t;

extern TTokenList* statenames;

// Creates the list when absent; the first call fills the built-in names.
void SC_InitStateNames();
// Names from the first STATEDEF lump, or the built-in names without one.
void SC_ParseStateDefLumps();
// Gives state n the name: appended at the end of the list, or, for an
// entry that has another name, added to it as a further spelling.
void SC_SetStateName(int32_t n, std::string_view name);
// "S_" and the number for every state that has no entry yet.
void SC_PadStateNames();
void SC_ShutDownStateNames();

// The state of a label for the actor's type, -1 when unknown.
int32_t P_GetLabelState(const mobj_t* actor, std::string_view name);
// A label, or a label plus or minus a number; -1 when unknown.
int32_t P_GetStateFromLabel(const mobj_t* actor, std::string_view text);
// A signed number is relative to the actor's current state; an empty text
// gives 0; anything else is a label.
int32_t P_GetJumpState(const mobj_t* actor, std::string_view text);
