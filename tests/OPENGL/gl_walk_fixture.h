// A level loaded from a hand-made map and the OpenGL walk run over it from
// a chosen view, with the walk's finds recorded in order; and a reference
// that finds what is visible by casting rays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_view.h"
#include "play/level_fixture.h"
#include "play/p_maputl.h"
#include "renderer/r_geometry.h"
#include "play/p_mobj.h"

struct walkfinds_t {
  std::vector<int32_t> subsectors;  // in the order the walk handed them over
  std::vector<int32_t> walls;       // seg numbers, in order
  std::vector<const glvisplane_t*> floors, ceilings;
  std::vector<int32_t> spritesectors;
};

class GLWalkTest : public LevelTest {
 protected:
  static walkfinds_t* finds;
  void SetUp() override {
    // Texture and flat names resolve through the level's own tables, not
    // through hooks an earlier test installed.
    P_ResetRendererHooks();
    savedsky = skyflatnum;
    savedalllines = gl_add_all_lines;
    gl_add_all_lines = false;
    glh_widescreenfactor = 1.0;
    viewplayer = nullptr;
    glwalkadders.AddWall = [](seg_t* seg) { finds->walls.push_back(int32_t(seg - segs)); };
    glwalkadders.AddSectorFlats = [](int32_t ss, glvisplane_t* f, glvisplane_t* c) {
      finds->subsectors.push_back(ss);
      finds->floors.push_back(f);
      finds->ceilings.push_back(c);
    };
    glwalkadders.AddSectorSprites = [](sector_t* s) { finds->spritesectors.push_back(s->number); };
  }
  void TearDown() override {
    glwalkadders = {};
    skyflatnum = savedsky;
    gl_add_all_lines = savedalllines;
    glh_ClipperClear();
    viewx = viewy = viewz = 0;
    viewangle = 0;
    R_ClearPointToAngleCache();
    GL_ResetTranslations();
    LevelTest::TearDown();
  }
  void Load(const testsupport::MapBuilder& map) {
    LoadLumps(map);
    skyflatnum = P_DefaultCheckFlatNumForName("F_SKY1");
    glh_ResetSectorFields();
    glh_ResetWalkWarnings();
  }
  // One frame's walk from (x, y) at height z, looking at deg degrees.
  walkfinds_t Walk(double x, double y, double z, double deg) {
    viewx = fixed_t(std::lround(x * 65536));
    viewy = fixed_t(std::lround(y * 65536));
    viewz = fixed_t(std::lround(z * 65536));
    viewangle = angle_t(int64_t(std::llround(deg / 360.0 * 4294967296.0)));
    R_ClearPointToAngleCache();
    validcount++;
    walkfinds_t f;
    finds = &f;
    glbuild::R_ClearVisplanes();
    glh_ClipperStartFrame();
    glbuild::R_RenderBSPNode(numnodes - 1);
    finds = nullptr;
    return f;
  }

  // What the rays from the view see: the subsectors they cross and the segs
  // they meet before a closed wall stops them, each ray's in its order.
  struct raysight_t {
    std::set<int32_t> subsectors, walls;
    std::vector<std::vector<int32_t>> subsectorruns, wallruns;
    // Each ray's direction and how far it gets before a closed wall.
    std::vector<double> dx, dy, reach;
  };
  // seam: closed walls let a ray through within this many map units of
  // their ends (0: they close to the end).
  raysight_t Rays(double seam = 0, int32_t count = 6000) {
    raysight_t r;
    const double vx = viewx / 65536.0, vy = viewy / 65536.0;
    const double half = double(glh_ClipperViewHalfAngle()) / 4294967296.0 * 2 * M_PI;
    const double centre = double(viewangle) / 4294967296.0 * 2 * M_PI;
    struct hit_t {
      double t;
      int32_t seg;
      bool nearend;
    };
    std::vector<hit_t> hits;
    for (int32_t i = 0; i <= count; i++) {
      const double a = centre - half + 2 * half * (i + 0.5) / (count + 1);
      const double dx = std::cos(a), dy = std::sin(a);
      hits.clear();
      for (int32_t s = 0; s < numsegs; s++) {
        const seg_t& seg = segs[s];
        if (seg.miniseg) continue;
        const double x1 = seg.v1->x / 65536.0, y1 = seg.v1->y / 65536.0;
        const double ex = seg.v2->x / 65536.0 - x1, ey = seg.v2->y / 65536.0 - y1;
        const double den = dx * ey - dy * ex;
        if (std::fabs(den) < 1e-12) continue;
        const double t = ((x1 - vx) * ey - (y1 - vy) * ex) / den;
        const double u = ((x1 - vx) * dy - (y1 - vy) * dx) / den;
        if (t <= 1e-9 || u < 0 || u > 1) continue;
        // Only the side that faces the view is met.
        if (R_PointOnSegSide(viewx, viewy, &seg) != 0) continue;
        const double len = std::hypot(ex, ey);
        hits.push_back({t, s, u * len < seam || (1 - u) * len < seam});
      }
      std::sort(hits.begin(), hits.end(), [](const hit_t& a, const hit_t& b) { return a.t < b.t; });
      std::vector<int32_t> ssrun{int32_t(R_PointInSubsectorBSP(viewx, viewy) - subsectors)}, wallrun;
      double reach = 1e9;
      for (size_t h = 0; h < hits.size(); h++) {
        seg_t* seg = &segs[hits[h].seg];
        const bool sameopen = seg->backsector == seg->frontsector && seg->sidedef &&
                              GL_TextureTranslation(seg->sidedef->midtexture) == 0;
        if (!sameopen) wallrun.push_back(hits[h].seg);
        const bool closed =
            !seg->backsector || (!sameopen && glbuild::R_SegIsClosed(seg, seg->frontsector, seg->backsector));
        if (closed && !hits[h].nearend) {
          reach = hits[h].t;
          break;
        }
        // The subsector beyond: the middle of the way to the next hit.
        const double t2 = h + 1 < hits.size() ? (hits[h].t + hits[h + 1].t) / 2 : hits[h].t + 1;
        const fixed_t px = fixed_t(std::lround((vx + dx * t2) * 65536));
        const fixed_t py = fixed_t(std::lround((vy + dy * t2) * 65536));
        const int32_t ss = int32_t(R_PointInSubsectorBSP(px, py) - subsectors);
        if (ss != ssrun.back()) ssrun.push_back(ss);
      }
      r.subsectors.insert(ssrun.begin(), ssrun.end());
      r.walls.insert(wallrun.begin(), wallrun.end());
      r.dx.push_back(dx);
      r.dy.push_back(dy);
      r.reach.push_back(reach);
      r.subsectorruns.push_back(std::move(ssrun));
      r.wallruns.push_back(std::move(wallrun));
    }
    return r;
  }

  // Whether some ray gets into the box (top, bottom, left, right) before a
  // closed wall stops it, by more than depth map units (a negative depth:
  // or passes that near it).
  static bool BoxSeen(const raysight_t& r, const fixed_t* box, double depth) {
    const double vx = viewx / 65536.0, vy = viewy / 65536.0;
    const double top = box[0] / 65536.0, bottom = box[1] / 65536.0, left = box[2] / 65536.0, right = box[3] / 65536.0;
    for (size_t i = 0; i < r.dx.size(); i++) {
      double t0 = 0, t1 = r.reach[i];
      const double d[2] = {r.dx[i], r.dy[i]}, o[2] = {vx, vy}, lo[2] = {left, bottom}, hi[2] = {right, top};
      for (int a = 0; a < 2 && t0 <= t1; a++) {
        if (std::fabs(d[a]) < 1e-12) {
          if (o[a] < lo[a] || o[a] > hi[a]) t0 = t1 + 1;
          continue;
        }
        double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
      }
      if (t1 - t0 > depth) return true;
    }
    return false;
  }
  // The subsectors the walk's rule enters when boxes are judged by the
  // rays: the child on the view's side of every partition, the other child
  // when its box is seen.
  static void Entered(const raysight_t& r, double depth, uint32_t child, std::set<int32_t>& out) {
    if (child & NF_SUBSECTOR) {
      out.insert(int32_t(child == 0xFFFFFFFFu ? 0 : child & ~NF_SUBSECTOR));
      return;
    }
    const node_t* node = &nodes[child];
    const int32_t side = R_PointOnSide(viewx, viewy, node);
    Entered(r, depth, node->children[side], out);
    if (BoxSeen(r, node->bbox[side ^ 1], depth)) Entered(r, depth, node->children[side ^ 1], out);
  }

  // The walk enters what the rule above gives with walls that close to
  // their ends, and may also enter what shows only through a seam where
  // two closed walls meet (it measures boxes more finely than walls); its
  // walls are the ones the rays meet, within the same seams; and its order
  // agrees with every ray's: nearer first.
  void ExpectSameAsRays(const walkfinds_t& f, const char* what) {
    const raysight_t strict = Rays(), seams = Rays(2.0);
    const std::set<int32_t> found(f.subsectors.begin(), f.subsectors.end());
    const std::set<int32_t> walls(f.walls.begin(), f.walls.end());
    EXPECT_EQ(found.size(), f.subsectors.size()) << what;
    std::set<int32_t> least, most;
    const uint32_t root = numnodes > 0 ? uint32_t(numnodes - 1) : NF_SUBSECTOR;
    Entered(strict, 0.5, root, least);
    Entered(seams, -0.5, root, most);
    for (int32_t s : strict.subsectors) EXPECT_TRUE(least.count(s)) << what << ": subsector " << s;
    for (int32_t s : least) EXPECT_TRUE(found.count(s)) << what << ": subsector " << s << " missed";
    for (int32_t s : found) EXPECT_TRUE(most.count(s)) << what << ": subsector " << s << " hidden";
    for (int32_t s : strict.walls) EXPECT_TRUE(walls.count(s)) << what << ": seg " << s << " missed";
    for (int32_t s : walls) EXPECT_TRUE(seams.walls.count(s)) << what << ": seg " << s << " hidden";
    std::map<int32_t, size_t> ssorder, wallorder;
    for (size_t i = 0; i < f.subsectors.size(); i++) ssorder[f.subsectors[i]] = i;
    for (size_t i = 0; i < f.walls.size(); i++) wallorder.emplace(f.walls[i], i);
    for (const auto& run : strict.subsectorruns)
      for (size_t i = 1; i < run.size(); i++)
        if (ssorder.count(run[i - 1]) && ssorder.count(run[i])) {
          ASSERT_LT(ssorder[run[i - 1]], ssorder[run[i]]) << what << ": subsector " << run[i - 1] << " before "
                                                          << run[i];
        }
    for (const auto& run : strict.wallruns)
      for (size_t i = 1; i < run.size(); i++)
        if (wallorder.count(run[i - 1]) && wallorder.count(run[i])) {
          ASSERT_LT(wallorder[run[i - 1]], wallorder[run[i]]) << what << ": seg " << run[i - 1] << " before "
                                                              << run[i];
        }
  }

  int32_t savedsky = 0;
  bool savedalllines = false;
};
