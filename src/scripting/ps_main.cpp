/*
 * Ties the engine's hook tables to the one script manager. PS_InstallGameHooks comes first and
 * only fills tables; the init hook then runs PS_Init, which builds the manager, hands it the
 * queued scripts and points the play code's hooks at the event functions below. An event about an
 * actor or player runs with ps_currentactor set to it, while ticks, timers and the map start leave
 * that variable alone. The manager pointer is the shared state: the entry points test it and do
 * nothing, or give an empty result, when it is null.
 */
#include "scripting/ps_main.h"

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "game/psi_overlay.h"
#include "game/g_scripthooks.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "scripting/psi_actions.h"
#include "scripting/psi_actors.h"
#include "scripting/psi_dll.h"
#include "actordef/psi_globals.h"
#include "scripting/psi_manager.h"
#include "scripting/psi_proclists.h"
#include "actordef/psi_scriptsources.h"
#include "scripting/psi_serializer.h"

TPSExecManager* ps_manager = nullptr;
mobj_t* ps_currentactor = nullptr;

namespace {

// Runs one event with the current actor set for its length; a nested run
// leaves the outer one its actor.
template <typename F>
void WithActor(mobj_t* actor, F&& run) {
  // Events nest: if a script handling actor A's line crossing kills actor B, the death event runs
  // with B as current actor, and A must be back when the crossing script goes on.
  mobj_t* const outer = ps_currentactor;
  ps_currentactor = actor;
  run();
  ps_currentactor = outer;
}

// A number outside 0 to MAXPLAYERS - 1 gives null, so the player's event still runs but has no
// current actor.
mobj_t* PlayerActor(int32_t player) {
  return player >= 0 && player < MAXPLAYERS ? players[player].mo : nullptr;
}

// The three line hooks receive an actor key and look the object up here, because the event
// functions take a pointer. Each hook set here has to be cleared in RemoveHooks.
void InstallHooks() {
  playhooks.eventmapstart = PS_EventMapStart;
  playhooks.eventplayerenter = PS_EventPlayerEnter;
  playhooks.eventtick = PS_EventTick;
  playhooks.eventtimereverysecond = PS_EventTimerEverySecond;
  playhooks.eventtimereveryminute = PS_EventTimerEveryMinute;
  playhooks.eventcrossline = [](uint32_t key, int32_t line, int32_t side) {
    PS_EventCrossLine(P_FindMobjByKey(key), line, side);
  };
  playhooks.eventshootline = [](uint32_t key, int32_t line, int32_t side) {
    PS_EventShootLine(P_FindMobjByKey(key), line, side);
  };
  playhooks.eventuseline = [](uint32_t key, int32_t line, int32_t side) {
    PS_EventUseLine(P_FindMobjByKey(key), line, side);
  };
  playhooks.eventplayerdied = PS_EventPlayerDied;
  playhooks.eventactordied = PS_EventActorDied;
  playhooks.scriptstate = PS_SaveScriptsToBytes;
  levelsetuphooks.linkscriptevents = PS_LinkScriptEvents;
}

// Uses ps_manager without a null test, so it may be reached only while the manager exists; PS_Init
// and PS_ShutDown order their steps to keep that so.
void AddScript(const pendingscript_t& p) {
  if (p.compiled) ps_manager->AddCompiledFile(p.id, p.text);
  else ps_manager->AddSourceFile(p.id, p.text, p.global ? 1 : 0);
}

// Mirrors InstallHooks entry by entry. A hook left out here would keep the play code calling into
// scripting after the shut-down.
void RemoveHooks() {
  playhooks.eventmapstart = nullptr;
  playhooks.eventplayerenter = nullptr;
  playhooks.eventtick = nullptr;
  playhooks.scriptstate = nullptr;
  playhooks.eventtimereverysecond = nullptr;
  playhooks.eventtimereveryminute = nullptr;
  playhooks.eventcrossline = nullptr;
  playhooks.eventshootline = nullptr;
  playhooks.eventuseline = nullptr;
  playhooks.eventplayerdied = nullptr;
  playhooks.eventactordied = nullptr;
  levelsetuphooks.linkscriptevents = nullptr;
}

}  // namespace

// The library list, procedure lists and variable stores are set up before the manager is created,
// and PS_ShutDown takes them down in the opposite order after deleting it.
void PS_Init() {
  PS_ResetActorWarnings();
  PS_InitDllList();
  PS_InitProcedureLists();
  PS_InitVariableStores();
  ps_manager = new TPSExecManager();
  C_AddCmd("compile, compilescript, pscomp", CmdCompileScript);
  if (allowscriptlibraries)
    I_Warning("PS_Init(): Script libraries are allowed: a pack's library runs with the rights of the program.\r\n");
  // Scripts the definitions handed over before the manager existed.
  for (const pendingscript_t& p : PS_PendingScripts()) AddScript(p);
  PS_ClearPendingScripts();
  // Set only now that the manager exists and the queue has been drained, since AddScript needs a
  // live manager.
  ps_scriptsink = AddScript;
  InstallHooks();
}

// The sink and the hooks go first, so that nothing can reach the manager while it is being
// deleted. The overlay is shut down here too, although PS_CompileAllScripts and not PS_Init sets
// it up.
void PS_ShutDown() {
  ps_scriptsink = nullptr;
  RemoveHooks();
  delete ps_manager;
  // The entry points tell a missing manager by this null; a pointer left dangling after the delete
  // would pass their tests.
  ps_manager = nullptr;
  ps_currentactor = nullptr;
  PS_ShutDownOverlay();
  PS_ShutDownVariableStores();
  PS_ShutDownProcedureLists();
  PS_ShutDownDllList();
}

void PS_CompileAllScripts() {
  PS_InitOverlay();
  if (ps_manager) ps_manager->CompileAllScripts();
}

// Without a manager the answer is -1, which PS_RunScriptsOfParams treats like an unknown script.
int32_t PS_ScriptIndex(const std::string& id) { return ps_manager ? ps_manager->IndexOf(id) : -1; }

bool PS_RunScript(mobj_t* actor, int32_t index) { return ps_manager && ps_manager->RunScript(actor, index); }

void PS_NewGame() {
  PS_ClearWorldVariables();
  if (overlaydrawer) overlaydrawer->Clear();
  if (ps_manager) ps_manager->Events().Clear();
}

// The world variables are left alone, so they carry over from map to map. Resetting the actor
// warnings lets a refused removal be reported again on the new map.
void PS_NewMap() {
  PS_ClearMapVariables();
  PS_ResetActorWarnings();
  if (overlaydrawer) overlaydrawer->Clear();
  if (ps_manager) ps_manager->Events().Clear();
}

void PS_LinkScriptEvents(const std::string& mapname) {
  if (ps_manager) ps_manager->LinkScriptEvents(mapname);
}

// A missing actor must not become key 0, because PS_ActorForKey reads 0 as the current actor.
uint32_t PS_ActorKey(const mobj_t* actor) { return actor ? actor->key : ACTOR_INVALID; }

// The victim is the current actor, not the killer, so key 0 in the script means the one that died.
// A death without a killer passes ACTOR_INVALID.
void PS_EventActorDied(mobj_t* actor, mobj_t* killer) {
  if (!ps_manager) return;
  WithActor(actor, [&] { ps_manager->Events().ActorDied(PS_ActorKey(actor), PS_ActorKey(killer)); });
}

void PS_EventPlayerEnter(int32_t player) {
  if (!ps_manager) return;
  WithActor(PlayerActor(player), [&] { ps_manager->Events().PlayerEnter(player); });
}

void PS_EventPlayerDied(int32_t player, mobj_t* killer) {
  if (!ps_manager) return;
  WithActor(PlayerActor(player), [&] { ps_manager->Events().PlayerDied(player, PS_ActorKey(killer)); });
}

void PS_EventCrossLine(mobj_t* actor, int32_t line, int32_t side) {
  if (!ps_manager) return;
  WithActor(actor, [&] { ps_manager->Events().CrossLine(PS_ActorKey(actor), line, side); });
}

void PS_EventShootLine(mobj_t* actor, int32_t line, int32_t side) {
  if (!ps_manager) return;
  WithActor(actor, [&] { ps_manager->Events().ShootLine(PS_ActorKey(actor), line, side); });
}

void PS_EventUseLine(mobj_t* actor, int32_t line, int32_t side) {
  if (!ps_manager) return;
  WithActor(actor, [&] { ps_manager->Events().UseLine(PS_ActorKey(actor), line, side); });
}

void PS_EventTick(int32_t time) {
  if (ps_manager) ps_manager->Events().Tick(time);
}

void PS_EventTimerEverySecond(int32_t seconds) {
  if (ps_manager) ps_manager->Events().TimerEverySecond(seconds);
}

void PS_EventTimerEveryMinute(int32_t minutes) {
  if (ps_manager) ps_manager->Events().TimerEveryMinute(minutes);
}

void PS_EventMapStart() {
  if (ps_manager) ps_manager->Events().MapStart();
}

// ---- saved games ------------------------------------------------------------------

bool PS_SaveScriptsToFile(const std::string& filename) {
  return ps_manager && TScriptSerializer(&ps_manager->MapExecutor()).SaveToFile(filename);
}

int32_t PS_GetScriptsSaveSize() {
  return ps_manager ? TScriptSerializer(&ps_manager->MapExecutor()).GetSaveSize() : 0;
}

bool PS_LoadScriptsFromFile(const std::string& filename) {
  return ps_manager && TScriptSerializer(&ps_manager->MapExecutor()).LoadFromFile(filename);
}

// A failed save discards whatever was already written and returns an empty vector, the same result
// as without a manager.
std::vector<uint8_t> PS_SaveScriptsToBytes() {
  std::string out;
  if (!ps_manager || !TScriptSerializer(&ps_manager->MapExecutor()).SaveToStream(out)) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

bool PS_LoadScriptsFromBytes(const uint8_t* data, size_t size) {
  return ps_manager && TScriptSerializer(&ps_manager->MapExecutor()).LoadFromStream(data, size);
}

void PS_InstallGameHooks() {
  PS_InstallActionRoutines();
  gamescripthooks.init = PS_Init;
  gamescripthooks.shutdown = PS_ShutDown;
  gamescripthooks.compileall = PS_CompileAllScripts;
  gamescripthooks.clearevents = [] {
    if (ps_manager) ps_manager->Events().Clear();
  };
  gamescripthooks.savebytes = PS_SaveScriptsToBytes;
  gamescripthooks.loadbytes = PS_LoadScriptsFromBytes;
}
