// Pushing, turning and stopping an actor, weaving along its path, shaking
// the players' view and alerting monsters within a distance.
#include <algorithm>
#include <string>
#include <string_view>

#include "Base/d_pelkor_helpers.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"

namespace {

mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

// The angle of parameter i in degrees, fractions rounded.
angle_t DegreesParam(const mobj_t* actor, int32_t i) { return P_FloatToAngle(double(P_ParamFloat(actor, i)) * ANG1); }

void PushAlong(mobj_t* actor, fixed_t mom, angle_t a) {
  // The cosine and sine split the thrust into its x and y parts; a negative mom pushes the
  // opposite way.
  actor->momx += FixedMulInt(mom, P_FineCosine(a));
  actor->momy += FixedMulInt(mom, P_FineSine(a));
}

// The misc value of a state as whole degrees.
void TurnByMisc(mobj_t* actor) {
  // The unsigned product wraps, so a negative misc1 turns the other way.
  if (actor->state) actor->angle += angle_t(uint32_t(actor->state->misc1) * ANG1);
}

}  // namespace

// --- weaving ------------------------------------------------------------------------

void A_Weave(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const int32_t count = P_ParamCount(actor);
  const int32_t xyspeed = count >= 1 ? P_ParamInt(actor, 0) : 2;
  const int32_t zspeed = count >= 2 ? P_ParamInt(actor, 1) : 2;
  const fixed_t xydist = count >= 3 ? P_ParamFixed(actor, 2) : 2 * FRACUNIT;
  const fixed_t zdist = count >= 4 ? P_ParamFixed(actor, 3) : FRACUNIT;
  const angle_t side = actor->angle + ANG90;
  const int32_t i = actor->WeaveIndexXY & 63, j = actor->WeaveIndexZ & 63;
  // The mask keeps the indexes in 0..63, also for negative speeds: 62 + 4 gives 2, and 1 - 2 gives
  // 63.
  const int32_t i2 = (i + xyspeed) & 63, j2 = (j + zspeed) & 63;
  // The old sideways offset is taken back and the new one added, so the weave moves the actor by
  // their difference and its own path goes on underneath.
  const fixed_t oldxy = FixedMulInt(P_FloatBobOffset(i), xydist);
  const fixed_t newxy = FixedMulInt(P_FloatBobOffset(i2), xydist);
  const fixed_t c = P_FineCosine(side), s = P_FineSine(side);
  P_TryMove(actor, actor->x - FixedMulInt(oldxy, c) + FixedMulInt(newxy, c),
            actor->y - FixedMulInt(oldxy, s) + FixedMulInt(newxy, s));
  // Height follows the same scheme but is written straight to z after P_TryMove, which therefore
  // still sees the old height.
  actor->z -= FixedMulInt(P_FloatBobOffset(j), zdist);
  actor->z += FixedMulInt(P_FloatBobOffset(j2), zdist);
  actor->WeaveIndexXY = i2;
  actor->WeaveIndexZ = j2;
}

// --- momentum and turning ---------------------------------------------------------------

void A_ThrustZ(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1)) actor->momz += P_ParamFixed(actor, 0);
}

void A_ThrustXY(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  // The angle parameter is relative to the facing, so 0 thrusts straight ahead.
  PushAlong(actor, P_ParamFixed(actor, 0), actor->angle + DegreesParam(actor, 1));
}

void A_Recoil(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1)) PushAlong(actor, P_ParamFixed(actor, 0), actor->angle + ANG180);
}

void A_ScaleVelocity(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  // A fixed-point factor: 0.5 halves the momentum, 0 stops the actor and a negative value reverses
  // it.
  const fixed_t scale = P_ParamFixed(actor, 0);
  actor->momx = FixedMulInt(actor->momx, scale);
  actor->momy = FixedMulInt(actor->momy, scale);
  actor->momz = FixedMulInt(actor->momz, scale);
}

namespace {

// The flags of A_ChangeVelocity: a number, or names joined by bars, turned
// into the number once.
int32_t VelocityFlags(mobj_t* actor) {
  TCustomParamList* list = P_StateParams(actor);
  if (list->Count < 4) return 0;
  if (list->IsNumber(3)) return list->GetInteger(3);
  std::string text = list->GetString(3);
  // Bars become blanks so that one split at white space separates the names, with or without
  // blanks around the bars.
  std::replace(text.begin(), text.end(), '|', ' ');
  static const char* const names[] = {"CVF_RELATIVE", "CVF_REPLACE"};
  int32_t flags = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string word = UpperCaseText(text.substr(start, end - start));
    // The position plus one serves as the bit, so the names must stay in the order of the values 1
    // and 2; both together give 3. A third name would need 4, which this formula does not give.
    // Unknown words are ignored.
    for (int32_t k = 0; k < 2; k++)
      if (word == names[k]) flags |= k + 1;
    at = end;
  }
  list->SetInteger(3, flags);
  return flags;
}

}  // namespace

void A_ChangeVelocity(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  fixed_t x = P_ParamFixed(actor, 0), y = P_ParamFixed(actor, 1);
  const fixed_t z = P_ParamFixed(actor, 2);
  const int32_t flags = VelocityFlags(actor);
  if (flags & CVF_RELATIVE) {
    const fixed_t c = P_FineCosine(actor->angle), s = P_FineSine(actor->angle);
    // Turns the vector so that x points along the facing: at 90 degrees (10, 0) becomes (0, 10).
    // The results wait in rx and ry because both lines need the old x and y.
    const fixed_t rx = FixedMulInt(x, c) - FixedMulInt(y, s);
    const fixed_t ry = FixedMulInt(x, s) + FixedMulInt(y, c);
    x = rx;
    y = ry;
  }
  if (flags & CVF_REPLACE) {
    actor->momx = x;
    actor->momy = y;
    actor->momz = z;
  } else {
    actor->momx += x;
    actor->momy += y;
    actor->momz += z;
  }
}

void A_Stop(void* p, void*) {
  mobj_t* actor = Mobj(p);
  actor->momx = actor->momy = actor->momz = 0;
}

void A_Turn(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->state) return;
  // A state without a parameter list turns by the whole degrees of its misc1; with a list the
  // single parameter may hold a fraction.
  if (!actor->state->params) {
    TurnByMisc(actor);
    return;
  }
  if (P_CheckStateParams(actor, 1)) actor->angle += DegreesParam(actor, 0);
}

void A_Turn5(void* p, void*) { Mobj(p)->angle += 5 * ANG1; }
void A_Turn10(void* p, void*) { Mobj(p)->angle += 10 * ANG1; }
// The misc value is added to the current angle, so this turn is relative.
void A_Face(void* p, void*) { TurnByMisc(Mobj(p)); }

// Moves along the facing without a position test or relinking: definitions
// move there around a spawn and back afterwards.
void A_AdjustSideSpot(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  const fixed_t d = P_ParamFixed(actor, 0);
  actor->x += FixedMulInt(d, P_FineCosine(actor->angle));
  actor->y += FixedMulInt(d, P_FineSine(actor->angle));
}

// --- earthquakes --------------------------------------------------------------------

void A_GlobalEarthQuake(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  // quaketics is in fixed point, so 35 tics become 35 * 65536. A running quake is overwritten
  // here, while P_LocalQuake keeps the larger values.
  const fixed_t tics = fixed_t(uint32_t(P_ParamInt(actor, 0)) << FRACBITS);
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    if (!playeringame[i]) continue;
    players[i].quaketics = tics;
    players[i].quakeintensity = FRACUNIT;
  }
}

void P_LocalQuake(const mobj_t* actor, fixed_t tics, fixed_t intensity, fixed_t maxdist) {
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    player_t& player = players[i];
    const mobj_t* mo = player.mo;
    if (!playeringame[i] || !mo) continue;
    const fixed_t d = P_AproxDistance(actor->z - mo->z, P_AproxDistance(actor->x - mo->x, actor->y - mo->y));
    if (d > maxdist) continue;
    // Taking the larger value keeps a short or weak quake from cutting down one that still runs;
    // time and strength are compared separately.
    player.quaketics = std::max(player.quaketics, tics);
    // Weaker toward the edge; a limit of 0 divides through the clamp.
    const int32_t fine = (FixedDivInt(d, maxdist) >> 8) & FINEMASK;
    // A quarter circle further on, the sine table reads as a cosine: distance 0 gives the full
    // intensity, and a player right at the limit gets index 65536 >> 8 = 256.
    const fixed_t q = FixedMulInt(FineSineTable[fine + FINEANGLES / 4], intensity);
    player.quakeintensity = std::max(player.quakeintensity, q);
  }
}

void A_LocalEarthQuake(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  const int32_t count = P_ParamCount(actor);
  const fixed_t tics = P_ParamFixed(actor, 0);
  const fixed_t intensity = count >= 2 ? P_ParamFixed(actor, 1) : FRACUNIT;
  // Without a third parameter the limit is the largest fixed value, so distance excludes nobody.
  const fixed_t maxdist = count >= 3 ? P_ParamFixed(actor, 2) : INT32_MAX;
  P_LocalQuake(actor, tics, intensity, maxdist);
}

// --- alerts -------------------------------------------------------------------------

void A_AlertMonsters(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3, SP_ATLEAST)) return;
  const fixed_t maxdist = P_ParamFixed(actor, 0);
  const int32_t flags = P_ParamInt(actor, 1);
  mobj_t* emitter = actor;
  // A player is its own emitter, and so is another actor with AMF_TARGETEMITTER. Otherwise the
  // target takes the role, provided it is a player or AMF_TARGETNONPLAYER is set: a monster aiming
  // at another monster with flags 0 raises no alert.
  if (!actor->player && !(flags & AMF_TARGETEMITTER)) {
    emitter = actor->target;
    if (emitter && !emitter->player && !(flags & AMF_TARGETNONPLAYER)) emitter = nullptr;
  }
  // AMF_EMITFROMTARGET makes the emitter the source too; without it the source is the calling
  // actor.
  mobj_t* source = (flags & AMF_EMITFROMTARGET) ? emitter : actor;
  if (emitter && source) P_NoiseAlertDist(emitter, source, maxdist);
}
