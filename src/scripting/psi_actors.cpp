/*
 * Gives scripts access to map objects through 32-bit keys rather than pointers. PS_ActorForKey
 * resolves the key anew at each call, and the routines return a default or do nothing when it
 * finds no object. The same getters and setters serve twice, as plain procedures and as properties
 * of the actor class, so a change to one shows in both. TActorKeyList collects the results of the
 * actor queries. Script calls that would remove a player's current body are refused, with a
 * warning.
 */
#include "scripting/psi_actors.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/p_customparams.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "game/g_game.h"
#include "scripting/ps_main.h"
#include "scripting/psi_classhelp.h"
#include "scripting/psi_proclists.h"
#include "resources/sounds.h"

// Key 0 stands for the current actor, which is itself null outside an actor's event or run.
// ACTOR_INVALID, or a call before the object list exists, gives null too, so callers must test the
// result.
mobj_t* PS_ActorForKey(uint32_t key) {
  if (key == 0) return ps_currentactor;
  if (key == ACTOR_INVALID || !mobjlist) return nullptr;
  return mobjlist->Find(key);
}

// A flag number is the word times 32 plus the bit. Number 70 is word 2, bit 6: flags_ex with mask
// 64. Numbers 32 to 63 and those from 192 up have no word here and give null, though the mask is
// still set.
uint32_t* PS_ActorFlagWord(mobj_t* mo, uint32_t flag, uint32_t& mask) {
  mask = 1u << (flag & 31);
  switch (flag >> 5) {
    case 0: return &mo->flags;
    case 2: return &mo->flags_ex;
    case 3: return &mo->flags2_ex;
    case 4: return &mo->flags3_ex;
    case 5: return &mo->flags4_ex;
    default: return nullptr;
  }
}

namespace {

// Names are compared trimmed and in upper case; an empty name or a bare "DS" means no sound and
// gives -1. If the sound found has a random list with entries, one of them is drawn instead, which
// uses up a P_Random2 number.
int32_t SoundNumber(const std::string& name) {
  const std::string n = UpperCaseText(TrimText(name));
  if (n.empty() || n == "DS") return -1;
  int32_t sfx = S_GetSoundNumForName(n);
  if (TKNumberList* list = S_GetRandomSoundList(sfx); list && list->Count() > 0)
    sfx = list->Get(P_Random2() % list->Count());
  return sfx;
}

// The player whose current body the actor is; -1 for none.
int32_t BodyOfPlayer(const mobj_t* mo) {
  // An object may carry a player pointer without being the body in use, so the player must point
  // back at it. An old corpse that still names its player is therefore not protected.
  if (!mo || !mo->player || mo->player->mo != mo) return -1;
  const ptrdiff_t n = mo->player - players;
  return n >= 0 && n < MAXPLAYERS ? int32_t(n) : -1;
}

// Whether an actor entering the state would go on, without a jump, to its
// removal: the chain of next states reaches S_NULL or a state whose action
// removes the actor, before a state that lasts for ever or one seen before.
bool ChainRemoves(int32_t st) {
  // The list has to hold the actions that remove their actor. One left out would make the chain
  // look harmless, leaving only the TKeepPlayerBodies guard in SetActorState to catch the removal.
  const actionf_p2 removing[] = {A_RemoveSelf, A_FadeOut, A_FadeOut10, A_FadeOut20, A_FadeOut30, A_FadeTo};
  // No record of visited states is needed: a walk of more than numstates steps must have repeated
  // one, so it is a loop that never reaches a removal.
  for (int32_t steps = 0; steps <= numstates; steps++) {
    if (st == S_NULL) return true;
    if (st < 0 || st >= numstates) return false;
    const state_t& s = states[st];
    for (actionf_p2 a : removing)
      if (s.action.acp1 == a) return true;
    if (s.tics < 0) return false;
    st = s.nextstate;
  }
  return false;
}

// A script asking every tic would fill the log: once for each routine and
// body.
std::set<std::pair<std::string, uint32_t>> keptbodywarned;

void WarnKeptBody(const char* routine, const mobj_t* mo, int32_t player) {
  // The insertion fails when this routine and key were already warned about, and then nothing is
  // printed until PS_ResetActorWarnings empties the set.
  if (!keptbodywarned.insert({routine, mo->key}).second) return;
  I_Warning("%s(): Actor %u is the body of player %d, which the player still uses: it is not removed\r\n", routine,
            mo->key, player);
}

// While it lives, no removal frees a player's body (see A_RemoveSelf);
// Kept() tells whether one was refused meanwhile.
class TKeepPlayerBodies {
 public:
  // Both globals are saved before being overwritten, so guards can nest, as when a state's action
  // runs a script that sets another state. Clearing the second one makes Kept() report only
  // refusals since this guard began.
  TKeepPlayerBodies() : keep_(p_keepplayerbodies), kept_(p_playerbodykept) {
    p_keepplayerbodies = true;
    p_playerbodykept = false;
  }
  ~TKeepPlayerBodies() {
    p_keepplayerbodies = keep_;
    // An earlier refusal is joined with one seen by this guard. An outer guard therefore still
    // learns that a body was kept while an inner guard was active.
    p_playerbodykept = kept_ || p_playerbodykept;
  }
  bool Kept() const { return p_playerbodykept; }

 private:
  bool keep_, kept_;
};

}  // namespace

// PS_Init and PS_NewMap call this, which makes the limit on warnings one for each map rather than
// for the whole session.
void PS_ResetActorWarnings() { keptbodywarned.clear(); }

void PS_PlaySoundByName(mobj_t* origin, const std::string& name) {
  const int32_t sfx = SoundNumber(name);
  if (sfx >= 0) P_StartSound(origin, sfx);
}

void PS_PlaySoundByNameFrom(const soundorigin_t* origin, const std::string& name) {
  const int32_t sfx = SoundNumber(name);
  if (sfx >= 0) P_StartSoundFrom(origin, sfx);
}

// ---- key lists --------------------------------------------------------------------

void TActorKeyList::Add(uint32_t key) {
  // The set decides whether the key is new and the vector keeps the order of first insertion. The
  // two must always hold the same keys, so each change has to touch both.
  if (seen_.insert(key).second) keys_.push_back(key);
}

// Despite its name it answers only whether the key is in the list, not at which position.
bool TActorKeyList::IndexOf(uint32_t key) const { return seen_.count(key) != 0; }

void TActorKeyList::Clear() {
  keys_.clear();
  seen_.clear();
}

uint32_t TActorKeyList::Get(int32_t index) const {
  return index >= 0 && index < Count() ? keys_[size_t(index)] : ACTOR_INVALID;
}

void TActorKeyList::Put(int32_t index, uint32_t key) {
  // A key already anywhere in the list is refused, which keeps the entries unique. With keys 7 and
  // 9, Put(0, 9) changes nothing, while Put(0, 8) gives 8 and 9 and frees 7 to be added again.
  if (index < 0 || index >= Count() || keys_[size_t(index)] == key || seen_.count(key)) return;
  seen_.erase(keys_[size_t(index)]);
  keys_[size_t(index)] = key;
  seen_.insert(key);
}

// Walks the circular thinker list once, from the cap back to the cap, and adds the objects that
// pass the test in list order. The null check also ends the walk when the list has not been set up
// yet.
template <typename F>
void TActorKeyList::AddMobjs(F&& test) {
  for (thinker_t* t = thinkercap.next; t && t != &thinkercap; t = t->next) {
    // The list also holds thinkers that are not map objects. Only this comparison makes the cast
    // below valid, so it must come first.
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (test(mo)) Add(mo->key);
  }
}

namespace {

// Looks at the type's flags, not at the actor's own, which change during play. A corpse that is no
// longer shootable still counts as a monster, and AddMonstersDead depends on that. Editor numbers
// up to 4 are left out, among them the player starts 1 to 4.
bool IsMonster(const mobj_t* mo) {
  const mobjinfo_t* info = mo->info;
  return info && info->hektednum > 4 && (info->flags & MF_SHOOTABLE) &&
         ((info->flags & MF_COUNTKILL) || info->missilestate != 0 || info->meleestate != 0);
}

}  // namespace

void TActorKeyList::AddAllActors() {
  AddMobjs([](const mobj_t*) { return true; });
}
void TActorKeyList::AddMonstersAlive() {
  AddMobjs([](const mobj_t* mo) { return IsMonster(mo) && mo->health > 0; });
}
// Splits the monsters at health 0 with AddMonstersAlive: 1 is alive, 0 and below dead, so each
// monster falls into exactly one of the two lists.
void TActorKeyList::AddMonstersDead() {
  AddMobjs([](const mobj_t* mo) { return IsMonster(mo) && mo->health <= 0; });
}
void TActorKeyList::AddMonsters() { AddMobjs(IsMonster); }
// As with monsters, the type's flag decides, so an actor whose own missile flag was changed by a
// script stays in the same group.
void TActorKeyList::AddMissiles() {
  AddMobjs([](const mobj_t* mo) { return mo->info && mo->info->hektednum > 4 && (mo->info->flags & MF_MISSILE); });
}
void TActorKeyList::AddEditorNumber(int32_t number) {
  AddMobjs([number](const mobj_t* mo) { return mo->info && mo->info->hektednum == number; });
}
void TActorKeyList::AddType(int32_t type) {
  AddMobjs([type](const mobj_t* mo) { return mo->type == type; });
}

// Follows the sector's own chain of things instead of scanning all thinkers. An index out of
// range, or no map loaded, adds nothing.
void TActorKeyList::AddSectorActors(int32_t sector) {
  if (sector < 0 || sector >= numsectors || !sectors) return;
  for (mobj_t* mo = sectors[sector].thinglist; mo; mo = mo->snext) Add(mo->key);
}

// Several sectors may share a tag; their actors are appended in order of sector number.
void TActorKeyList::AddTaggedSectorActors(int32_t tag) {
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].tag == tag) AddSectorActors(i);
}

// ---- the routines -------------------------------------------------------------------

namespace {

uint32_t KeyOf(const mobj_t* mo) { return mo ? mo->key : ACTOR_INVALID; }

// The length of a vector of 16.16 components, rounded to 1/65536; the
// squares and their sum in 64 bits, so that map distances come out right.
fixed_t Length(fixed_t x, fixed_t y, fixed_t z) {
  // The squares are added in floating point because three of them can exceed 64 bits: each may
  // reach 2^62. For components 3.0 and 4.0, that is 196608 and 262144, the sum is 107374182400 and
  // its root 327680, which is 5.0. A longer result than fixed_t can hold becomes INT32_MAX.
  const long double sum = (long double)(int64_t(x) * x) + (long double)(int64_t(y) * y) + (long double)(int64_t(z) * z);
  const long double r = std::nearbyint(std::sqrt(sum));
  return r >= 2147483647.0L ? INT32_MAX : fixed_t(r);
}

// A field getter and setter of the actor of a key: the default for a key
// that does not resolve, nothing for the setter.
#define ACTOR_FIELD(NAME, FIELD)                                               \
  int32_t GetActor##NAME(uint32_t key) {                                       \
    const mobj_t* mo = PS_ActorForKey(key);                                    \
    return mo ? int32_t(mo->FIELD) : 0;                                        \
  }                                                                            \
  void SetActor##NAME(uint32_t key, int32_t v) {                               \
    if (mobj_t* mo = PS_ActorForKey(key)) mo->FIELD = decltype(mo->FIELD)(v);  \
  }

// These setters store the value and do nothing else: no clipping, no relinking and no test whether
// the actor still fits. That is enough for Z, since the position lists depend on x and y only. A
// getter's 0 may be the field's real value or an unresolved key; IsValidActor tells them apart.
ACTOR_FIELD(Z, z)
ACTOR_FIELD(MOMX, momx)
ACTOR_FIELD(MOMY, momy)
ACTOR_FIELD(MOMZ, momz)
ACTOR_FIELD(FloorZ, floorz)
ACTOR_FIELD(CeilingZ, ceilingz)
ACTOR_FIELD(Mass, mass)
ACTOR_FIELD(Height, height)
ACTOR_FIELD(PushFactor, pushfactor)
ACTOR_FIELD(Scale, scale)
ACTOR_FIELD(Gravity, gravity)
ACTOR_FIELD(Special, special)
ACTOR_FIELD(Arg1, args[0])
ACTOR_FIELD(Arg2, args[1])
ACTOR_FIELD(Arg3, args[2])
ACTOR_FIELD(Arg4, args[3])
ACTOR_FIELD(Arg5, args[4])
ACTOR_FIELD(WeaveIndexXY, WeaveIndexXY)
ACTOR_FIELD(WeaveIndexZ, WeaveIndexZ)
ACTOR_FIELD(Friction, friction)
ACTOR_FIELD(PainChance, painchance)
ACTOR_FIELD(SpriteDX, spritedx)
ACTOR_FIELD(SpriteDY, spritedy)
#undef ACTOR_FIELD

uint32_t Actor() { return KeyOf(ps_currentactor); }
// Key 0 is valid only while there is a current actor.
bool IsValidActor(uint32_t key) { return PS_ActorForKey(key) != nullptr; }

// The target is read through P_ActorTarget, whereas the tracer and the master are read straight
// from their fields.
uint32_t GetActorTarget(uint32_t key) {
  mobj_t* mo = PS_ActorForKey(key);
  return mo ? KeyOf(P_ActorTarget(mo)) : ACTOR_INVALID;
}
// A `targ` that does not resolve stores null and so clears the link, while 0 makes the current
// actor the target. The tracer and master setters work alike.
void SetActorTarget(uint32_t key, uint32_t targ) {
  if (mobj_t* mo = PS_ActorForKey(key)) mo->target = PS_ActorForKey(targ);
}
uint32_t GetActorTracer(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? KeyOf(mo->tracer) : ACTOR_INVALID;
}
void SetActorTracer(uint32_t key, uint32_t targ) {
  if (mobj_t* mo = PS_ActorForKey(key)) mo->tracer = PS_ActorForKey(targ);
}
uint32_t GetActorMaster(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? KeyOf(mo->master) : ACTOR_INVALID;
}
void SetActorMaster(uint32_t key, uint32_t targ) {
  if (mobj_t* mo = PS_ActorForKey(key)) mo->master = PS_ActorForKey(targ);
}

// Moves without any test: floorz, ceilingz and the momentum stay.
void MoveActor(mobj_t* mo, fixed_t x, fixed_t y, const fixed_t* z) {
  // The sector and block lists are chosen by position, so the object must leave them at its old
  // place and enter them at the new one. Changing x or y while it is linked would leave it in the
  // wrong lists.
  P_UnsetThingPosition(mo);
  mo->x = x;
  mo->y = y;
  // A null z keeps the height; only SetActorPosition passes one.
  if (z) mo->z = *z;
  P_SetThingPosition(mo);
}

int32_t GetActorX(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->x : 0;
}
void SetActorX(uint32_t key, int32_t x) {
  if (mobj_t* mo = PS_ActorForKey(key)) MoveActor(mo, x, mo->y, nullptr);
}
int32_t GetActorY(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->y : 0;
}
void SetActorY(uint32_t key, int32_t y) {
  if (mobj_t* mo = PS_ActorForKey(key)) MoveActor(mo, mo->x, y, nullptr);
}
// Sets all three coordinates with one relink, so the actor is never linked at a halfway point, as
// it would be after separate X and Y writes.
void SetActorPosition(uint32_t key, int32_t x, int32_t y, int32_t z) {
  if (mobj_t* mo = PS_ActorForKey(key)) MoveActor(mo, x, y, &z);
}

// This is the length of the current momentum in three dimensions, not the walking speed given by
// the actor's type.
int32_t GetActorSpeed(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? Length(mo->momx, mo->momy, mo->momz) : 0;
}
// Scales the momentum and keeps its direction: with momentum 3.0, 4.0, 0 and a speed of 10.0 the
// factor is 2, giving 6.0, 8.0, 0. An actor at rest has no direction to scale, so nothing happens.
// A negative speed turns the movement round.
void SetActorSpeed(uint32_t key, int32_t speed) {
  mobj_t* mo = PS_ActorForKey(key);
  if (!mo) return;
  const fixed_t s = Length(mo->momx, mo->momy, mo->momz);
  if (s == 0) return;
  const double f = double(speed) / double(s);
  auto scale = [f](fixed_t m) {
    const double v = std::nearbyint(double(m) * f);
    // The limits are tested before the cast, because converting a double outside the integer range
    // is undefined in C++.
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : fixed_t(v);
  };
  mo->momx = scale(mo->momx);
  mo->momy = scale(mo->momy);
  mo->momz = scale(mo->momz);
}

uint32_t GetActorAngle(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->angle : 0;
}
void SetActorAngle(uint32_t key, uint32_t angle) {
  if (mobj_t* mo = PS_ActorForKey(key)) mo->angle = angle;
}

int32_t GetActorHealth(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->health : 0;
}
// Above 0 the health is stored (also the player's); otherwise the actor
// dies through the damage path, which may run the scripts of its death.
void SetActorHealth(uint32_t key, int32_t h) {
  mobj_t* mo = PS_ActorForKey(key);
  if (!mo) return;
  if (h > 0) {
    mo->health = h;
    // The player structure keeps its own copy of the health; both must change together or they
    // would disagree.
    if (mo->player) mo->player->health = h;
  } else {
    // The requested value is not stored: asking for -50 leaves whatever health the damage code
    // arrives at. Neither an inflictor nor a source is named.
    P_DamageMobj(mo, nullptr, nullptr, 10000);
  }
}
int32_t GetActorSpawnHealth(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo && mo->info ? mo->info->spawnhealth : 0;
}

int32_t GetActorCustomDropItem(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->customdropitem : 0;
}
void SetActorCustomDropItem(uint32_t key, int32_t value) {
  if (mobj_t* mo = PS_ActorForKey(key)) {
    mo->customdropitem = value;
    // The flag marks the item as set on purpose, so a custom item of 0 differs from the default.
    // SetActorDefaultDropItem clears both; the getter returns 0 in either case.
    mo->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
  }
}
void SetActorDefaultDropItem(uint32_t key) {
  if (mobj_t* mo = PS_ActorForKey(key)) {
    mo->customdropitem = 0;
    mo->flags2_ex &= ~MF2_EX_CUSTOMDROPITEM;
  }
}

// A parameter the actor does not have reads as 0, the same as an unresolved key.
int32_t GetActorCustomParam(uint32_t key, const std::string& parm) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? P_GetMobjCustomParam(mo, parm, 0) : 0;
}
void SetActorCustomParam(uint32_t key, const std::string& parm, int32_t value) {
  if (mobj_t* mo = PS_ActorForKey(key)) P_SetMobjCustomParam(mo, parm, value);
}

bool CheckActorFlag(uint32_t key, uint32_t flag) {
  mobj_t* mo = PS_ActorForKey(key);
  uint32_t mask;
  // When the actor is missing, `mask` is never written; `word` is then null, and the test below
  // stops before reading it. The two setters rely on the same order.
  const uint32_t* word = mo ? PS_ActorFlagWord(mo, flag, mask) : nullptr;
  return word && (*word & mask);
}
void SetActorFlag(uint32_t key, uint32_t flag) {
  mobj_t* mo = PS_ActorForKey(key);
  uint32_t mask;
  if (uint32_t* word = mo ? PS_ActorFlagWord(mo, flag, mask) : nullptr) *word |= mask;
}
void UnSetActorFlag(uint32_t key, uint32_t flag) {
  mobj_t* mo = PS_ActorForKey(key);
  uint32_t mask;
  if (uint32_t* word = mo ? PS_ActorFlagWord(mo, flag, mask) : nullptr) *word &= ~mask;
}

std::string TypeName(const mobjinfo_t* info) {
  // The name array may be full and have no closing zero, so the length stops at the array's size,
  // at 30 characters or at the first zero, whichever comes first.
  size_t n = 0;
  while (n < sizeof(info->name) && n < 30 && info->name[n]) n++;
  return std::string(info->name, n);
}

std::string GetActorName(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo && mo->info ? TypeName(mo->info) : std::string();
}

// Measures between the two centres and ignores height. The subtraction is done unsigned, because
// signed overflow is undefined in C++ while unsigned values wrap. One missing actor makes the
// distance 0.
int32_t GetActorDistanceXY(uint32_t key1, uint32_t key2) {
  const mobj_t* a = PS_ActorForKey(key1);
  const mobj_t* b = PS_ActorForKey(key2);
  if (!a || !b) return 0;
  return Length(fixed_t(uint32_t(a->x) - uint32_t(b->x)), fixed_t(uint32_t(a->y) - uint32_t(b->y)), 0);
}
int32_t GetActorDistanceXYZ(uint32_t key1, uint32_t key2) {
  const mobj_t* a = PS_ActorForKey(key1);
  const mobj_t* b = PS_ActorForKey(key2);
  if (!a || !b) return 0;
  return Length(fixed_t(uint32_t(a->x) - uint32_t(b->x)), fixed_t(uint32_t(a->y) - uint32_t(b->y)),
                fixed_t(uint32_t(a->z) - uint32_t(b->z)));
}

// The answer for no actor is INT32_MAX here and in the editor number, state and player getters,
// since 0 is a valid number for a type, a state or a player.
int32_t GetActorMobjType(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo ? mo->type : INT32_MAX;
}
int32_t GetActorEditorNumber(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo && mo->info ? mo->info->hektednum : INT32_MAX;
}
// The state's number is its position in the `states` table, found by pointer subtraction.
int32_t GetActorState(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo && mo->state ? int32_t(mo->state - states) : INT32_MAX;
}
void SetActorState(uint32_t key, int32_t value) {
  if (value < 0 || value >= numstates) return;
  mobj_t* mo = PS_ActorForKey(key);
  if (!mo) return;
  // Noted before the change, because the actions run on the way may give the player another body.
  const int32_t player = BodyOfPlayer(mo);
  // A chain that is sure to end in removal is refused before any action runs, so the body does not
  // change at all.
  if (player >= 0 && ChainRemoves(value)) {
    WarnKeptBody("SetActorState", mo, player);
    return;
  }
  // An action on the way may still jump to a removal: the body stays, in
  // the state it had.
  state_t* const state = mo->state;
  // These copies are taken before the new state overwrites the fields, and are needed if the
  // removal is refused half-way.
  const int32_t tics = mo->tics;
  const int32_t sprite = mo->sprite, frame = mo->frame;
  // Must exist before the state is set and live past the check below. It works for any actor,
  // since an action may also try to remove some other object that is a player's body.
  TKeepPlayerBodies keep;
  P_SetMobjStateWithActions(mo, value);
  // The old state returns only if the actor was a player's body, a removal was refused meanwhile
  // and it is still that player's body. Otherwise the new state stands. What the actions did apart
  // from these four fields is not undone.
  if (player >= 0 && keep.Kept() && BodyOfPlayer(mo) == player) {
    mo->state = state;
    mo->tics = tics;
    mo->sprite = sprite;
    mo->frame = frame;
    WarnKeptBody("SetActorState", mo, player);
  }
}
// Unlike BodyOfPlayer it does not ask for the current body, so an old corpse that still points to
// its player reports that player. Players not in the game give INT32_MAX.
int32_t GetActorPlayer(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  if (!mo || !mo->player) return INT32_MAX;
  const ptrdiff_t n = mo->player - players;
  return n >= 0 && n < MAXPLAYERS && playeringame[n] ? int32_t(n) : INT32_MAX;
}

void ActorPlaySound(uint32_t key, const std::string& snd) {
  if (mobj_t* mo = PS_ActorForKey(key)) PS_PlaySoundByName(mo, snd);
}
void PlaySound(const std::string& snd) { PS_PlaySoundByName(nullptr, snd); }

// The range check also serves the two spawners below: they pass on what their look-up returned,
// and a number outside the type table ends here as ACTOR_INVALID instead of reaching P_SpawnMobj.
uint32_t SpawnActorType(int32_t x, int32_t y, int32_t z, int32_t typ) {
  if (typ < 0 || typ >= nummobjtypes) return ACTOR_INVALID;
  return KeyOf(P_SpawnMobj(x, y, z, typ));
}
uint32_t SpawnActorEditorNumber(int32_t x, int32_t y, int32_t z, int32_t ednum) {
  return SpawnActorType(x, y, z, Info_GetMobjNumForEditorNumber(ednum));
}
uint32_t SpawnActorName(int32_t x, int32_t y, int32_t z, const std::string& name) {
  return SpawnActorType(x, y, z, Info_GetMobjNumForName(name));
}
// The player structure still points at its current body, so freeing that body would leave a
// dangling pointer; the call warns and leaves the actor in place.
void RemoveActor(uint32_t key) {
  mobj_t* mo = PS_ActorForKey(key);
  if (!mo) return;
  if (const int32_t player = BodyOfPlayer(mo); player >= 0) {
    WarnKeptBody("RemoveActor", mo, player);
    return;
  }
  A_RemoveSelf(mo, nullptr);
}
// An actor that does not resolve counts as not seen, whichever side it is on.
bool CheckActorSight(uint32_t key1, uint32_t key2) {
  mobj_t* a = PS_ActorForKey(key1);
  mobj_t* b = PS_ActorForKey(key2);
  return a && b && P_CheckSight(a, b);
}
int32_t ActorTypeFromEditorNumber(int32_t ednum) { return Info_GetMobjNumForEditorNumber(ednum); }
int32_t ActorTypeFromName(const std::string& name) { return Info_GetMobjNumForName(name); }

std::string SoundName(int32_t sfx) { return S_GetSoundNameForNum(sfx); }
// The names come from the actor's type, so actors of one type give the same answer. An unresolved
// key gives an empty string.
#define ACTOR_SOUND(NAME, FIELD)                                    \
  std::string GetActor##NAME(uint32_t key) {                        \
    const mobj_t* mo = PS_ActorForKey(key);                         \
    return mo && mo->info ? SoundName(mo->info->FIELD) : std::string(); \
  }
ACTOR_SOUND(SeeSound, seesound)
ACTOR_SOUND(AttackSound, attacksound)
ACTOR_SOUND(PainSound, painsound)
ACTOR_SOUND(DeathSound, deathsound)
ACTOR_SOUND(ActiveSound, activesound)
ACTOR_SOUND(CustomSound1, customsound1)
ACTOR_SOUND(CustomSound2, customsound2)
ACTOR_SOUND(CustomSound3, customsound3)
ACTOR_SOUND(MeleeSound, meleesound)
#undef ACTOR_SOUND

uint32_t GetPlayerActor(int32_t plnum) {
  // The range is tested before playeringame is indexed. A player in the game without a body also
  // gives ACTOR_INVALID, through KeyOf.
  if (plnum < 0 || plnum >= MAXPLAYERS || !playeringame[plnum]) return ACTOR_INVALID;
  return KeyOf(players[plnum].mo);
}

// The class value of a key: the resolved actor's own key.
TPSHostProc ActorObjectRoutine() {
  // Key 0 is replaced by the current actor's real key at this moment. The value a script stores
  // thus keeps naming that actor, even after another has become current.
  return [](TPSExec&, TPSCallArgs& a) { a.SetObj(uintptr_t(KeyOf(PS_ActorForKey(uint32_t(a.Int(0)))))); };
}

// The class value is the vertex number plus 1, so vertex 0 becomes 1 and is never mistaken for an
// empty value of 0. Numbers out of range give 0x7FFFFFFF.
TPSHostProc VertexObjectRoutine() {
  return [](TPSExec&, TPSCallArgs& a) {
    const int64_t id = a.Int(0);
    a.SetObj(id >= 0 && id < numvertexes ? uintptr_t(id + 1) : uintptr_t(0x7FFFFFFF));
  };
}

}  // namespace

// Returns 0 when the actor or its sector is missing, which is also the number of the first sector.
int32_t GetActorSector(uint32_t key) {
  const mobj_t* mo = PS_ActorForKey(key);
  return mo && mo->subsector && mo->subsector->sector ? mo->subsector->sector->number : 0;
}

// Builds the C++ names from NAME, so both GetActorNAME and SetActorNAME must exist; values that
// can only be read are added with a plain AddTyped.
#define ACC(NAME, GETDECL, SETDECL) \
  l.AddTyped(GETDECL, &GetActor##NAME); \
  l.AddTyped(SETDECL, &SetActor##NAME);

// Each entry pairs the declaration that scripts are compiled against with the C++ function that
// runs. The parameters of the two must agree in order and kind, so change them together.
void PS_AddActorProcedures(TProcedureList& l) {
  l.AddTyped("function Actor: LongWord;", &Actor);
  l.AddWithResult("procedure TActor(const key: LongWord);", "!TActor", ActorObjectRoutine(), "");
  ACC(Target, "function GetActorTarget(const key: LongWord): LongWord;",
      "procedure SetActorTarget(const key: LongWord; const targ: LongWord);")
  ACC(Tracer, "function GetActorTracer(const key: LongWord): LongWord;",
      "procedure SetActorTracer(const key: LongWord; const targ: LongWord);")
  ACC(Master, "function GetActorMaster(const key: LongWord): LongWord;",
      "procedure SetActorMaster(const key: LongWord; const targ: LongWord);")
  ACC(X, "function GetActorX(const key: LongWord): fixed_t;", "procedure SetActorX(const key: LongWord; const x: fixed_t);")
  ACC(Y, "function GetActorY(const key: LongWord): fixed_t;", "procedure SetActorY(const key: LongWord; const y: fixed_t);")
  ACC(Z, "function GetActorZ(const key: LongWord): fixed_t;", "procedure SetActorZ(const key: LongWord; const z: fixed_t);")
  l.AddTyped("procedure SetActorPosition(const key: LongWord; const x, y, z: fixed_t);", &SetActorPosition);
  ACC(MOMX, "function GetActorMOMX(const key: LongWord): fixed_t;",
      "procedure SetActorMOMX(const key: LongWord; const x: fixed_t);")
  ACC(MOMY, "function GetActorMOMY(const key: LongWord): fixed_t;",
      "procedure SetActorMOMY(const key: LongWord; const y: fixed_t);")
  ACC(MOMZ, "function GetActorMOMZ(const key: LongWord): fixed_t;",
      "procedure SetActorMOMZ(const key: LongWord; const z: fixed_t);")
  ACC(FloorZ, "function GetActorFloorZ(const key: LongWord): fixed_t;",
      "procedure SetActorFloorZ(const key: LongWord; const z: fixed_t);")
  ACC(CeilingZ, "function GetActorCeilingZ(const key: LongWord): fixed_t;",
      "procedure SetActorCeilingZ(const key: LongWord; const z: fixed_t);")
  ACC(Speed, "function GetActorSpeed(const key: LongWord): fixed_t;",
      "procedure SetActorSpeed(const key: LongWord; const speed: fixed_t);")
  ACC(Angle, "function GetActorAngle(const key: LongWord): angle_t;",
      "procedure SetActorAngle(const key: LongWord; const angle: angle_t);")
  l.AddTyped("function GetActorSector(const key: LongWord): integer;", &GetActorSector);
  ACC(Health, "function GetActorHealth(const key: LongWord): integer;",
      "procedure SetActorHealth(const key: LongWord; const h: integer);")
  l.AddTyped("function GetActorSpawnHealth(const key: LongWord): integer;", &GetActorSpawnHealth);
  ACC(Mass, "function GetActorMass(const key: LongWord): integer;",
      "procedure SetActorMass(const key: LongWord; const m: Integer);")
  ACC(Height, "function GetActorHeight(const key: LongWord): fixed_t;",
      "procedure SetActorHeight(const key: LongWord; const h: fixed_t);")
  ACC(CustomDropItem, "function GetActorCustomDropItem(const key: LongWord): integer;",
      "procedure SetActorCustomDropItem(const key: LongWord; const value: integer);")
  l.AddTyped("procedure SetActorDefaultDropItem(const key: LongWord);", &SetActorDefaultDropItem);
  ACC(PushFactor, "function GetActorPushFactor(const key: LongWord): integer;",
      "procedure SetActorPushFactor(const key: LongWord; const value: integer);")
  ACC(Scale, "function GetActorScale(const key: LongWord): integer;",
      "procedure SetActorScale(const key: LongWord; const value: integer);")
  ACC(Gravity, "function GetActorGravity(const key: LongWord): integer;",
      "procedure SetActorGravity(const key: LongWord; const value: integer);")
  ACC(Special, "function GetActorSpecial(const key: LongWord): Integer;",
      "procedure SetActorSpecial(const key: LongWord; const value: Integer);")
  ACC(Arg1, "function GetActorArg1(const key: LongWord): integer;",
      "procedure SetActorArg1(const key: LongWord; const value: integer);")
  ACC(Arg2, "function GetActorArg2(const key: LongWord): integer;",
      "procedure SetActorArg2(const key: LongWord; const value: integer);")
  ACC(Arg3, "function GetActorArg3(const key: LongWord): integer;",
      "procedure SetActorArg3(const key: LongWord; const value: integer);")
  ACC(Arg4, "function GetActorArg4(const key: LongWord): integer;",
      "procedure SetActorArg4(const key: LongWord; const value: integer);")
  ACC(Arg5, "function GetActorArg5(const key: LongWord): integer;",
      "procedure SetActorArg5(const key: LongWord; const value: integer);")
  ACC(WeaveIndexXY, "function GetActorWeaveIndexXY(const key: LongWord): Integer;);",
      "procedure SetActorWeaveIndexXY(const key: LongWord; const value: Integer);")
  ACC(WeaveIndexZ, "function GetActorWeaveIndexZ(const key: LongWord): Integer;);",
      "procedure SetActorWeaveIndexZ(const key: LongWord; const value: Integer);")
  ACC(Friction, "function GetActorFriction(const key: LongWord): Integer;);",
      "procedure SetActorFriction(const key: LongWord; const value: Integer););")
  ACC(PainChance, "function GetActorPainChance(const key: LongWord): Integer;);",
      "procedure SetActorPainChance(const key: LongWord; const value: Integer);")
  ACC(SpriteDX, "function GetActorSpriteDX(const key: LongWord): Integer;);",
      "procedure SetActorSpriteDX(const key: LongWord; const value: Integer);")
  ACC(SpriteDY, "function GetActorSpriteDY(const key: LongWord): Integer;);",
      "procedure SetActorSpriteDY(const key: LongWord; const value: Integer);")
  ACC(CustomParam, "function GetActorCustomParam(const key: LongWord; const parm: string): integer;",
      "procedure SetActorCustomParam(const key: LongWord; const parm: string; const value: integer);")
  l.AddTyped("function CheckActorFlag(const key: LongWord; const flag: LongWord): boolean;", &CheckActorFlag);
  l.AddTyped("procedure SetActorFlag(const key: LongWord; const flag: LongWord);", &SetActorFlag);
  l.AddTyped("procedure UnSetActorFlag(const key: LongWord; const flag: LongWord);", &UnSetActorFlag);
  l.AddTyped("function GetActorName(const key: LongWord): string;", &GetActorName);
  l.AddTyped("function GetActorDistanceXY(const key1, key2: LongWord): fixed_t;", &GetActorDistanceXY);
  l.AddTyped("function GetActorDistanceXYZ(const key1, key2: LongWord): fixed_t;", &GetActorDistanceXYZ);
  l.AddTyped("function GetActorMobjType(const key: LongWord): integer;", &GetActorMobjType);
  l.AddTyped("function GetActorEditorNumber(const key: LongWord): integer;", &GetActorEditorNumber);
  l.AddTyped("function GetActorState(const key: LongWord): integer;", &GetActorState);
  l.AddTyped("procedure SetActorState(const key: LongWord; const value: Integer);", &SetActorState);
  l.AddTyped("function IsValidActor(const key: LongWord): boolean;", &IsValidActor);
  l.AddTyped("procedure ActorPlaySound(const key: LongWord; const snd: string);", &ActorPlaySound);
  l.AddTyped("procedure PlaySound(const snd: string);", &PlaySound);
  l.AddTyped("function GetActorPlayer(const key: LongWord): integer;", &GetActorPlayer);
  l.AddTyped("function GetPlayerActor(const plnum: integer): LongWord;", &GetPlayerActor);
  l.AddTyped("function SpawnActorType(x, y, z: fixed_t; const typ: integer): LongWord;", &SpawnActorType);
  l.AddTyped("function SpawnActorEditorNumber(x, y, z: fixed_t; const ednum: integer): LongWord;",
             &SpawnActorEditorNumber);
  l.AddTyped("function SpawnActorName(x, y, z: fixed_t; const name: string): LongWord;", &SpawnActorName);
  l.AddTyped("procedure RemoveActor(const key: LongWord);", &RemoveActor);
  l.AddTyped("function CheckActorSight(const actor1, actor2: LongWord): boolean;", &CheckActorSight);
  l.AddTyped("function ActorTypeFromEditorNumber(const ednum: integer): integer;", &ActorTypeFromEditorNumber);
  l.AddTyped("function ActorTypeFromName(const name: string): integer;", &ActorTypeFromName);
  l.AddTyped("function GetActorSeeSound(const key: LongWord): string;", &GetActorSeeSound);
  l.AddTyped("function GetActorAttackSound(const key: LongWord): string;", &GetActorAttackSound);
  l.AddTyped("function GetActorPainSound(const key: LongWord): string;", &GetActorPainSound);
  l.AddTyped("function GetActorDeathSound(const key: LongWord): string;", &GetActorDeathSound);
  l.AddTyped("function GetActorActiveSound(const key: LongWord): string;", &GetActorActiveSound);
  l.AddTyped("function GetActorCustomSound1(const key: LongWord): string;", &GetActorCustomSound1);
  l.AddTyped("function GetActorCustomSound2(const key: LongWord): string;", &GetActorCustomSound2);
  l.AddTyped("function GetActorCustomSound3(const key: LongWord): string;", &GetActorCustomSound3);
  l.AddTyped("function GetActorMeleeSound(const key: LongWord): string;", &GetActorMeleeSound);
}
#undef ACC

void PS_AddVertexObjectProcedure(TProcedureList& l) {
  l.AddWithResult("procedure TVertex(const id: Integer);", "!TVertex", VertexObjectRoutine(), "");
}

// ---- point and distance helpers ----------------------------------------------------

namespace {

// The view point of the last frame, as the renderer keeps it; without a
// renderer that keeps one, the displayed player's position.
void ViewPoint(fixed_t& x, fixed_t& y) {
  // Zeroed first, so that without a renderer view and without a displayed body the point is the
  // map's origin rather than garbage.
  x = y = 0;
  if (rendererhooks.R_GetViewPoint) {
    rendererhooks.R_GetViewPoint(x, y);
    return;
  }
  if (displayplayer >= 0 && displayplayer < MAXPLAYERS && players[displayplayer].mo) {
    x = players[displayplayer].mo->x;
    y = players[displayplayer].mo->y;
  }
}

// The angle runs from the first point to the second, so the first is subtracted from the second.
// The unsigned subtraction wraps instead of overflowing.
uint32_t ScriptPointToAngle2(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return P_PointToAngle(fixed_t(uint32_t(x2) - uint32_t(x1)), fixed_t(uint32_t(y2) - uint32_t(y1)));
}
// Measures from the displayed view, not from the current actor, so the result depends on whose
// view is shown.
uint32_t ScriptPointToAngle(int32_t x, int32_t y) {
  fixed_t vx, vy;
  ViewPoint(vx, vy);
  return ScriptPointToAngle2(vx, vy, x, y);
}
// Uses the exact Length, unlike P_AproxDistance, which scripts can also call.
int32_t ScriptPointToDist(int32_t x, int32_t y) {
  fixed_t vx, vy;
  ViewPoint(vx, vy);
  return Length(fixed_t(uint32_t(x) - uint32_t(vx)), fixed_t(uint32_t(y) - uint32_t(vy)), 0);
}
int32_t ScriptAproxDistance(int32_t dx, int32_t dy) { return P_AproxDistance(dx, dy); }
// A line number out of range gives 0, which is also the answer for one of the line's two sides.
int32_t ScriptPointOnLineSide(int32_t x, int32_t y, int32_t line) {
  return line >= 0 && line < numlines ? P_PointOnLineSide(x, y, &lines[line]) : 0;
}
// Without a loaded map there are no subsectors to search, so the renderer is not asked and the
// callers get null.
subsector_t* PointSubsector(int32_t x, int32_t y) {
  return numsubsectors > 0 ? rendererhooks.R_PointInSubsector(x, y) : nullptr;
}
// A point without a sector gives INT32_MAX, whereas GetActorSector gives 0 for a missing one.
int32_t ScriptPointInSector(int32_t x, int32_t y) {
  const subsector_t* ss = PointSubsector(x, y);
  return ss && ss->sector ? ss->sector->number : INT32_MAX;
}
int32_t ScriptPointInSubSector(int32_t x, int32_t y) {
  const subsector_t* ss = PointSubsector(x, y);
  return ss ? int32_t(ss - subsectors) : INT32_MAX;
}

}  // namespace

void PS_AddPointProcedures(TProcedureList& l) {
  l.AddTyped("function R_PointToAngle(x: fixed_t; y: fixed_t): angle_t;", &ScriptPointToAngle);
  l.AddTyped("function R_PointToAngle2(const x1: fixed_t; const y1: fixed_t; const x2: fixed_t; const y2: fixed_t): "
             "angle_t;",
             &ScriptPointToAngle2);
  l.AddTyped("function R_PointToDist(const x: fixed_t; const y: fixed_t): fixed_t;", &ScriptPointToDist);
  l.AddTyped("function P_AproxDistance(dx: fixed_t; dy: fixed_t): fixed_t;", &ScriptAproxDistance);
  l.AddTyped("function P_PointOnLineSide(x: fixed_t; y: fixed_t; line: integer): integer;", &ScriptPointOnLineSide);
  l.AddTyped("function R_PointInSector(const x: fixed_t; const y: fixed_t): integer;", &ScriptPointInSector);
  l.AddTyped("function R_PointInSubSector(const x: fixed_t; const y: fixed_t): integer;", &ScriptPointInSubSector);
}

// ---- the actor classes -------------------------------------------------------------


namespace {

// The class value of a sector index (PS_SectorObject).
uintptr_t SectorValue(int32_t s) { return s >= 0 && s < numsectors ? uintptr_t(s + 1) : uintptr_t(0x7FFFFFFF); }

// Keys are unsigned and widened to 64 bits, so one above 2147483647 stays positive in the script's
// array.
std::vector<int64_t> KeysOf(const TActorKeyList& list) {
  return std::vector<int64_t>(list.Keys().begin(), list.Keys().end());
}

// Wraps a fill function as a class method. Each call starts with an empty list and copies the keys
// out, so the script holds a snapshot that does not follow later spawns or removals.
template <typename F>
TPSHostMethod Query(F fill) {
  return [fill](TPSExec&, uintptr_t, TPSCallArgs& a) {
    TActorKeyList list;
    fill(list, a);
    a.SetIntArray(KeysOf(list));
  };
}

}  // namespace

// Fills `actor` with the members of a single actor object and `actors` with those of the object
// that finds actors. Small helpers build the entries around the same functions as the plain
// procedures, so checks such as the one for player bodies hold on both ways in.
void PS_ActorClassMembers(std::vector<classmember_t>& actor, std::vector<classmember_t>& actors) {
  using A = TPSCallArgs;
  // An object value carries a key, not a pointer. Each property access resolves it again, so an
  // object whose key no longer resolves reads defaults and ignores writes.
  auto key = [](uintptr_t self) { return PS_ValueKey(self); };
  auto intprop = [&](const char* name, const char* type, int32_t (*get)(uint32_t), void (*set)(uint32_t, int32_t)) {
    // A null setter makes the property read-only, and no writer is attached below.
    classmember_t m{name, type, set == nullptr};
    m.read = PS_IntReader([get, key](uintptr_t s, A&) { return get(key(s)); });
    if (set) m.write = PS_IntWriter([set, key](uintptr_t s, A&, int64_t v) { set(key(s), int32_t(v)); });
    actor.push_back(std::move(m));
  };
  auto objprop = [&](const char* name, uint32_t (*get)(uint32_t), void (*set)(uint32_t, uint32_t)) {
    classmember_t m{name, "!TActor", false};
    m.read = PS_ObjReader([get, key](uintptr_t s, A&) { return get(key(s)); });
    // An assigned actor object arrives as an integer and is cut back to its 32-bit key, the same
    // form that the procedures take.
    m.write = PS_IntWriter([set, key](uintptr_t s, A&, int64_t v) { set(key(s), uint32_t(v)); });
    actor.push_back(std::move(m));
  };
  auto strprop = [&](const char* name, std::string (*get)(uint32_t)) {
    classmember_t m{name, "string", true};
    m.read = PS_StrReader([get, key](uintptr_t s, A&) { return get(key(s)); });
    actor.push_back(std::move(m));
  };
  {
    classmember_t m{"key", "LongWord", true};
    m.read = PS_IntReader([key](uintptr_t s, A&) { return key(s); });
    actor.push_back(std::move(m));
  }
  objprop("Target", &GetActorTarget, &SetActorTarget);
  objprop("Tracer", &GetActorTracer, &SetActorTracer);
  objprop("Master", &GetActorMaster, &SetActorMaster);
  intprop("X", "fixed_t", &GetActorX, &SetActorX);
  intprop("Y", "fixed_t", &GetActorY, &SetActorY);
  intprop("Z", "fixed_t", &GetActorZ, &SetActorZ);
  intprop("MOMX", "fixed_t", &GetActorMOMX, &SetActorMOMX);
  intprop("MOMY", "fixed_t", &GetActorMOMY, &SetActorMOMY);
  intprop("MOMZ", "fixed_t", &GetActorMOMZ, &SetActorMOMZ);
  intprop("FloorZ", "fixed_t", &GetActorFloorZ, &SetActorFloorZ);
  intprop("CeilingZ", "fixed_t", &GetActorCeilingZ, &SetActorCeilingZ);
  intprop("Speed", "fixed_t", &GetActorSpeed, &SetActorSpeed);
  {
    classmember_t m{"Angle", "angle_t", false};
    m.read = PS_IntReader([key](uintptr_t s, A&) { return GetActorAngle(key(s)); });
    // Written out by hand because angles are unsigned and do not fit the int32_t function types
    // that intprop expects.
    m.write = PS_IntWriter([key](uintptr_t s, A&, int64_t v) { SetActorAngle(key(s), uint32_t(v)); });
    actor.push_back(std::move(m));
  }
  {
    classmember_t m{"Sector", "!TSector", true};
    // Sector 4 becomes the value 5. An actor that does not resolve yields sector 0, and so the
    // value 1.
    m.read = PS_ObjReader([key](uintptr_t s, A&) { return SectorValue(GetActorSector(key(s))); });
    actor.push_back(std::move(m));
  }
  intprop("Health", "Integer", &GetActorHealth, &SetActorHealth);
  intprop("SpawnHealth", "Integer", &GetActorSpawnHealth, nullptr);
  intprop("Mass", "Integer", &GetActorMass, &SetActorMass);
  intprop("Gravity", "fixed_t", &GetActorGravity, &SetActorGravity);
  intprop("Special", "Integer", &GetActorSpecial, &SetActorSpecial);
  intprop("Arg1", "Integer", &GetActorArg1, &SetActorArg1);
  intprop("Arg2", "Integer", &GetActorArg2, &SetActorArg2);
  intprop("Arg3", "Integer", &GetActorArg3, &SetActorArg3);
  intprop("Arg4", "Integer", &GetActorArg4, &SetActorArg4);
  intprop("Arg5", "Integer", &GetActorArg5, &SetActorArg5);
  intprop("Height", "fixed_t", &GetActorHeight, &SetActorHeight);
  intprop("WeaveIndexXY", "Integer", &GetActorWeaveIndexXY, &SetActorWeaveIndexXY);
  intprop("WeaveIndexZ", "Integer", &GetActorWeaveIndexZ, &SetActorWeaveIndexZ);
  intprop("Friction", "fixed_t", &GetActorFriction, &SetActorFriction);
  intprop("PainChance", "fixed_t", &GetActorPainChance, &SetActorPainChance);
  intprop("SpriteDX", "fixed_t", &GetActorSpriteDX, &SetActorSpriteDX);
  intprop("SpriteDY", "fixed_t", &GetActorSpriteDY, &SetActorSpriteDY);
  intprop("CustomDropItem", "Integer", &GetActorCustomDropItem, &SetActorCustomDropItem);
  {
    // The type text names the value first and then the index. The index, here the parameter's
    // name, is read as argument 0, while the value to store comes separately as `v`.
    classmember_t m{"CustomParams", "Integer String", false};
    m.read = PS_IntReader([key](uintptr_t s, A& a) { return GetActorCustomParam(key(s), a.Str(0)); });
    m.write = PS_IntWriter([key](uintptr_t s, A& a, int64_t v) { SetActorCustomParam(key(s), a.Str(0), int32_t(v)); });
    actor.push_back(std::move(m));
  }
  {
    classmember_t m{"Flag", "Boolean LongWord", false};
    m.read = PS_IntReader([key](uintptr_t s, A& a) { return CheckActorFlag(key(s), uint32_t(a.Int(0))); });
    // Assigning true sets the flag and false clears it; other bits of the word are not touched.
    m.write = PS_IntWriter([key](uintptr_t s, A& a, int64_t v) {
      if (v) SetActorFlag(key(s), uint32_t(a.Int(0)));
      else UnSetActorFlag(key(s), uint32_t(a.Int(0)));
    });
    actor.push_back(std::move(m));
  }
  strprop("Name", &GetActorName);
  intprop("Player", "Integer", &GetActorPlayer, nullptr);
  intprop("MobjType", "Integer", &GetActorMobjType, nullptr);
  intprop("EditorNumber", "Integer", &GetActorEditorNumber, nullptr);
  strprop("SeeSound", &GetActorSeeSound);
  strprop("AttackSound", &GetActorAttackSound);
  strprop("PainSound", &GetActorPainSound);
  strprop("DeathSound", &GetActorDeathSound);
  strprop("ActiveSound", &GetActorActiveSound);
  strprop("CustomSound1", &GetActorCustomSound1);
  strprop("CustomSound2", &GetActorCustomSound2);
  strprop("CustomSound3", &GetActorCustomSound3);
  strprop("MeleeSound", &GetActorMeleeSound);
  // Writing goes through SetActorState, so a state out of range is ignored and a player's body is
  // kept.
  intprop("State", "Integer", &GetActorState, &SetActorState);
  intprop("PushFactor", "Integer", &GetActorPushFactor, &SetActorPushFactor);
  intprop("Scale", "Integer", &GetActorScale, &SetActorScale);
  // For a method the first field holds the whole declaration and the type is null; the short name
  // is stored beside the function.
  auto method = [&](const char* decl, const char* name, TPSHostMethod fn) {
    classmember_t m{decl, nullptr};
    m.method = std::move(fn);
    m.methodname = name;
    actor.push_back(std::move(m));
  };
  method("procedure PlaySound(const snd: string);", "PlaySound",
         [](TPSExec&, uintptr_t s, A& a) { ActorPlaySound(PS_ValueKey(s), a.Str(0)); });
  method("procedure Remove;", "Remove", [](TPSExec&, uintptr_t s, A&) { RemoveActor(PS_ValueKey(s)); });
  method("procedure SetPosition(const x, y, z: fixed_t)", "SetPosition", [](TPSExec&, uintptr_t s, A& a) {
    SetActorPosition(PS_ValueKey(s), int32_t(a.Int(0)), int32_t(a.Int(1)), int32_t(a.Int(2)));
  });

  // Same as `method` above, except that the entry goes into the other list.
  auto query = [&](const char* decl, const char* name, TPSHostMethod fn) {
    classmember_t m{decl, nullptr};
    m.method = std::move(fn);
    m.methodname = name;
    actors.push_back(std::move(m));
  };
  {
    classmember_t m{"Actor", "!TActor LongWord", true};
    // Ignores the object itself and takes the key from the index; index 0 gives the current
    // actor's key, and an unknown key gives ACTOR_INVALID.
    m.read = PS_ObjReader([](uintptr_t, A& a) { return KeyOf(PS_ActorForKey(uint32_t(a.Int(0)))); });
    actors.push_back(std::move(m));
  }
  query("function AllActors: TActorArray;", "AllActors", Query([](TActorKeyList& l, A&) { l.AddAllActors(); }));
  query("function AllMonstersAlive: TActorArray;", "AllMonstersAlive",
        Query([](TActorKeyList& l, A&) { l.AddMonstersAlive(); }));
  query("function AllMonstersDead: TActorArray;", "AllMonstersDead",
        Query([](TActorKeyList& l, A&) { l.AddMonstersDead(); }));
  query("function AllMonsters: TActorArray;", "AllMonsters", Query([](TActorKeyList& l, A&) { l.AddMonsters(); }));
  query("function AllMissiles: TActorArray;", "AllMissiles", Query([](TActorKeyList& l, A&) { l.AddMissiles(); }));
  query("function AllAtSector(const sec: Integer): TActorArray;", "AllAtSector",
        Query([](TActorKeyList& l, A& a) { l.AddSectorActors(int32_t(a.Int(0))); }));
  query("function AllAtSectorTag(const tag: Integer): TActorArray;", "AllAtSectorTag",
        Query([](TActorKeyList& l, A& a) { l.AddTaggedSectorActors(int32_t(a.Int(0))); }));
  query("function AllEditorNumber(const dn: Integer): TActorArray;", "AllEditorNumber",
        Query([](TActorKeyList& l, A& a) { l.AddEditorNumber(int32_t(a.Int(0))); }));
  query("function AllType(const typ: Integer): TActorArray;", "AllType",
        Query([](TActorKeyList& l, A& a) { l.AddType(int32_t(a.Int(0))); }));
}
