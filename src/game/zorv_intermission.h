// The intermission between two levels: optional full-screen pictures of
// the finished map (B<map><nn>), then four stages over the animations
// PASS1.ANM to PASS4.ANM in which the level statistics appear row by row,
// then in episode 1 the animation that introduces the next chapter. A key
// press moves on; a held key acts after 35 tics, then every 4.
#pragma once

#include <cstdint>
#include <string>

#include "Base/d_event.h"

struct levelstats_t;

// Stages: 0 pictures, 1..4 the statistics over their animations, 5 the
// chapter animation, 6 done (the next level is asked for).
constexpr int32_t WI_STAGEPICTURES = 0;
constexpr int32_t WI_STAGECHAPTER = 5;
constexpr int32_t WI_STAGEDONE = 6;
constexpr int32_t WI_NOENDTIC = 0x7FFFFFFF;

void ZORV_InitIntermission();
void ZORV_ShutDownIntermission();
void ZORV_StartIntermission(const levelstats_t& stats);
bool ZORV_IntermissionResponder(const event_t& ev);
void ZORV_IntermissionTicker();
void ZORV_IntermissionDrawer();
void ZORV_NextIntermissionStage();

// The state, for the frame display and tests.
int32_t ZORV_IntermissionStage();
// The animation of the stage ("" for none), its tic counter and end tic.
const std::string& ZORV_IntermissionAnimation();
int32_t ZORV_IntermissionAnimationTic();
int32_t ZORV_IntermissionEndTic();
// The statistics rows (1..4) the last drawing showed.
int32_t ZORV_IntermissionRowsShown();
// A time in tics as m:ss, or h:mm:ss from one hour up.
std::string ZORV_IntermissionTimeText(int32_t tics);
// The text of statistics row 1 (level time) to 4 (secrets).
std::string ZORV_IntermissionRowText(const levelstats_t& stats, int32_t row);
// The chapter animation after a map of episode 1 ("" for none), and
// whether it ends by itself.
std::string ZORV_ChapterAnimation(int32_t map, bool& endsbyitself);
