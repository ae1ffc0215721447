#include "play/p_sounds.h"

#include "actordef/info_h.h"
#include "play/p_hooks.h"
#include "play/p_mobj_h.h"

// Stand-ins until the thing sounds are built: the type's sound of each kind
// as it is, without the random variants.
namespace {
void Play(int32_t sound, mobj_t* origin) {
  if (sound > 0) P_StartSound(origin, sound);
}
}  // namespace

void P_SeeSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->seesound, origin);
}
void P_AttackSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->attacksound, origin);
}
void P_MeleeSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->meleesound, origin);
}
void P_PainSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->painsound, origin);
}
void P_DeathSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->deathsound, origin);
}
void P_ActiveSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info) Play(mo->info->activesound, origin);
}
