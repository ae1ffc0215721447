#include "play/p_sounds.h"

#include "actordef/info_h.h"
#include "play/p_hooks.h"
#include "play/p_mobj_h.h"

// Stand-in until the thing sounds are built: the type's death sound as it
// is, without the random variants.
void P_DeathSound(mobj_t* mo, mobj_t* origin) {
  if (mo && mo->info && mo->info->deathsound > 0) P_StartSound(origin, mo->info->deathsound);
}
