/*
 * Turns things into screen-space sprite records for the current view, then draws those records and
 * the player's weapon overlay. R_ClearSprites starts a view, the projection functions append to
 * the vissprites list, and R_DrawMasked sorts that list and draws it together with the remaining
 * masked segs. Drawing passes its parameters through globals: clip rows, column scale and top row
 * are set per sprite and read per column by R_DrawMaskedColumn, which calls whatever drawer
 * colfunc holds. Sector light is shared state too, so it must be set before a thing is projected.
 */
#include "renderer/r_things.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "renderer/drawers/r_maskedbatch.h"
#include "renderer/r_blend.h"
#include "renderer/r_border.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_voxels.h"
#include "renderer/r_zbuffer.h"
#include "resources/r_2dservices.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"

vissprite_t** vissprites = nullptr;
int32_t numvissprites = 0;
// Highest index of the list that has a record behind it, -1 for none. It only grows while the pool
// lives, so a view with fewer sprites than an earlier one allocates nothing.
int32_t maxvisspriteallocated = -1;

namespace {

// Length of the pointer array, which may run ahead of the records: slots above
// maxvisspriteallocated are still null.
int32_t visspritecapacity = 0;

// Assembles the value byte by byte, so the source needs no alignment and the result does not
// depend on the host's byte order.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Grows in two independent steps: the pointer array by 128 slots when full, and one record when
// the index passes the high-water mark. The first call thus makes 128 slots but a single record.
vissprite_t* R_NewVisSprite() {
  if (numvissprites == visspritecapacity) {
    const int32_t grown = visspritecapacity + 128;
    auto** list = new vissprite_t*[size_t(grown)]();
    if (vissprites) std::memcpy(list, vissprites, sizeof(vissprite_t*) * size_t(visspritecapacity));
    delete[] vissprites;
    vissprites = list;
    visspritecapacity = grown;
  }
  if (numvissprites > maxvisspriteallocated) {
    vissprites[numvissprites] =
        static_cast<vissprite_t*>(Z_Malloc(int32_t(sizeof(vissprite_t)), ZT_LEVEL, nullptr));
    maxvisspriteallocated = numvissprites;
  }
  vissprite_t* v = vissprites[numvissprites++];
  // Records are reused from view to view, so old contents are wiped here; fields the caller leaves
  // alone, such as the clip lists, read as zero or null.
  std::memset(v, 0, sizeof(*v));
  return v;
}

// Drops the records from the list without freeing them. Raising renderviewcount makes every
// earlier renderstamp stale, which lets the things be projected again in the new view.
void R_ClearSprites() {
  numvissprites = 0;
  renderviewcount++;
}

// Resetting maxvisspriteallocated matters as much as freeing the array: the records are level
// memory, and a kept mark would make R_NewVisSprite hand out slots of the new array that have no
// record.
void R_FreeVisSprites() {
  delete[] vissprites;
  vissprites = nullptr;
  visspritecapacity = 0;
  numvissprites = 0;
  maxvisspriteallocated = -1;
}

// ---- Projection -------------------------------------------------------

namespace {

// The sprite light table of the sector being added, and its fog flag;
// under a 3D floor of the sector (its control sector) the control sector's
// table and fog flag, for things below that floor.
const lighttable_t* const* spritelights = nullptr;
bool spritefog = false;
const sector_t* spritecontrol = nullptr;
const lighttable_t* const* spritelights2 = nullptr;
bool spritefog2 = false;

const lighttable_t* const* SpriteLightTable(const sector_t& sec, bool& fog) {
  // The sum can leave the table at either end, as extralight is added after the shift, so the row
  // is clamped to 0..LIGHTLEVELS-1 before use.
  const int32_t lightnum = (sec.lightlevel >> LIGHTSEGSHIFT) + extralight;
  fog = (sec.flags & SF_FOG) != 0;
  const int32_t row = lightnum < 0 ? 0 : (lightnum >= LIGHTLEVELS ? LIGHTLEVELS - 1 : lightnum);
  return fog ? scalelightfog[row] : scalelight[row];
}

// The light tables of a sector's things: its own, and with a 3D floor its
// control sector's (the frame then has 3D floors).
void SetSpriteLights(const sector_t* sec) {
  spritelights = SpriteLightTable(*sec, spritefog);
  spritecontrol = sec->midsec >= 0 && sec->midsec < numsectors ? &sectors[sec->midsec] : nullptr;
  if (spritecontrol) {
    // Only raised here, never lowered, so one sector with a 3D floor marks the whole view.
    viewhas3dfloors = true;
    spritelights2 = SpriteLightTable(*spritecontrol, spritefog2);
  } else {
    spritelights2 = nullptr;
    spritefog2 = false;
  }
}

// The length is bounded by the size of the name field, so a name that fills it without a
// terminator is still read correctly. The view points into the thing's info and is empty when
// there is none.
std::string_view ThingNameView(const mobj_t* thing) {
  if (!thing->info) return {};
  return std::string_view(thing->info->name, strnlen(thing->info->name, sizeof(thing->info->name)));
}

std::string ThingName(const mobj_t* thing) { return std::string(ThingNameView(thing)); }

// Integer part of a 16.16 column offset from the view centre.
int32_t ScreenColumn(fixed_t offset, fixed_t scale) {
  return int32_t((int64_t(centerxfrac) + ((int64_t(offset) * scale) >> FRACBITS)) >> FRACBITS);
}

// The frame of a thing's picture: its own, else the first frame of sprite
// number 0; null when there is none at all.
const spriteframe_t* FrameOf(const mobj_t* thing) {
  // Keeps the low 15 bits as the frame number and drops the flag bits above them.
  const int32_t frame = thing->frame & 0x7FFF;
  if (thing->sprite >= 0 && thing->sprite < numsprites && sprites[thing->sprite].numframes > 0) {
    const spritedef_t& def = sprites[thing->sprite];
    if (frame < def.numframes) return &def.spriteframes[frame];
    // The insert succeeds only the first time a name is seen, so a thing lacking a frame warns
    // once instead of in each view. Control then falls through to the substitute frame.
    if (missingframewarnings.insert(ThingName(thing)).second)
      I_Warning("R_ProjectSprite(): Sprite for \"%s\" is missing frame %s.\r\n", ThingName(thing),
                std::string(1, char('A' + frame % 64)));
  }
  if (numsprites > 0 && sprites[0].numframes > 0) return &sprites[0].spriteframes[0];
  return nullptr;
}

}  // namespace

void R_AddSprites(sector_t* sec) {
  // A sector can be reached more than once during one walk; validcount lets its thing list be
  // processed only the first time.
  if (sec->validcount == validcount) return;
  sec->validcount = validcount;
  SetSpriteLights(sec);
  for (mobj_t* thing = sec->thinglist; thing; thing = thing->snext) R_ProjectSprite(thing);
}

// Sets the light tables itself, because R_ProjectSprite uses whatever sector was set last and
// would otherwise light the thing from an unrelated one. A thing without a sector is ignored.
void R_ProjectSpriteInSector(mobj_t* thing) {
  const sector_t* sec = thing->subsector ? thing->subsector->sector : nullptr;
  if (!sec) return;
  SetSpriteLights(sec);
  R_ProjectSprite(thing);
}

// Moves the thing into view space, rejects it in stages from cheap to costly tests, and only then
// takes a record, so a rejected thing leaves no half-filled entry in the list.
void R_ProjectSprite(mobj_t* thing) {
  if (viewplayer && thing == viewplayer->mo && !chasecamera) return;
  if (thing->renderstamp == renderviewcount) return;
  // Stamped before the remaining tests, so a thing rejected below is not examined again in this
  // view either.
  thing->renderstamp = renderviewcount;
  if (thing->flags2_ex & MF2_EX_DONTDRAW) return;
  const fixed_t trx = thing->x - viewx, try_ = thing->y - viewy;
  // Rotation into view space: tz is the distance along the view direction, and tx below is the
  // offset to the right of it.
  const fixed_t tz = FixedMul(trx, viewcos) + FixedMul(try_, viewsin);
  // Voxel models reach beyond their thing: they may stand a little behind
  // the view plane.
  const bool voxel = R_IsVoxelThing(thing);
  if (tz < (voxel ? MINSPRITEZ - 128 * FRACUNIT : MINSPRITEZ)) return;
  const fixed_t xscale = FixedDiv(projection, tz);
  if (xscale <= 0) return;
  fixed_t tx = FixedMul(trx, viewsin) - FixedMul(try_, viewcos);
  // Rejects things far off to the side, beyond four times their depth. The 64-bit comparison keeps
  // the product from overflowing.
  if (int64_t(tx < 0 ? -int64_t(tx) : tx) > int64_t(tz) * 4) return;

  const spriteframe_t* frame = FrameOf(thing);
  if (!frame) {
    I_DevError("R_ProjectSprite(): Sprite for \"%s\" is NULL.\r\n", ThingName(thing));
    return;
  }
  // Angles are unsigned and wrap, so the difference is a valid angle whichever of the two is
  // larger.
  const angle_t a = R_PointToAngle(thing->x, thing->y) - thing->angle;
  const int32_t entry = R_SpriteRotationEntry(frame, a, ThingNameView(thing));
  const int32_t pic = frame->lump[entry];
  // A frame slot without a picture draws nothing (a voxel thing draws its
  // model with the picture's measures taken as 0).
  const bool haspic = pic >= 0 && pic < numspritelumps;
  if (!haspic && !voxel) return;
  // The two mirror requests cancel out: a frame already stored as mirrored and shown by a thing
  // with the flip flag is drawn unmirrored.
  const bool flip = (frame->flip[entry] != 0) != ((thing->flags3_ex & MF3_EX_FLIPSPRITE) != 0);
  const fixed_t picoffset = haspic ? spriteoffset[size_t(pic)] : 0;
  const fixed_t picwidth = haspic ? spritewidth[size_t(pic)] : 0;
  const fixed_t pictop = haspic ? spritetopoffset[size_t(pic)] : 0;

  const fixed_t s = thing->scale;
  // The thing's own pixel shift is added to the picture's offset before scaling, so both shrink or
  // grow with the thing.
  const fixed_t offs = FixedMul(picoffset + (thing->spritedx << FRACBITS), s);
  tx -= offs;
  const int32_t x1 = ScreenColumn(tx, xscale);
  if (x1 > viewwidth && !voxel) return;
  const fixed_t width = FixedMul(picwidth, s);
  const int32_t x2 = ScreenColumn(tx + width, xscale) - 1;
  // Empty ranges are dropped. A voxel thing without a picture has width 0, which gives x2 = x1 -
  // 1, and the extra 1 lets exactly that case through.
  if ((x2 < 0 && !voxel) || x2 < x1 - (voxel && !haspic ? 1 : 0)) return;
  // The columns a model may cover: w is the state's voxel extent.
  int32_t vx1 = 0, vx2 = 0;
  if (voxel) {
    // Adding offs back returns to the thing's centre, from which the range reaches 1.5 w to the
    // left; the right end is 3 w from the picture's left edge. For w of 32 units that is 48 and 96
    // units.
    const fixed_t w = thing->state->voxelsize;
    vx1 = ScreenColumn(tx + offs - fixed_t(int64_t(3) * w / 2), xscale);
    vx2 = ScreenColumn(tx + fixed_t(int64_t(3) * w), xscale);
    if (vx2 < 0 || vx1 >= viewwidth) return;
  }
  const fixed_t gzt = thing->z + FixedMul(pictop + (thing->spritedy << FRACBITS), s);

  // Things on the far side of a height sector's floor or ceiling.
  sector_t* sec = thing->subsector ? thing->subsector->sector : nullptr;
  const int32_t heightsec = sec ? sec->heightsec : -1;
  // Applies only when both the thing's sector and the view player's have a height sector. With
  // both floors at 0 and the eye above, a thing whose top is at -8 is dropped, while one whose top
  // is at 10 and feet at -20 stays and is cut at the surface by R_BuildSpriteClips.
  if (heightsec >= 0 && viewplayer && viewplayer->mo && viewplayer->mo->subsector) {
    const int32_t phnum = viewplayer->mo->subsector->sector->heightsec;
    if (phnum >= 0) {
      const sector_t& hs = sectors[heightsec];
      const sector_t& ph = sectors[phnum];
      if (viewz < ph.floorheight ? thing->z >= hs.floorheight : gzt < hs.floorheight) return;
      if (viewz > ph.ceilingheight ? gzt < hs.ceilingheight && viewz >= hs.ceilingheight
                                   : thing->z >= hs.ceilingheight)
        return;
    }
  }

  vissprite_t* vis = R_NewVisSprite();
  vis->mobjflags = int32_t(thing->flags);
  vis->lightflags = (thing->state ? thing->state->flags_ex & LIGHTFLAGBITS : 0) | (thing->flags_ex & LIGHTFLAGBITS);
  vis->mo = thing;
  // The vertical scale comes from projectiony, while columns and light use xscale. Neither
  // contains the thing's own scale here; R_DrawSprite applies it.
  vis->scale = FixedDiv(projectiony, tz);
  vis->thingscale = s;
  vis->heightsec = heightsec;
  vis->flags = voxel ? VSF_VOXEL : 0;
  vis->gx = thing->x;
  vis->gy = thing->y;
  vis->gz = thing->z;
  vis->gzt = gzt;
  vis->footclip = thing->floorclip;
  // Height of texture row 0 above the eye, in texels, hence the division by the thing's scale. A
  // half-size thing standing 16 units above the eye with a top offset of 60 gets 32 + 60 = 92.
  vis->texturemid = FixedDiv(thing->z - viewz - vis->footclip, s) + pictop + (thing->spritedy << FRACBITS);
  vis->halotexturemid = pictop + vis->texturemid + (thing->spritedy << FRACBITS);
  vis->x1 = x1 < 0 ? 0 : x1;
  vis->x2 = x2 >= viewwidth ? viewwidth - 1 : x2;
  if (voxel) {
    // The picture's columns may lie outside the view while the model's
    // reach into it.
    vis->x1 = std::clamp(vis->x1, 0, viewwidth - 1);
    vis->x2 = std::clamp(vis->x2, vis->x1, viewwidth - 1);
    // The model's range is widened to contain the picture's, so vx1 <= x1 and vx2 >= x2 hold for
    // every record.
    vis->vx1 = std::min(vx1 < 0 ? 0 : vx1, vis->x1);
    vis->vx2 = std::max(vx2 >= viewwidth ? viewwidth - 1 : vx2, vis->x2);
  } else {
    vis->vx1 = vis->x1;
    vis->vx2 = vis->x2;
  }
  const fixed_t iscale = FixedDiv(FRACUNIT, xscale);
  if (flip) {
    // One fixed-point step below the full width, so the first column drawn is the last texel
    // column and not one past it.
    vis->startfrac = picwidth - 1;
    vis->xiscale = -iscale;
  } else {
    vis->startfrac = 0;
    vis->xiscale = iscale;
  }
  // Skips the texture columns cut off at the left edge: with x1 at -10 the start moves ten steps.
  // The step is divided by the thing's scale here because xiscale is stored without it.
  if (vis->x1 > x1) vis->startfrac += FixedMul(FixedDiv(vis->xiscale, s), (vis->x1 - x1) << FRACBITS);
  // With -1 the picture drawer returns at once; such records exist only for voxel things.
  vis->patch = haspic ? pic : -1;
  // A thing below its sector's 3D floor takes the control sector's light.
  const bool under3dfloor = viewhas3dfloors && spritecontrol && spritelights2 && spritecontrol->floorheight > vis->gz;
  const bool fog = under3dfloor ? spritefog2 : spritefog;
  const lighttable_t* const* lights = under3dfloor ? spritelights2 : spritelights;
  vis->fog = fog ? 1 : 0;
  // The order sets the priority: shadow things get the null colormap that selects the fuzz drawer,
  // a fixed colormap overrides full brightness, and only the last case depends on distance.
  if (thing->flags & MF_SHADOW) {
    vis->colormap = nullptr;
  } else if (fixedcolormap) {
    vis->colormap = fixedcolormap;
  } else if (thing->frame & FF_FULLBRIGHT) {
    vis->colormap = fog && fogmaps ? fogmaps : colormaps;
  } else {
    // A larger scale means a nearer thing, so the index rises as it approaches and is held at the
    // last entry close up.
    int32_t index = xscale >> LIGHTSCALESHIFT;
    index = index < 0 ? 0 : (index >= MAXLIGHTSCALE ? MAXLIGHTSCALE - 1 : index);
    vis->colormap = lights ? lights[index] : colormaps;
  }
  // Marks the sprites that must blend over what lies behind them. DrawMaskedList relies on this
  // flag for its order, and R_DrawMaskedColumn for leaving the depth buffer unwritten.
  if (!vis->colormap ||
      (usetransparentsprites && (thing->renderstyle == mrs_translucent || thing->renderstyle == mrs_add ||
                                 thing->renderstyle == mrs_subtract || (vis->lightflags & MF_EX_TRANSPARENT))))
    vis->flags |= VSF_BACKTOFRONT;
}

// ---- Drawing ----------------------------------------------------------

namespace {

// The clip rows of the sprite being drawn.
int16_t clipbot[MAXWIDTH];
int16_t cliptop[MAXWIDTH];
int16_t weaponfloorclip[MAXWIDTH];

// Per sprite lump: 0 not checked yet, 1 a sound picture, 2 a damaged one
// (drawn as empty columns).
std::vector<uint8_t> picturestate;

}  // namespace

// Clearing is enough: the next PictureSound call refills the table with zeros, so each picture is
// checked again on its next use.
void R_ResetSpritePictureChecks() { picturestate.clear(); }

namespace {

// Checks a picture's column offsets and posts against the lump size once.
bool PictureSound(int32_t pic, const patch_t* patch) {
  // Resizing keeps the verdicts already present and adds new entries as unchecked.
  if (picturestate.size() < size_t(numspritelumps)) picturestate.resize(size_t(numspritelumps), 0);
  uint8_t& state = picturestate[size_t(pic)];
  if (state) return state == 1;
  const int32_t lump = firstspritelump + pic;
  // Pictures decoded from images are built sound; raw lumps are checked.
  const bool raw = patch == W_CacheLumpNum(lump, ZT_CACHE);
  bool sound = patch->width > 0 && patch->height >= 0;
  if (raw && sound) {
    const int64_t size = W_LumpLength(lump);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(patch);
    // The column offsets, 4 bytes each after an 8-byte header, must fit in the lump before any of
    // them is read.
    sound = 8 + 4 * int64_t(patch->width) <= size;
    for (int32_t c = 0; sound && c < patch->width; c++) {
      // Offsets are read as unsigned, so a negative one becomes huge and fails the size test. Each
      // post must also leave room for the byte after it, the next post or the 255 end mark: in a
      // 100-byte lump a post at 90 may hold 5 texels (90 + 4 + 5 = 99) but not 6. The walk ends
      // because each step advances at least 4 bytes.
      int64_t at = int64_t(uint32_t(Get32(base + 8 + 4 * c)));
      while (sound) {
        if (at >= size) {
          sound = false;
        } else if (base[at] == 255) {
          break;
        } else if (at + 4 + int64_t(at + 1 < size ? base[at + 1] : 0) > size - 1 || at + 1 >= size) {
          sound = false;
        } else {
          at += 4 + base[at + 1];
        }
      }
    }
  }
  if (!sound)
    I_Warning("R_DrawVisSprite(): sprite %s has damaged columns, not drawn\r\n",
              char8tostring(W_GetNameForNum(lump)));
  state = sound ? 1 : 2;
  return sound;
}

// Does no checking of its own: the picture must have passed PictureSound, and col must lie in
// 0..width-1.
const uint8_t* PictureColumn(const patch_t* patch, int32_t col) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(patch);
  return base + uint32_t(Get32(base + 8 + 4 * col));
}

}  // namespace

int16_t* mfloorclip = nullptr;
int16_t* mceilingclip = nullptr;
fixed_t spryscale = 0;
fixed_t sprtopscreen = 0;

void R_DrawMaskedColumn(const uint8_t* column, fixed_t depth, mobj_t* owner, int32_t flags, int32_t bottomlimit) {
  // Flag bit 1 is VSF_BACKTOFRONT, so blended sprites are not recorded for the lights.
  const bool record = zbufferactive && zbuffermaskedrecording && !(flags & 1);
  const fixed_t basetexturemid = dc_texturemid;
  // Texture row of the current post, accumulated over the posts so that it can exceed what a
  // single byte holds.
  int32_t t = 0;
  bool relative = false;
  const int32_t floorclip = mfloorclip[dc_x], ceilingclip = mceilingclip[dc_x];
  for (const uint8_t* post = column; post[0] != 255;) {
    const int32_t topdelta = post[0], length = post[1];
    t += topdelta;
    const int64_t top = int64_t(sprtopscreen) + int64_t(t) * spryscale;
    const int64_t bottom = top + int64_t(length) * spryscale;
    // The top rounds up and the bottom, less one, rounds down, so touching posts neither overlap
    // nor leave a gap. A post from 10.25 to 14.0 covers rows 11 to 13, and one starting at 14.0
    // begins at row 14.
    int32_t yl = int32_t((top + 0xFFFF) >> FRACBITS);
    // Posts run downward, so once one starts at or below the floor clip, the later ones do too.
    if (yl >= floorclip) break;
    if (yl <= ceilingclip) yl = ceilingclip + 1;
    int64_t yh64 = (bottom - 1) >> FRACBITS;
    if (yh64 >= floorclip) yh64 = floorclip - 1;
    if (yh64 > bottomlimit) yh64 = bottomlimit;
    int32_t yh = int32_t(yh64);
    if (yl <= yh) {
      // A post is its row offset, its length, one padding byte, the texels and another padding
      // byte. Hence the texels start at 3 and the next post at length + 4.
      dc_source = post + 3;
      // Shifted so that the drawer's row 0 is this post's first texel; the caller's value is put
      // back after the loop.
      dc_texturemid = basetexturemid - (t << FRACBITS);
      // Rows above the post's first texel are not drawn.
      while (yl <= yh && int64_t(yl - centery) * dc_iscale + dc_texturemid < 0) yl++;
      if (yl <= yh) {
        dc_yl = yl;
        dc_yh = yh;
        if (!depthbufferactive)
          colfunc();
        else if (flags & 1)
          R_DepthClipColumnKeyNoWrite(colfunc, uint32_t(depth));
        else
          R_DepthClipColumnKey(colfunc, uint32_t(depth));
        // The software lights find the thing's pixels in the z-buffer.
        if (record) {
          if (dc_batchcount > 1)
            R_AddThingColumnsToZBuffer(owner, uint32_t(depth));
          else
            R_AddThingColumnToZBuffer(owner, uint32_t(depth));
        }
      }
    }
    const uint8_t* next = post + length + 4;
    // While offsets rise they are absolute, and t restarts from 0. The first offset that does not
    // rise switches the rest of the column to relative offsets, which is how pictures taller than
    // a byte can express are stored: offsets 0, 254, 100 give rows 0, 254 and 354.
    if (!relative) {
      if (next[0] != 255 && next[0] > topdelta)
        t = 0;
      else
        relative = true;
    }
    post = next;
  }
  dc_texturemid = basetexturemid;
}

void R_DrawMaskedColumnHires(int32_t texheight, fixed_t scale) {
  // The whole column of texheight texels from sprtopscreen; the drawer skips
  // the picture's transparent (zero) texels.
  int32_t yl = int32_t((int64_t(sprtopscreen) + 0xFFFF) >> FRACBITS);
  if (yl <= mceilingclip[dc_x]) yl = mceilingclip[dc_x] + 1;
  int64_t yh = (int64_t(sprtopscreen) + int64_t(texheight) * scale - 1) >> FRACBITS;
  if (yh >= mfloorclip[dc_x]) yh = mfloorclip[dc_x] - 1;
  if (yl > yh) return;
  dc_yl = yl;
  dc_yh = int32_t(yh);
  // The scale doubles as the depth key, since nearer columns have the larger one.
  if (depthbufferactive)
    R_DepthClipColumnKey(colfunc, uint32_t(scale));
  else
    colfunc();
}

void R_DrawMaskedSolidColumn(int32_t height, mobj_t* owner) {
  const fixed_t basetexturemid = dc_texturemid;
  int32_t yl = int32_t((int64_t(sprtopscreen) + 0xFFFF) >> FRACBITS);
  if (yl <= mceilingclip[dc_x]) yl = mceilingclip[dc_x] + 1;
  int64_t yh = (int64_t(sprtopscreen) + int64_t(height) * spryscale - 1) >> FRACBITS;
  if (yh >= mfloorclip[dc_x]) yh = mfloorclip[dc_x] - 1;
  if (yl <= yh) {
    dc_yl = yl;
    dc_yh = int32_t(yh);
    if (depthbufferactive)
      R_DepthClipColumn(colfunc);
    else
      colfunc();
    // No depth is passed in, so the key is derived from dc_iscale, which must belong to this
    // column.
    if (zbufferactive && zbuffermaskedrecording) R_AddThingColumnToZBuffer(owner, R_ColumnDepthKey(dc_iscale));
  }
  dc_texturemid = basetexturemid;
}

namespace {

// The 8-bit alpha table of an alpha, indexed source * 256 + background.
const uint8_t* SpriteAlphaTable(fixed_t alpha) { return R_GetTransparency8Table(alpha); }

struct spritedrawers_t {
  // The batch drawer fills dc_batchcount neighbouring screen columns from one texture column.
  drawfunc_t single, batch;
  // The queued drawer of the sprite's runs and its blend table (none: the
  // runs are drawn at once), and the queued drawer of its single columns
  // (none: they are drawn at once).
  itemdrawfunc_t queued = nullptr;
  const uint8_t* table = nullptr;
  itemdrawfunc_t queuedsingle = nullptr;
};

// Picks the drawers and, as a side effect, sets the translation, alpha and blend table globals
// they read, so it must run for each sprite before its columns. Fuzz wins over translation, and
// translation over blending.
spritedrawers_t ChooseDrawers(const vissprite_t* vis) {
  if (!vis->colormap) return {fuzzcolfunc, batchfuzzcolfunc};
  // Translation k (1..3) of the map object's flags is table k - 1.
  const uint32_t translation = (uint32_t(vis->mobjflags) & 0xC000000u) >> 26;
  if (translation != 0 && translationtables) {
    dc_translation = translationtables + 256 * (translation - 1);
    return {transcolfunc, batchtranscolfunc};
  }
  const mobj_t* mo = vis->mo;
  // A weapon overlay has no map object, so it skips blending and ends up with the fuzz or the
  // plain masked drawer.
  if (usetransparentsprites && mo) {
    switch (mo->renderstyle) {
      case mrs_translucent:
        dc_alpha = mo->alpha;
        alphatable8 = SpriteAlphaTable(mo->alpha);
        return {alphacolfunc, batchalphacolfunc, queuedbatchalphacolfunc, alphatable8, queuedalphacolfunc};
      case mrs_add:
        dc_alpha = mo->alpha;
        addtable8 = R_GetAdditive8Table(mo->alpha);
        // Without a table the 8-bit drawer cannot blend, so the sprite falls back to averaging if
        // flagged for it, else to the opaque drawer. In 32-bit mode the table may be null.
        if (!videomode32 && !addtable8) break;
        return {addcolfunc, batchaddcolfunc, queuedbatchaddcolfunc, addtable8, queuedaddcolfunc};
      case mrs_subtract:
        dc_alpha = mo->alpha;
        subtable8 = R_GetSubtractive8Table(mo->alpha);
        if (!videomode32 && !subtable8) break;
        return {subcolfunc, batchsubcolfunc, queuedbatchsubcolfunc, subtable8, queuedsubcolfunc};
      default:
        break;
    }
    if (vis->lightflags & MF_EX_TRANSPARENT) return {avgcolfunc, batchavgcolfunc};
  }
  return {maskedcolfunc, batchcolfunc, queuedbatchcolfunc, nullptr, queuedcolfunc};
}

}  // namespace

// Expects the clip rows to be set already and vis->scale and xiscale to include the thing's own
// scale, as R_DrawSprite arranges.
void R_DrawVisSprite(vissprite_t* vis, bool weapon) {
  if (vis->patch < 0 || vis->patch >= numspritelumps) return;
  const patch_t* patch = W_CacheSpriteNum(vis->patch + firstspritelump, ZT_CACHE);
  if (!patch || !PictureSound(vis->patch, patch)) return;
  dc_colormap = vis->colormap;
  if (videomode32 && vis->colormap) {
    dc_colormap32 = R_GetColormap32(vis->colormap);
    dc_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(vis->colormap);
  }
  const spritedrawers_t drawers = ChooseDrawers(vis);
  const drawfunc_t savedcolfunc = colfunc;
  colfunc = drawers.single;
  dc_iscale = FixedDiv(FRACUNIT, vis->scale);
  if (dc_iscale < 0) dc_iscale = -dc_iscale;
  dc_fog = vis->fog != 0;
  dc_texturemid = vis->texturemid;
  // The depth of the columns: the projection's scale, without the thing's
  // own scale.
  fixed_t depth = vis->scale;
  // Takes the thing's scale out again, so a shrunken thing is not sorted as if it were farther
  // away. For a drawn scale of 1.0 and a thing scale of 0.5 the depth is 2.0. The cap keeps the
  // result within 32 bits.
  if (vis->thingscale != FRACUNIT && vis->thingscale > 0 && dc_iscale > 0)
    depth = fixed_t(std::min(65536.0 / dc_iscale * 65536.0 / vis->thingscale * 65536.0, 2147483647.0));
  spryscale = vis->scale;
  // Screen row of texture row 0: with the centre at row 100, a texturemid of 60 and a scale of
  // 2.0, it is row -20.
  sprtopscreen = centeryfrac - FixedMul(dc_texturemid, spryscale);
  int32_t bottomlimit = viewheight - 1;
  if (!weapon && vis->footclip != 0) {
    // The picture's bottom row, raised by the sunken part of the thing, so its feet disappear into
    // the floor.
    const int64_t b = int64_t(patch->height) * spryscale + sprtopscreen - (int64_t(vis->footclip) * spryscale >> 16);
    bottomlimit = int32_t(b >> FRACBITS);
  }
  const int32_t width = patch->width;
  fixed_t frac = vis->startfrac;
  // Batching needs each texture column to cover at least two screen columns on average, which is a
  // step of 0x8000 (one half) or less in either direction; otherwise runs would be too short.
  const bool batched = !depthbufferactive && drawers.batch && optimizedthingsrendering && vis->xiscale >= -0x8000 &&
                       vis->xiscale <= 0x8000;
  // A sprite wider than 65 columns queues its runs (and, where the level
  // has a queued single-column drawer, its single columns) for the pool.
  const bool queued = batched && usemultithread && drawers.queued && vis->x2 - vis->x1 > 64;
  if (queued) R_BeginMaskedColumnQueue(drawers.queued, drawers.queuedsingle, drawers.table);
  if (batched) {
    int32_t x = vis->x1;
    while (x <= vis->x2) {
      const int32_t col = frac >> FRACBITS;
      int32_t end = x;
      fixed_t f = frac + vis->xiscale;
      // A run shares one texture column and identical clip rows, because R_DrawMaskedColumn reads
      // the clip rows at dc_x alone and applies them to the whole run.
      while (end + 1 <= vis->x2 && (f >> FRACBITS) == col && mfloorclip[end + 1] == mfloorclip[x] &&
             mceilingclip[end + 1] == mceilingclip[x]) {
        end++;
        f += vis->xiscale;
      }
      // Rounding of the start or step can carry frac past either edge of the picture; such columns
      // are skipped, but frac still advances.
      if (col >= 0 && col < width) {
        dc_x = x;
        if (end > x) {
          dc_batchcount = end - x + 1;
          colfunc = queued ? R_QueueMaskedColumn : drawers.batch;
        } else if (queued && drawers.queuedsingle) {
          dc_batchcount = 1;
          colfunc = R_QueueMaskedColumn;
        }
        R_DrawMaskedColumn(PictureColumn(patch, col), depth, vis->mo, vis->flags, bottomlimit);
        // The batch or queue drawer is valid for this run only; the next single column needs the
        // plain drawer and a count of 1.
        colfunc = drawers.single;
        dc_batchcount = 1;
      }
      x = end + 1;
      frac = f;
    }
  } else {
    for (dc_x = vis->x1; dc_x <= vis->x2; dc_x++, frac += vis->xiscale) {
      const int32_t col = frac >> FRACBITS;
      if (col < 0 || col >= width) continue;
      R_DrawMaskedColumn(PictureColumn(patch, col), depth, vis->mo, vis->flags, bottomlimit);
    }
  }
  R_RenderMaskedColumnBatches();
  colfunc = savedcolfunc;
}

void R_BuildSpriteClips(vissprite_t* spr, bool heightsector) {
  // -2 means not clipped yet. It has to differ from -1, which is a real ceiling clip meaning open
  // from row 0.
  for (int32_t x = spr->x1; x <= spr->x2; x++) clipbot[x] = cliptop[x] = -2;
  R_ClipSpriteByDrawSegs(spr, clipbot, cliptop);
  // The floor and ceiling of the thing's height sector, seen from the view
  // player's side of them.
  if (heightsector && spr->heightsec >= 0) {
    const sector_t& hs = sectors[spr->heightsec];
    const sector_t* ph = nullptr;
    if (viewplayer && viewplayer->mo && viewplayer->mo->subsector &&
        viewplayer->mo->subsector->sector->heightsec >= 0)
      ph = &sectors[viewplayer->mo->subsector->sector->heightsec];
    // Only tightens: a floor clip can move up and a ceiling clip down, so a nearer seg's stricter
    // limit survives.
    const auto fill = [&](int16_t* clip, int32_t h, bool below) {
      for (int32_t x = spr->x1; x <= spr->x2; x++)
        if (below ? clip[x] == -2 || clip[x] > h : clip[x] == -2 || clip[x] < h) clip[x] = int16_t(h);
    };
    // The thing reaches below the surface. The surface's screen row then cuts off the part under
    // it when the eye is above, or the part over it when the eye is below. With the centre at 100,
    // a surface 41 units under the eye and a scale of 1.0, that is row 141.
    if (spr->gz < hs.floorheight) {
      const int64_t h = int64_t(centeryfrac) - ((int64_t(hs.floorheight - viewz) * spr->scale) >> FRACBITS);
      if (h >= 0 && (h >> FRACBITS) < viewheight) {
        const int32_t row = int32_t(h >> FRACBITS);
        if (hs.floorheight - viewz < 1 || (ph && ph->floorheight < viewz))
          fill(clipbot, row, true);
        else if (ph && ph->floorheight >= viewz)
          fill(cliptop, row, false);
      }
    }
    if (hs.ceilingheight < spr->gzt) {
      const int64_t h = int64_t(centeryfrac) - ((int64_t(hs.ceilingheight - viewz) * spr->scale) >> FRACBITS);
      if (h >= 0 && (h >> FRACBITS) < viewheight) {
        const int32_t row = int32_t(h >> FRACBITS);
        if (!ph || viewz < ph->ceilingheight)
          fill(cliptop, row, false);
        else
          fill(clipbot, row, true);
      }
    }
  }
  for (int32_t x = spr->x1; x <= spr->x2; x++) {
    // Columns nobody clipped take the 3D floor limits while fake3dclipping is on, else the full
    // view. The floor clip is the first row not drawn and the ceiling clip the last one, hence
    // viewheight and -1.
    if (clipbot[x] == -2) clipbot[x] = fake3dclipping ? fake3dspritebottom[x] : int16_t(viewheight);
    if (cliptop[x] == -2) cliptop[x] = fake3dclipping ? fake3dspritetop[x] : int16_t(-1);
    if (clipbot[x] > viewheight) clipbot[x] = int16_t(viewheight);
    if (cliptop[x] < -1) cliptop[x] = -1;
  }
  // The pointers refer to shared arrays, so they hold only until the next sprite's clips are
  // built.
  mfloorclip = clipbot;
  mceilingclip = cliptop;
}

void R_DrawSprite(vissprite_t* spr) {
  R_BuildSpriteClips(spr);
  // Works on a copy, because the record keeps the scales without the thing's own; applying it in
  // place would compound if the record were drawn again.
  vissprite_t drawn = *spr;
  if (drawn.thingscale != FRACUNIT && drawn.thingscale > 0) {
    drawn.scale = FixedMul(drawn.scale, drawn.thingscale);
    drawn.xiscale = FixedDiv(drawn.xiscale, drawn.thingscale);
  }
  R_DrawVisSprite(&drawn, false);
}

namespace {

void DrawOne(vissprite_t* v) {
  if (v->flags & VSF_VOXEL)
    R_DrawVoxelVisSprite(v);
  else
    R_DrawSprite(v);
}

// The list is sorted farthest first. Halos are drawn back to front with
// their sprites. With the depth buffer on, the nearest sprites are drawn
// front to back (the nearer ones hide what is behind them in the buffer)
// until the first one that must blend over what is behind it; that one and
// all farther ones are then drawn back to front.
void DrawMaskedList() {
  if (R_LightBoostActive()) {
    for (int32_t i = 0; i < numvissprites; i++) {
      vissprite_t* v = vissprites[i];
      if (R_SpriteHasLightBoost(v)) R_DrawSpriteLightBoost(v);
      DrawOne(v);
    }
  } else if (depthbufferactive) {
    int32_t last = numvissprites - 1;
    // For a list of A, B, C, D from far to near in which only B blends, the order is D, C, then A,
    // B. B must follow A to blend over it.
    for (; last >= 0 && !(vissprites[last]->flags & VSF_BACKTOFRONT); last--) DrawOne(vissprites[last]);
    for (int32_t i = 0; i <= last; i++) DrawOne(vissprites[i]);
  } else {
    for (int32_t i = 0; i < numvissprites; i++) DrawOne(vissprites[i]);
  }
  R_DrawRemainingMaskedSegs();
  if (depthbufferactive) R_DepthBufferEndFrame();
}

}  // namespace

void R_DrawMasked() {
  R_SortVisSprites();
  DrawMaskedList();
}

// Does no sorting, so the list must already be in order, farthest first, when this is called.
void R_DrawMaskedMultiThread() { DrawMaskedList(); }

void R_DrawPlayerWeaponSprites() {
  if (viewangleoffset != 0 || chasecamera || !viewplayer || !viewplayer->mo) return;
  const int32_t savedcentery = centery;
  const fixed_t savedcenteryfrac = centeryfrac;
  // With the shifted horizon the weapon would slide as the player looks up or down, so the centre
  // is put at mid-view for the overlay and restored at the end.
  if (zaxisshift) {
    centery = viewheight / 2;
    centeryfrac = centery << FRACBITS;
  }
  player_t* player = viewplayer;
  const mobj_t* mo = player->mo;
  const sector_t* sec = mo->subsector ? mo->subsector->sector : nullptr;
  // Under a 3D floor of the player's sector: the control sector's light.
  if (sec && sec->midsec >= 0 && sec->midsec < numsectors && sectors[sec->midsec].floorheight >= mo->z)
    sec = &sectors[sec->midsec];
  // Without a sector the light level counts as 255.
  int32_t lightnum = ((sec ? sec->lightlevel : 255) >> LIGHTSEGSHIFT) + extralight;
  lightnum = lightnum < 0 ? 0 : (lightnum >= LIGHTLEVELS ? LIGHTLEVELS - 1 : lightnum);
  const lighttable_t* const* lights = scalelight[lightnum];
  for (int32_t x = 0; x < viewwidth; x++) weaponfloorclip[x] = int16_t(viewheight);
  mfloorclip = weaponfloorclip;
  mceilingclip = spritenoclip.data();
  // The sideways look, in 16.16 columns.
  const uint8_t v = uint8_t(player->lookdir2);
  const int32_t d = v < 128 ? v : v - 255;
  // A lookdir2 of 40 shifts the weapon by one whole view width; 10 in a 320-column view gives 80
  // columns.
  const fixed_t lookoffset = fixed_t(int64_t((int64_t(d) << FRACBITS) / 40) * viewwidth);
  for (int32_t i = 0; i < NUMPSPRITES; i++) {
    const psprite_t& psp = player->psprites[i];
    if (!psp.state) continue;
    const int32_t sprite = psp.state->sprite;
    const int32_t framenum = psp.state->frame & FF_FRAMEMASK;
    if (sprite < 0 || sprite >= numsprites || framenum >= sprites[sprite].numframes) continue;
    const spriteframe_t& frame = sprites[sprite].spriteframes[framenum];
    const int32_t pic = frame.lump[0];
    if (pic < 0 || pic >= numspritelumps) continue;
    const bool flip = frame.flip[0] != 0;
    // Overlay positions are given on a 320-column screen, so subtracting 160 makes them relative
    // to the centre.
    fixed_t tx = psp.sx - spriteoffset[size_t(pic)] - 160 * FRACUNIT - (mo->spritedx << FRACBITS);
    const int32_t x1 =
        int32_t((int64_t(centerxfrac) + ((int64_t(tx) * pspritescale) >> FRACBITS) + lookoffset) >> FRACBITS);
    if (x1 > viewwidth) continue;
    tx += spritewidth[size_t(pic)];
    const int32_t x2 =
        int32_t((int64_t(centerxfrac) + ((int64_t(tx) * pspritescale) >> FRACBITS) + lookoffset) >> FRACBITS) - 1;
    if (x2 < 0) continue;
    vissprite_t vis{};
    // Row 100 is the middle of the 200-row screen that sy refers to.
    vis.texturemid = 100 * FRACUNIT + spritetopoffset[size_t(pic)] - psp.sy + (mo->spritedy << FRACBITS);
    if (screenblocks > 10) {
      const std::string name = char8tostring(W_GetNameForNum(firstspritelump + pic));
      // A smaller texturemid moves the picture down, here by 10 of those rows, for these two
      // pictures only.
      if (name == "FISGA0" || name == "BOMGA0") vis.texturemid -= 10 * FRACUNIT;
    }
    vis.x1 = x1 < 0 ? 0 : x1;
    vis.x2 = x2 >= viewwidth ? viewwidth - 1 : x2;
    vis.scale = pspriteyscale;
    if (flip) {
      vis.xiscale = -pspriteiscale;
      vis.startfrac = spritewidth[size_t(pic)] - 1;
    } else {
      vis.xiscale = pspriteiscale;
      vis.startfrac = 0;
    }
    if (vis.x1 > x1) vis.startfrac += vis.xiscale * (vis.x1 - x1);
    vis.patch = pic;
    vis.thingscale = FRACUNIT;
    vis.heightsec = -1;
    const int32_t invis = player->powers[pw_invisibility];
    // Above 128 the weapon is constantly fuzzy; below that bit 8 alternates it, so values 120 to
    // 127 are fuzzy and 112 to 119 normal, which makes it flicker as the power runs out.
    if (invis > 128 || (invis & 8))
      vis.colormap = nullptr;
    else if (fixedcolormap)
      vis.colormap = fixedcolormap;
    else if (psp.state->frame & FF_FULLBRIGHT)
      vis.colormap = colormaps;
    else
      vis.colormap = lights[MAXLIGHTSCALE - 1];
    R_DrawVisSprite(&vis, true);
  }
  centery = savedcentery;
  centeryfrac = savedcenteryfrac;
}
