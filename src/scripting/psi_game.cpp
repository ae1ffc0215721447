// The PS_GAME unit in list order, and the game's script classes with their
// global objects.
#include "Base/d_pelkor_helpers.h"
#include "scripting/psi_actors.h"
#include "scripting/psi_classhelp.h"
#include "scripting/psi_compiler.h"
#include "scripting/psi_geometry.h"
#include "scripting/psi_players.h"
#include "scripting/psi_proclists.h"
#include "scripting/psi_system.h"

void PS_AddGameProcedures(TProcedureList& list) {
  PS_AddActorProcedures(list);
  list.Add("function MergeActorArrays(const A1, A2: TActorArray): TActorArray;", PS_MergeArraysRoutine());
  PS_AddVertexObjectProcedure(list);
  PS_AddGeometryProcedures(list);
  PS_AddPlayerProcedures(list);
  PS_AddGameStateProcedures(list);
  PS_AddPointProcedures(list);
}

namespace {

// The engine objects behind the six collection globals: they hold nothing,
// and their members ignore the object they are called on.
struct TRTLCollection {
  const char* global;
};
TRTLCollection collections[] = {{"Actors"}, {"Vertexes"}, {"Sides"}, {"Lines"}, {"Sectors"}, {"MobjInfo"}};

struct gameclass_t {
  const char* name;
  const char* defaultprop;  // of a collection class
  int32_t collection;       // index into collections, -1 for an item class
};

const gameclass_t gameclasses[] = {
    {"!TActor", nullptr, -1},       {"!TActors", "Actor", 0},        {"!TVertex", nullptr, -1},
    {"!TVertexes", "Vertex", 1},    {"!TSide", nullptr, -1},         {"!TSides", "Side", 2},
    {"!TLine", nullptr, -1},        {"!TLines", "Line", 3},          {"!TSector", nullptr, -1},
    {"!TSectors", "Sector", 4},     {"!TMobjInfoItem", nullptr, -1}, {"!TMobjInfo", "Item", 5},
};
constexpr int kGameClasses = int(sizeof(gameclasses) / sizeof(gameclasses[0]));

// The member tables, built once.
const std::vector<std::vector<classmember_t>>& Members() {
  static const std::vector<std::vector<classmember_t>> members = [] {
    std::vector<std::vector<classmember_t>> m(kGameClasses);
    PS_ActorClassMembers(m[0], m[1]);
    PS_GeometryClassMembers(m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9]);
    PS_MobjInfoClassMembers(m[10], m[11]);
    return m;
  }();
  return members;
}

}  // namespace

void PS_RegisterGameClassesCompiler(TPSPascalCompiler& c) {
  TPSClass* obj = c.FindClass("!TOBJECT");
  TPSClass* classes[kGameClasses];
  // Every class first: properties may be of any of them.
  for (int i = 0; i < kGameClasses; i++) classes[i] = c.AddClass(obj, gameclasses[i].name);
  const auto& members = Members();
  for (int i = 0; i < kGameClasses; i++) PS_DeclareMembers(classes[i], members[size_t(i)], gameclasses[i].defaultprop);
  for (int i = 0; i < kGameClasses; i++)
    if (gameclasses[i].collection >= 0 && classes[i])
      c.AddUsedVariable(collections[gameclasses[i].collection].global, classes[i]->type);
}

void PS_RegisterGameClassesRuntime(TPSRuntimeClassImporter& importer) {
  const auto& members = Members();
  for (int i = 0; i < kGameClasses; i++)
    PS_RegisterMembers(importer.Add(UpperCaseText(gameclasses[i].name)), members[size_t(i)]);
}

void PS_LinkGameGlobals(TPSExec& exec) {
  for (TRTLCollection& g : collections) exec.SetClassVariable(g.global, uintptr_t(&g));
}
