#include "OPENGL/gl_bsp.h"

#include <vector>

#include "Base/i_io.h"
#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_clipper.h"
#include "play/p_maputl.h"
#include "play/p_slopes.h"
#include "play/p_mobj.h"
#include "renderer/r_geometry.h"
#include "renderer/r_sectorlook.h"

glwalkadders_t glwalkadders;
sector_t* glfrontsector = nullptr;
glvisplane_t* glfloorplane = nullptr;
glvisplane_t* glceilingplane = nullptr;
seg_t* glcurline = nullptr;
sector_t* glviewsector = nullptr;
glwalkstats_t glwalkstats;

namespace {

// Box positions by where the view lies (columns left of, over, right of
// the box; rows above, over, below): the two corners that span the box as
// seen from there, as indexes of the box (0 top, 1 bottom, 2 left, 3 right)
// in x, y order. Position 5 is inside the box.
constexpr int32_t boxcorners[12][4] = {
    {3, 0, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 0}, {0, 0, 0, 0}, {2, 0, 2, 1}, {0, 0, 0, 0},
    {3, 1, 3, 0}, {0, 0, 0, 0}, {2, 0, 3, 1}, {2, 1, 3, 1}, {2, 1, 3, 0}, {0, 0, 0, 0},
};

sector_t subsectortemp, segbacktemp, segfronttemp;
glvisplane_t floorfill, ceilingfill;

// The walk marks each node it enters with the walk's number: a node
// reached again in one walk is a cycle or a child shared by two nodes, and
// ends that branch. The pending work is a stack of its own, so that a deep
// tree cannot exhaust the program's stack.
std::vector<uint32_t> nodewalk;
uint32_t walknumber = 0;
struct walkstep_t {
  int32_t parent;   // the node whose child this is (-1 for the root)
  uint32_t child;   // a node or subsector number, or the back side to check
  bool checkback;   // check the parent's box on side child first
};
std::vector<walkstep_t> walkstack;
bool warned = false;
const node_t* warnednodes = nullptr;

void BadNode(const char* what, int32_t node, uint32_t child) {
  if (warned && warnednodes == nodes) return;
  warned = true;
  warnednodes = nodes;
  I_Warning("R_RenderBSPNode(): node %d: child %d %s, its branch is not drawn\r\n", node,
            int32_t(child & ~NF_SUBSECTOR), what);
}

// The highest floor (or lowest ceiling) among the sectors beside sec's
// lines, from the last line to the first, front side before back side;
// cached per frame in the sector's fields.
void FindFill(sector_t* sec, bool floor, int32_t& stamp, fixed_t& height, int16_t& light, int16_t& pic) {
  if (stamp == validcount) return;
  stamp = validcount;
  height = floor ? fixed_t(0x80000000) : 2147483647;
  light = 0;
  pic = floor ? sec->floorpic : sec->ceilingpic;
  for (int32_t i = sec->linecount - 1; i >= 0; i--) {
    const line_t* line = sec->lines[i];
    for (const sector_t* other : {line->frontsector, line->backsector}) {
      if (!other || other == sec) continue;
      if (floor ? other->floorheight > height : other->ceilingheight < height) {
        height = floor ? other->floorheight : other->ceilingheight;
        light = other->lightlevel;
        pic = floor ? other->floorpic : other->ceilingpic;
      }
    }
  }
}

// The sector under the view point, down the tree from its root; a branch
// that leads out of range or longer than the tree has nodes (a cycle)
// finds none.
sector_t* ViewSector() {
  if (numsubsectors <= 0) return nullptr;
  if (numnodes <= 0) return subsectors[0].sector;
  uint32_t child = uint32_t(numnodes - 1);
  for (int32_t steps = 0; !(child & NF_SUBSECTOR); steps++) {
    if (steps >= numnodes || int64_t(child) >= numnodes) return nullptr;
    const node_t* node = &nodes[child];
    child = node->children[R_PointOnSide(viewx, viewy, node)];
  }
  const uint32_t n = child == 0xFFFFFFFFu ? 0 : child & ~NF_SUBSECTOR;
  return int64_t(n) < numsubsectors ? subsectors[n].sector : nullptr;
}

glvisplane_t* FillPlane(glvisplane_t& fill, fixed_t height, int32_t light, int32_t pic) {
  fill = glvisplane_t{};
  fill.slopeplane = 0;
  fill.height = height;
  fill.lightlevel = light;
  fill.picnum = pic;
  return &fill;
}

}  // namespace

void glh_ResetWalkWarnings() {
  warned = false;
  warnednodes = nullptr;
}

namespace glbuild {

bool R_CheckBBox(const fixed_t* box) {
  const int32_t boxx = viewx <= box[BOXLEFT] ? 0 : (viewx < box[BOXRIGHT] ? 1 : 2);
  const int32_t boxy = viewy >= box[BOXTOP] ? 0 : (viewy > box[BOXBOTTOM] ? 1 : 2);
  const int32_t pos = boxy * 4 + boxx;
  if (pos == 5) return true;
  const int32_t* c = boxcorners[pos];
  const angle_t angle1 = R_PointToAngleCached(box[c[0]], box[c[1]]);
  const angle_t angle2 = R_PointToAngleCached(box[c[2]], box[c[3]]);
  return glh_ClipperCheckRange(angle2, angle1);
}

bool R_SegIsClosed(const seg_t* seg, sector_t* front, sector_t* back) {
  const sector_t* b = R_FakeFlat(back, &segbacktemp, nullptr, nullptr, true);
  const sector_t* f = R_FakeFlat(front, &segfronttemp, nullptr, nullptr, false);
  const side_t* side = seg->sidedef;
  const int32_t top = side ? side->toptexture : 0;
  const int32_t bottom = side ? side->bottomtexture : 0;
  const bool skyceilings = b->ceilingpic == skyflatnum && f->ceilingpic == skyflatnum;
  if (b->ceilingheight <= f->floorheight) return !(top == 0 || skyceilings);
  if (f->ceilingheight <= b->floorheight) return !(bottom == 0 || skyceilings);
  if (b->floorheight < b->ceilingheight) return false;
  if (b->ceilingheight < f->ceilingheight && top == 0) return false;
  if (b->floorheight > f->floorheight && bottom == 0) return false;
  if (skyceilings) return false;
  if (b->floorpic == skyflatnum && f->floorpic == skyflatnum) return false;
  return true;
}

void R_AddLine(seg_t* seg) {
  glcurline = seg;
  const angle_t angle1 = R_PointToAngle(seg->v1->x, seg->v1->y);
  const angle_t angle2 = R_PointToAngle(seg->v2->x, seg->v2->y);
  // Seen from behind, or spanning half the circle.
  if (angle_t(angle1 - angle2) >= 0x80000000u) return;
  if (!glh_ClipperCheckRange(angle2, angle1)) return;
  if (!seg->backsector) {
    glh_ClipperSafeAddRange(angle2, angle1);
  } else {
    if (seg->backsector == seg->frontsector && seg->sidedef && GL_TextureTranslation(seg->sidedef->midtexture) == 0)
      return;
    if (R_SegIsClosed(seg, glfrontsector, seg->backsector)) glh_ClipperSafeAddRange(angle2, angle1);
  }
  glwalkstats.segs++;
  if (glwalkadders.AddWall) glwalkadders.AddWall(seg);
}

void R_Subsector(int32_t num) {
  subsector_t* sub = &subsectors[num];
  sector_t* sector = sub->sector;
  glwalkstats.subsectors++;
  int16_t floorlight = 0, ceilinglight = 0;
  sector_t* front = R_FakeFlat(sector, &subsectortemp, &floorlight, &ceilinglight, false);
  glfrontsector = front;
  glsectorfields_t& fields = GLSectorFields(sector);
  fields.floorlightlevel = floorlight;
  fields.ceilinglightlevel = ceilinglight;

  const sector_t* heightsec = front->heightsec >= 0 && front->heightsec < numsectors ? &sectors[front->heightsec] : nullptr;
  glfloorplane = glceilingplane = nullptr;
  if (P_FloorHeight(front, viewx, viewy) < viewz || (heightsec && heightsec->ceilingpic == skyflatnum)) {
    uint32_t flags = front->flags;
    if (front->midsec >= 0 && front->midsec < numsectors)
      flags = (flags & ~SF_FOG) | (sectors[front->midsec].flags & SF_FOG);
    glfloorplane = R_FindPlane(front->floorheight, R_SectorFloorPic(front), floorlight, front->floor_xoffs,
                               front->floor_yoffs, int32_t(flags & ~0x42u), 1, front->floorangle, front->flooranglex,
                               front->floorangley, (front->flags & SF_SLOPEDFLOOR) ? front->number : -1);
  }
  if (P_CeilingHeight(front, viewx, viewy) > viewz || front->ceilingpic == skyflatnum ||
      (heightsec && heightsec->floorpic == skyflatnum)) {
    glceilingplane = R_FindPlane(front->ceilingheight, R_SectorCeilingPic(front), ceilinglight, front->ceiling_xoffs,
                                 front->ceiling_yoffs, int32_t(front->flags & ~0x21u), 0, front->ceilingangle,
                                 front->ceilinganglex, front->ceilingangley,
                                 (front->flags & SF_SLOPEDCEILING) ? front->number : -1);
  }

  if (front == sector && front->flags == 0 && front->floorangle == 0 && front->ceilingangle == 0) {
    if (fields.fillfloor || !glfloorplane) {
      FindFill(sector, true, fields.floorfillvalidcount, fields.floorfillheight, fields.floorfilllightlevel,
               fields.floorfillpic);
      if (fields.floorfillheight != fixed_t(0x80000000))
        glfloorplane = FillPlane(floorfill, fields.floorfillheight, fields.floorfilllightlevel, fields.floorfillpic);
    }
    if (fields.fillceiling || !glceilingplane) {
      FindFill(sector, false, fields.ceilingfillvalidcount, fields.ceilingfillheight, fields.ceilingfilllightlevel,
               fields.ceilingfillpic);
      if (fields.ceilingfillheight != 2147483647)
        glceilingplane =
            FillPlane(ceilingfill, fields.ceilingfillheight, fields.ceilingfilllightlevel, fields.ceilingfillpic);
    }
  }

  if (glwalkadders.AddSectorSprites) glwalkadders.AddSectorSprites(sector);

  seg_t* seg = &segs[sub->firstline];
  for (int32_t i = 0; i < sub->numlines; i++, seg++) {
    if (seg->miniseg) continue;
    if (gl_add_all_lines && !(seg->linedef && (seg->linedef->flags & ML_TWOSIDED))) {
      glwalkstats.segs++;
      if (glwalkadders.AddWall) glwalkadders.AddWall(seg);
    } else {
      glbuild::R_AddLine(seg);
    }
  }

  if (glwalkadders.AddSectorFlats) glwalkadders.AddSectorFlats(num, glfloorplane, glceilingplane);
}

namespace {

// The walk from node bspnum down.
void WalkTree(int32_t bspnum) {
  if (numnodes <= 0 || (uint32_t(bspnum) & NF_SUBSECTOR)) {
    const uint32_t n = bspnum == -1 ? 0 : uint32_t(bspnum) & ~NF_SUBSECTOR;
    if (int64_t(n) < numsubsectors) R_Subsector(int32_t(n));
    return;
  }
  if (nodewalk.size() != size_t(numnodes)) {
    nodewalk.assign(size_t(numnodes), 0);
    walknumber = 0;
  }
  if (walkstack.capacity() < size_t(numnodes) * 2 + 2) walkstack.reserve(size_t(numnodes) * 2 + 2);
  if (++walknumber == 0) {
    std::fill(nodewalk.begin(), nodewalk.end(), 0);
    walknumber = 1;
  }
  walkstack.clear();
  walkstack.push_back({-1, uint32_t(bspnum), false});
  while (!walkstack.empty()) {
    const walkstep_t step = walkstack.back();
    walkstack.pop_back();
    uint32_t child = step.child;
    if (step.checkback) {
      const node_t* node = &nodes[step.parent];
      if (!R_CheckBBox(node->bbox[child])) continue;
      child = node->children[child];
    }
    if (child & NF_SUBSECTOR) {
      const uint32_t n = child == 0xFFFFFFFFu ? 0 : child & ~NF_SUBSECTOR;
      if (int64_t(n) >= numsubsectors) {
        BadNode("is no subsector", step.parent, child);
        continue;
      }
      R_Subsector(int32_t(n));
      continue;
    }
    if (int64_t(child) >= numnodes) {
      BadNode("is no node", step.parent, child);
      continue;
    }
    if (nodewalk[child] == walknumber) {
      BadNode("was reached before", step.parent, child);
      continue;
    }
    nodewalk[child] = walknumber;
    const node_t* node = &nodes[child];
    const int32_t side = R_PointOnSide(viewx, viewy, node);
    // The back box is checked once the front side has been walked.
    walkstack.push_back({int32_t(child), uint32_t(side ^ 1), true});
    walkstack.push_back({int32_t(child), node->children[side], false});
  }
}

}  // namespace

void R_RenderBSPNode(int32_t bspnum) {
  glwalkstats = {};
  glviewsector = ViewSector();
  WalkTree(bspnum);
  glviewsector = nullptr;
}

}  // namespace glbuild
