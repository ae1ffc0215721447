/*
 * Decides what a sector looks like from the current eye position. R_FakeFlat returns either the
 * sector itself or the caller's scratch copy, rebuilt from its height sector according to whether
 * the eye is below that sector's floor, above its ceiling or between them. The light levels go out
 * separately and follow the same choice. The result depends on viewz and viewplayer, so it holds
 * for one view only.
 */
#include "renderer/r_sectorlook.h"

#include "play/d_player.h"
#include "play/p_mobj.h"
#include "renderer/r_geometry.h"

namespace {

// The light level of a sector's floor-light or ceiling-light sector, or its
// own.
int16_t LightOf(const sector_t* sec, int32_t lightsec) {
  return lightsec >= 0 && lightsec < numsectors ? sectors[lightsec].lightlevel : sec->lightlevel;
}

void SetLights(const sector_t* sec, int16_t* floorlightlevel, int16_t* ceilinglightlevel) {
  if (floorlightlevel) *floorlightlevel = LightOf(sec, sec->floorlightsec);
  if (ceilinglightlevel) *ceilinglightlevel = LightOf(sec, sec->ceilinglightsec);
}

void CopyFloorLook(sector_t* to, const sector_t* from) {
  // Copies picture, offsets and angles only; R_FakeFlat sets the height and the light itself.
  to->floorpic = from->floorpic;
  to->floor_xoffs = from->floor_xoffs;
  to->floor_yoffs = from->floor_yoffs;
  to->floorangle = from->floorangle;
  to->flooranglex = from->flooranglex;
  to->floorangley = from->floorangley;
}

void CopyCeilingLook(sector_t* to, const sector_t* from) {
  to->ceilingpic = from->ceilingpic;
  to->ceiling_xoffs = from->ceiling_xoffs;
  to->ceiling_yoffs = from->ceiling_yoffs;
  to->ceilingangle = from->ceilingangle;
  to->ceilinganglex = from->ceilinganglex;
  to->ceilingangley = from->ceilingangley;
}

// The floor look of from as the ceiling of to.
void FloorLookAsCeiling(sector_t* to, const sector_t* from) {
  to->ceilingpic = from->floorpic;
  to->ceiling_xoffs = from->floor_xoffs;
  to->ceiling_yoffs = from->floor_yoffs;
  to->ceilingangle = from->floorangle;
  to->ceilinganglex = from->flooranglex;
  to->ceilingangley = from->floorangley;
}

void CeilingLookAsFloor(sector_t* to, const sector_t* from) {
  to->floorpic = from->ceilingpic;
  to->floor_xoffs = from->ceiling_xoffs;
  to->floor_yoffs = from->ceiling_yoffs;
  to->floorangle = from->ceilingangle;
  to->flooranglex = from->ceilinganglex;
  to->floorangley = from->ceilingangley;
}

// The height-sector index of the sector the view player stands in, -1 when
// none.
int32_t ViewHeightSector() {
  // With -1, R_FakeFlat takes the view as neither under water nor above a false ceiling.
  if (!viewplayer || !viewplayer->mo || !viewplayer->mo->subsector || !viewplayer->mo->subsector->sector) return -1;
  const int32_t h = viewplayer->mo->subsector->sector->heightsec;
  return h >= 0 && h < numsectors ? h : -1;
}

}  // namespace

sector_t* R_FakeFlat(sector_t* sec, sector_t* tempsec, int16_t* floorlightlevel, int16_t* ceilinglightlevel,
                     bool back) {
  // Written before the early return, so the caller gets light levels even when sec comes back
  // unchanged. The branches below replace them where s supplies the light.
  SetLights(sec, floorlightlevel, ceilinglightlevel);
  if (sec->heightsec < 0 || sec->heightsec >= numsectors) return sec;
  const sector_t* s = &sectors[sec->heightsec];
  const int32_t h = ViewHeightSector();
  // Judged by the sector the player stands in, not by sec, so every sector of one view gets the
  // same answer.
  const bool underwater = h >= 0 && viewz <= sectors[h].floorheight;

  *tempsec = *sec;
  tempsec->floorheight = s->floorheight;
  tempsec->ceilingheight = s->ceilingheight;

  if (underwater) {
    tempsec->floorheight = sec->floorheight;
    // Under water the space ends one fixed-point step below the surface: a surface at 0x400000
    // gives a ceiling of 0x3FFFFF.
    tempsec->ceilingheight = s->floorheight - 1;
  }
  // A back sector comes in here only when the eye is at or below its own water level.
  if ((underwater && !back) || viewz <= s->floorheight) {
    CopyFloorLook(tempsec, s);
    if (underwater) {
      if (s->ceilingpic == skyflatnum) {
        // Under a sky ceiling the floor goes one step above the lowered ceiling, back to
        // s->floorheight, and both show the surface picture.
        tempsec->floorheight = tempsec->ceilingheight + 1;
        FloorLookAsCeiling(tempsec, tempsec);
        tempsec->ceilingangle = s->floorangle;
        tempsec->ceilinganglex = s->flooranglex;
        tempsec->ceilingangley = s->floorangley;
      } else {
        CopyCeilingLook(tempsec, s);
      }
    }
    tempsec->lightlevel = s->lightlevel;
    SetLights(s, floorlightlevel, ceilinglightlevel);
  } else if (h >= 0 && viewz >= sectors[h].ceilingheight && sec->ceilingheight > s->ceilingheight) {
    tempsec->ceilingheight = s->ceilingheight;
    // Above the false ceiling the space starts one step over it and, unless the height sector's
    // floor is sky, reaches up to the real ceiling.
    tempsec->floorheight = s->ceilingheight + 1;
    CopyCeilingLook(tempsec, s);
    if (s->floorpic != skyflatnum) {
      tempsec->ceilingheight = sec->ceilingheight;
      CopyFloorLook(tempsec, s);
    } else {
      CeilingLookAsFloor(tempsec, s);
    }
    tempsec->lightlevel = s->lightlevel;
    SetLights(s, floorlightlevel, ceilinglightlevel);
  }
  return tempsec;
}

int32_t R_SectorFloorPic(const sector_t* sec) {
  // A negative sec->sky is returned in place of the sky flat, so callers must accept negative
  // picture numbers.
  return sec->floorpic == skyflatnum && sec->sky < 0 ? sec->sky : sec->floorpic;
}

int32_t R_SectorCeilingPic(const sector_t* sec) {
  return sec->ceilingpic == skyflatnum && sec->sky < 0 ? sec->sky : sec->ceilingpic;
}

uint32_t R_VisplaneHash(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, int32_t sectornum, angle_t angle, fixed_t originx, fixed_t originy) {
  uint32_t h = uint32_t(flags) * 3 + uint32_t(xoffs);
  h = h * 1296727u + uint32_t(yoffs);
  h = h * 1297139u + uint32_t(lightlevel) + uint32_t(height);
  h = h * 233u + uint32_t(picnum);
  uint32_t r = 3 * h + uint32_t(height / 65536) + (uint32_t(height) & 0xFFFF);
  // Sector -1 and angle 0 add nothing, so the origin counts only for turned planes; sector 0 adds
  // 7 and so differs from -1. Different keys can share a value, so a match does not prove that two
  // planes are equal.
  if (sectornum != -1) r += 7 * (uint32_t(sectornum) + 1);
  if (angle != 0) r += angle + 2 * uint32_t(originx) + 4 * uint32_t(originy);
  return r & 0xFFFF;
}

