#include "play/p_3dfloors.h"

#include <algorithm>
#include <vector>

#include "Base/z_zone.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"

namespace {

const sector_t* ControlSector(const sector_t* sec) {
  return sec && sec->midsec >= 0 && sec->midsec < numsectors ? &sectors[sec->midsec] : nullptr;
}

const sector_t* SectorAt(fixed_t x, fixed_t y) {
  const subsector_t* ss = rendererhooks.R_PointInSubsector ? rendererhooks.R_PointInSubsector(x, y) : nullptr;
  return ss ? ss->sector : nullptr;
}

const sector_t* MobjSectorOf(const mobj_t* mo) {
  return mo->subsector ? mo->subsector->sector : SectorAt(mo->x, mo->y);
}

}  // namespace

void P_Spawn3dFloors() {
  for (int32_t i = 0; i < numlines; i++) {
    const line_t* ld = &lines[i];
    if (ld->special != 281 || ld->sidenum[0] < 0 || ld->sidenum[0] >= numsides) continue;
    const sector_t* control = sides[ld->sidenum[0]].sector;
    if (!control) continue;
    for (int32_t s = P_FindSectorFromLineTag(ld, -1); s >= 0; s = P_FindSectorFromLineTag(ld, s)) {
      sectors[s].midsec = P_SectorNumber(control);
      sectors[s].midline = i;
    }
  }
}

fixed_t P_3dFloorHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* c = ControlSector(sec);
  if (c && c->floorheight < z) return c->ceilingheight;
  return P_FloorHeight(sec, x, y);
}

fixed_t P_3dCeilingHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* c = ControlSector(sec);
  if (c && c->floorheight >= z) return c->floorheight;
  return P_CeilingHeight(sec, x, y);
}

fixed_t P_3dFloorHeight(fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* sec = SectorAt(x, y);
  return sec ? P_3dFloorHeightInSector(sec, x, y, z) : 0;
}

fixed_t P_3dCeilingHeight(fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* sec = SectorAt(x, y);
  return sec ? P_3dCeilingHeightInSector(sec, x, y, z) : 0;
}

fixed_t P_3dFloorHeightMobj(const mobj_t* thing) { return P_3dFloorHeight(thing->x, thing->y, thing->z); }
fixed_t P_3dCeilingHeightMobj(const mobj_t* thing) { return P_3dCeilingHeight(thing->x, thing->y, thing->z); }

bool P_PtInSolidFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin) {
  const sector_t* c = ControlSector(SectorAt(x, y));
  return c && int64_t(c->floorheight) - margin <= z && z <= int64_t(c->ceilingheight) + margin;
}

bool P_ThingAbove3dFloor(const mobj_t* thing) {
  const sector_t* c = ControlSector(SectorAt(thing->x, thing->y));
  return c && c->floorheight < thing->z;
}

void P_BuildSectorAffectees() {
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(numsectors));
  for (int32_t i = 0; i < numsectors; i++) lists[size_t(i)].push_back(i);
  const auto add = [&](int32_t k, int32_t j) {
    std::vector<int32_t>& l = lists[size_t(k)];
    if (std::find(l.begin(), l.end(), j) == l.end()) l.push_back(j);
  };
  for (int32_t j = 0; j < numsectors; j++) {
    const sector_t& s = sectors[j];
    if (s.midsec >= 0 && s.midsec < numsectors) add(s.midsec, j);
    if (s.slopesec) add(P_SectorNumber(s.slopesec), j);
  }
  for (int32_t i = 0; i < numsectors; i++) {
    const std::vector<int32_t>& l = lists[size_t(i)];
    sectors[i].numaffectees = int32_t(l.size());
    sectors[i].affectees = static_cast<int32_t*>(Z_Malloc(int32_t(l.size() * 4), ZT_LEVEL, nullptr));
    std::copy(l.begin(), l.end(), sectors[i].affectees);
  }
}

void P_MarkSelfReferencingSubsector(subsector_t* ss) {
  int32_t selfref = 0;
  for (int32_t j = 0; j < ss->numlines; j++) {
    const line_t* ld = segs[ss->firstline + j].linedef;
    if (!ld) continue;
    if (!ld->backsector) continue;
    if (ld->frontsector != ld->backsector) return;
    selfref++;
  }
  if (selfref > 0) ss->flags |= SSF_BRIDGE;
}

void P_SetupBridges() {
  for (int32_t i = 0; i < numsubsectors; i++) P_MarkSelfReferencingSubsector(&subsectors[i]);
}

bool P_CheckLadder(mobj_t* thing) {
  player_t* player = thing->player;
  if (!player) return false;
  const sector_t* s = MobjSectorOf(thing);
  if (!s || !(s->flags2 & SF2_LADDER)) return false;
  fixed_t highest = s->floorheight;
  for (int32_t i = 0; i < s->linecount; i++) {
    const line_t* ld = s->lines[i];
    const sector_t* other = ld->frontsector == s ? ld->backsector : ld->frontsector;
    if (other && other->floorheight > highest) highest = other->floorheight;
  }
  if (thing->z >= highest || player->cmd.forwardmove <= 0) return false;
  thing->momz = std::clamp(P_AproxDistance(thing->momx, thing->momy), fixed_t(0x18000), fixed_t(0x40000));
  player->jumptics = 5;
  return true;
}
