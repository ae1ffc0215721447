/*
 * Turns the things of the visible sectors into billboard, model or voxel records for the OpenGL
 * scene, and draws those records and the player's weapon overlays. Each frame starts by copying
 * the view constants and raising the projection mark; the sector walk then projects things into
 * pooled records, and each accepted one is converted at once into an entry of the scene's sprite
 * list, which is drawn later. Textures, models and voxels are reached through function tables, so
 * GL_RegisterSceneThings has to run before the first frame. The pool's records belong to the
 * level's zone memory, so its counters must be reset when a level's blocks go.
 */
#include "OPENGL/gl_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_lightmaps.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sky.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_voxels.h"
#include "OPENGL/gl_units.h"
#include "OPENGL/gl_rmain.h"
#include "actordef/info.h"
#include "actordef/info_h.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_geometry.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_sprites.h"
#include "renderer/r_subsectorgrid.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"

glspriteview_t glspriteview;
glspritetextures_t glspritetextures;
glspritepaths_t glspritepaths;

namespace {

// The records by count, in chunks of 128 entries that never move: each
// entry is the owner of its zone block, so the level's end clears it and
// the next frame that reaches it allocates it again.
constexpr int32_t VISSPRITECHUNK = 128;
// Growing the vector moves the chunk pointers but not the slots inside a chunk, so the slot
// addresses handed to the zone as owners stay valid.
std::vector<glvissprite_t**> visspritechunks;
int32_t numglvissprites = 0;
// Highest index allocated since the last reset, or -1. An index above it gets a new block whatever
// its slot holds.
int32_t maxglvisspriteallocated = -1;
// The mark of the current projection, kept by each projected thing.

player_t& DisplayPlayer() { return players[displayplayer >= 0 && displayplayer < MAXPLAYERS ? displayplayer : 0]; }

// The thing's name in its info record; a copy only for the warnings.
std::string_view ThingNameView(const mobj_t* thing) {
  // The length is bounded by the array's size, so a name that fills the field without a terminator
  // is still read correctly. The view points into the info record and must not outlive it.
  if (!thing->info) return {};
  return std::string_view(thing->info->name, strnlen(thing->info->name, sizeof(thing->info->name)));
}

std::string ThingName(const mobj_t* thing) { return std::string(ThingNameView(thing)); }

// Projects a sideways distance to a view column, with a 64-bit product so that close things don't
// overflow. With the centre at column 160, an offset of 64 units at scale 0.5 gives 160 + 32 =
// 192.
int32_t ScreenColumn(fixed_t offset, fixed_t scale) {
  return int32_t((int64_t(glspriteview.centerxfrac) + ((int64_t(offset) * scale) >> FRACBITS)) >> FRACBITS);
}

// True when the state has voxels or models and the matching setting is on. Such a thing can be
// visible where its flat picture would not be, so the projection skips the checks on the picture's
// columns and scale for it.
bool Forced(const mobj_t* thing) {
  const state_t* st = thing->state;
  if (!st) return false;
  return (st->voxels && gl_drawvoxels) || (st->models && gl_drawmodels);
}

// The frame of a thing's picture: its own, else (warning once per name
// when the frame is beyond the definition) the first frame of sprite 0.
const spriteframe_t* FrameOf(const mobj_t* thing) {
  const int32_t frame = thing->frame & 0x7FFF;
  if (thing->sprite >= 0 && thing->sprite < numsprites && sprites[thing->sprite].numframes > 0) {
    const spritedef_t& def = sprites[thing->sprite];
    // A frame index has to be below the definition's count; one that isn't falls through to sprite
    // 0 after the warning. The warning's letter wraps after 64 frames, so frame 65 prints as B.
    if (frame < def.numframes) return &def.spriteframes[frame];
    if (missingframewarnings.insert(ThingName(thing)).second)
      I_Warning("R_ProjectSprite(): Sprite for \"%s\" is missing frame %s.\r\n", ThingName(thing),
                std::string(1, char('A' + frame % 64)));
  }
  if (numsprites > 0 && sprites[0].numframes > 0) return &sprites[0].spriteframes[0];
  return nullptr;
}

// Gets a texture's measures, resetting the output first. Without a PatchInfo hook the defaults
// count as success. The texture size is kept at 1 or more because callers divide by it.
bool PatchOf(gltexture_t* tex, glpatchinfo_t& info) {
  info = glpatchinfo_t{};
  if (!tex) return false;
  if (glspritetextures.PatchInfo && !glspritetextures.PatchInfo(tex, info)) return false;
  if (info.texwidth <= 0) info.texwidth = 1;
  if (info.texheight <= 0) info.texheight = 1;
  return true;
}

float SpriteLight(const mobj_t* t) {
  if (t->frame & FF_FULLBRIGHT) return 1.0f;
  const sector_t* s = t->subsector ? t->subsector->sector : nullptr;
  int32_t level = 255;
  if (s) {
    level = s->lightlevel;
    // Where the sector has a valid middle sector and the thing isn't above that floor, the light
    // comes from the middle sector instead. A level of 160 with one step of extra light is then
    // looked up as 192.
    if (s->midsec >= 0 && s->midsec < numsectors && !P_ThingAbove3dFloor(t)) level = sectors[s->midsec].lightlevel;
  }
  return glh_LightValue(level + 32 * glh_ExtraLight());
}

}  // namespace

int32_t glh_NumVisSprites() { return numglvissprites; }
int32_t glh_MaxVisSpriteAllocated() { return maxglvisspriteallocated; }

// Builds the whole record in a local variable and adds it to the scene's list only once the
// texture and its measures are known, so an early return leaves no half-filled entry behind.
void glh_AddSprite(const glvissprite_t* vis) {
  mobj_t* t = vis->thing;
  if (!t || !glspritetextures.SetupLumpPatch) return;
  glsprite_t rec;
  rec.light = SpriteLight(t);
  // Bits 26 and 27 of the thing's flags choose the colour variant, 11 to 14: flags of 0x8000000
  // give 2 and so variant 13.
  rec.colorvariant = 11 + int32_t((uint32_t(vis->thingflags) >> 26) & 3);
  rec.texture = glspritetextures.SetupLumpPatch(firstspritelump + vis->lump, true);
  glpatchinfo_t p;
  if (!PatchOf(rec.texture, p)) return;

  int32_t flags = 0;
  rec.alpha = 1;
  if (t->flags & MF_SHADOW) flags |= GLSPR_SHADOW;
  const uint32_t extra = uint32_t(vis->extraflags);
  if (extra & MF_EX_TRANSPARENT) {
    flags |= GLSPR_TRANSLUCENT;
    rec.alpha = float(default_transparent_filter_percent) / 100.0f;
  }
  const float thingalpha = float(t->alpha) / 65536.0f;
  // The render style comes after the transparency flag and replaces its alpha. The flag itself
  // stays set, so a thing with both the flag and mrs_add is later blended as translucent with the
  // thing's own alpha.
  switch (t->renderstyle) {
    case mrs_translucent:
      flags |= GLSPR_TRANSLUCENT, rec.alpha = thingalpha;
      break;
    case mrs_add:
      flags |= GLSPR_ADDITIVE, rec.alpha = thingalpha;
      break;
    case mrs_subtract:
      flags |= GLSPR_SUBTRACTIVE, rec.alpha = thingalpha;
      break;
    default:
      break;
  }
  if (extra & MF_EX_WHITELIGHT) flags |= GLSPR_WHITEHALO;
  if (extra & MF_EX_REDLIGHT) flags |= GLSPR_REDHALO;
  if (extra & MF_EX_GREENLIGHT) flags |= GLSPR_GREENHALO;
  if (extra & MF_EX_BLUELIGHT) flags |= GLSPR_BLUEHALO;
  if (extra & MF_EX_YELLOWLIGHT) flags |= GLSPR_YELLOWHALO;

  const state_t* st = t->state;
  rec.lights = st ? st->dynamiclights : nullptr;
  rec.models = st ? st->models : nullptr;
  rec.voxels = st ? st->voxels : nullptr;
  rec.mo = t;
  rec.dist = P_AproxDistance(t->x - viewx, t->y - viewy);
  rec.scale = vis->scale;

  rec.x = GL_UnitsX(t->x);
  rec.y = GL_UnitsY(t->z - t->floorclip);
  rec.z = GL_UnitsZ(t->y);
  rec.vt = 0;
  // The picture fills only part of its power-of-two texture, so the coordinates stop at its edge:
  // 56 used rows in a 64-row texture end at 0.875.
  rec.vb = float(p.usedheight) / float(p.texheight);
  const float u = float(p.usedwidth) / float(p.texwidth);
  // x1 is the picture's right edge and x2 its left one, so the unflipped case starts at u and ends
  // at 0; a flip swaps the two.
  if (vis->flip) {
    rec.ul = 0, rec.ur = u;
  } else {
    rec.ul = u, rec.ur = 0;
  }
  // Corners are relative to the thing's origin, at 128 picture pixels to a GL unit. A picture 40
  // wide with a left offset of 20 spans -0.15625 to 0.15625.
  rec.x1 = float(p.leftoffset) / 128.0f - float(p.realwidth) / 128.0f;
  rec.x2 = float(p.leftoffset) / 128.0f;
  rec.y1 = float(p.topoffset) / 128.0f;
  rec.y2 = float(p.topoffset) / 128.0f - float(p.realheight) / 128.0f;
  if (vis->spritescale != FRACUNIT) {
    const float s = float(vis->spritescale) / 65536.0f;
    rec.x1 *= s, rec.x2 *= s, rec.y1 *= s, rec.y2 *= s;
  }
  // A picture reaching below the origin is raised until its bottom rests there, so that the floor
  // doesn't cut it off. With a top offset of 50 and a height of 56, y2 goes from -6/128 to 0 and
  // y1 from 50/128 to 56/128. Things that hang, float, fly or ignore gravity keep their offsets.
  if (rec.y2 < 0 && !(t->flags & (MF_SPAWNCEILING | MF_NOGRAVITY | MF_FLOAT | MF_MISSILE))) {
    rec.y1 -= rec.y2;
    rec.y2 = 0;
    flags |= GLSPR_LIFTED;
  }
  rec.flags = flags;

  // The draw group refers to the record by its index, count - 1, so it must be added right after
  // the record and before another sprite joins the list.
  glsprite_t* sp = glh_NewSprite();
  glh_AddDrawGroup(GDG_SPRITES, glsprites.count - 1);
  *sp = rec;
  constexpr int32_t NEAR = 2048 * FRACUNIT;
  // Lights and shadow are limited to things nearer than 2048 units by the approximate distance.
  // Both get the list's record, so they have to follow the copy. A thing with dynamic lights of
  // its own casts no shadow.
  if (rec.dist < NEAR) glh_AddThingLights(sp);
  if (gl_drawshadows && !rec.lights && rec.dist < NEAR && !(t->flags2_ex & MF2_EX_DONOTRENDERSHADOW))
    glh_AddShadow(sp);
}

// The billboard's vertices are relative to the sprite, so the lightmap's texture matrix on unit 1
// is moved by the sprite's position: an x of 32 shifts it by 32 * 128 / 4096 = 1. The call leaves
// unit 0 and the modelview matrix selected and must be paired with glh_PopSpriteLightmap, or the
// texture matrix stack keeps growing.
void glh_PushSpriteLightmap(const glsprite_t* sp) {
  if (!gl_uselightmaps || !gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.Translatef(sp->x * 128 / 4096, sp->y * 128 / 1024, sp->z * 128 / 4096);
  gl.MatrixMode(GL_MODELVIEW);
  gl.ActiveTextureARB(GL_TEXTURE0);
}

void glh_PopSpriteLightmap() {
  if (!gl_uselightmaps || !gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.ActiveTextureARB(GL_TEXTURE0);
}

void glh_DrawHalo(const glsprite_t* sp) {
  if (!uselightboost || lightdefinitionsfound || DisplayPlayer().fixedcolormap == 32) return;
  static const struct {
    int32_t flag;
    float r, g, b;
  } halos[] = {{GLSPR_WHITEHALO, 1, 1, 1},
               {GLSPR_REDHALO, 1, 0, 0},
               {GLSPR_GREENHALO, 0, 1, 0},
               {GLSPR_BLUEHALO, 0, 0, 1},
               {GLSPR_YELLOWHALO, 1, 1, 0}};
  // The first flag found in table order wins, so a sprite with both the white and the red flag
  // gets a white halo. The quad doubles the sprite's corners about its origin, and the usual blend
  // function and alpha test are set again before returning.
  for (const auto& h : halos) {
    if (!(sp->flags & h.flag)) continue;
    glh_SetLightTextureDraw(h.r, h.g, h.b);
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(2 * sp->x1, 2 * sp->y1, 0.01f);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(2 * sp->x2, 2 * sp->y1, 0.01f);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(2 * sp->x1, 2 * sp->y2, 0.01f);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(2 * sp->x2, 2 * sp->y2, 0.01f);
    gl.End();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.5f);
    return;
  }
}

// Chooses one style by precedence: shadow, then translucent, then additive or subtractive. An
// unstyled sprite only gets its light colour, and the result is false.
bool glh_SetSpriteStyle(const glsprite_t* sp) {
  const int32_t f = sp->flags;
  if (f & GLSPR_SHADOW) {
    // The background is multiplied rather than covered: behind an opaque white texel it keeps 0.2
    // + (1 - 0.33) = 0.87 of its brightness.
    gl.BlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.1f);
    gl.Color4f(0.2f, 0.2f, 0.2f, 0.33f);
    return true;
  }
  if (f & (GLSPR_TRANSLUCENT | GLSPR_ADDITIVE | GLSPR_SUBTRACTIVE)) {
    glh_SetLightAlpha(sp->light, sp->alpha);
    // The usual 0.5 threshold would discard every texel of a sprite with an alpha below one half,
    // so it is lowered here.
    gl.AlphaFunc(GL_GEQUAL, 0.01f);
    if (f & GLSPR_TRANSLUCENT) return true;
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Without the reverse-subtract equation subtractive things draw
    // additively.
    if ((f & GLSPR_SUBTRACTIVE) && glh_reversesubtract && gl.BlendEquation)
      gl.BlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    return true;
  }
  glh_SetLight(sp->light);
  return false;
}

void glh_RestoreSpriteStyle(const glsprite_t* sp) {
  if (sp->flags & GLSPR_STYLES) {
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.5f);
    // This mirrors the precedence in glh_SetSpriteStyle: the blend equation was changed only if
    // neither shadow nor translucent was chosen first. The two conditions have to change together,
    // or later drawing would keep subtracting.
    if ((sp->flags & GLSPR_SUBTRACTIVE) && !(sp->flags & (GLSPR_SHADOW | GLSPR_TRANSLUCENT)) &&
        glh_reversesubtract && gl.BlendEquation)
      gl.BlendEquation(GL_FUNC_ADD);
  }
  gl.Color3f(1, 1, 1);
}

uint32_t glh_VoxelAngle(int32_t angleoffset, int32_t spinspeed, double t) {
  // 11930464 is a full turn of 2^32 divided by 360, rounded down, so an offset of 90 degrees gives
  // 1073741760, 64 short of a quarter turn. The unsigned arithmetic wraps, which makes the
  // negation a turn the other way.
  const uint32_t a = uint32_t(angleoffset) * 11930464u;
  if (spinspeed == 0) return 0u - a;
  // At 35 tics a second, t = 35 with a speed of 90 gives 90 degrees, or 1073741824. fmod keeps the
  // sign of its input, so a negative remainder is moved into 0 to 360 before the conversion.
  double degrees = std::fmod(t / 35.0 * double(spinspeed), 360.0);
  if (degrees < 0) degrees += 360.0;
  const uint32_t spin = uint32_t(int64_t(std::nearbyint(degrees * 11930464.708333)) & 0xFFFFFFFF);
  return spin - a;
}

// Tries one special path and falls back to the billboard when it reports that nothing was drawn.
// Models come before voxels: a sprite whose model path fails becomes a billboard and doesn't try
// its voxels. Sprites in fog sectors switch to white fog first, and the normal fog returns on
// every path.
void glh_DrawSprite(glsprite_t* sp) {
  const mobj_t* t = sp->mo;
  const sector_t* s = t && t->subsector ? t->subsector->sector : nullptr;
  const bool fog = s && (s->flags & SF_FOG);
  if (fog) glh_SetWhiteFog();
  bool drawn = false;
  if (gl_drawmodels && sp->models && glspritepaths.DrawModels)
    drawn = glspritepaths.DrawModels(sp);
  else if (gl_drawvoxels && sp->voxels && glspritepaths.DrawVoxels)
    drawn = glspritepaths.DrawVoxels(sp);
  if (!drawn) {
    glh_PushSpriteLightmap(sp);
    gl.PushMatrix();
    gl.Translatef(sp->x, sp->y, sp->z);
    // Undoing the camera's yaw alone turns the billboard towards the viewer and keeps it upright
    // when the view tilts.
    gl.Rotatef(glcamera.inverseyaw, 0, 1, 0);
    // The halo draws with its own texture and blending, so it has to come before the sprite's bind
    // and style, which would otherwise be overwritten.
    glh_DrawHalo(sp);
    if (glspritetextures.BindPatch) glspritetextures.BindPatch(sp->texture, sp->colorvariant);
    glh_SetSpriteStyle(sp);
    // A dropped thing is moved slightly off the plane of other billboards at the same spot, so
    // that they don't compete at equal depth.
    const float d = t && (t->flags & MF_DROPPED) ? -0.04f : 0.0f;
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.TexCoord2f(sp->ul, sp->vt);
    gl.Vertex3f(sp->x1, sp->y1, d);
    gl.TexCoord2f(sp->ur, sp->vt);
    gl.Vertex3f(sp->x2, sp->y1, d);
    gl.TexCoord2f(sp->ul, sp->vb);
    gl.Vertex3f(sp->x1, sp->y2, d);
    gl.TexCoord2f(sp->ur, sp->vb);
    gl.Vertex3f(sp->x2, sp->y2, d);
    gl.End();
    gl.PopMatrix();
    glh_PopSpriteLightmap();
    glh_RestoreSpriteStyle(sp);
  }
  if (fog) glh_SetFog();
}

void glh_DrawWeapon(int32_t lump, const glweaponplacement_t& w, int32_t lightlevel) {
  if (!glspritetextures.SetupLumpPatch) return;
  gltexture_t* tex = glspritetextures.SetupLumpPatch(firstspritelump + lump, true);
  glpatchinfo_t p;
  if (!PatchOf(tex, p)) return;
  if (glspritetextures.BindPatch) glspritetextures.BindPatch(tex, 11);
  const double s = double(w.scale) / 65536.0;
  // With a centre of 240, a texturemid of 100 and a scale of 2, the top is at 240 - 200 = 40; a
  // picture 100 high then ends at 40 + 200 + 1 = 241. The extra row closes gaps left by rounding.
  const int32_t top = viewwindowy + glspriteview.centery - int32_t(std::nearbyint(double(w.texturemid) / 65536.0 * s));
  const int32_t bottom = top + int32_t(std::nearbyint(s * p.realheight)) + 1;
  const int32_t left = viewwindowx + w.x1, right = viewwindowx + w.x2;
  const float u = float(p.usedwidth) / float(p.texwidth), v = float(p.usedheight) / float(p.texheight);
  const mobj_t* mo = w.mo;
  bool styled = false;
  if (mo && (mo->flags & MF_SHADOW)) {
    gl.BlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.1f);
    gl.Color4f(0.2f, 0.2f, 0.2f, 0.33f);
    styled = true;
  } else if (mo && ((mo->flags_ex & MF_EX_TRANSPARENT) || mo->renderstyle == mrs_translucent)) {
    glh_SetLightAlpha(glh_LightValue(lightlevel), float(default_transparent_filter_percent) / 100.0f);
    styled = true;
  } else {
    glh_SetLight(glh_LightValue(lightlevel));
  }
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.TexCoord2f(0, 0);
  gl.Vertex2i(left, top);
  gl.TexCoord2f(0, v);
  gl.Vertex2i(left, bottom);
  gl.TexCoord2f(u, 0);
  gl.Vertex2i(right, top);
  gl.TexCoord2f(u, v);
  gl.Vertex2i(right, bottom);
  gl.End();
  if (styled) {
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.5f);
  }
  gl.Color3f(1, 1, 1);
}

namespace glbuild {

// The shared sprite-lump tables from this program's lump range: each
// picture's width and offsets from its header.
void FillSpriteLumpTables() {
  ::firstspritelump = glbuild::firstspritelump;
  ::lastspritelump = glbuild::lastspritelump;
  ::numspritelumps = glbuild::numspritelumps;
  // A negative count is treated as zero; converted directly to size_t it would become an enormous
  // table size.
  const size_t n = size_t(std::max(::numspritelumps, 0));
  spritewidth.assign(n, 0);
  spriteoffset.assign(n, 0);
  spritetopoffset.assign(n, 0);
  spritevalid.assign(n, 0);
  // The range may hold several marked groups, and lumps between an end marker and the next start
  // marker are not sprites. Skipped lumps keep their zeroed entries, so an index is still the lump
  // number less firstspritelump.
  bool inside = true;
  for (int32_t i = 0; i < ::numspritelumps; i++) {
    const int32_t lump = ::firstspritelump + i;
    const std::string name = char8tostring(W_GetNameForNum(lump));
    if (name == "S_START" || name == "SS_START" || name == "S_END" || name == "SS_END") {
      inside = name == "S_START" || name == "SS_START";
      continue;
    }
    if (!inside || W_LumpLength(lump) < 8) continue;
    const auto* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
    if (!p) continue;
    // The header's words are signed 16-bit little-endian values: the bytes FE FF read as -2. Width
    // is at byte 0 and the offsets are at 4 and 6, hence the minimum length of 8.
    const auto word = [p](int k) { return int32_t(int16_t(uint16_t(p[k] | p[k + 1] << 8))); };
    spritewidth[size_t(i)] = word(0) << FRACBITS;
    spriteoffset[size_t(i)] = word(4) << FRACBITS;
    spritetopoffset[size_t(i)] = word(6) << FRACBITS;
    spritevalid[size_t(i)] = 1;
  }
}

// The lump tables come first, so that they and the lump range are in place before the definitions
// are built. Clearing the sets of warned names lets each warning appear again after a restart.
void R_InitSprites(const int32_t* namelist) {
  FillSpriteLumpTables();
  R_InitSpriteNoClipArray();
  missingframewarnings.clear();
  funnyrotationwarnings.clear();
  R_InitSpriteDefinitions(namelist);
}

void R_ShutDownSprites() {
  R_FreeSpriteDefinitions();
  for (glvissprite_t** chunk : visspritechunks) {
    // The zone blocks are freed while the slots that own them still exist; only then may the chunk
    // be deleted.
    for (int32_t i = 0; i < VISSPRITECHUNK; i++)
      if (chunk[i]) Z_Free(chunk[i]);
    delete[] chunk;
  }
  visspritechunks.clear();
  numglvissprites = 0;
  maxglvisspriteallocated = -1;
}

void R_ResetVisSprites() {
  numglvissprites = 0;
  // With the maximum at -1, each index is allocated afresh on its next use. Nothing is freed here,
  // because the level's blocks are already gone.
  maxglvisspriteallocated = -1;
}

void R_ClearSprites() {
  numglvissprites = 0;
  // Raising the mark makes every thing's stamp out of date at once, without a walk over the
  // things. The records stay allocated for reuse.
  renderviewcount++;
}

// Hands out the next record, reset to its defaults since it may hold an earlier frame's thing.
// Index 130 is slot 2 of chunk 1. The count grows by one at a time, so at most one chunk is
// missing, and its slots start as null.
glvissprite_t* R_AllocVisSprite() {
  const int32_t n = numglvissprites;
  if (n / VISSPRITECHUNK >= int32_t(visspritechunks.size()))
    visspritechunks.push_back(new glvissprite_t* [VISSPRITECHUNK]());
  glvissprite_t*& slot = visspritechunks[size_t(n / VISSPRITECHUNK)][n % VISSPRITECHUNK];
  if (n > maxglvisspriteallocated || !slot) {
    Z_Malloc(int32_t(sizeof(glvissprite_t)), ZT_LEVEL, &slot);
    if (n > maxglvisspriteallocated) maxglvisspriteallocated = n;
  }
  numglvissprites++;
  *slot = glvissprite_t{};
  return slot;
}

void R_AddSectorSprites(sector_t* sector) {
  // Several subsectors can lead to the same sector; the validcount mark lets the first one add the
  // things and turns the others away.
  if (!sector || sector->validcount == validcount) return;
  sector->validcount = validcount;
  for (mobj_t* thing = sector->thinglist; thing; thing = thing->snext) glbuild::R_ProjectSprite(thing);
}

// Decides whether a thing can be seen, picks its picture for the viewing angle and passes the
// result to glh_AddSprite. The player's own body is left out unless the chase camera is on.
void R_ProjectSprite(mobj_t* thing) {
  if (viewplayer && thing == viewplayer->mo && !chasecamera) return;
  if (thing->renderstamp == renderviewcount) return;
  if (thing->flags2_ex & MF2_EX_DONTDRAW) return;
  // A thing can arrive both from its sector and from the search around the view. Stamping it
  // before the visibility tests means that a rejected thing isn't tested twice in a frame.
  thing->renderstamp = renderviewcount;

  const glspriteview_t& v = glspriteview;
  const fixed_t trx = thing->x - viewx, try_ = thing->y - viewy;
  const fixed_t tz = FixedMul(trx, v.viewcos) + FixedMul(try_, v.viewsin);
  const bool forced = Forced(thing);
  const state_t* st = thing->state;
  // A steep look, or a state with lights, models or voxels, turns culling off, because the flat
  // column test no longer tells what is visible.
  const bool culling =
      std::abs(v.lookdir) < 35 && !(st && (st->dynamiclights || st->models || st->voxels));
  if (culling && tz < (forced ? -0x7C0000 : 0x40000)) return;
  // The scale is projection over depth: 160 over 320 units gives 0.5. Without culling the depth
  // can be negative, and the scale test below then drops things that are not drawn as models or
  // voxels.
  const fixed_t xscale = FixedDiv(v.projection, tz);
  if (!forced && xscale <= 0) return;
  const fixed_t tx = FixedMul(trx, v.viewsin) - FixedMul(try_, v.viewcos);
  // Rejects things more than four times as far to the side as ahead. The 64-bit product keeps four
  // times a large depth from overflowing.
  if (culling && std::abs(int64_t(tx)) > int64_t(tz) * 4) return;

  const spriteframe_t* frame = FrameOf(thing);
  if (!frame) {
    I_DevError("R_ProjectSprite(): Sprite for \"%s\" is NULL.\r\n", ThingName(thing));
    return;
  }
  const angle_t a = R_PointToAngle(thing->x, thing->y) - thing->angle;
  const int32_t entry = R_SpriteRotationEntry(frame, a, ThingNameView(thing));
  const int32_t pic = frame->lump[entry];
  // The picture index is used directly in the width and offset tables below, so it has to lie
  // inside them.
  if (pic < 0 || pic >= ::numspritelumps) return;
  // The frame's mirroring and the thing's own flip cancel each other when both are set.
  const bool flip = (frame->flip[entry] != 0) != ((thing->flags3_ex & MF3_EX_FLIPSPRITE) != 0);

  const fixed_t s = thing->scale;
  const fixed_t offs = FixedMul(spriteoffset[size_t(pic)] + (thing->spritedx << FRACBITS), s);
  const int32_t x1 = ScreenColumn(tx - offs, xscale);
  const int32_t x2 = ScreenColumn(tx - offs + FixedMul(spritewidth[size_t(pic)], s), xscale) - 1;
  if (culling && !forced && (x1 > viewwidth || x2 < 0)) return;
  // x2 is the last column covered, so x2 < x1 means the picture is less than a column wide.
  if (!forced && x2 < x1) return;

  glvissprite_t* vis = R_AllocVisSprite();
  vis->scale = xscale;
  vis->lump = pic;
  vis->thingflags = int32_t(thing->flags);
  vis->extraflags = int32_t(((st ? st->flags_ex : 0) | thing->flags_ex) & 0x3F);
  vis->thing = thing;
  vis->flip = flip ? 1 : 0;
  vis->spritescale = s;
  const sector_t* sec = thing->subsector ? thing->subsector->sector : nullptr;
  vis->fog = sec && (sec->flags & SF_FOG) ? 1 : 0;
  glh_AddSprite(vis);
}

bool R_ProjectNearbyThing(mobj_t* thing) {
  // The result is true even for a skipped thing, so that the blockmap search continues with the
  // next one.
  if (thing->state && (thing->state->models || thing->state->voxels)) glbuild::R_ProjectSprite(thing);
  return true;
}

void R_AddNearbyVoxelThings() {
  // Only things drawn as models or voxels reach beyond their own sector.
  if (gl_drawmodels || gl_drawvoxels) P_BlockThingsAround(viewx, viewy, 384 * FRACUNIT, R_ProjectNearbyThing);
}

void R_DrawWeaponSprite(const psprite_t& psp) {
  if (!viewplayer || !psp.state) return;
  const int32_t sprite = psp.state->sprite;
  const int32_t framenum = psp.state->frame & FF_FRAMEMASK;
  if (sprite < 0 || sprite >= numsprites || framenum >= sprites[sprite].numframes) return;
  const int32_t pic = sprites[sprite].spriteframes[framenum].lump[0];
  if (pic < 0 || pic >= ::numspritelumps) return;
  const glspriteview_t& v = glspriteview;
  mobj_t* mo = viewplayer->mo;
  fixed_t tx = psp.sx - spriteoffset[size_t(pic)] - 160 * FRACUNIT;
  if (mo) tx -= mo->spritedx << FRACBITS;
  const uint8_t look = uint8_t(viewplayer->lookdir2);
  // The look byte is signed around two zeros: 0 and 255 both mean straight ahead, and 254 gives
  // -1. A value of 10 in a view 640 wide moves the overlay by 10 / 40 * 640 = 160 columns.
  const int32_t d = look < 128 ? look : look - 255;
  const int64_t lookshift = int64_t((int64_t(d) << FRACBITS) / 40) * viewwidth;
  const auto column = [&](fixed_t x) {
    return int32_t((int64_t(v.centerx) * FRACUNIT + ((int64_t(x) * v.weaponxscale) >> FRACBITS) + lookshift) >>
                   FRACBITS);
  };
  const int32_t x1 = column(tx);
  const int32_t x2 = column(tx + spritewidth[size_t(pic)]) - 1;
  if (x1 > viewwidth || x2 < 0) return;
  glweaponplacement_t w;
  w.x1 = x1 < 0 ? 0 : x1;
  w.x2 = x2 > viewwidth - 1 ? viewwidth - 1 : x2;
  w.scale = v.weaponyscale;
  // Overlay positions use a 320 by 200 screen, so 100 is its middle row: an sy of 32 with a top
  // offset of 0 puts the picture's top 68 units above the centre.
  w.texturemid = spritetopoffset[size_t(pic)] - psp.sy + 100 * FRACUNIT;
  if (mo) w.texturemid += mo->spritedy << FRACBITS;
  if (screenblocks > 10) {
    const std::string name = char8tostring(W_GetNameForNum(::firstspritelump + pic));
    // A smaller texturemid moves the picture down, here by 10 units for these two pictures at the
    // largest view sizes.
    if (name == "FISGA0" || name == "BOMGA0") w.texturemid -= 10 * FRACUNIT;
  }
  w.mo = mo;
  int32_t light = 255;
  // A fixed colormap or a full-bright frame keeps the light at 255. Otherwise a step of extra
  // light adds 16, half of what it adds for things in the scene.
  if (!viewplayer->fixedcolormap && !(psp.state->frame & FF_FULLBRIGHT)) {
    const sector_t* sec = mo && mo->subsector ? mo->subsector->sector : nullptr;
    light = (sec ? sec->lightlevel : 255) + 16 * glh_ExtraLight();
  }
  glh_DrawWeapon(pic, w, light);
}

void R_DrawPlayerSprites() {
  if (glspriteview.viewangleoffset != 0 || chasecamera || !viewplayer || !viewplayer->mo) return;
  // Overlays are drawn in array order, so a later one covers an earlier one.
  for (int32_t i = 0; i < NUMPSPRITES; i++)
    if (viewplayer->psprites[i].state) R_DrawWeaponSprite(viewplayer->psprites[i]);
}

}  // namespace glbuild

namespace {

// The dome's picture: the level's sky texture through the walls' seam to
// the texture manager.
void BindSkyTexture() {
  if (glscenehooks.ForgetBoundTexture) glscenehooks.ForgetBoundTexture();
  const int32_t sky = glh_SurfaceSkyTexture();
  // Without a valid sky texture nothing is bound, and the dome is drawn with whatever texture
  // state is current.
  if (sky > 0) glh_SurfaceBindWall(glh_SurfaceWallTexture(sky));
}

bool PatchInfo(const gltexture_t* t, glpatchinfo_t& p) {
  if (!t) return false;
  p.usedwidth = t->usedwidth, p.usedheight = t->usedheight;
  p.texwidth = t->pow2width, p.texheight = t->pow2height;
  p.leftoffset = t->leftoffset, p.topoffset = t->topoffset;
  p.realwidth = t->realwidth, p.realheight = t->realheight;
  return true;
}

}  // namespace

namespace {

// The frame's reset of the sprite list, with the view constants of this
// frame taken from the OpenGL view state.
void ClearFrameSprites() {
  // These values are copied once, before the walk, so every projection and weapon overlay of the
  // frame works with the same view.
  glspriteview.projection = glprojection;
  glspriteview.centerx = glcenterx;
  glspriteview.centery = glcentery;
  glspriteview.centerxfrac = glcenterxfrac;
  glspriteview.viewcos = glviewcos;
  glspriteview.viewsin = glviewsin;
  glspriteview.lookdir = glabslookdir;
  glspriteview.weaponxscale = glweaponxscale;
  glspriteview.weaponyscale = glweaponyscale;
  glbuild::R_ClearSprites();
}

}  // namespace

void GL_RegisterSceneThingsShutDown() {
  // The renderer's shut-down frees the sprite frames and the vissprite pool,
  // the light-boost table, and the OpenGL companions started by glh_Init.
  glrendererparts.ShutDownSprites = glbuild::R_ShutDownSprites;
  glrendererparts.ShutDownLightBoost = glbuild::R_ShutDownLightBoost;
  glrendererparts.FreeSkyDome = glh_FreeSkyDome;
  glrendererparts.DynamicLightsDone = glbuild::R_DynamicLightsDone;
  glrendererparts.ShutDownShadowLights = glh_ShutDownShadowLights;
  glrendererparts.ShutDownLightmaps = glh_ShutDownLightmaps;
}

void GL_RegisterLightBoost() {
  // The renderer's data build the light-boost table first; its command
  // comes with the renderer's own.
  glbuild::gldatahooks.initlightboosttable = glbuild::R_InitLightBoostTable;
  glrendererparts.RegisterCommands = glbuild::R_RegisterLightBoostCommand;
}

void GL_RegisterSceneThings() {
  // The precaches of the level's textures and lumps walk the sprite
  // definitions' frames.
  // A new level allocates its vissprite records again (the old ones went
  // with the level's blocks), and forgets the point grid that went with
  // them until the set-up builds the new one.
  glbuild::gldatahooks.resetlevelcaches = [] {
    glbuild::R_ResetVisSprites();
    R_ClearPointInSubsectorGrid();
  };
  glbuild::gldatahooks.numspritedefs = [] { return sprites ? numsprites : 0; };
  glbuild::gldatahooks.spriteframecount = [](int32_t sprite) {
    return sprites && sprite >= 0 && sprite < numsprites ? sprites[sprite].numframes : 0;
  };
  glbuild::gldatahooks.spriteframelump = [](int32_t sprite, int32_t frame, int32_t rotation) {
    // -1 tells the precache that there is no lump. A negative rotate marks a frame that was not
    // defined, so its lump entries are not to be used.
    if (!sprites || sprite < 0 || sprite >= numsprites || rotation < 0 || rotation >= MAXSPRITEROTATIONS) return -1;
    const spritedef_t& def = sprites[sprite];
    if (!def.spriteframes || frame < 0 || frame >= def.numframes) return -1;
    const spriteframe_t& f = def.spriteframes[frame];
    return f.rotate < 0 ? -1 : f.lump[rotation];
  };
  glviewhooks.ClearSprites = ClearFrameSprites;
  glviewhooks.AddNearbyVoxelThings = glbuild::R_AddNearbyVoxelThings;
  glh_BindSkyTexture = BindSkyTexture;
  glspritetextures.SetupLumpPatch = glh_SetupLumpPatch;
  glspritetextures.PatchInfo = PatchInfo;
  glspritetextures.BindPatch = glh_BindPatch;
  glspritepaths.DrawModels = glh_DrawModels;
  glspritepaths.DrawVoxels = glh_DrawVoxels;
  glscenedrawers.DrawSprite = glh_DrawSprite;
  glwalkadders.AddSectorSprites = glbuild::R_AddSectorSprites;
  glscenehooks.DrawSkyDome = glh_DrawSkyDome;
  glscenehooks.ClearVisibleLights = glh_ClearVisibleLights;
  glscenehooks.SortLights = glh_SortLights;
  glscenehooks.DrawCoronas = glh_DrawCoronas;
  glscenehooks.DrawPlayerWeapons = glbuild::R_DrawPlayerSprites;
  glcompanions.buildskydome = glh_BuildSkyDome;
  GL_RegisterSceneThingsShutDown();
  GL_RegisterLightBoost();
  glcompanions.initdynamiclights = glbuild::R_InitDynamicLights;
  glcompanions.initshadowlights = glh_InitShadowLights;
  glcompanions.initlightmaps = glh_InitLightmaps;
  glscenehooks.BeginLightmap = glh_BeginLightmap;
  glscenehooks.EndLightmap = glh_EndLightmap;
  glscenehooks.SuspendLightmap = glh_SuspendLightmap;
  glscenehooks.ResumeLightmap = glh_ResumeLightmap;
  // The hooks start from their defaults and only the sprite start-up is filled in; its wrapper
  // supplies the name list, as the hook takes no arguments.
  rendererhooks_t hooks;
  hooks.R_InitSprites = [] { glbuild::R_InitSprites(spritenames); };
  P_SetRendererHooks(hooks);
}
