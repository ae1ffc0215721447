/*
 * Turns automap drawing requests into items of the automap draw list. GL_RegisterAutomap must run
 * first: it installs the output callbacks and the flat services that the drawing code looks up.
 * For textured floors, AM_SetupTexturedFloors sets the frame's shared state and a new stamp, then
 * AM_DrawTexturedFloors picks subsectors in two passes. Each chosen subsector is split into
 * triangles, which are rotated, culled and queued one by one. The passes communicate through the
 * stamp left in the vertices' spare field, so their order matters.
 */
#include "OPENGL/gl_automap.h"

#include <algorithm>
#include <utility>

#include "Base/m_defaults.h"
#include "Base/tables.h"
#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_textures.h"
#include "game/am_map.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "resources/v_palette.h"

namespace glbuild {

amtexturedstate_t amtextured;

namespace {

uint32_t Colour(int32_t color) { return basepalette32[color & 255] & 0xFFFFFFu; }

// A miniseg of the GL nodes lies on no line.
bool Miniseg(const seg_t& sg) { return sg.miniseg || !sg.linedef; }
const line_t* RealLine(const seg_t& sg) { return Miniseg(sg) ? nullptr : sg.linedef; }

// Callers check SegsInRange first, because this indexes segs unchecked. With am_reveal set, one
// ML_AUTOMAPIGNORE line hides the subsector; otherwise a single mapped line without that flag is
// enough to show it.
bool Visible(const subsector_t& ss) {
  const int32_t first = ss.firstline, count = ss.numlines;
  if (am_reveal != 0) {
    for (int32_t i = 0; i < count; i++)
      if (const line_t* l = RealLine(segs[first + i]); l && (l->flags & ML_AUTOMAPIGNORE)) return false;
    return true;
  }
  for (int32_t i = 0; i < count; i++)
    if (const line_t* l = RealLine(segs[first + i]); l && (l->flags & ML_MAPPED) && !(l->flags & ML_AUTOMAPIGNORE))
      return true;
  return false;
}

// The sum is taken in 64 bits so that a large firstline plus numlines cannot overflow and pass the
// test.
bool SegsInRange(const subsector_t& ss) {
  return ss.firstline >= 0 && ss.numlines >= 0 && int64_t(ss.firstline) + ss.numlines <= numsegs;
}

void DrawSubsector(const subsector_t& ss, bool stamp, int32_t lo, int32_t hi) {
  sector_t* sector = ss.sector;
  if (!sector) return;
  const int32_t lump = glautomapservices.flatlump ? glautomapservices.flatlump(sector->floorpic) : -1;
  const seg_t* s = segs + ss.firstline;
  if (stamp)
    for (int32_t i = 0; i < ss.numlines; i++) {
      if (s[i].v1) s[i].v1->spare = glautomaplist.framestamp;
      if (s[i].v2) s[i].v2->spare = glautomaplist.framestamp;
    }
  // Fans out from the first seg's start vertex: 5 segs give the 3 triangles (0,1,2), (0,2,3) and
  // (0,3,4). This covers the area properly only if the subsector is convex with its segs in order.
  for (int32_t k = 2; k < ss.numlines; k++)
    if (s[0].v1 && s[k - 1].v1 && s[k].v1)
      AM_DrawTexturedSubsector(s[0].v1, s[k - 1].v1, s[k].v1, lump, sector, sector->lightlevel, lo, hi);
}

struct ampoint_t {
  int32_t fx, fy;
  int32_t mx, my;
};

}  // namespace

void AM_DrawFline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
  glh_AddAutomapLine(x1, y1, x2, y2, Colour(color));
}

void AM_DrawCrosshair(int32_t color) {
  const int32_t w = am_fw / 2, h = am_fh / 2;
  glh_AddAutomapLine(w - 1, h, w + 1, h, Colour(color));
  glh_AddAutomapLine(w, h - 1, w, h + 1, Colour(color));
}

void AM_SetupTexturedFloors() {
  // A new stamp makes all marks of earlier frames stale, so the vertices need no clearing.
  glautomaplist.framestamp++;
  const mobj_t* mo = am_player ? am_player->mo : nullptr;
  amtextured.angle = mo ? ANG90 - mo->angle : 0;
  amtextured.playerx = mo ? mo->x / 16 : 0;
  amtextured.playery = mo ? mo->y / 16 : 0;
  amtextured.lowerbound = automapstate == 2 && screenblocks >= 10 ? gl_screenheight : am_fh;
  AM_DrawTexturedFloors(1, am_fw - 1);
}

void AM_DrawTexturedFloors(int32_t lo, int32_t hi) {
  if (!subsectors || !segs) return;
  for (int32_t i = 0; i < numsubsectors; i++) {
    const subsector_t& ss = subsectors[i];
    if (ss.numlines < 3 || !SegsInRange(ss) || !Visible(ss)) continue;
    DrawSubsector(ss, true, lo, hi);
  }
  // With am_reveal set, the first pass left out only subsectors that have an ignored line or
  // unusable segs; the second pass could bring the former back.
  if (am_reveal != 0) return;
  // Subsectors bounded by minisegs whose ends the first pass stamped lie
  // between seen ones.
  const int32_t stamp = glautomaplist.framestamp;
  for (int32_t i = 0; i < numsubsectors; i++) {
    const subsector_t& ss = subsectors[i];
    if (ss.numlines < 3 || !SegsInRange(ss) || Visible(ss)) continue;
    const seg_t* s = segs + ss.firstline;
    bool between = false;
    // One miniseg with both ends stamped is enough. These subsectors are drawn without stamping,
    // so the fill reaches no further than the neighbours of seen ones and does not depend on
    // subsector order.
    for (int32_t k = 0; k < ss.numlines && !between; k++)
      between = Miniseg(s[k]) && s[k].v1 && s[k].v2 && s[k].v1->spare == stamp && s[k].v2->spare == stamp;
    if (between) DrawSubsector(ss, false, lo, hi);
  }
}

void AM_DrawTexturedSubsector(const vertex_t* v1, const vertex_t* v2, const vertex_t* v3, int32_t lump,
                              sector_t* sector, int32_t light, int32_t lo, int32_t hi) {
  ampoint_t p[3];
  const vertex_t* v[3] = {v1, v2, v3};
  for (int32_t i = 0; i < 3; i++) {
    int32_t x = v[i]->x / 16, y = v[i]->y / 16;
    AM_RotateAboutPlayer(x, y);
    // The frame position is rotated about the player, while mx and my keep the unrotated map
    // position of the same vertex; sorting whole points keeps the two paired.
    p[i] = {AM_MapToFrameX(x), AM_MapToFrameY(y), v[i]->x, v[i]->y};
  }
  // Three swaps sort by frame x: 30, 20, 10 becomes 20, 30, 10, then 20, 10, 30, then 10, 20, 30.
  // The range test below relies on p[0] being leftmost and p[2] rightmost.
  if (p[0].fx > p[1].fx) std::swap(p[0], p[1]);
  if (p[1].fx > p[2].fx) std::swap(p[1], p[2]);
  if (p[0].fx > p[1].fx) std::swap(p[0], p[1]);
  if (p[2].fx < lo || p[0].fx >= hi) return;
  // Only triangles wholly above or below the map are dropped; one that straddles an edge is queued
  // unclipped.
  if (p[0].fy < 0 && p[1].fy < 0 && p[2].fy < 0) return;
  const int32_t bound = amtextured.lowerbound;
  if (p[0].fy >= bound && p[1].fy >= bound && p[2].fy >= bound) return;
  // The clamp keeps the light within one byte, so it can't spill into the next channel: 160
  // becomes the grey 0xA0A0A0.
  const uint32_t l = uint32_t(std::clamp(light, 0, 255));
  glh_AddAutomapTriangle(p[0].fx, p[0].fy, p[1].fx, p[1].fy, p[2].fx, p[2].fy, p[0].mx, p[0].my, p[1].mx, p[1].my,
                         p[2].mx, p[2].my, sector, lump, l << 16 | l << 8 | l);
}

}  // namespace glbuild

void GL_RegisterAutomap() {
  amoutput_t out;
  out.line = glbuild::AM_DrawFline;
  out.mark = [](int32_t x, int32_t y, const patch_t* patch, int32_t lump) { glh_AddAutomapPatch(x, y, patch, lump); };
  out.background = [] { glh_AddAutomapRect(am_fw, am_fh, 0x080808); };
  out.texturedfloors = glbuild::AM_SetupTexturedFloors;
  out.crosshair = glbuild::AM_DrawCrosshair;
  out.finish = glh_DrawAutomapLines;
  out.shutdown = glh_FreeAutomapLines;
  amoutput = out;
  glautomapservices.flatlump = glbuild::R_GetFlatLump;
  glautomapservices.bindflat = [](int32_t lump, int32_t flat, int32_t phase) {
    gltexture_t* record = glh_SetupFlat(lump, true, flat);
    // Without a texture record nothing is bound, and the caller gets a neutral scale of 1.
    if (!record) return 1.0f;
    glh_BindFlat(record, phase);
    return record->scale;
  };
}
