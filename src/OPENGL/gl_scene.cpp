/*
 * Collects the walls, flats and sprites of one view in growing lists and plays them back through
 * the glscenedrawers callbacks. glh_StartDrawLists has to run before a frame's appends; each new
 * record is then reported to glh_AddDrawGroup, which merges neighbours into runs stamped with
 * glframemarker. The passes find records through these runs, so a record in no run is not drawn,
 * except when more than 1000 sprites are drawn straight from their list. Level preparation, the
 * screen tint and the view's pitch and window are worked out here too.
 */
#include "OPENGL/gl_scene.h"

#include <algorithm>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_state.h"
#include "game/g_game.h"
#include "play/d_player.h"

gldrawlist_t<glwall_t> glwalls;
gldrawlist_t<glflat_t> glflats;
gldrawlist_t<glsprite_t> glsprites;
gldrawlist_t<gldrawgroup_t> gldrawgroups;
uint8_t glframemarker = 0;
bool glskyseen = false;
float glscreentint[4] = {0, 0, 0, 0};
int32_t gllastpalette = 0;
glscenedrawers_t glscenedrawers;

namespace {

// Room for one more record at index `at`. The zone clears the pointer when
// the level's blocks go, and the list starts again from nothing.
template <typename T>
void Reserve(gldrawlist_t<T>& list, int32_t at, int32_t step) {
  if (!list.items) list.capacity = 0;
  if (at < list.capacity) return;
  // One step is enough only while `at` is below capacity + step. Growing may move the block, so a
  // record pointer from an earlier append must not be kept across the next one.
  list.capacity += step;
  list.items = static_cast<T*>(Z_Realloc(list.items, list.capacity * int32_t(sizeof(T)), ZT_LEVEL, &list.items));
}

template <typename T>
T* Append(gldrawlist_t<T>& list) {
  Reserve(list, list.count, 128);
  // Slots are reused from frame to frame, so the record is set back to its defaults before the
  // caller fills it.
  T* item = &list.items[list.count++];
  *item = T{};
  return item;
}

// The groups of this frame, from the current one down to the first.
template <typename F>
void ForGroups(uint8_t kind, F&& f) {
  if (!gldrawgroups.items) return;
  // The count is the index of the current group, not a number of groups, so that slot is visited
  // too. In a frame without appends slot 0 still carries an older marker and is skipped.
  for (int32_t g = std::min(gldrawgroups.count, gldrawgroups.capacity - 1); g >= 0; g--) {
    const gldrawgroup_t& group = gldrawgroups.items[g];
    if (group.kind == kind && group.marker == glframemarker) f(group);
  }
}

// The same from the first group (the nearest) to the current one.
template <typename F>
void ForGroupsNearFirst(uint8_t kind, F&& f) {
  if (!gldrawgroups.items) return;
  const int32_t last = std::min(gldrawgroups.count, gldrawgroups.capacity - 1);
  for (int32_t g = 0; g <= last; g++) {
    const gldrawgroup_t& group = gldrawgroups.items[g];
    if (group.kind == kind && group.marker == glframemarker) f(group);
  }
}

}  // namespace

glwall_t* glh_NewWall() { return Append(glwalls); }
glflat_t* glh_NewFlat() { return Append(glflats); }
glsprite_t* glh_NewSprite() { return Append(glsprites); }

// Must follow each append at once: extending a run only raises its count and ignores index. Walls
// 0 and 1, flat 0, then wall 2 give the runs {walls, first 0, count 2}, {flats, 0, 1} and {walls,
// 2, 1}.
void glh_AddDrawGroup(uint8_t kind, int32_t index) {
  gldrawlist_t<gldrawgroup_t>& l = gldrawgroups;
  if (!l.items || l.count >= l.capacity) {
    Reserve(l, l.count, 64);
    l.items[l.count] = {kind, 1, index, glframemarker};
    return;
  }
  gldrawgroup_t* group = &l.items[l.count];
  // A slot left from an earlier frame is made empty first, otherwise this frame's first item would
  // extend the old run.
  if (group->marker != glframemarker) {
    group->kind = GDG_NONE;
    group->marker = glframemarker;
  }
  if (group->kind == kind) {
    group->count++;
    return;
  }
  if (group->kind != GDG_NONE) {
    l.count++;
    Reserve(l, l.count, 64);
  }
  // Goes through l.items again, because Reserve may have moved the block that `group` points into.
  l.items[l.count] = {kind, 1, index, glframemarker};
}

namespace {

// A list's block still alive (a level prepared again by its first frame)
// is freed; the level's end has already freed and cleared the others.
template <typename T>
void ResetList(gldrawlist_t<T>& list) {
  if (list.items) Z_Free(list.items);
  list = {};
}

}  // namespace

void glh_ResetDrawLists() {
  ResetList(glwalls);
  ResetList(glflats);
  ResetList(glsprites);
  ResetList(gldrawgroups);
}

glscenelevelhooks_t glscenelevelhooks;

int32_t glh_SkyTextureFromSectors() {
  for (int32_t i = 0; i < numsectors; i++) {
    const uint32_t sky = uint32_t(sectors[i].sky);
    if (!(sky & 0x80000000u)) continue;
    const uint32_t line = sky & 0x7FFFFFFFu;
    if (line >= uint32_t(numlines)) continue;
    const int32_t side = lines[line].sidenum[0];
    if (side < 0 || side >= numsides) continue;
    return sides[side].toptexture;
  }
  return -1;
}

void glh_PreprocessLevel() {
  const glscenelevelhooks_t& h = glscenelevelhooks;
  glh_ResetSectorFields();
  const int32_t sky = glh_SkyTextureFromSectors();
  if (sky >= 0 && h.SetSkyTexture) h.SetSkyTexture(sky);
  if (h.PrecacheWanted && h.PrecacheWanted() && h.PrecacheLevelTextures) h.PrecacheLevelTextures();
  if (h.PreprocessSectors) h.PreprocessSectors();
  glh_ResetDrawLists();
  if (glscenehooks.PointFlatArrays) glscenehooks.PointFlatArrays();
}

void glh_FreeLevelTextures() {
  const glscenelevelhooks_t& h = glscenelevelhooks;
  if (h.DeleteRecordTextures) h.DeleteRecordTextures();
  if (h.FreeWallTextures) h.FreeWallTextures();
  if (h.FreeLumpTextures) h.FreeLumpTextures();
  if (h.FreeModelTextures) h.FreeModelTextures();
}

void glh_StartDrawLists() {
  // Old groups are not erased; the new marker is what makes them stale. The blocks and capacities
  // stay for reuse.
  glframemarker++;
  glwalls.count = glflats.count = glsprites.count = 0;
  gldrawgroups.count = 0;
  glskyseen = false;
}

void glh_SetPalette(int32_t p) {
  // Numbers above 22 fold back, so 25 gives the tint of 3. Only the folded number is remembered
  // for later negative calls.
  if (p > 22) p -= 22;
  float t[4] = {0, 0, 0, 0};
  if (p < 0) p = gllastpalette;
  gllastpalette = p;
  if (p >= 1 && p <= 8) {
    t[0] = float(p) / 2;
    t[3] = float(p) / 10;
  } else if (p >= 9 && p <= 12) {
    const float q = float(p - 8);
    t[0] = q;
    t[1] = 0.8f * q;
    t[2] = 0.1f * q;
    t[3] = q / 11;
  } else if (p == 13) {
    t[0] = 0.4f;
    t[1] = 1.0f;
    t[3] = 0.2f;
  } else if (p >= 14) {
    t[1] = float(p - 13) / 2;
    t[3] = float(p - 13) / 10;
  }
  // The ramps run past 1 and are cut here: palette 3 gives red 1.5, stored as 1, with alpha 0.3.
  for (int32_t i = 0; i < 4; i++) glscreentint[i] = std::min(t[i], 1.0f);
}

float glh_ScenePitch() {
  if (!zaxisshift) return 0;
  const int32_t p = displayplayer >= 0 && displayplayer < MAXPLAYERS ? displayplayer : 0;
  const float pitch = -float(players[p].lookdir) / 32.0f;
  return pitch > 45 ? 45 : pitch;
}

glsceneview_t glh_SceneView(int32_t blocks, int32_t screenheight, int32_t wx, int32_t wy, int32_t ww, int32_t wh) {
  // Below 10 blocks the height is rounded down to a multiple of 8: 9 blocks of 600 rows give 540,
  // then 536.
  const int32_t h = blocks >= 10 ? screenheight : (blocks * screenheight / 10) & ~7;
  glsceneview_t v{};
  // Centres the viewport on the window even when it is taller. With 480 rows, 10 blocks, wy 0 and
  // wh 400, it starts at row 40 and the scissor box at 80; both have their centre at row 280.
  v.viewport = {wx, screenheight - (h + wy - (h - wh) / 2), ww, h};
  v.scissor = blocks <= 10;
  if (v.scissor) v.scissorbox = {wx, screenheight - wh - wy, ww, wh};
  return v;
}

void glh_DrawFlatGroups() {
  glh_BeginOpaquePass();
  ForGroupsNearFirst(GDG_FLATS, [](const gldrawgroup_t& g) {
    const int32_t last = std::min(g.first + g.count, glflats.count);
    for (int32_t i = g.first; i < last; i++)
      if (glscenedrawers.DrawFlat) glscenedrawers.DrawFlat(&glflats.items[i]);
  });
  glh_EndOpaquePass();
}

void glh_DrawSolidWalls() {
  glh_BeginOpaquePass();
  ForGroupsNearFirst(GDG_WALLS, [](const gldrawgroup_t& g) {
    const int32_t last = std::min(g.first + g.count, glwalls.count);
    for (int32_t i = g.first; i < last; i++) {
      glwall_t& w = glwalls.items[i];
      // Blended walls of these kinds are left to glh_DrawWalls, which selects by kind alone.
      if (w.kind >= 1 && w.kind <= GL_LASTSOLIDWALLKIND && !w.blend && glscenedrawers.DrawWall)
        glscenedrawers.DrawWall(&w, false);
    }
  });
  glh_EndOpaquePass();
}

void glh_DrawWalls(int32_t kinds, bool secondpass, int32_t firstkind) {
  ForGroups(GDG_WALLS, [kinds, secondpass, firstkind](const gldrawgroup_t& g) {
    int32_t drawn = 0;
    // Rescans the run once for each kind, and stops early when every wall in it has been drawn:
    // kinds 1, 1, 2 need no scan after 2.
    for (int32_t k = firstkind; k <= kinds && drawn < g.count; k++) {
      // The sky pieces count to the sky in the frame split.
      const framestage_t stage = k >= 8 ? FS_Enter(fs_sky) : fs_other;
      if (k >= 8) glh_SkyWallsBegin();
      for (int32_t i = g.first + g.count - 1; i >= g.first; i--) {
        if (i >= glwalls.count || glwalls.items[i].kind != k) continue;
        if (glscenedrawers.DrawWall) glscenedrawers.DrawWall(&glwalls.items[i], secondpass);
        drawn++;
      }
      if (k >= 8) {
        glh_SkyWallsEnd();
        // Gives the frame split back the stage that was current before the sky pieces.
        FS_Enter(stage);
      }
    }
  });
}

void glh_DrawSprites() {
  if (glsprites.count > 1000) {
    for (int32_t i = 0; i < glsprites.count; i++)
      if (glscenedrawers.DrawSprite) glscenedrawers.DrawSprite(&glsprites.items[i]);
    return;
  }
  // Farthest first (smallest scale key) within each group, and on equal
  // keys the one nearer the group's end first: a sort of the group's
  // records, in a buffer kept from frame to frame.
  static std::vector<glsprite_t*> order;
  // A group never holds more than the sorted path's thousand: room for
  // them once, and no frame allocates.
  if (order.capacity() < 1000) order.reserve(1000);
  ForGroups(GDG_SPRITES, [](const gldrawgroup_t& g) {
    const int32_t last = std::min(g.first + g.count, glsprites.count);
    order.clear();
    for (int32_t i = g.first; i < last; i++) order.push_back(&glsprites.items[i]);
    std::sort(order.begin(), order.end(), [](const glsprite_t* a, const glsprite_t* b) {
      // Comparing addresses settles ties, since std::sort keeps no order among equals. Scales 5,
      // 9, 5 are drawn third, first, second.
      return a->scale != b->scale ? a->scale < b->scale : a > b;
    });
    for (glsprite_t* s : order) {
      if (glscenedrawers.DrawSprite) glscenedrawers.DrawSprite(s);
      s->drawn = true;
    }
  });
}
