/*
 * Plays the sound that a map object's type holds for one of six kinds. The P_ calls take their
 * origin from the caller, while the A_ routines drop the origin when the object's flags ask for
 * full volume; both end in PlayKind, which looks the kind up in one table and starts the sound
 * directly or through P_RandomSound. The list of sounds already warned about is kept between calls
 * until P_ResetRandomSoundWarnings empties it.
 */
#include "play/p_sounds.h"

#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "actordef/info_h.h"
#include "play/p_hooks.h"
#include "play/p_mobj_h.h"

namespace {

// Sounds that already warned about an empty variant list.
std::vector<uint8_t> emptylistwarned;

// The values index kinds[], so the order here and the order of the table's rows must stay the
// same.
enum soundkind_t { sk_see, sk_attack, sk_melee, sk_pain, sk_death, sk_active };

struct kindinfo_t {
  int32_t mobjinfo_t::*sound;
  uint32_t randomflag;   // in flags_ex
  uint32_t fullvolflag;  // in flags2_ex
};

constexpr kindinfo_t kinds[] = {
    {&mobjinfo_t::seesound, MF_EX_RANDOMSEESOUND, MF2_EX_FULLVOLSEE},
    {&mobjinfo_t::attacksound, MF_EX_RANDOMATTACKSOUND, MF2_EX_FULLVOLATTACK},
    {&mobjinfo_t::meleesound, MF_EX_RANDOMMELEESOUND, MF2_EX_FULLVOLATTACK},
    {&mobjinfo_t::painsound, MF_EX_RANDOMPAINSOUND, MF2_EX_FULLVOLPAIN},
    {&mobjinfo_t::deathsound, MF_EX_RANDOMDEATHSOUND, MF2_EX_FULLVOLDEATH},
    {&mobjinfo_t::activesound, MF_EX_RANDOMACTIVESOUND, MF2_EX_FULLVOLACTIVE},
};

void PlayKind(soundkind_t kind, mobj_t* mo, mobj_t* origin) {
  if (!mo || !mo->info) return;
  const kindinfo_t& k = kinds[kind];
  const int32_t sound = mo->info->*k.sound;
  if (sound == 0) return;
  if (mo->flags_ex & k.randomflag)
    P_RandomSound(origin, sound);
  else
    P_StartSound(origin, sound);
  // A see sound may outlive its object's next sound.
  if (kind == sk_see && origin &&
      ((mo->flags4_ex & MF4_EX_ALWAYSFINISHSOUND) || (!(mo->flags4_ex & MF4_EX_NEVERFINISHSOUND) && full_sounds)))
    P_DetachSoundOrigin(origin);
}

void ActionKind(soundkind_t kind, void* actor) {
  mobj_t* mo = static_cast<mobj_t*>(actor);
  if (!mo) return;
  // Either the boss flag or the kind's own flag is enough. The null origin also keeps PlayKind
  // from detaching a see sound.
  const bool fullvolume = (mo->flags_ex & MF_EX_BOSS) || (mo->flags2_ex & kinds[kind].fullvolflag);
  PlayKind(kind, mo, fullvolume ? nullptr : mo);
}

}  // namespace

void P_RandomSound(mobj_t* origin, int32_t sound) {
  if (sound == 0) return;
  TKNumberList* list = playhooks.randomsoundlist ? playhooks.randomsoundlist(sound) : nullptr;
  // No list at all means silence, unlike an empty list, which falls back to the sound itself.
  if (!list) return;
  if (list->Count() == 0) {
    // A numbered name whose variants have no lumps: the sound itself.
    if (sound > 0) {
      // The vector grows to the highest number warned about so far. Negative numbers can't index
      // it, so they play without a warning.
      if (size_t(sound) >= emptylistwarned.size()) emptylistwarned.resize(size_t(sound) + 1, 0);
      if (!emptylistwarned[size_t(sound)]) {
        emptylistwarned[size_t(sound)] = 1;
        I_Warning("P_RandomSound(): Random list is empty for sound no %d, playing the sound itself\r\n", sound);
      }
    }
    P_StartSound(origin, sound);
    return;
  }
  // The random stream advances just here, so a missing or empty list leaves it untouched.
  P_StartSound(origin, list->Get(P_Random2() % list->Count()));
}

void P_ResetRandomSoundWarnings() { emptylistwarned.clear(); }

void P_SeeSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_see, mo, origin); }
void P_AttackSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_attack, mo, origin); }
void P_MeleeSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_melee, mo, origin); }
void P_PainSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_pain, mo, origin); }
void P_DeathSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_death, mo, origin); }
void P_ActiveSound(mobj_t* mo, mobj_t* origin) { PlayKind(sk_active, mo, origin); }

void A_SeeSound(void* actor, void*) { ActionKind(sk_see, actor); }
void A_AttackSound(void* actor, void*) { ActionKind(sk_attack, actor); }
void A_MeleeSound(void* actor, void*) { ActionKind(sk_melee, actor); }
void A_PainSound(void* actor, void*) { ActionKind(sk_pain, actor); }
void A_DeathSound(void* actor, void*) { ActionKind(sk_death, actor); }
void A_ActiveSound(void* actor, void*) { ActionKind(sk_active, actor); }
