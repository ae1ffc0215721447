/*
 * Feeds player records, thinkers, sectors, lines, sides and the random indexes through one 64-bit
 * hash and folds it to 16 bits. Each value is mixed into the result of those before it, so
 * machines agree only if they visit the same fields in the same order.
 */
#include "play/p_digest.h"

#include <initializer_list>
#include <vector>

#include "Base/d_gamestate.h"
#include "Base/m_rnd.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_tick.h"

namespace {

struct digest_t {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void Add(int64_t v) {
    h ^= uint64_t(v);
    h *= 0x100000001B3ull;
    h ^= h >> 29;
  }
  void Add(std::initializer_list<int64_t> values) {
    for (int64_t v : values) Add(v);
  }
  // Folds the four 16-bit quarters together, so unequal digests prove a difference while equal
  // ones do not prove the same state.
  uint16_t Fold() const { return uint16_t(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)); }
};

}  // namespace

uint16_t P_PlayStateDigest() {
  digest_t d;
  for (int i = 0; i < MAXPLAYERS; i++) {
    // Goes in for empty places too, so that who is in the game counts.
    d.Add(playeringame[i]);
    if (!playeringame[i]) continue;
    const player_t& p = players[i];
    d.Add({p.playerstate, p.health, p.armorpoints, p.readyweapon, p.killcount, p.itemcount, p.secretcount});
    for (int32_t a : p.ammo) d.Add(a);
    if (p.mo) d.Add({p.mo->x, p.mo->y, p.mo->z, p.mo->angle, p.mo->momx, p.mo->momy, p.mo->momz, p.mo->health});
  }
  // The thinker ring in ring order: map objects by their state, the others
  // by what a saved game keeps of them.
  static std::vector<uint8_t> record;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // A removed thinker can linger in the ring but is no longer part of play.
    if (t->function == P_RemovedThinker) continue;
    if (t->function != thinkfunc_t(P_MobjThinker)) {
      // The static buffer keeps its memory between thinkers; clearing it keeps the last record's
      // bytes out of this one.
      record.clear();
      const int32_t tclass = P_ArchiveThinkerRecord(t, record);
      if (tclass < 0) continue;
      d.Add(tclass);
      for (uint8_t b : record) d.Add(b);
      continue;
    }
    const mobj_t& m = *reinterpret_cast<const mobj_t*>(t);
    d.Add({m.x, m.y, m.z, m.angle, m.momx, m.momy, m.momz, m.health, m.type, m.tics, m.flags});
  }
  for (int32_t i = 0; i < numsectors; i++) {
    const sector_t& s = sectors[i];
    d.Add({s.floorheight, s.ceilingheight, s.floorpic, s.ceilingpic, s.lightlevel, s.special, s.tag});
  }
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    d.Add({l.flags & ~ML_MAPPED, l.special, l.tag});
  }
  for (int32_t i = 0; i < numsides; i++) {
    const side_t& s = sides[i];
    d.Add({s.textureoffset, s.rowoffset, s.toptexture, s.bottomtexture, s.midtexture});
  }
  // The play streams only: the miscellaneous one moves with what this
  // machine shows and plays.
  d.Add({prndindex, prndindex2, leveltime});
  return d.Fold();
}
