// Stand-ins until the game's script side is built: the classes, objects and
// routines of the game (actors, geometry, players, game state) and of the
// overlay. The units exist so that scripts may name them.
#include "scripting/psi_compiler.h"
#include "scripting/psi_proclists.h"
#include "scripting/psi_system.h"

void PS_AddGameProcedures(TProcedureList& list) {
  list.Add("function MergeActorArrays(const A1, A2: TActorArray): TActorArray;", PS_MergeArraysRoutine());
}
void PS_AddOverlayProcedures(TProcedureList&) {}

void PS_RegisterVariablesCompiler(TPSPascalCompiler&) {}
void PS_RegisterGameClassesCompiler(TPSPascalCompiler&) {}
void PS_RegisterOverlayCompiler(TPSPascalCompiler&) {}
void PS_RegisterVariablesRuntime(TPSRuntimeClassImporter&) {}
void PS_RegisterGameClassesRuntime(TPSRuntimeClassImporter&) {}
void PS_RegisterOverlayRuntime(TPSRuntimeClassImporter&) {}
void PS_LinkVariableGlobals(TPSExec&) {}
void PS_LinkGameGlobals(TPSExec&) {}
void PS_LinkOverlayGlobal(TPSExec&) {}
