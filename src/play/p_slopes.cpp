/*
 * Gives sectors sloped floors and ceilings and keeps wall gradients and things in step with them.
 * Planes come from line specials, from slope things placed in the map, or from three points given
 * by a script; all of them pass through StorePlane and then WallGradients. Afterwards the sector's
 * flag bit decides whether a height is read from the plane or from the flat value. Slope things
 * must be spawned through P_SpawnSlopeThing before P_SetupThingSlopes runs, since that step
 * searches the thinker list and relies on the count. P_UpdateSectorSlopes rebuilds line-made
 * planes when a sector has moved.
 */
#include "play/p_slopes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "play/d_think.h"
#include "play/p_level.h"
#include "play/p_mapthing.h"
#include "play/p_mobj.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_water.h"

namespace {

// Counts only the things that really spawned. It lets the set-up skip its passes: below three
// there can be no three-point plane, and at zero no corner plane.
int32_t slopethingcount = 0;

// One height per vertex for the wall gradients, kept between calls so that
// a mover on a sloped sector allocates nothing per tic.
std::vector<int32_t> vertexheights;

// Height on the plane at (x, y): x and y in extended precision, the plane
// terms as stored, rounded half to even. Planes are stored only when their
// terms are finite; a height beyond the 16.16 range is held at its ends.
fixed_t PlaneZ(const slopeplane_t& p, fixed_t x, fixed_t y) {
  // Solves a*x + b*y + c*z + d = 0 for z, with ic standing for 1/c. For a = 0, b = -0.6, c = 0.8
  // and d = 0, the height at y = 64 is 0.6 * 64 / 0.8 = 48.
  const long double X = static_cast<long double>(x) / 65536.0L;
  const long double Y = static_cast<long double>(y) / 65536.0L;
  const long double z = (-static_cast<long double>(p.a) * X - Y * static_cast<long double>(p.b) -
                         static_cast<long double>(p.d)) *
                        static_cast<long double>(p.ic) * 65536.0L;
  if (!(z == z)) return 0;
  // The default rounding mode: to nearest, ties to even.
  const long double r = std::rint(z);
  // The range is tested before the cast, because converting a floating value that does not fit the
  // integer type is undefined.
  if (r >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return fixed_t(r);
}

// Takes 64 bits so that callers can pass the difference of two fixed_t values without overflow;
// 98304 becomes 1.5.
float MapUnits(int64_t v) { return float(double(v) / 65536.0); }

slopeplane_t& PlaneOf(sector_t* sec, int32_t which) {
  return which == SLOPE_CEILING ? sec->ceilingplane : sec->floorplane;
}

// Stores a, b, d and 1/c when they make a plane with a height everywhere;
// otherwise warns (naming the sector and what made the plane), clears the
// plane's sloped bit and leaves the flat height in use.
// The source is named by a routine, called only for the warning, so that a
// mover rebuilding a plane every tic makes no text.
template <class F>
bool StorePlane(sector_t* sec, int32_t which, float a, float b, float c, float d, const F& source) {
  // A c that is tiny but not zero can still have an infinite inverse in single precision, so ic is
  // tested as well as c.
  const float ic = 1.0f / c;
  if (c == 0.0f || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d) || !std::isfinite(ic)) {
    I_Warning(FormatText("Sector %d: the %s plane made by %s is degenerate; the flat height stays\r\n",
                         P_SectorNumber(sec), std::string(which == SLOPE_CEILING ? "ceiling" : "floor"), source()));
    // The value of which is also the sector's flag bit. Callers set the bit before calling, and a
    // refused plane takes it back here, leaving the stored plane terms untouched.
    sec->flags &= ~uint32_t(which);
    return false;
  }
  slopeplane_t& p = PlaneOf(sec, which);
  p.a = a;
  p.b = b;
  p.d = d;
  p.ic = ic;
  return true;
}

// |value| of a 32-bit wrapped product difference, as the measure reads it.
int32_t WrappedMeasure(int32_t ly, int32_t ldx, int32_t lx, int32_t ldy) {
  // This is the cross product of the line with the offset to a vertex, which grows with the
  // distance from the line: 64 units of line and a vertex 32 units off give 2048. Unsigned
  // arithmetic keeps the wrap defined. A difference of exactly 0x80000000 stays negative after
  // negation and so never beats a best that starts at 0.
  const uint32_t m = uint32_t(ly) * uint32_t(ldx) - uint32_t(lx) * uint32_t(ldy);
  const int32_t s = int32_t(m);
  return s < 0 ? int32_t(0u - m) : s;
}

// The reference sector of a slope line: the tagged sector, or the other
// side of a two-sided line with tag 0.
sector_t* ReferenceSector(const sector_t* sec, const line_t* line) {
  if (line->tag != 0) {
    const int32_t r = P_FindSectorFromLineTag(line, -1);
    return r >= 0 ? &sectors[r] : nullptr;
  }
  if (!(line->flags & ML_TWOSIDED)) return nullptr;
  return line->backsector == sec ? line->frontsector : line->backsector;
}

// Lays the plane through the line at the reference sector's height and through the sector's
// farthest vertex at the sector's own height. Without a reference sector nothing changes.
void PlaneFromLine(sector_t* sec, line_t* line, int32_t which) {
  sector_t* ref = ReferenceSector(sec, line);
  if (!ref) return;
  // The links are made before the heights are compared, so a pair that starts level can still
  // become a slope when P_UpdateSectorSlopes runs after one of them moves.
  sec->slopeline = line;
  ref->slopesec = sec;
  const bool ceiling = which == SLOPE_CEILING;
  const fixed_t hs = ceiling ? sec->ceilingheight : sec->floorheight;
  const fixed_t hr = ceiling ? ref->ceilingheight : ref->floorheight;
  if (hs == hr) {
    sec->flags &= ~(SF_SLOPEDFLOOR | SF_SLOPEDCEILING);
    for (int32_t i = 0; i < sec->linecount; i++) {
      line_t* ld = sec->lines[i];
      // A line keeps RF_SLOPED while the sector on either side still slopes; a missing side counts
      // as flat.
      const auto flat = [](const sector_t* s) { return !s || !(s->flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING)); };
      if (flat(ld->frontsector) && flat(ld->backsector)) ld->renderflags &= ~RF_SLOPED;
    }
    return;
  }
  sec->flags |= uint32_t(which);

  // The vertex of the sector farthest from the line.
  const vertex_t* far = line->v1;
  // Starting at 0 with a strict comparison means a vertex on the line is never chosen, and the
  // first of equals is kept. If nothing beats 0, far stays at v1, the normal gets no z part, and
  // StorePlane refuses the plane.
  int32_t best = 0;
  const int32_t ldx = line->dx / 65536, ldy = line->dy / 65536;
  for (int32_t i = 0; i < sec->linecount; i++) {
    for (const vertex_t* v : {sec->lines[i]->v1, sec->lines[i]->v2}) {
      const int32_t m = WrappedMeasure((line->v1->y - v->y) / 65536, ldx, (line->v1->x - v->x) / 65536, ldy);
      if (m > best) {
        best = m;
        far = v;
      }
    }
  }

  // The normal is the cross product of u, along the line, and v, from its start to the far vertex.
  // Take a line from (0, 0) to (64, 0), a far vertex (0, 128) and a rise of 32: the normal is (0,
  // -2048, 8192), and the height gained at y = 128 is 128 * 2048 / 8192 = 32.
  const float ux = MapUnits(line->dx), uy = MapUnits(line->dy);
  const float vx = MapUnits(int64_t(far->x) - line->v1->x), vy = MapUnits(int64_t(far->y) - line->v1->y);
  const float vz = MapUnits(int64_t(hs) - hr);
  float nx = uy * vz;  // u.z is 0
  float ny = -(ux * vz);
  float nz = ux * vy - uy * vx;
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A zero normal is left as it is rather than divided, and StorePlane turns it down.
  if (len != 0.0f) {
    nx = nx / len;
    ny = ny / len;
    nz = nz / len;
  }
  // Floor normals point up and ceiling normals point down. The turn must come before d is
  // computed, so that all four terms change sign together and the height stays the same.
  if ((!ceiling && nz < 0.0f) || (ceiling && nz > 0.0f)) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  const float x1 = MapUnits(line->v1->x), y1 = MapUnits(line->v1->y), zr = MapUnits(hr);
  // Chosen so that the line's first vertex at the reference height satisfies the plane equation.
  const float d = -nx * x1 - y1 * ny - zr * nz;
  if (!StorePlane(sec, which, nx, ny, nz, d, [line] { return FormatText("line %d", P_LineNumber(line)); })) return;
  // The false asks only for the wall gradients; true would lead back into this routine.
  P_SetSlopeFromLine(sec, line, which, false);
}

// The wall gradients of the sector's lines from its stored plane.
void WallGradients(sector_t* sec, int32_t which) {
  const bool ceiling = which == SLOPE_CEILING;
  // The buffer only grows, so a smaller level after a larger one reuses it.
  if (vertexheights.size() < size_t(numvertexes)) vertexheights.resize(size_t(numvertexes));
  int32_t* heights = vertexheights.data();
  // Only the ends of the sector's lines are read: clear those, then store
  // the plane at the first vertex of every seg of the sector's subsectors.
  for (int32_t i = 0; i < sec->linecount; i++) {
    // Without the clearing, heights left by another sector or an earlier call would be read as
    // this plane's.
    heights[P_VertexNumber(sec->lines[i]->v1)] = 0;
    heights[P_VertexNumber(sec->lines[i]->v2)] = 0;
  }
  for (int32_t k = 0; k < sec->numsubsectors; k++) {
    const subsector_t& ss = subsectors[sec->subsectorlist[k]];
    for (int32_t j = 0; j < ss.numlines; j++) {
      const vertex_t* v = segs[ss.firstline + j].v1;
      heights[P_VertexNumber(v)] = ceiling ? P_CeilingSlopeZ(sec, v->x, v->y) : P_FloorSlopeZ(sec, v->x, v->y);
    }
  }
  for (int32_t i = 0; i < sec->linecount; i++) {
    line_t* ld = sec->lines[i];
    ld->renderflags |= RF_SLOPED;
    // Each line stores one gradient per side, so two sloped sectors can share a line without
    // overwriting each other.
    const int side = ld->frontsector == sec ? 0 : 1;
    // The subtraction is done in 64 bits because two heights held at opposite ends of the range
    // differ by more than 32 bits can hold. The gradient is the drop from v1 to v2 per unit of
    // length: 48 down to 16 over 64 units gives 0.5, and a line of no length gives 0.
    const float rise =
        float(double(int64_t(heights[P_VertexNumber(ld->v1)]) - heights[P_VertexNumber(ld->v2)]) / 65536.0);
    const float dx = MapUnits(ld->dx), dy = MapUnits(ld->dy);
    const float len = std::sqrt(dx * dx + dy * dy);
    const float g = len == 0.0f ? 0.0f : rise / len;
    (ceiling ? ld->ceilingslope : ld->floorslope)[side] = g;
  }
}

// P_UpdateSectorSlopes returns early for a sector without a slope line. With one set, it goes on
// to adjust the things even where the line has no slope special.
void MarkFirstLine(sector_t* sec) {
  if (sec->linecount <= 0) return;
  sec->slopeline = sec->lines[0];
  sec->slopeline->renderflags |= RF_SLOPED;
}

// The plane through three points in map units, stored with its bit,
// gradients and the sector's first line as its slope line.
bool PlaneThroughPoints(sector_t* sec, int32_t which, const float (&p)[3][3], const std::string& source) {
  float a, b, c, d;
  P_PlaneFromPoints(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2], a, b, c, d);
  sec->flags |= uint32_t(which);
  // Three points that lie in a row seen from above give c = 0 and are refused here. The gradients
  // wait until after this call because they are computed from the stored plane.
  if (!StorePlane(sec, which, a, b, c, d, [&source] { return source; })) return false;
  P_SetSlopeFromLine(sec, nullptr, which, false);
  MarkFirstLine(sec);
  return true;
}

std::string ThingSource(const mobj_t* mo) {
  return FormatText("thing %d at (%d, %d)", int32_t(uint16_t(mo->spawnpoint.type)), int32_t(mo->spawnpoint.x),
                    int32_t(mo->spawnpoint.y));
}

void ScriptSlope(int32_t secnum, int32_t which, fixed_t x1, fixed_t y1, fixed_t z1, fixed_t x2, fixed_t y2,
                 fixed_t z2, fixed_t x3, fixed_t y3, fixed_t z3) {
  if (secnum < 0 || secnum >= numsectors) return;
  sector_t* sec = &sectors[secnum];
  const bool ceiling = which == SLOPE_CEILING;
  const uint32_t interp = ceiling ? SF_INTERPOLATECEILINGSLOPE : SF_INTERPOLATEFLOORSLOPE;
  // Three equal heights end the slope: the sector drops its bits for this plane, takes z1 as its
  // flat height, and P_ChangeSector deals with its things in place of P_AdjustSlopeThings.
  if (z1 == z2 && z2 == z3) {
    sec->flags &= ~(uint32_t(which) | interp);
    (ceiling ? sec->ceilingheight : sec->floorheight) = z1;
    P_ChangeSector(sec, true);
    return;
  }
  const float p[3][3] = {{MapUnits(x1), MapUnits(y1), MapUnits(z1)},
                         {MapUnits(x2), MapUnits(y2), MapUnits(z2)},
                         {MapUnits(x3), MapUnits(y3), MapUnits(z3)}};
  if (!PlaneThroughPoints(sec, which, p, "a script")) return;
  // Set only once the plane is stored, so a refused plane never gets the interpolation bit.
  sec->flags |= interp;
  P_AdjustSlopeThings(sec);
}

// Per sector: up to three things and three vertices for the floor and for
// the ceiling.
struct slotlist_t {
  // A null thing beside a listed vertex means that corner lies at the flat height.
  mobj_t* things[3] = {nullptr, nullptr, nullptr};
  vertex_t* verts[3] = {nullptr, nullptr, nullptr};
  int32_t count = 0;
};
struct sectorslots_t {
  slotlist_t floor, ceiling;
};

template <class F>
void ForEachMobj(F f) {
  // The think function tells a map object from other thinkers, and the cast relies on that test.
  // The next link is read after f returns, so f must not free the object it is given.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker)) f(reinterpret_cast<mobj_t*>(t));
}

// Read as unsigned, so that editor numbers above 32767 compare correctly: a stored -25536 is
// 40000.
int32_t EditorNumber(const mobj_t* mo) { return int32_t(uint16_t(mo->spawnpoint.type)); }

int32_t MobjSectorNumber(const mobj_t* mo) {
  return mo->subsector && mo->subsector->sector ? P_SectorNumber(mo->subsector->sector) : -1;
}

// Completes a corner list to three vertices from the ends of the sector's
// first three lines, then builds the plane with the flat height for empty
// thing slots.
void CornerPlane(sector_t* sec, slotlist_t& list, int32_t which) {
  if (list.count == 0) return;
  for (int32_t i = 0; i < 3 && i < sec->linecount && list.count < 3; i++) {
    for (vertex_t* v : {sec->lines[i]->v1, sec->lines[i]->v2}) {
      if (list.count >= 3) break;
      bool listed = false;
      // Neighbouring lines share a vertex, so one already listed is passed over; a repeat would
      // leave too few distinct points for a plane.
      for (int32_t k = 0; k < list.count; k++) listed = listed || list.verts[k] == v;
      if (listed) continue;
      list.verts[list.count] = v;
      list.things[list.count] = nullptr;
      list.count++;
    }
  }
  if (list.count < 3) return;
  const bool ceiling = which == SLOPE_CEILING;
  const fixed_t flat = ceiling ? sec->ceilingheight : sec->floorheight;
  float p[3][3];
  for (int32_t k = 0; k < 3; k++) {
    p[k][0] = MapUnits(list.verts[k]->x);
    p[k][1] = MapUnits(list.verts[k]->y);
    // Passing this sector's number makes the offset count from its own height, not from that of
    // the sector the thing stands in. With a floor at 0 and a single corner thing of 32, the three
    // heights are 32, 0 and 0.
    p[k][2] = MapUnits(P_EasySlopeThingZ(P_SectorNumber(sec), list.things[k], flat));
  }
  const mobj_t* first = list.things[0] ? list.things[0] : (list.things[1] ? list.things[1] : list.things[2]);
  if (!PlaneThroughPoints(sec, which, p, first ? ThingSource(first) : std::string("corner things"))) return;
  for (int32_t i = 0; i < sec->linecount; i++)
    if (sec->lines[i]->frontsector && sec->lines[i]->backsector) sec->lines[i]->flags |= ML_NOCLIP;
}

}  // namespace

// Neither this nor the ceiling version looks at the sloped bit, so the plane must have been stored
// already. P_FloorHeight and P_CeilingHeight are the ones that work for flat sectors too.
fixed_t P_FloorSlopeZ(const sector_t* sec, fixed_t x, fixed_t y) { return PlaneZ(sec->floorplane, x, y); }
fixed_t P_CeilingSlopeZ(const sector_t* sec, fixed_t x, fixed_t y) { return PlaneZ(sec->ceilingplane, x, y); }

fixed_t P_FloorHeight(const sector_t* sec, fixed_t x, fixed_t y) {
  return (sec->flags & SF_SLOPEDFLOOR) ? PlaneZ(sec->floorplane, x, y) : sec->floorheight;
}

fixed_t P_CeilingHeight(const sector_t* sec, fixed_t x, fixed_t y) {
  return (sec->flags & SF_SLOPEDCEILING) ? PlaneZ(sec->ceilingplane, x, y) : sec->ceilingheight;
}

fixed_t P_FloorHeightAt(fixed_t x, fixed_t y) {
  // Gives 0 when the hook is unset or no sector is found, which a caller cannot tell from a real
  // height of 0.
  const subsector_t* ss = rendererhooks.R_PointInSubsector ? rendererhooks.R_PointInSubsector(x, y) : nullptr;
  return ss && ss->sector ? P_FloorHeight(ss->sector, x, y) : 0;
}

void P_PlaneFromPoints(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                       float& a, float& b, float& c, float& d) {
  // The normal is not scaled to unit length, and swapping two points flips all four terms, which
  // leaves the height unchanged. The points (0, 0, 0), (64, 0, 0) and (0, 64, 32) give b = -2048
  // and c = 4096, so the plane climbs half a unit per unit of y.
  const float ux = x2 - x1, uy = y2 - y1, uz = z2 - z1;
  const float vx = x3 - x1, vy = y3 - y1, vz = z3 - z1;
  a = uy * vz - vy * uz;
  b = vx * uz - ux * vz;
  c = ux * vy - uy * vx;
  d = -a * x1 - b * y1 - c * z1;
}

// With fromline set, the plane is rebuilt from the line, and PlaneFromLine calls back with false
// for the gradients. With false, line is not read and the plane must already be stored.
void P_SetSlopeFromLine(sector_t* sec, line_t* line, int32_t which, bool fromline) {
  if (fromline) {
    if (line) PlaneFromLine(sec, line, which);
    return;
  }
  WallGradients(sec, which);
}

void P_SpawnSlopes() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* ld = &lines[i];
    const int32_t special = ld->special;
    if (special < 386 || special > 391) continue;
    // Specials 386 to 388 slope the front sector and 389 to 391 the back one; in each group the
    // order is floor, ceiling, both. So 390 slopes the ceiling of the back sector.
    sector_t* sec = special <= 388 ? ld->frontsector : ld->backsector;
    if (!sec) continue;
    if (special == 386 || special == 388 || special == 389 || special == 391)
      P_SetSlopeFromLine(sec, ld, SLOPE_FLOOR, true);
    if (special == 387 || special == 388 || special == 390 || special == 391)
      P_SetSlopeFromLine(sec, ld, SLOPE_CEILING, true);
  }
}

void P_UpdateSectorSlopes(sector_t* sec) {
  // When the sector that moved is the reference of a slope, the plane to rebuild belongs to the
  // sector it shapes.
  if (sec->slopesec) sec = sec->slopesec;
  line_t* ld = sec->slopeline;
  if (!ld) return;
  const int32_t special = ld->special;
  if (special == 386 || special == 388 || special == 389 || special == 391)
    P_SetSlopeFromLine(sec, ld, SLOPE_FLOOR, true);
  if (special == 387 || special == 388 || special == 390 || special == 391)
    P_SetSlopeFromLine(sec, ld, SLOPE_CEILING, true);
  P_AdjustSlopeThings(sec);
}

void P_AdjustSlopeThings(sector_t* sec) {
  for (mobj_t* mo = sec->thinglist; mo; mo = mo->snext) {
    // One step of gravity for this thing, used below as the distance within which it still counts
    // as standing on the floor.
    const fixed_t g = (mo->flags & MF_NOGRAVITY) ? 0 : FixedMulInt(sec->gravity, mo->gravity);
    mo->floorz = P_FloorHeight(sec, mo->x, mo->y);
    P_AdjustSwimming(mo);
    mo->ceilingz = P_CeilingHeight(sec, mo->x, mo->y);
    // Sets a thing down on the floor when it is under it or less than one gravity step above it,
    // so it follows a sinking slope. At z 10 with a step of 1, a floor at 9.5 pulls it down to
    // 9.5.
    if (mo->z - g < mo->floorz)
      mo->z = mo->floorz;
    else if (g == 0 || mo->z > mo->ceilingz)
      mo->z = mo->ceilingz;
  }
}

void P_SetFloorSlope(int32_t secnum, fixed_t x1, fixed_t y1, fixed_t z1, fixed_t x2, fixed_t y2, fixed_t z2,
                     fixed_t x3, fixed_t y3, fixed_t z3) {
  ScriptSlope(secnum, SLOPE_FLOOR, x1, y1, z1, x2, y2, z2, x3, y3, z3);
}

void P_SetCeilingSlope(int32_t secnum, fixed_t x1, fixed_t y1, fixed_t z1, fixed_t x2, fixed_t y2, fixed_t z2,
                       fixed_t x3, fixed_t y3, fixed_t z3) {
  ScriptSlope(secnum, SLOPE_CEILING, x1, y1, z1, x2, y2, z2, x3, y3, z3);
}

bool P_IsSlopeThing(int32_t hektednum) {
  // Relies on the slope things' editor numbers forming one unbroken run between these two
  // constants.
  return hektednum >= SLOPETHING_FLOORPOINT && hektednum <= SLOPETHING_CEILCORNERDOWN;
}

void P_ResetSlopeThingCount() { slopethingcount = 0; }
int32_t P_SlopeThingCount() { return slopethingcount; }

void P_SpawnSlopeThing(const mapthing_t* mt) {
  if (P_SpawnMapThing(mt)) slopethingcount++;
}

void P_SetupThingSlopes() {
  // The order matters where a sector qualifies for both kinds: the corner plane is stored second
  // and replaces the three-point one.
  P_SetupEasySlopes();
  P_SetupVertexSlopes();
}

fixed_t P_EasySlopeThingZ(int32_t secnum, const mobj_t* thing, fixed_t def) {
  if (!thing) return def;
  const sector_t* sec = nullptr;
  // A valid sector number takes precedence; any other falls back to the sector the thing stands
  // in.
  if (secnum >= 0 && secnum < numsectors)
    sec = &sectors[secnum];
  else if (thing->subsector)
    sec = thing->subsector->sector;
  if (!sec) return def;
  // The thing's angle field carries its height offset in whole map units: on a floor at 64, an
  // angle of 16 gives 80, or 48 for the "down" kinds. The shift is done unsigned so that a
  // negative angle is well defined.
  const fixed_t h = fixed_t(uint32_t(int32_t(thing->spawnpoint.angle)) << FRACBITS);
  switch (EditorNumber(thing)) {
    case SLOPETHING_FLOORPOINT:
    case SLOPETHING_FLOORCORNER: return sec->floorheight + h;
    case SLOPETHING_FLOORPOINTDOWN:
    case SLOPETHING_FLOORCORNERDOWN: return sec->floorheight - h;
    case SLOPETHING_CEILPOINT:
    case SLOPETHING_CEILCORNER: return sec->ceilingheight + h;
    case SLOPETHING_CEILPOINTDOWN:
    case SLOPETHING_CEILCORNERDOWN: return sec->ceilingheight - h;
    default: return sec->floorheight;
  }
}

vertex_t* P_NearestSectorVertex(int32_t secnum, const mobj_t* thing) {
  if (secnum < 0 || secnum >= numsectors || !thing) return nullptr;
  const sector_t& sec = sectors[secnum];
  vertex_t* best = nullptr;
  int64_t bestdist = 0;
  // Distances are compared as squares in whole map units, and 64 bits keep the squares from
  // overflowing. On a tie the vertex met first wins, and a sector without lines gives null.
  const int64_t tx = thing->x / 65536, ty = thing->y / 65536;
  for (int32_t i = 0; i < sec.linecount; i++) {
    for (vertex_t* v : {sec.lines[i]->v1, sec.lines[i]->v2}) {
      const int64_t dx = v->x / 65536 - tx, dy = v->y / 65536 - ty;
      const int64_t dist = dx * dx + dy * dy;
      if (!best || dist < bestdist) {
        best = v;
        bestdist = dist;
      }
    }
  }
  return best;
}

int32_t P_NextTriangleSector(const vertex_t* v, int32_t* position) {
  // Works as an iterator: start with *position at -1 and pass the same variable each time. The end
  // returns -1 and resets the position, so a further call would begin again at the first sector.
  // Only sectors of three lines are considered, as three corners fix one plane.
  for (int32_t i = *position + 1; i < numsectors; i++) {
    const sector_t& sec = sectors[i];
    if (sec.linecount != 3) continue;
    for (int32_t k = 0; k < 3; k++) {
      if (sec.lines[k]->v1 == v || sec.lines[k]->v2 == v) {
        *position = i;
        return i;
      }
    }
  }
  *position = -1;
  return -1;
}

void P_SetupEasySlopes() {
  if (slopethingcount < 3) return;
  std::vector<sectorslots_t> slots(static_cast<size_t>(numsectors));
  ForEachMobj([&](mobj_t* mo) {
    const int32_t ed = EditorNumber(mo);
    const int32_t s = MobjSectorNumber(mo);
    if (s < 0) return;
    slotlist_t* list = nullptr;
    if (ed == SLOPETHING_FLOORPOINT || ed == SLOPETHING_FLOORPOINTDOWN)
      list = &slots[size_t(s)].floor;
    else if (ed == SLOPETHING_CEILPOINT || ed == SLOPETHING_CEILPOINTDOWN)
      list = &slots[size_t(s)].ceiling;
    // The first three things in thinker order count; further ones in the same sector are ignored.
    if (list && list->count < 3) list->things[list->count++] = mo;
  });
  for (int32_t s = 0; s < numsectors; s++) {
    for (int32_t which : {SLOPE_FLOOR, SLOPE_CEILING}) {
      const slotlist_t& list = which == SLOPE_FLOOR ? slots[size_t(s)].floor : slots[size_t(s)].ceiling;
      if (list.count != 3) continue;
      float p[3][3];
      bool ok = true;
      for (int32_t k = 0; k < 3; k++) {
        // The thing's height is applied at the nearest vertex, not where the thing stands. Two
        // things nearest to the same vertex leave only two distinct points, so StorePlane warns
        // and the sector stays flat.
        const vertex_t* v = P_NearestSectorVertex(s, list.things[k]);
        if (!v) ok = false;
        if (!ok) break;
        p[k][0] = MapUnits(v->x);
        p[k][1] = MapUnits(v->y);
        p[k][2] = MapUnits(P_EasySlopeThingZ(s, list.things[k], 0));
      }
      if (ok) PlaneThroughPoints(&sectors[s], which, p, ThingSource(list.things[0]));
    }
  }
}

void P_SetupVertexSlopes() {
  // One corner thing is enough here, because CornerPlane fills the missing corners at the flat
  // height.
  if (slopethingcount == 0) return;
  std::vector<sectorslots_t> slots(static_cast<size_t>(numsectors));
  ForEachMobj([&](mobj_t* mo) {
    const int32_t ed = EditorNumber(mo);
    const bool floor = ed == SLOPETHING_FLOORCORNER || ed == SLOPETHING_FLOORCORNERDOWN;
    const bool ceiling = ed == SLOPETHING_CEILCORNER || ed == SLOPETHING_CEILCORNERDOWN;
    if (!floor && !ceiling) return;
    vertex_t* v = P_NearestSectorVertex(MobjSectorNumber(mo), mo);
    if (!v) return;
    int32_t pos = -1;
    // One thing serves each triangular sector that touches the vertex, up to three per list, so
    // neighbouring triangles can meet at that corner. The sector the thing stands in need not be a
    // triangle itself.
    for (int32_t s = P_NextTriangleSector(v, &pos); s >= 0; s = P_NextTriangleSector(v, &pos)) {
      slotlist_t& list = floor ? slots[size_t(s)].floor : slots[size_t(s)].ceiling;
      if (list.count >= 3) continue;
      list.things[list.count] = mo;
      list.verts[list.count] = v;
      list.count++;
    }
  });
  for (int32_t s = 0; s < numsectors; s++) {
    // Planes are built only after all things are sorted in, so that a corner set by a later thing
    // is not filled with the flat height too early.
    CornerPlane(&sectors[s], slots[size_t(s)].floor, SLOPE_FLOOR);
    CornerPlane(&sectors[s], slots[size_t(s)].ceiling, SLOPE_CEILING);
  }
}

void P_SetupFlatAngles() {
  // Does not depend on the slope thing count. If a sector holds several things of one kind, the
  // last in thinker order decides.
  ForEachMobj([](mobj_t* mo) {
    const int32_t ed = EditorNumber(mo);
    if (ed != FLATANGLE_FLOOR && ed != FLATANGLE_CEILING) return;
    const int32_t s = MobjSectorNumber(mo);
    if (s < 0) return;
    sector_t& sec = sectors[s];
    if (ed == FLATANGLE_FLOOR) {
      sec.floorangle = mo->angle;
      sec.flooranglex = mo->x;
      sec.floorangley = mo->y;
    } else {
      sec.ceilingangle = mo->angle;
      sec.ceilinganglex = mo->x;
      sec.ceilingangley = mo->y;
    }
  });
}
