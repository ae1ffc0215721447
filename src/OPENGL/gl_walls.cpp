/*
 * Turns the segs the BSP walk meets into wall items and later draws those items. glh_AddWall runs
 * once per seg and frame: it compares the sectors on both sides, picks the pieces that show
 * (upper, lower, middle, sky, 3D floor side) and queues each through Append as a copy of one
 * filled-in base item. glh_DrawWall then takes the queued items back, one at a time, and issues
 * the GL calls, following slopes where a sector has them. The two halves share the glwallsegs
 * table, so glh_PreprocessWallsAndFlats has to run for the level before any seg is added.
 */
#include "OPENGL/gl_walls.h"

#include <algorithm>
#include <cmath>

#include "Base/m_defaults.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_eyeclip.h"
#include "OPENGL/gl_flats.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_units.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "renderer/r_geometry.h"
#include "renderer/r_sectorlook.h"

// Runs parallel to segs: entry i holds the GL end points of segs[i]. Queued walls keep pointers
// into this table, so it must not be rebuilt while items are waiting to be drawn.
std::vector<glseg_t> glwallsegs;

namespace {

constexpr float SKYTOP = 255.0f, SKYBOTTOM = -255.0f;
// Textured and Flood stretch a piece by this much at top and bottom, so that pieces meeting at the
// same height overlap a little instead of leaving a crack.
constexpr float EDGE = 0.001f;

// Two scratch sectors, because glh_AddWall reads the front and the back result of R_FakeFlat side
// by side; with a single one the second call could overwrite the first.
sector_t fronttemp, backtemp;

float Units(fixed_t h) { return float(h) * GL_INVUNIT; }

bool Sloped(const sector_t* s) { return s && (s->flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING)); }

// Lines along the map's y axis get 16 light levels more, lines along x 16 less, slanted ones none.
// Without a line, or with the setting off, the level stays as it is.
int32_t FakeContrast(const line_t* line) {
  if (!r_fakecontrast || !line) return 0;
  if (line->dx == 0) return 16;
  if (line->dy == 0) return -16;
  return 0;
}

// For example, level 160 on a line with dx 0 and an extra light of 1 gives 160 + 16 + 32 = 208 as
// input to glh_LightValue.
float Light(int32_t level, const line_t* line) { return glh_LightValue(level + FakeContrast(line) + 32 * glh_ExtraLight()); }

// Texture 0 and negative numbers mean "no texture" and give null, which the callers test before
// they queue a textured piece. Other numbers first go through the animation translation.
gltexture_t* WallTexture(int32_t texture) {
  if (texture <= 0) return nullptr;
  return glh_SurfaceWallTexture(GL_TextureTranslation(texture));
}

// Queues a copy of the item. The kinds are 1 upper, 2 solid wall, 3 side of a 3D floor, 4 masked
// middle, 5 lower, 6 and 7 flat fill for a missing upper or lower, 8 sky.
void Append(const glwall_t& w) {
  glwall_t* item = glh_NewWall();
  *item = w;
  // Kinds 1, 2, 5 and 8 stay out of the blended pass even on a translucent line, where their alpha
  // is 0.5 too.
  item->blend = (w.kind == 3 || w.kind == 4 || w.kind == 6 || w.kind == 7) && w.alpha <= 0.999f;
  // The group stores the item's index, so this has to follow glh_NewWall directly, while the new
  // item is still the last one counted.
  glh_AddDrawGroup(GDG_WALLS, glwalls.count - 1);
}

// The s range of a piece along the seg.
void Across(glwall_t& w, const seg_t* seg, const glsurfacesize_t& size, float endwidth) {
  const side_t* side = seg->sidedef;
  // Both offsets are 16.16 texels. A side offset of 16 plus a seg offset of 32 on a 64 wide
  // texture gives ul = 0.75, and a seg 128 long then ends at ur = 2.75.
  const fixed_t offset = (side ? side->textureoffset : 0) + seg->offset;
  w.ul = float(offset) / 65536.0f / size.width;
  w.ur = w.ul + seg->gllength / endwidth;
}

// A textured piece between top and bottom (16.16), its t range from the
// row offset, pegged to the bottom of the picture or to its top.
void Textured(glwall_t w, uint8_t kind, gltexture_t* tex, const seg_t* seg, fixed_t top, fixed_t bottom, bool bottompeg,
              fixed_t pegrow) {
  const glsurfacesize_t size = glh_SurfaceSize(tex);
  if (size.width <= 0 || size.height <= 0) return;
  w.kind = kind;
  w.texture = tex;
  w.ytop = Units(top) + EDGE;
  w.ybottom = Units(bottom) - EDGE;
  // On sloped sectors an upper or lower piece can come in with its top under its bottom, hence the
  // absolute value.
  const float height = std::fabs(float(top - bottom) / 65536.0f);
  Across(w, seg, size, kind == 5 && size.realwidth > 0 ? size.realwidth : size.width);
  const fixed_t row = seg->sidedef ? seg->sidedef->rowoffset : 0;
  if (bottompeg) {
    // Pegged to the bottom, t is fixed at the lower edge and counted upwards. With height 128,
    // heightfraction 1 and pegrow 0, a piece 64 high runs from 0.5 to 1; pegged to the top with
    // row 0 it runs from 0 to 0.5.
    w.vb = float(pegrow) / 65536.0f / size.height + size.heightfraction;
    w.vt = w.vb - height / size.height;
  } else {
    w.vt = float(row) / 65536.0f / size.height;
    w.vb = w.vt + height / size.height;
  }
  Append(w);
}

// The sky texture of a sector: the upper texture of its sky-transfer line,
// else the level's.
int32_t SkyTextureOf(const sector_t* s) {
  // The top bit marks a transfer, and the other 31 bits are the line's number. A line or side
  // number out of range falls back to the level's sky.
  if (s->sky & int32_t(0x80000000u)) {
    const int32_t l = s->sky & 0x7FFFFFFF;
    if (l < numlines && lines[l].sidenum[0] >= 0 && lines[l].sidenum[0] < numsides)
      return sides[lines[l].sidenum[0]].toptexture;
  }
  return glh_SurfaceSkyTexture();
}

void Sky(glwall_t w, const sector_t* front, float top, float bottom) {
  w.kind = 8;
  w.texture = WallTexture(SkyTextureOf(front));
  glh_SurfaceMakeSky(w.texture);
  w.ytop = top;
  w.ybottom = bottom;
  w.skyyoffset = 0.6259781f;
  // A quarter turn of the camera moves the offset by 2, a full turn by 8, before DrawSky scales it
  // to the texture's width.
  w.skyxoffset = -2.0f * (glcamera.yaw + 90.0f) / 90.0f;
  glskyseen = true;
  Append(w);
}

// Stands in for a missing upper or lower texture: the gap is queued with a flat, and DrawFlood
// makes it look like that plane carried on. Without a flat nothing is queued.
void Flood(glwall_t w, uint8_t kind, int32_t flat, fixed_t top, fixed_t bottom) {
  w.kind = kind;
  w.texture = glh_SurfaceFlat(GL_FlatTranslation(flat));
  if (!w.texture) return;
  w.ytop = Units(top) + EDGE;
  w.ybottom = Units(bottom) - EDGE;
  Append(w);
}

// The side of the 3D floor of sector s (control sector c) along the seg.
void SideOf3DFloor(const glwall_t& base, const seg_t* seg, const sector_t* s, bool front) {
  const sector_t* c = &sectors[s->midsec];
  glwall_t w = base;
  w.kind = 3;
  w.light = Light(s->lightlevel, seg->linedef);
  w.fog = (s->flags & SF_FOG) != 0;
  w.has3dfloor = false;
  // When the sector behind has a 3D floor too, its control sector lights the part of this side
  // below the middle of that other floor.
  if (front && seg->backsector && seg->backsector->midsec >= 0 && seg->backsector->midsec < numsectors) {
    const sector_t* bc = &sectors[seg->backsector->midsec];
    w.has3dfloor = true;
    w.lightbelow = Light(bc->lightlevel, seg->linedef);
    w.fogbelow = (bc->flags & SF_FOG) != 0;
    // The sum is taken in 64 bits because two 16.16 heights can overflow 32.
    w.midheight = Units(fixed_t((int64_t(bc->floorheight) + bc->ceilingheight) / 2));
  }
  int32_t texture = 0;
  if (s->midline >= 0 && s->midline < numlines) {
    const line_t& l = lines[s->midline];
    // The picture comes from the first side of the midline, or from its second side when there is
    // no first.
    const int32_t side = l.sidenum[0] >= 0 ? l.sidenum[0] : l.sidenum[1];
    if (side >= 0 && side < numsides) texture = sides[side].midtexture;
  }
  w.texture = WallTexture(texture);
  const glsurfacesize_t size = glh_SurfaceSize(w.texture);
  if (!w.texture || size.width <= 0 || size.height <= 0) return;
  w.ytop = Units(c->floorheight);
  w.ybottom = Units(c->ceilingheight);
  const float height = float(c->ceilingheight - c->floorheight) / 65536.0f;
  Across(w, seg, size, size.width);
  w.vt = float(seg->sidedef ? seg->sidedef->rowoffset : 0) / 65536.0f / size.height;
  w.vb = w.vt + height / size.height;
  Append(w);
}

bool Has3DFloor(const sector_t* s) { return s && s->midsec >= 0 && s->midsec < numsectors; }

// The heights a shut sector (a closed door, a raised lift) fills when it
// is open around it: from the lowest floor to the highest ceiling of it and
// of the sectors beside its lines. Found once a frame, for the sector the
// view point is in.
struct shutbody_t {
  const sector_t* sector = nullptr;
  int32_t frame = 0;
  fixed_t bottom = 0, top = 0;
};
shutbody_t shutbody;

// Returns the one shared record, which a call for another sector overwrites. For a door with floor
// and ceiling at 0 beside a room from 0 to 128, the range is 0 to 128.
const shutbody_t& ShutBody(const sector_t* s) {
  // validcount serves as the frame stamp; while it and the sector stay the same, the lines are not
  // searched again.
  if (shutbody.sector == s && shutbody.frame == validcount) return shutbody;
  shutbody.sector = s;
  shutbody.frame = validcount;
  shutbody.bottom = std::min(s->floorheight, s->ceilingheight);
  shutbody.top = std::max(s->floorheight, s->ceilingheight);
  for (int32_t i = 0; i < s->linecount; i++) {
    const line_t* line = s->lines[i];
    for (const sector_t* other : {line->frontsector, line->backsector}) {
      if (!other || other == s) continue;
      shutbody.bottom = std::min(shutbody.bottom, other->floorheight);
      shutbody.top = std::max(shutbody.top, other->ceilingheight);
    }
  }
  return shutbody;
}

}  // namespace

void glh_BuildWallSegs() {
  // Assigning fresh entries clears the last level's data, so a seg without a vertex or sector
  // keeps the defaults of glseg_t.
  glwallsegs.assign(size_t(std::max(numsegs, 0)), glseg_t{});
  for (int32_t i = 0; i < numsegs; i++) {
    const seg_t& s = segs[i];
    glseg_t& g = glwallsegs[size_t(i)];
    if (s.v1) g.x1 = GL_UnitsX(s.v1->x), g.z1 = GL_UnitsZ(s.v1->y);
    if (s.v2) g.x2 = GL_UnitsX(s.v2->x), g.z2 = GL_UnitsZ(s.v2->y);
    g.frontsector = s.frontsector;
    g.backsector = s.backsector;
  }
}

void glh_PreprocessWallsAndFlats() {
  glh_PreprocessSectors();
  glh_BuildWallSegs();
}

void glh_AddWall(seg_t* seg) {
  if (!seg) return;
  line_t* line = seg->linedef;
  // The line is marked as seen before the tests below, so it counts as mapped even when this seg
  // queues nothing.
  if (line) line->flags |= ML_MAPPED;
  const int64_t index = seg - segs;
  if (index < 0 || size_t(index) >= segrendered.size() || size_t(index) >= glwallsegs.size()) return;
  // A seg can be reached more than once in a frame; the marker keeps its pieces from being queued
  // twice, which would show in blended walls.
  if (segrendered[size_t(index)] == glframemarker) return;
  segrendered[size_t(index)] = glframemarker;
  if (!seg->frontsector) return;

  sector_t* front = seg->frontsector;
  sector_t* back = seg->backsector;
  const side_t* side = seg->sidedef;
  sector_t* F = R_FakeFlat(front, &fronttemp, nullptr, nullptr, false);

  glwall_t base;
  base.glseg = &glwallsegs[size_t(index)];
  base.light = Light(F->lightlevel, line);
  base.fog = (F->flags & SF_FOG) != 0;
  base.alpha = line && (line->renderflags & RF_TRANSLUCENT) ? 0.5f : 1.0f;
  if (Has3DFloor(front)) {
    SideOf3DFloor(base, seg, front, true);
    const sector_t* c = &sectors[front->midsec];
    base.has3dfloor = true;
    base.lightbelow = Light(c->lightlevel, line);
    base.fogbelow = (c->flags & SF_FOG) != 0;
    // The height where the light changes: glh_DrawWall draws what is above with light and what is
    // below with lightbelow. A control sector with heights 64 and 72 splits the wall at 68.
    base.midheight = Units(fixed_t((int64_t(c->floorheight) + c->ceilingheight) / 2));
  } else {
    base.lightbelow = base.light;
    base.fogbelow = base.fog;
  }
  if (Has3DFloor(back)) SideOf3DFloor(base, seg, back, false);

  const uint16_t flags = line ? line->flags : 0;
  const bool fsky = F->ceilingpic == skyflatnum, ffloorsky = F->floorpic == skyflatnum;

  // The view point inside a shut sector (walked into a closed door without
  // clipping): its sides stand as walls over the heights it fills when open,
  // with the side's own texture (upper, else lower, else middle on a
  // two-sided line), so that the view shows the sector's faces around it
  // instead of nothing above its floor.
  if (front == glviewsector && F == front && back != front && !Sloped(front) &&
      front->floorheight >= front->ceilingheight) {
    const shutbody_t& body = ShutBody(front);
    if (fsky) Sky(base, front, SKYTOP, Units(body.top));
    if (ffloorsky) Sky(base, front, Units(body.bottom), SKYBOTTOM);
    // A seg without a side gets texture 0, so tex is null and side is not read in the call below.
    // The one-sided case further down relies on the same rule.
    int32_t texnum = side ? side->midtexture : 0;
    if (side && back) texnum = side->toptexture ? side->toptexture : side->bottomtexture ? side->bottomtexture : texnum;
    gltexture_t* tex = WallTexture(texnum);
    if (tex && body.top > body.bottom)
      Textured(base, 2, tex, seg, body.top, body.bottom, (flags & ML_DONTPEGBOTTOM) != 0, side->rowoffset);
    return;
  }

  // A back sector with a single line counts as solid: the wall fills the full height of the front
  // sector, with the upper texture instead of the middle one.
  if (!back || back->linecount == 1) {
    if (fsky) Sky(base, front, SKYTOP, Units(F->ceilingheight));
    if (ffloorsky) Sky(base, front, Units(F->floorheight), SKYBOTTOM);
    const int32_t texnum = side ? (back ? side->toptexture : side->midtexture) : 0;
    gltexture_t* tex = WallTexture(texnum);
    if (tex && F->ceilingheight > F->floorheight)
      Textured(base, 2, tex, seg, F->ceilingheight, F->floorheight, (flags & ML_DONTPEGBOTTOM) != 0, side->rowoffset);
    return;
  }

  sector_t* B = R_FakeFlat(back, &backtemp, nullptr, nullptr, true);
  const fixed_t fc = F->ceilingheight, ff = F->floorheight, bc = B->ceilingheight, bf = B->floorheight;
  const bool bsky = B->ceilingpic == skyflatnum, bfloorsky = B->floorpic == skyflatnum;
  const int32_t toptex = side ? side->toptexture : 0, bottomtex = side ? side->bottomtexture : 0;
  const int32_t midtex = side ? side->midtexture : 0;
  const fixed_t row = side ? side->rowoffset : 0;
  const bool sloped = Sloped(F) || Sloped(B) || Sloped(front) || Sloped(back);

  // Sky above.
  if (fsky) {
    // The first case is a shut or sunken sector behind that also has sky, where the sky reaches
    // down to its floor, raised by a positive row offset. With an upper texture, sky stops at the
    // higher ceiling and the upper covers the rest. When both ceilings are sky and the back is
    // open, nothing is queued and the view passes through.
    if ((bf == bc || bc <= ff) && bsky)
      Sky(base, front, SKYTOP, Units(bf + (row > 0 ? row : 0)));
    else if (toptex)
      Sky(base, front, SKYTOP, Units(std::max(bc, fc)));
    else if (!(bc > ff && bsky))
      Sky(base, front, SKYTOP, Units(bc));
  }

  // Upper.
  if ((bc < fc || sloped) && !(fsky && bsky)) {
    // An upper hangs from its bottom edge unless ML_DONTPEGTOP is set. With no texture number at
    // all, the gap is flooded with the ceiling flat behind, except at sky or on a line with
    // RF_RENDERERMARK.
    if (gltexture_t* tex = WallTexture(toptex))
      Textured(base, 1, tex, seg, fc, bc, !(flags & ML_DONTPEGTOP), row);
    else if (!toptex && !(line && (line->renderflags & RF_RENDERERMARK)) && !fsky && !bsky)
      Flood(base, 6, back->ceilingpic, fc, bc);
  }

  // Masked middle, from the seg's own sectors.
  if (midtex) {
    gltexture_t* tex = WallTexture(midtex);
    const glsurfacesize_t size = glh_SurfaceSize(tex);
    if (tex && size.width > 0 && size.height > 0) {
      const fixed_t mff = front->floorheight, mfc = front->ceilingheight;
      const fixed_t mbf = back->floorheight, mbc = back->ceilingheight;
      const fixed_t h = fixed_t(size.realheight * 65536.0f);
      bool skip;
      fixed_t top, bottom;
      // The picture is placed once, without repeating. With row 0 and 72 high, it stands from 24
      // to 96 over floors 0 and 24 when pegged to the bottom, and hangs from 96 to 24 under
      // ceilings 128 and 96 otherwise.
      if (flags & ML_DONTPEGBOTTOM) {
        skip = mff >= mbc;
        bottom = std::max(mff, mbf) + row;
        top = bottom + h;
      } else {
        skip = mbc <= mff;
        top = std::min(mfc, mbc) + row;
        bottom = top - h;
      }
      if (!skip && top > bottom) {
        // The picture is cut at the opening only where a lower or upper texture borders it;
        // without one it may reach past the opening.
        const fixed_t clipbottom = bottomtex ? std::max(mff, mbf) : bottom;
        const fixed_t cliptop = toptex ? std::min(mfc, mbc) : top;
        glwall_t w = base;
        w.kind = 4;
        w.texture = tex;
        w.ytop = Units(std::min(cliptop, top));
        w.ybottom = Units(std::max(clipbottom, bottom));
        Across(w, seg, size, size.width);
        // r is the t value at the picture's lower edge. For a 128 high picture filling its texture
        // (r = 1) from 128 down to 0 and cut at 24, vb becomes 104 / 128 = 0.8125.
        const float r = size.realheight / size.height;
        const double span = double(top) - double(bottom);
        w.vt = cliptop >= top ? 0.0f : float((double(top) - cliptop) * r / span);
        w.vb = clipbottom <= bottom ? r : float((double(top) - clipbottom) * r / span);
        Append(w);
      }
    }
  }

  // Sky below.
  if (ffloorsky) {
    // Mirrors the rules for the sky above, with floors in place of ceilings and no row offset.
    if (bf == bc && bfloorsky)
      Sky(base, front, Units(bf), SKYBOTTOM);
    else if (bottomtex)
      Sky(base, front, Units(ff), SKYBOTTOM);
    else if (!(bf < fc && bfloorsky))
      Sky(base, front, Units(bf), SKYBOTTOM);
  }

  // Lower.
  if (ff < bf || sloped) {
    if (!ffloorsky && bf > ff && !bottomtex) {
      // From below, the eye could not see the top of that floor, so the gap is filled only while
      // the view is level with it or higher.
      if (bf <= viewz) Flood(base, 7, back->floorpic, bf, ff);
    } else if (gltexture_t* tex = WallTexture(bottomtex)) {
      // Subtracting (ff - fc) adds the room's height, so an unpegged lower lines up as if its
      // texture were counted from the front ceiling. With row 0, a room from 0 to 128 and a 128
      // high texture, a step at 24 has vt = 1.8125, the same texel row as 104.
      Textured(base, 5, tex, seg, bf, ff, (flags & ML_DONTPEGBOTTOM) != 0, row - (ff - fc));
    } else if (!bottomtex && !(line && (line->renderflags & RF_RENDERERMARK)) && !fsky && !bsky) {
      // Reached without a lower texture when the front floor is sky, or when a sloped seg has no
      // step up. The front sector then gets the floor flat from behind, at its own floor height.
      glh_AddSectorFlat(front->number, back->floorpic, front->floorheight, false,
                        uint8_t((front->flags >> 1) & 1), back->floorangle, back->flooranglex, back->floorangley);
    }
  }
}

namespace {

void Quad(const glwall_t* w, float ytop, float ybottom, float vt, float vb) {
  const glseg_t* g = w->glseg;
  const gleyevertex_t v[4] = {{w->ul, vt, g->x1, ytop, g->z1},
                              {w->ul, vb, g->x1, ybottom, g->z1},
                              {w->ur, vt, g->x2, ytop, g->z2},
                              {w->ur, vb, g->x2, ybottom, g->z2}};
  glh_DrawEyeStrip(v, 4);
}

void Rectangle(const glwall_t* w) {
  const glseg_t* g = w->glseg;
  gl.Begin(GL_TRIANGLE_FAN);
  gl.Vertex3f(g->x1, w->ytop, g->z1);
  gl.Vertex3f(g->x1, w->ybottom, g->z1);
  gl.Vertex3f(g->x2, w->ybottom, g->z2);
  gl.Vertex3f(g->x2, w->ytop, g->z2);
  gl.End();
}

// FogOn and FogOff must be called in pairs with the same flag, or white fog stays on for the walls
// that follow.
void FogOn(bool fog) {
  if (fog) glh_SetWhiteFog();
}
void FogOff(bool fog) {
  if (fog) glh_SetFog();
}

// Fills the gap in three steps: mark its visible pixels in the stencil, draw the flat's plane
// through the marks, then clear them. The stencil must be 0 on entry and is back at 0 for the next
// flood.
void DrawFlood(glwall_t* w) {
  const glseg_t* g = w->glseg;
  glh_SurfaceBindFlat(w->texture, -1);
  gl.StencilFunc(GL_EQUAL, 0, ~0u);
  // The count goes up only where the depth test passes, so parts of the gap hidden by nearer walls
  // stay unmarked.
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color3f(1, 1, 1);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthMask(GL_TRUE);
  Rectangle(w);

  gl.StencilFunc(GL_EQUAL, 1, ~0u);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Enable(GL_TEXTURE_2D);
  // The plane lies nearer to the eye than the gap, so writing its depth would wrongly hide things
  // in front of the wall.
  gl.DepthMask(GL_FALSE);
  const float A = w->kind == 6 ? w->ybottom : w->ytop;
  const float B = w->kind == 6 ? w->ytop : w->ybottom;
  const float cx = glcamera.x, cy = glcamera.y, cz = glcamera.z;
  // Finds where the sight line to the gap's far edge B crosses the plane at height A. With the eye
  // at 96, A at 24 and B at 0, t2 = -72 / -96 = 0.75, so the strip starts three quarters of the
  // way to the wall. With the eye level with B, 1 avoids a division by zero.
  const float t2 = B - cy != 0 ? (A - cy) / (B - cy) : 1.0f;
  const float corners[4][2] = {{g->x1, g->z1},
                               {cx + t2 * (g->x1 - cx), cz + t2 * (g->z1 - cz)},
                               {g->x2, g->z2},
                               {cx + t2 * (g->x2 - cx), cz + t2 * (g->z2 - cz)}};
  const sector_t* back = g->backsector;
  const float light = back ? glh_LightValue(back->lightlevel + 32 * glh_ExtraLight()) : w->light;
  glh_SetLightAlpha(light, w->alpha);
  FogOn(w->fog);
  gleyevertex_t strip[4];
  for (int32_t i = 0; i < 4; i++) strip[i] = {-2 * corners[i][0], -2 * corners[i][1], corners[i][0], A, corners[i][1]};
  glh_DrawEyeStrip(strip, 4);
  FogOff(w->fog);

  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Drawing the same rectangle takes the marks back to 0. It meets the depth it wrote itself, so
  // the depth test has to accept equal values.
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  Rectangle(w);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthMask(GL_TRUE);
  gl.StencilFunc(GL_EQUAL, 0, ~0u);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void DrawSky(glwall_t* w) {
  const glseg_t* g = w->glseg;
  glh_SurfaceBindWall(w->texture);
  const glsurfacesize_t size = glh_SurfaceSize(w->texture);
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  // GL applies the later call first, so the offset is scaled as well. On a 256 wide sky the factor
  // is 0.5, and a full turn's 8 becomes 4 whole repeats, which leaves no seam.
  gl.Scalef(size.width > 0 ? 128.0f / size.width : 1.0f, 1.25f, 1);
  gl.Translatef(w->skyxoffset, w->skyyoffset, 0);
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.Vertex3f(g->x1, w->ytop, g->z1);
  gl.Vertex3f(g->x1, w->ybottom, g->z1);
  gl.Vertex3f(g->x2, w->ytop, g->z2);
  gl.Vertex3f(g->x2, w->ybottom, g->z2);
  gl.End();
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
}

// A one-sided middle in a sloped sector, or a lower piece beside one: the
// polygon along the slopes.
void DrawAlongSlopes(glwall_t* w, float H) {
  const glseg_t* g = w->glseg;
  const sector_t* front = g->frontsector;
  const sector_t* back = g->backsector;
  gleyevertex_t v[4];
  int32_t n = 0;
  for (int32_t end = 0; end < 2; end++) {
    const float x = end ? g->x2 : g->x1, z = end ? g->z2 : g->z1, s = end ? w->ur : w->ul;
    const float lower = glh_FloorHeightAt(front, x, z);
    const float upper =
        w->kind == 2 ? glh_CeilingHeightAt(front, x, z) : (back ? glh_FloorHeightAt(back, x, z) : lower);
    // An end where the piece has no height gives one vertex instead of two, which leaves a
    // triangle; with both ends shut, n is 2 and nothing is drawn.
    if (upper - lower > 0.000001f) v[n++] = {s, w->vt + (w->ytop - upper) * 128.0f / H, x, upper, z};
    v[n++] = {s, w->vt + (w->ytop - lower) * 128.0f / H, x, lower, z};
  }
  if (n < 3) return;
  // The light is split only when the middle height lies between the edges at both ends; otherwise
  // the whole piece keeps the upper light.
  if (n == 4 && w->has3dfloor && w->midheight <= v[0].y && w->midheight <= v[2].y && w->midheight >= v[1].y &&
      w->midheight >= v[3].y) {
    const float tmid = w->vt + (w->ytop - w->midheight) * 128.0f / H;
    const gleyevertex_t mid1 = {w->ul, tmid, g->x1, w->midheight, g->z1};
    const gleyevertex_t mid2 = {w->ur, tmid, g->x2, w->midheight, g->z2};
    const gleyevertex_t upper[4] = {v[0], mid1, v[2], mid2};
    glh_DrawEyeStrip(upper, 4);
    glh_SetLightAlpha(w->lightbelow, w->alpha);
    const gleyevertex_t bottom1 = {w->ul, w->vb, g->x1, w->ybottom, g->z1};
    const gleyevertex_t bottom2 = {w->ur, w->vb, g->x2, w->ybottom, g->z2};
    const gleyevertex_t lower[8] = {mid1, v[1], mid2, v[3], mid1, bottom1, mid2, bottom2};
    glh_DrawEyeStrip(lower, 8);
    return;
  }
  glh_DrawEyeStrip(v, n);
}

void DrawUpperAlongSlopes(glwall_t* w, float H) {
  const glseg_t* g = w->glseg;
  gleyevertex_t v[4];
  for (int32_t end = 0; end < 2; end++) {
    const float x = end ? g->x2 : g->x1, z = end ? g->z2 : g->z1, s = end ? w->ur : w->ul;
    const float top = glh_CeilingHeightAt(g->frontsector, x, z);
    const float bottom = g->backsector ? glh_CeilingHeightAt(g->backsector, x, z) : top;
    v[end * 2] = {s, w->vt + (w->ytop - top) * 128.0f / H, x, top, z};
    v[end * 2 + 1] = {s, w->vt + (w->ytop - bottom) * 128.0f / H, x, bottom, z};
  }
  glh_DrawEyeStrip(v, 4);
}

}  // namespace

void glh_DrawWall(glwall_t* w, bool secondpass) {
  if (!w || !w->glseg) return;
  if (w->kind == 8 && !gl_drawsky) return;
  if (w->kind != 8 && !w->texture) return;
  if (w->kind != 8 && w->kind != 6 && w->kind != 7 && glh_SurfaceSize(w->texture).source == 0) return;
  // The scene offers the items in two passes, and each is drawn in the one that matches its blend
  // flag.
  if (w->blend != secondpass) return;

  if (w->kind == 6 || w->kind == 7) {
    DrawFlood(w);
    return;
  }
  if (w->kind == 8) {
    DrawSky(w);
    return;
  }

  glh_SurfaceBindWall(w->texture);
  glh_OpaqueSurface(!w->blend && w->alpha >= 1.0f && glh_SurfaceSize(w->texture).opaque);
  glh_SetLightAlpha(w->light, w->alpha);
  // Translucent walls leave the depth buffer alone so that they do not hide what is drawn after
  // them. The end of the function undoes whichever switch was made here.
  if (w->blend)
    gl.DepthMask(GL_FALSE);
  else
    gl.Disable(GL_BLEND);
  const glseg_t* g = w->glseg;
  // At least 1, because the sloped and split pieces divide by it.
  const float H = std::max(glh_SurfaceSize(w->texture).height, 1.0f);
  FogOn(w->fog);
  if ((w->kind == 2 && Sloped(g->frontsector)) ||
      (w->kind == 5 && (Sloped(g->frontsector) || Sloped(g->backsector)))) {
    DrawAlongSlopes(w, H);
  } else if (w->kind == 1 && (Sloped(g->frontsector) || Sloped(g->backsector))) {
    DrawUpperAlongSlopes(w, H);
  } else if (w->has3dfloor && w->midheight > w->ybottom && w->midheight < w->ytop) {
    // Both halves share tmid, so the picture runs on across the light change. With ytop 1,
    // midheight 0.5, H 128 and vt 0 it is 0.5.
    const float tmid = w->vt + (w->ytop - w->midheight) * 128.0f / H;
    Quad(w, w->ytop, w->midheight, w->vt, tmid);
    FogOff(w->fog);
    glh_SetLightAlpha(w->lightbelow, w->alpha);
    FogOn(w->fogbelow);
    Quad(w, w->midheight, w->ybottom, tmid, w->vb);
    FogOff(w->fogbelow);
    // Turned on again so that the FogOff after the branches finds its partner.
    FogOn(w->fog);
  } else {
    Quad(w, w->ytop, w->ybottom, w->vt, w->vb);
  }
  FogOff(w->fog);
  if (w->blend)
    gl.DepthMask(GL_TRUE);
  else
    gl.Enable(GL_BLEND);
}

// Hooks the wall and flat code into the tables through which the BSP walk adds surfaces and the
// scene draws them.
void glh_RegisterWallsAndFlats() {
  glwalkadders.AddWall = glh_AddWall;
  glwalkadders.AddSectorFlats = glh_AddSectorFlats;
  glscenedrawers.DrawWall = glh_DrawWall;
  glscenedrawers.DrawFlat = glh_DrawFlat;
  glscenehooks.PointFlatArrays = glh_PointFlatArrays;
}
