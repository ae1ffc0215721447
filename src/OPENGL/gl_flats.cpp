/*
 * Turns the level's subsectors into flat polygons once, then records and draws the floors and
 * ceilings that each frame needs. glh_PreprocessSectors must run first: it resets the per-sector
 * tables and fills sectorloops, whose loops index into the shared vertex buffers. During a frame
 * the adders turn a sector's planes into glflat_t records in the GDG_FLATS group, with byte
 * markers compared against glframemarker to stop repeats. glh_DrawFlat later sets up light, fog
 * and matrices for one record and sends the sector's loops by the cheapest path that still gives
 * the right picture.
 */
#include "OPENGL/gl_flats.h"

#include <algorithm>
#include <cmath>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_eyeclip.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_units.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_geometry.h"
#include "renderer/r_sectorlook.h"

// Both vectors are sized to the capacity, not to the vertices in use; numglflatvertexes tells how
// many entries are filled.
std::vector<float> glflatvertexes, glflattexcoords;
int32_t numglflatvertexes = 0;
std::vector<sectorloops_t> sectorloops;
// An entry equal to glframemarker means that the thing was already added in this frame, so the
// tables need no clearing between frames.
std::vector<uint8_t> sectorrendered, csectorrenderedflatex, fsectorrenderedflatex, sectorrenderedflatex2, segrendered;

// The GL node version of the level (play/p_glnodes.h).
extern int32_t glversion;

namespace {

// Counted in vertices, so the buffers hold three and two floats for each; it must be reset
// together with them.
int32_t flatcapacity = 0;
// One warning a level for subsectors whose carved polygon has no area.
bool degeneratewarned = false;
// Scratch sector handed to R_FakeFlat. A pointer got from Drawn() may refer to it, so use it
// before the next Drawn() call.
sector_t drawntemp;
// The ripple matrix of the old ripple effect and the phase it was made for.
float ripplematrix[16];
// Phases run from 0 to 63, so -1 matches none and the first use builds the matrix.
int32_t ripplephase = -1;

// Does not check the room: the caller must have called glh_GrowFlatVertexes for its points. The
// stored y is 0 because the height comes from the modelview at draw time. Texture coordinates
// count repeats of 64 map units, t negated: the map point (128, 64) gives s = 2, t = -1.
void AppendVertex(fixed_t x, fixed_t y) {
  const int32_t i = numglflatvertexes++;
  glflatvertexes[size_t(i) * 3 + 0] = GL_UnitsX(x);
  glflatvertexes[size_t(i) * 3 + 1] = 0;
  glflatvertexes[size_t(i) * 3 + 2] = GL_UnitsZ(y);
  glflattexcoords[size_t(i) * 2 + 0] = float(x) / 65536.0f / 64.0f;
  glflattexcoords[size_t(i) * 2 + 1] = -float(y) / 65536.0f / 64.0f;
}

// Rounds to a 32-bit coordinate. NaN becomes 0 and large values are clamped first, since
// converting a double outside the int32_t range is undefined.
int32_t Nearest(double v) {
  const double r = std::nearbyint(v);
  if (!(r == r)) return 0;
  return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Sign of the cross product, in doubles because the products of 32-bit differences overflow
// integers. For a line from (0, 0) with dx = 1, dy = 0 the result is -p.y, so points with y <= 0
// are kept, the right-hand side.
bool Inside(const glcarveline_t& l, const glcarvepoint_t& p) {
  return (double(l.y) - p.y) * double(l.dx) - (double(l.x) - p.x) * double(l.dy) >= 0;
}

void CarveSubsector(int32_t num, const std::vector<glcarveline_t>& partitions) {
  if (num < 0 || num >= numsubsectors) return;
  const subsector_t& sub = subsectors[num];
  if (!sub.sector) return;
  // The partitions come root first; reversed, the one nearest to the subsector cuts first.
  std::vector<glcarveline_t> lines(partitions.rbegin(), partitions.rend());
  // The segs cut after the partitions and trim the polygon to the subsector's walls. A seg index
  // out of range ends the list, and the polygon is then cut by the lines gathered so far.
  for (int32_t i = 0; i < sub.numlines; i++) {
    const int32_t s = sub.firstline + i;
    if (s < 0 || s >= numsegs) break;
    const seg_t& seg = segs[s];
    lines.push_back({seg.v1->x, seg.v1->y, seg.v2->x - seg.v1->x, seg.v2->y - seg.v1->y});
  }
  // Starts from the square of the whole coordinate range, clockwise from its upper left corner, so
  // that each line can only take area away.
  std::vector<glcarvepoint_t> points{{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN},
                                     {INT32_MIN, INT32_MIN}};
  glh_FlatEdgeClipper(points, lines);
  if (points.size() <= 2) {
    if (!degeneratewarned) {
      degeneratewarned = true;
      I_Warning(FormatText("glh_CarveSubsector(): subsector %d of sector %d has no area, its flat is not drawn\r\n", num,
                           sub.sector->number));
    }
    return;
  }
  // Room first, then the loop: its first index is the current vertex count, which must be read
  // before the points are appended.
  glh_GrowFlatVertexes(int32_t(points.size()));
  sectorloops[size_t(sub.sector->number)].loops.push_back(
      {GL_TRIANGLE_FAN, int32_t(points.size()), numglflatvertexes});
  for (const glcarvepoint_t& p : points) AppendVertex(p.x, p.y);
}

sector_t* Drawn(sector_t* s) { return R_FakeFlat(s, &drawntemp, nullptr, nullptr, false); }

// Maps the full 32-bit circle to 360 degrees: 0x40000000 gives 90.
float Degrees(angle_t angle) { return float(double(angle) / 4294967295.0 * 360.0); }

void AppendFlat(const glflat_t& f) {
  glflat_t* item = glh_NewFlat();
  *item = f;
  // The group stores an index, and the record just taken is the last one; no other flat may be
  // added in between.
  glh_AddDrawGroup(GDG_FLATS, glflats.count - 1);
}

// The record of a flat adder: picture, offsets of the drawn sector's
// ceiling, height, ripple, rotation.
bool ExtraFlat(glflat_t& f, int32_t sector, int32_t picture, fixed_t height, uint8_t ripple, angle_t angle,
               fixed_t originx, fixed_t originy) {
  // A false return leaves the record incomplete, and the callers drop it. Light and fog are not
  // set here: each caller takes them from a different sector.
  f.texture = glh_SurfaceFlat(GL_FlatTranslation(picture));
  if (!f.texture) return false;
  const sector_t* d = Drawn(&sectors[sector]);
  f.sector = sector;
  f.height = float(height) * GL_INVUNIT;
  f.ripple = ripple;
  if (angle != 0) {
    f.hasangle = 1;
    f.angle = Degrees(angle);
    // 4194304 is 64 x 65536, which turns 16.16 map units into 64-unit repeats: an origin of 32
    // units becomes 0.5.
    f.anglex = float(originx) / 4194304.0f;
    f.angley = float(originy) / 4194304.0f;
  }
  f.xoffs = float(d->ceiling_xoffs) / 4194304.0f;
  f.yoffs = float(d->ceiling_yoffs) / 4194304.0f;
  f.hasoffset = d->ceiling_xoffs != 0 || d->ceiling_yoffs != 0;
  f.ceiling = 1;
  return true;
}

void AddFlatOfSector(sector_t* s, const glvisplane_t* plane, bool ceiling) {
  sector_t* d = Drawn(s);
  const int32_t pic = ceiling ? d->ceilingpic : d->floorpic;
  // A sky plane gets no record here.
  if (pic == skyflatnum) return;
  glflat_t f;
  f.texture = glh_SurfaceFlat(GL_FlatTranslation(pic));
  if (!f.texture) return;
  f.sector = s->number;
  const glsectorfields_t& fields = GLSectorFields(s);
  int32_t light = ceiling ? fields.ceilinglightlevel : fields.floorlightlevel;
  bool fog = (d->flags & SF_FOG) != 0;
  // With a valid midsec, the floor takes its light and fog from that control sector instead; the
  // ceiling keeps the sector's own.
  if (!ceiling && d->midsec >= 0 && d->midsec < numsectors) {
    light = GLSectorFields(&sectors[d->midsec]).floorlightlevel;
    fog = (sectors[d->midsec].flags & SF_FOG) != 0;
  }
  // Each step of extra light adds 32 light levels before the conversion.
  f.light = glh_LightValue(light + 32 * glh_ExtraLight());
  f.fog = fog;
  const fixed_t xo = ceiling ? d->ceiling_xoffs : d->floor_xoffs;
  const fixed_t yo = ceiling ? d->ceiling_yoffs : d->floor_yoffs;
  f.hasoffset = xo != 0 || yo != 0;
  f.xoffs = float(xo) / 4194304.0f;
  f.yoffs = float(yo) / 4194304.0f;
  // Bit 0 of the plane's flags ripples the floor, bit 1 the ceiling.
  f.ripple = uint8_t((plane->flags & (ceiling ? 2 : 1)) != 0);
  if (plane->angle != 0) {
    f.hasangle = 1;
    f.angle = Degrees(angle_t(plane->angle));
    f.anglex = float(plane->originx) / 4194304.0f;
    f.angley = float(plane->originy) / 4194304.0f;
  }
  f.height = float(plane->height) * GL_INVUNIT;
  f.ceiling = ceiling;
  AppendFlat(f);
}

// A shear that swings round once in 64 phases. OpenGL reads the array by columns, so s gains sin x
// t and t gains cos x s, each scaled by 0.01: phase 0 gives (s, t + 0.01 s), phase 16 gives (s +
// 0.01 t, t).
void RippleMatrix(int32_t phase) {
  const float s = 0.01f * std::sin(float(2 * M_PI * phase / 64.0));
  const float c = 0.01f * std::cos(float(2 * M_PI * phase / 64.0));
  const float m[16] = {1, c, 0, 0, s, 1, 0, 0, s, c, 1, 0, 0, 0, 0, 1};
  std::copy(m, m + 16, ripplematrix);
  ripplephase = phase;
}

// A sector's loops in immediate mode, texture coordinates scaled by a.
void EmitLoops(const sectorloops_t& L, float a) {
  const float* v = glflatvertexes.data();
  const float* t = glflattexcoords.data();
  for (const glflatloop_t& loop : L.loops) {
    gl.Begin(loop.mode);
    for (int32_t i = loop.first; i < loop.first + loop.count; i++) {
      gl.TexCoord2f(t[i * 2] * a, t[i * 2 + 1] * a);
      gl.Vertex3fv(&v[i * 3]);
    }
    gl.End();
  }
}

// The height of a flat's vertex i above the flat's own height (sloped flats).
float SlopeLift(const glflat_t* flat, const sector_t* sec, const float* v, int32_t i) {
  // The flat's own height is taken off because glh_DrawFlat has already translated the modelview
  // by it.
  const float x = v[i * 3], z = v[i * 3 + 2];
  return (flat->ceiling ? glh_CeilingPlaneHeight(sec, x, z) : glh_FloorPlaneHeight(sec, x, z)) - flat->height;
}

// True when a loop of the sector at the flat's height has vertices on both
// sides of the eye plane's cut. A loop wholly behind it shows nothing, so
// only such a loop needs cutting.
bool FlatCrossesEyeCut(const sectorloops_t& L, const glflat_t* flat, const sector_t* sec, bool sloped) {
  const float* v = glflatvertexes.data();
  for (const glflatloop_t& loop : L.loops) {
    bool before = false, behind = false;
    for (int32_t i = loop.first; i < loop.first + loop.count; i++) {
      const float y = flat->height + (sloped ? SlopeLift(flat, sec, v, i) : 0.0f);
      (glh_BeforeEyeCut(v[i * 3], y, v[i * 3 + 2]) ? before : behind) = true;
    }
    if (before && behind) return true;
  }
  return false;
}

// A flat that crosses the eye plane: its loops in immediate mode, each cut
// at the plane when it crosses it (gl_eyeclip.h).
void EmitLoopsCut(const sectorloops_t& L, const glflat_t* flat, const sector_t* sec, bool sloped, float a) {
  const float* v = glflatvertexes.data();
  const float* t = glflattexcoords.data();
  // y holds just the lift above the flat's height; the height itself goes to glh_DrawEyeFan as its
  // lift, so that the depth test sees the true position.
  const auto vertex = [&](int32_t i) -> gleyevertex_t {
    return {t[i * 2] * a, t[i * 2 + 1] * a, v[i * 3], sloped ? SlopeLift(flat, sec, v, i) : 0.0f, v[i * 3 + 2]};
  };
  // A loop is a fan; a long one goes in fans of at most MAXEYEFAN vertices
  // that share its first one, so that nothing is allocated while a frame
  // draws.
  gleyevertex_t fan[MAXEYEFAN];
  for (const glflatloop_t& loop : L.loops) {
    if (loop.count < 3) continue;
    fan[0] = vertex(loop.first);
    // Neighbouring fans share an edge. A loop of 100 vertices goes as 0, 1..63 and then 0, 63..99;
    // stepping by one more would leave a gap between them.
    for (int32_t next = 1; next + 1 < loop.count; next += MAXEYEFAN - 2) {
      const int32_t n = std::min(MAXEYEFAN - 1, loop.count - next);
      for (int32_t k = 0; k < n; k++) fan[k + 1] = vertex(loop.first + next + k);
      glh_DrawEyeFan(fan, n + 1, flat->height);
    }
  }
}

}  // namespace

// Grows with 1024 vertices to spare, so that most calls return at once. A resize can move the
// buffers: pointers taken from data() before it, and the arrays set by glh_PointFlatArrays, are
// then stale.
void glh_GrowFlatVertexes(int32_t n) {
  if (numglflatvertexes + n < flatcapacity) return;
  flatcapacity = flatcapacity + n + 1024;
  glflatvertexes.resize(size_t(flatcapacity) * 3);
  glflattexcoords.resize(size_t(flatcapacity) * 2);
}

void glh_MarkSectorTextures(sector_t* sector) {
  glsectorfields_t& f = GLSectorFields(sector);
  // Both marks survive only when every line has two sides. A top texture on either side of a line
  // clears the ceiling's mark, a bottom texture the floor's; a sector without lines keeps both.
  f.fillceiling = f.fillfloor = 1;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const line_t* line = sector->lines[i];
    if (line->sidenum[0] == -1 || line->sidenum[1] == -1) {
      f.fillceiling = f.fillfloor = 0;
      break;
    }
    for (int32_t s = 0; s < 2; s++) {
      const int32_t n = line->sidenum[s];
      if (n < 0 || n >= numsides) continue;
      if (sides[n].toptexture) f.fillceiling = 0;
      if (sides[n].bottomtexture) f.fillfloor = 0;
    }
  }
}

void glh_DeleteSectorLists() {
  for (sectorloops_t& l : sectorloops) {
    // 0 and -1 are states, not list names. Going back to 0 makes the next draw of the sector
    // compile a new list.
    if (l.list != 0 && l.list != -1 && gl.DeleteLists) gl.DeleteLists(GLuint(l.list), 1);
    l.list = 0;
  }
}

void glh_PreprocessSectors() {
  // The last level's display lists, unless the level set-up deleted them.
  glh_DeleteSectorLists();
  const size_t n = size_t(std::max(numsectors, 0));
  sectorloops.assign(n, sectorloops_t{});
  sectorrendered.assign(n, 0);
  csectorrenderedflatex.assign(n, 0);
  fsectorrenderedflatex.assign(n, 0);
  sectorrenderedflatex2.assign(n, 0);
  segrendered.assign(size_t(std::max(numsegs, 0)), 0);
  // The markers start one below the frame's so that nothing counts as
  // added already.
  const uint8_t stale = uint8_t(glframemarker - 1);
  // The marker is a byte, so a frame marker of 0 gives 255 here.
  std::fill(sectorrendered.begin(), sectorrendered.end(), stale);
  std::fill(csectorrenderedflatex.begin(), csectorrenderedflatex.end(), stale);
  std::fill(fsectorrenderedflatex.begin(), fsectorrenderedflatex.end(), stale);
  std::fill(sectorrenderedflatex2.begin(), sectorrenderedflatex2.end(), stale);
  std::fill(segrendered.begin(), segrendered.end(), stale);
  degeneratewarned = false;

  // The count and the capacity are zeroed before growing; with the old capacity left in place the
  // call below could return without giving the cleared vectors any storage.
  numglflatvertexes = 0;
  flatcapacity = 0;
  glflatvertexes.clear();
  glflattexcoords.clear();
  // Two entries for each map vertex are a first estimate; the loop builders grow the buffers
  // further as they go.
  glh_GrowFlatVertexes(2 * std::max(numvertexes, 0));

  std::vector<int32_t> uses(size_t(std::max(numvertexes, 0)), 0);
  for (int32_t s = 0; s < numsectors; s++) {
    sector_t* sec = &sectors[s];
    glh_MarkSectorTextures(sec);
    // The counts are per sector: they tell how many of this sector's line ends meet at a vertex.
    std::fill(uses.begin(), uses.end(), 0);
    auto vnum = [](const vertex_t* v) { return v ? int64_t(v - vertexes) : -1; };
    auto valid = [](int64_t v) { return v >= 0 && v < numvertexes; };
    for (int32_t i = 0; i < sec->linecount; i++) {
      const int64_t a = vnum(sec->lines[i]->v1), b = vnum(sec->lines[i]->v2);
      if (!valid(a) || !valid(b)) continue;
      uses[size_t(a)]++;
      uses[size_t(b)]++;
    }
    for (int32_t i = 0; i < sec->linecount; i++) {
      line_t* line = sec->lines[i];
      const int64_t a = vnum(line->v1), b = vnum(line->v2);
      if (!valid(a) || !valid(b)) continue;
      // In a closed outline each vertex serves two lines. A line whose ends both count 1 touches
      // no other line of the sector, so it is marked as standing alone.
      if (uses[size_t(a)] < 2 && uses[size_t(b)] < 2) line->renderflags |= RF_RENDERERMARK;
    }
  }

  // The carve starts from the last node, which is the root of the tree.
  if (glversion > 0)
    glh_BuildSectorLoopsFromGLNodes();
  else
    glh_CarveNode(numnodes - 1);
}

void glh_BuildSectorLoopsFromGLNodes() {
  for (int32_t i = 0; i < numsubsectors; i++) {
    const subsector_t& sub = subsectors[i];
    // Two segs or fewer enclose no area.
    if (!sub.sector || sub.numlines <= 2) continue;
    // Summed in 64 bits so that a large firstline cannot overflow past the check.
    if (sub.firstline < 0 || int64_t(sub.firstline) + sub.numlines > numsegs) continue;
    glh_GrowFlatVertexes(sub.numlines);
    sectorloops[size_t(sub.sector->number)].loops.push_back({GL_TRIANGLE_FAN, sub.numlines, numglflatvertexes});
    // The start points alone give the outline, provided that the segs follow one another around
    // the subsector, each starting where the one before ends.
    for (int32_t s = 0; s < sub.numlines; s++) {
      const vertex_t* v = segs[sub.firstline + s].v1;
      AppendVertex(v->x, v->y);
    }
  }
}

void glh_CarveNode(int32_t node) {
  if (numnodes <= 0 || node == -1) {
    // A level without nodes is a single subsector, cut by its segs alone.
    CarveSubsector(0, {});
    return;
  }
  // Each node once: a tree whose children repeat or form a cycle ends that
  // branch, as in the walk. The pending work is a stack of its own.
  struct step_t {
    uint32_t child;
    std::vector<glcarveline_t> lines;
  };
  std::vector<uint8_t> seen(size_t(numnodes), 0);
  std::vector<step_t> stack;
  stack.push_back({uint32_t(node), {}});
  while (!stack.empty()) {
    // Moved out before the pop, since the pushes below may reallocate the stack.
    step_t step = std::move(stack.back());
    stack.pop_back();
    if (step.child & NF_SUBSECTOR) {
      // A child of all ones stands for subsector 0; otherwise the flag bit is removed to get the
      // number.
      CarveSubsector(step.child == 0xFFFFFFFFu ? 0 : int32_t(step.child & ~NF_SUBSECTOR), step.lines);
      continue;
    }
    // Compared as unsigned, so a negative child fails the range test as well.
    if (step.child >= uint32_t(numnodes) || seen[step.child]) continue;
    seen[step.child] = 1;
    const node_t& n = nodes[step.child];
    // Copied before the partition is added, because each child needs its own side. Child 0 gets
    // the line as it stands and keeps the right; child 1 gets it reversed, which makes the same
    // test keep the left.
    std::vector<glcarveline_t> left = step.lines;
    left.push_back({n.x, n.y, -n.dx, -n.dy});
    step.lines.push_back({n.x, n.y, n.dx, n.dy});
    // Pushed first so that child 0 is taken from the stack, and carved, before it.
    stack.push_back({n.children[1], std::move(left)});
    stack.push_back({n.children[0], std::move(step.lines)});
  }
}

// Each pass walks the polygon's edges, inserts a point where an edge crosses the line, then drops
// the points outside. An empty polygon stays empty and ends the work early.
void glh_FlatEdgeClipper(std::vector<glcarvepoint_t>& points, const std::vector<glcarveline_t>& lines) {
  std::vector<glcarvepoint_t> out;
  std::vector<uint8_t> inside, outinside;
  for (const glcarveline_t& l : lines) {
    if (points.empty()) break;
    inside.resize(points.size());
    for (size_t i = 0; i < points.size(); i++) inside[i] = Inside(l, points[i]);
    out.clear();
    outinside.clear();
    const double x1 = l.x, y1 = l.y, x2 = double(l.x) + l.dx, y2 = double(l.y) + l.dy;
    for (size_t i = 0; i < points.size(); i++) {
      const size_t j = (i + 1) % points.size();
      out.push_back(points[i]);
      outinside.push_back(inside[i]);
      if (inside[i] == inside[j]) continue;
      const glcarvepoint_t& pi = points[i];
      const glcarvepoint_t& pj = points[j];
      const double den = (double(pj.x) - pi.x) * (y2 - y1) - (double(pj.y) - pi.y) * (x2 - x1);
      if (den == 0) continue;
      // The crossing as a fraction of the edge from pi to pj. For the line (0, 0) to (1, 0) and
      // the edge (0, 4) to (0, -4), den is 8 and u is 4 / 8, which gives (0, 0).
      const double u = ((pi.y - y1) * (x2 - x1) - (pi.x - x1) * (y2 - y1)) / den;
      out.push_back({Nearest(pi.x + (double(pj.x) - pi.x) * u), Nearest(pi.y + (double(pj.y) - pi.y) * u)});
      // Marked as inside without a test: rounding may have put the point slightly off the line,
      // and it must survive this pass.
      outinside.push_back(1);
    }
    points.clear();
    for (size_t i = 0; i < out.size(); i++)
      if (outinside[i]) points.push_back(out[i]);
  }
  // Repeated points (the last one is the first one's predecessor).
  if (points.empty()) return;
  std::vector<glcarvepoint_t> kept;
  for (size_t i = 0; i < points.size(); i++) {
    // Compared around the end as well: A, B, A becomes B, A. Rounding and lines through a corner
    // make such repeats.
    const glcarvepoint_t& prev = points[(i + points.size() - 1) % points.size()];
    if (points.size() > 1 && points[i] == prev) continue;
    kept.push_back(points[i]);
  }
  // All points equal: one remains.
  if (kept.empty()) kept.push_back(points[0]);
  points = std::move(kept);
}

void glh_AddSectorFlats(int32_t subsector, glvisplane_t* floorplane, glvisplane_t* ceilingplane) {
  if (subsector < 0 || subsector >= numsubsectors) return;
  sector_t* s = subsectors[subsector].sector;
  if (!s || size_t(s->number) >= sectorrendered.size()) return;
  if (sectorrendered[size_t(s->number)] == glframemarker) return;
  // A level floor shows only from above and a level ceiling only from below. A sloped one is added
  // whatever its height, since one number cannot tell which side the eye is on.
  if (floorplane && (floorplane->height < viewz || (s->flags & SF_SLOPEDFLOOR))) AddFlatOfSector(s, floorplane, false);
  if (ceilingplane && (viewz < ceilingplane->height || (s->flags & SF_SLOPEDCEILING)))
    AddFlatOfSector(s, ceilingplane, true);
  // The control sector's floor is the underside of the 3D floor and its ceiling the top. With
  // these at 64 and 80, an eye at 41 gets the underside, one at 100 the top, one at 70 neither.
  // The underside is lit by the control sector, the top by the sector itself.
  if (s->midsec >= 0 && s->midsec < numsectors) {
    const sector_t* c = &sectors[s->midsec];
    if (viewz < c->floorheight)
      glh_Add3DFloorFlat(s->number, c->floorpic, c->floorheight, uint8_t(c->flags & 1), c->lightlevel, c->floorangle,
                         c->flooranglex, c->floorangley, (c->flags & SF_FOG) != 0);
    if (c->ceilingheight < viewz)
      glh_Add3DFloorFlat(s->number, c->ceilingpic, c->ceilingheight, uint8_t((c->flags >> 1) & 1), s->lightlevel,
                         c->ceilingangle, c->ceilinganglex, c->ceilingangley, (s->flags & SF_FOG) != 0);
  }
  sectorrendered[size_t(s->number)] = glframemarker;
}

void glh_Add3DFloorFlat(int32_t sector, int32_t picture, fixed_t height, uint8_t ripple, int32_t lightlevel,
                        angle_t angle, fixed_t originx, fixed_t originy, bool fog) {
  if (sector < 0 || sector >= numsectors || size_t(sector) >= sectorrenderedflatex2.size()) return;
  // One marker serves both surfaces, so a sector gets at most one of them in a frame.
  if (sectorrenderedflatex2[size_t(sector)] == glframemarker) return;
  glflat_t f;
  if (!ExtraFlat(f, sector, picture, height, ripple, angle, originx, originy)) return;
  f.light = glh_LightValue(lightlevel + 32 * glh_ExtraLight());
  f.fog = fog;
  // Set only once the texture is found; after a failure a later call in the same frame may try
  // again.
  sectorrenderedflatex2[size_t(sector)] = glframemarker;
  AppendFlat(f);
}

void glh_AddSectorFlat(int32_t sector, int32_t picture, fixed_t height, bool ceiling, uint8_t ripple, angle_t angle,
                       fixed_t originx, fixed_t originy) {
  if (sector < 0 || sector >= numsectors) return;
  // Separate markers let a sector receive one extra ceiling and one extra floor in the same frame.
  std::vector<uint8_t>& marks = ceiling ? fsectorrenderedflatex : csectorrenderedflatex;
  if (size_t(sector) >= marks.size() || marks[size_t(sector)] == glframemarker) return;
  glflat_t f;
  if (!ExtraFlat(f, sector, picture, height, ripple, angle, originx, originy)) return;
  const sector_t* d = Drawn(&sectors[sector]);
  f.light = glh_LightValue(d->lightlevel + 32 * glh_ExtraLight());
  f.fog = (d->flags & SF_FOG) != 0;
  marks[size_t(sector)] = glframemarker;
  AppendFlat(f);
}

float glh_FloorPlaneHeight(const sector_t* s, float x, float z) {
  const slopeplane_t& p = s->floorplane;
  // The plane equation solved for the height, with x negated and d brought from map units to GL
  // units by 128. With a = b = 0, ic = 1 and d = -256 the height is 2.
  return -(p.a * -x + p.b * z + p.d / 128.0f) * p.ic;
}

float glh_CeilingPlaneHeight(const sector_t* s, float x, float z) {
  const slopeplane_t& p = s->ceilingplane;
  return -(p.a * -x + p.b * z + p.d / 128.0f) * p.ic;
}

float glh_FloorHeightAt(const sector_t* s, float x, float z) {
  return (s->flags & SF_SLOPEDFLOOR) ? glh_FloorPlaneHeight(s, x, z) : float(s->floorheight) * GL_INVUNIT;
}

float glh_CeilingHeightAt(const sector_t* s, float x, float z) {
  return (s->flags & SF_SLOPEDCEILING) ? glh_CeilingPlaneHeight(s, x, z) : float(s->ceilingheight) * GL_INVUNIT;
}

void glh_PointFlatArrays() {
  if (glflatvertexes.empty()) return;
  // OpenGL keeps these addresses and reads through them at each glDrawArrays, so this must be
  // called again after the buffers have moved.
  gl.VertexPointer(3, GL_FLOAT, 0, glflatvertexes.data());
  gl.TexCoordPointer(2, GL_FLOAT, 0, glflattexcoords.data());
}

void glh_DrawFlat(glflat_t* flat) {
  if (!flat || flat->sector < 0 || size_t(flat->sector) >= sectorloops.size()) return;
  sectorloops_t& L = sectorloops[size_t(flat->sector)];
  const sector_t* sec = &sectors[flat->sector];
  const float a = glh_SurfaceSize(flat->texture).scale;
  const float* v = glflatvertexes.data();
  const float* t = glflattexcoords.data();

  // The display list, at the first draw. The loops are kept: a sloped flat
  // or a changed texture scale draws from them later.
  if (L.list == 0) {
    const GLuint list = L.loops.empty() ? 0 : gl.GenLists(1);
    // A sector without loops, or a failed glGenLists, is noted as -1, so that later draws do not
    // try again.
    if (list == 0) {
      L.list = -1;
    } else {
      L.list = int32_t(list);
      gl.NewList(list, GL_COMPILE);
      EmitLoops(L, a);
      gl.EndList();
      L.scale = a;
    }
  }

  const bool lightmap = gl_uselightmaps && gl.ActiveTextureARB;
  if (lightmap) {
    gl.ActiveTextureARB(GL_TEXTURE1);
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    // The flat's vertices carry no height, so the second unit's texture matrix supplies it: a
    // height of 8 GL units, 1024 map units, shifts by one repeat.
    gl.Translatef(0, flat->height * 128.0f / 1024.0f, 0);
    // Back to the first unit, or the binding and the texture matrices below would go to the
    // lightmap's unit.
    gl.ActiveTextureARB(GL_TEXTURE0);
    gl.MatrixMode(GL_MODELVIEW);
  }
  if (flat->fog) glh_SetWhiteFog();
  if (flat->ripple && !gl_old_ripple_effect)
    glh_SurfaceBindFlat(flat->texture, leveltime & 31);
  else
    glh_SurfaceBindFlat(flat->texture, -1);
  glh_OpaqueSurface(glh_SurfaceSize(flat->texture).opaque);
  glh_SetLight(flat->light);
  gl.PushMatrix();
  gl.Translatef(0, flat->height, 0);

  // Counts the texture matrices pushed, so that exactly as many are popped after the draw.
  int32_t texturepushes = 0;
  auto texturematrix = [&texturepushes]() {
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    texturepushes++;
  };
  // The matrices multiply, and OpenGL applies the last one first: a coordinate is rippled, then
  // rotated, then shifted by the offset.
  if (flat->hasoffset) {
    texturematrix();
    gl.Translatef(flat->xoffs * a, flat->yoffs * a, 0);
  }
  if (flat->hasangle) {
    texturematrix();
    // Turns about the flat's origin instead of the texture's corner. The y is negated here because
    // t runs against the map's y.
    gl.Translatef(flat->anglex * a, -flat->angley * a, 0);
    gl.Rotatef(flat->angle, 0, 0, 1);
    gl.Translatef(-flat->anglex * a, flat->angley * a, 0);
  }
  if (flat->ripple && gl_old_ripple_effect) {
    // Flats drawn in the same tic share one matrix.
    if (ripplephase != (leveltime & 63)) RippleMatrix(leveltime & 63);
    texturematrix();
    gl.MultMatrixf(ripplematrix);
  }
  gl.MatrixMode(GL_MODELVIEW);

  const bool sloped = flat->ceiling ? (sec->flags & SF_SLOPEDCEILING) : (sec->flags & SF_SLOPEDFLOOR);
  // Tested first because neither the display list nor the arrays can cut a polygon.
  if (FlatCrossesEyeCut(L, flat, sec, sloped)) {
    EmitLoopsCut(L, flat, sec, sloped, a);
  } else if (sloped) {
    for (const glflatloop_t& loop : L.loops) {
      gl.Begin(loop.mode);
      for (int32_t i = loop.first; i < loop.first + loop.count; i++) {
        const float x = v[i * 3], z = v[i * 3 + 2];
        const float y = flat->ceiling ? glh_CeilingPlaneHeight(sec, x, z) : glh_FloorPlaneHeight(sec, x, z);
        gl.TexCoord2f(t[i * 2] * a, t[i * 2 + 1] * a);
        // The modelview adds flat->height back.
        gl.Vertex3f(x, y - flat->height, z);
      }
      gl.End();
    }
  } else if (L.list > 0 && L.scale == a) {
    gl.CallList(GLuint(L.list));
  } else if (a != 1.0f) {
    EmitLoops(L, a);
  } else {
    // Reads the arrays set by glh_PointFlatArrays, whose coordinates are unscaled; that is why
    // this path needs a scale of 1.
    for (const glflatloop_t& loop : L.loops) gl.DrawArrays(loop.mode, loop.first, loop.count);
  }

  if (texturepushes) {
    // Pops from the texture stack, then returns to the modelview mode that the glPopMatrix below
    // relies on.
    gl.MatrixMode(GL_TEXTURE);
    for (int32_t i = 0; i < texturepushes; i++) gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
  }
  if (flat->fog) glh_SetFog();
  gl.PopMatrix();
  if (lightmap) {
    gl.ActiveTextureARB(GL_TEXTURE1);
    gl.MatrixMode(GL_TEXTURE);
    gl.PopMatrix();
    gl.ActiveTextureARB(GL_TEXTURE0);
    gl.MatrixMode(GL_MODELVIEW);
  }
}
