// Players, wall textures, map-object types, the game state and the held
// input for scripts.
#pragma once

#include <vector>

class TProcedureList;
struct classmember_t;

// The routines of the PS_GAME unit, in list order.
void PS_AddPlayerProcedures(TProcedureList& list);
void PS_AddGameStateProcedures(TProcedureList& list);
void PS_MobjInfoClassMembers(std::vector<classmember_t>& item, std::vector<classmember_t>& info);
