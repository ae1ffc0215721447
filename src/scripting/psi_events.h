// The events of a map script: ten procedures of fixed names and parameters
// that the script declares and the game calls.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "scripting/psi_compiler.h"
#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"

enum scriptevent_t : int32_t {
  se_actordied,
  se_playerenter,
  se_playerdied,
  se_crossline,
  se_shootline,
  se_useline,
  se_tick,
  se_timereverysecond,
  se_timereveryminute,
  se_mapstart,
  NUMSCRIPTEVENTS
};

struct scripteventdecl_t {
  const char* name;
  uint8_t paramcount;
  uint8_t types[5];  // result (0: none), then one base type per parameter
  uint8_t modes[5];
};

extern const scripteventdecl_t scripteventdecls[NUMSCRIPTEVENTS];

// The compiler's check of every declared procedure: an event procedure
// with other parameters fails the compilation.
bool PS_CheckEventDeclaration(TPSPascalCompiler& compiler, const TPSProc& proc);

class TScriptEvents {
 public:
  explicit TScriptEvents(THektExec* exec);
  void Clear();
  void LinkEvents();
  bool Linked(scriptevent_t e) const { return handlers_[e].Code(); }
  void RunProc(const TPSCallable& handler, std::initializer_list<int32_t> params);

  void ActorDied(uint32_t actor, uint32_t killer) { Run(se_actordied, {int32_t(actor), int32_t(killer)}); }
  void PlayerEnter(int32_t player) { Run(se_playerenter, {player}); }
  void PlayerDied(int32_t player, uint32_t killer) { Run(se_playerdied, {player, int32_t(killer)}); }
  void CrossLine(uint32_t actor, int32_t line, int32_t side) { Run(se_crossline, {int32_t(actor), line, side}); }
  void ShootLine(uint32_t actor, int32_t line, int32_t side) { Run(se_shootline, {int32_t(actor), line, side}); }
  void UseLine(uint32_t actor, int32_t line, int32_t side) { Run(se_useline, {int32_t(actor), line, side}); }
  void Tick(int32_t time) { Run(se_tick, {time}); }
  void TimerEverySecond(int32_t seconds) { Run(se_timereverysecond, {seconds}); }
  void TimerEveryMinute(int32_t minutes) { Run(se_timereveryminute, {minutes}); }
  void MapStart() { Run(se_mapstart, {}); }

 private:
  void Run(scriptevent_t e, std::initializer_list<int32_t> params) {
    if (handlers_[e].Code()) RunProc(handlers_[e], params);
  }
  THektExec* exec_;
  TPSCallable handlers_[NUMSCRIPTEVENTS];
};
