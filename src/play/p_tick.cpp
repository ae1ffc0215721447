/*
 * Runs the level one tic at a time. Thinkers form a ring around thinkercap; adding links them at
 * its end, while removing only marks them, and P_RunThinkers unlinks and frees the marked ones
 * when it reaches them. P_Ticker decides whether a tic runs at all, then moves players, thinkers
 * and specials in that order, with timefrozen holding back most of the work.
 */
#include "play/p_tick.h"

#include "Base/c_con.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/z_zone.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_spec.h"
#include "play/p_telept.h"
#include "play/p_user.h"

// An empty ring is the cap pointing at itself, so linking and walking need no null tests.
thinker_t thinkercap = {&thinkercap, &thinkercap, nullptr};
int32_t leveltime = 0;
bool timefrozen = false;
bool ticskipped = false;

// Does nothing; its address is the mark of a removed thinker.
void P_RemovedThinker(thinker_t*) {}

void P_InitThinkers() {
  if (mobjlist) mobjlist->Clear();
  P_ClearTeleportDestinations();
  // Forgets the thinkers without freeing their blocks.
  thinkercap.prev = thinkercap.next = &thinkercap;
}

void P_AddThinker(thinker_t* thinker) {
  // The routine must be set before the call, or a map object misses both lists.
  if (thinker->function == thinkfunc_t(P_MobjThinker)) {
    if (mobjlist) mobjlist->Add(reinterpret_cast<mobj_t*>(thinker));
    P_NoteThinkerAdded(reinterpret_cast<mobj_t*>(thinker));
  }
  thinkercap.prev->next = thinker;
  thinker->next = &thinkercap;
  thinker->prev = thinkercap.prev;
  thinkercap.prev = thinker;
}

void P_RemoveThinker(thinker_t* thinker) {
  if (thinker->function == thinkfunc_t(P_MobjThinker)) {
    if (mobjlist) mobjlist->Remove(reinterpret_cast<mobj_t*>(thinker));
    P_NoteThinkerRemoved(reinterpret_cast<mobj_t*>(thinker));
  }
  // The block stays linked, so a thinker may remove itself while it runs.
  thinker->function = P_RemovedThinker;
}

bool P_ThinkerIsRemoved(const thinker_t* thinker) {
  return thinker->function == P_RemovedThinker || thinker->function == nullptr;
}

void P_RunThinkers() {
  thinker_t* current = thinkercap.next;
  while (current != &thinkercap) {
    if (current->function == P_RemovedThinker) {
      current->next->prev = current->prev;
      current->prev->next = current->next;
      // Read before the block is freed.
      thinker_t* next = current->next;
      Z_Free(current);
      current = next;
      continue;
    }
    if (timefrozen) {
      if (current->function == thinkfunc_t(P_MobjThinker)) {
        mobj_t* mo = reinterpret_cast<mobj_t*>(current);
        if (mo->player || (mo->flags3_ex & MF3_EX_NOTIMEFREEZE)) current->function(current);
      }
    } else if (current->function) {
      current->function(current);
    }
    // Read after the call, so a thinker added during the walk still runs in this tic.
    current = current->next;
  }
}

int32_t P_CountThinkers() {
  int32_t n = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function != P_RemovedThinker) n++;
  return n;
}

void P_Ticker() {
  ticskipped = true;
  if (paused) return;
  // In a single game an open menu holds play, except while viewz is 1.
  if (!netgame && menuactive && !demoplayback && players[consoleplayer].viewz != 1) return;
  if (!demoplayback && !demorecording && C_IsConsoleActive() && !netgame && leveltime != 0) return;
  ticskipped = false;

  if (leveltime == 0) {
    if (playhooks.eventmapstart) playhooks.eventmapstart();
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (playeringame[i] && playhooks.eventplayerenter) playhooks.eventplayerenter(i);
  }
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) P_PlayerThink(&players[i]);
  // Cleared before the thinkers run, so a demo's tics are not frozen.
  if (demoplayback || demorecording) timefrozen = false;

  P_RunThinkers();

  if (!timefrozen) {
    P_UpdateSpecials();
    P_UpdateAnimDefs();
    P_RespawnSpecials();
    if (playhooks.eventtick) playhooks.eventtick(leveltime);
    // Both timers also fire at leveltime 0.
    if (leveltime % TICRATE == 0) {
      if (playhooks.eventtimereverysecond) playhooks.eventtimereverysecond(leveltime / TICRATE);
      if (leveltime % (60 * TICRATE) == 0 && playhooks.eventtimereveryminute)
        playhooks.eventtimereveryminute(leveltime / (60 * TICRATE));
    }
  }
  // Counts on even while time is frozen.
  leveltime++;
}

void Cmd_freeze(const std::string&, const std::string&) {
  if (D_RefusedInNetGame("freeze the game")) return;
  if (demoplayback || demorecording) {
    PrintText("Can not freeze game while demo playback/recording\r\n");
    return;
  }
  timefrozen = !timefrozen;
  PrintText(timefrozen ? "Game is freezed\r\n" : "Game is not freezed\r\n");
}
