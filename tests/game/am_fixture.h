// Levels built in memory for the automap tests: vertices, sectors, lines,
// segs and subsectors put straight into the level arrays, a texture source
// with made-up flats and light tables, and the screens.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/i_system.h"
#include "game/am_map.h"
#include "game/am_textured.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"

namespace amtest {

// A level whose records keep their addresses while it is built.
struct Level {
  std::vector<vertex_t> v;
  std::vector<sector_t> sec;
  std::vector<line_t> ln;
  std::vector<seg_t> sg;
  std::vector<subsector_t> ss;
  Level() {
    v.reserve(8192);
    sec.reserve(2048);
    ln.reserve(8192);
    sg.reserve(16384);
    ss.reserve(4096);
  }
  ~Level() { P_ClearLevelArrays(); }

  // Map units.
  int vertex(int x, int y) {
    v.push_back(vertex_t{x * 65536, y * 65536, 0});
    return int(v.size()) - 1;
  }
  int sector(int light = 160, int16_t flat = 0, uint32_t flags = 0) {
    sector_t s;
    s.lightlevel = int16_t(light);
    s.floorpic = flat;
    s.flags = flags;
    s.ceilingheight = 128 * 65536;
    sec.push_back(s);
    return int(sec.size()) - 1;
  }
  int line(int a, int b, int front, int back = -1, uint16_t flags = 0, int16_t special = 0) {
    line_t l;
    l.v1 = &v[size_t(a)];
    l.v2 = &v[size_t(b)];
    l.flags = flags;
    l.special = special;
    l.frontsector = &sec[size_t(front)];
    l.backsector = back >= 0 ? &sec[size_t(back)] : nullptr;
    ln.push_back(l);
    return int(ln.size()) - 1;
  }
  // A seg from a to b on the line (-1: partition only).
  int seg(int a, int b, int linenum, int sector) {
    seg_t s;
    s.v1 = &v[size_t(a)];
    s.v2 = &v[size_t(b)];
    s.linedef = linenum >= 0 ? &ln[size_t(linenum)] : nullptr;
    s.frontsector = &sec[size_t(sector)];
    sg.push_back(s);
    return int(sg.size()) - 1;
  }
  int subsector(int first, int count, int sector) {
    subsector_t s;
    s.firstline = first;
    s.numlines = count;
    s.sector = &sec[size_t(sector)];
    ss.push_back(s);
    return int(ss.size()) - 1;
  }
  // A convex polygon subsector from corner vertices (counter-clockwise);
  // side i from corner i to corner i + 1 lies on lines[i] (-1 partition).
  int polygon(const std::vector<int>& corners, const std::vector<int>& sidelines, int sector) {
    const int first = int(sg.size());
    for (size_t i = 0; i < corners.size(); i++)
      seg(corners[i], corners[(i + 1) % corners.size()], sidelines[i], sector);
    return subsector(first, int(corners.size()), sector);
  }

  void install() {
    numvertexes = int32_t(v.size());
    vertexes = v.data();
    numsectors = int32_t(sec.size());
    sectors = sec.data();
    numlines = int32_t(ln.size());
    lines = ln.data();
    numsegs = int32_t(sg.size());
    segs = sg.data();
    numsubsectors = int32_t(ss.size());
    subsectors = ss.data();
  }
};

// Flats 0..3: texel (u, v) is (u * 7 + v * 13) & 255, u, v, and u ^ v;
// flat 9 is 128 x 128 with texel u + v; any other number has no picture.
struct Flats {
  std::vector<uint8_t> f[5];
  Flats() {
    for (int k = 0; k < 4; k++) {
      f[k].resize(4096);
      for (int v = 0; v < 64; v++)
        for (int u = 0; u < 64; u++) {
          const int t = k == 0 ? (u * 7 + v * 13) & 255 : k == 1 ? u : k == 2 ? v : u ^ v;
          f[k][size_t(v * 64 + u)] = uint8_t(t);
        }
    }
    f[4].resize(128 * 128);
    for (int v = 0; v < 128; v++)
      for (int u = 0; u < 128; u++) f[4][size_t(v * 128 + u)] = uint8_t(u + v);
  }
};

// Light tables that show which table and row drew a pixel: COLORMAP row r
// gives texel t + 8r (and + 0x10000 * r in 32-bit colour), FOGMAP 200 + r
// (0x00FF0000 + r).
struct LightTables {
  std::vector<uint8_t> colormap, fogmap;
  std::vector<uint32_t> colormap32, fogmap32;
  LightTables() : colormap(32 * 256), fogmap(32 * 256), colormap32(32 * 256), fogmap32(32 * 256) {
    for (int r = 0; r < 32; r++)
      for (int t = 0; t < 256; t++) {
        const size_t i = size_t(r * 256 + t);
        colormap[i] = uint8_t(t + 8 * r);
        fogmap[i] = uint8_t(200 + r);
        colormap32[i] = 0x01000000u * uint32_t(t) + 0x10000u * uint32_t(r) + uint32_t(t);
        fogmap32[i] = 0x00FF0000u + uint32_t(r);
      }
  }
};

inline Flats* currentflats = nullptr;
inline LightTables* currentlight = nullptr;
inline int flatlookups = 0;

// Installs the made-up flats and tables as the automap's texture source.
struct TextureSource {
  Flats flats;
  LightTables light;
  TextureSource() {
    currentflats = &flats;
    currentlight = &light;
    amtexturesource_t s;
    s.floorflat = [](int32_t n) {
      flatlookups++;
      amflat_t f;
      if (n >= 0 && n < 4) f.texels = currentflats->f[n].data();
      if (n == 9) {
        f.texels = currentflats->f[4].data();
        f.size = 128;
      }
      return f;
    };
    s.flatname = [](int32_t n) { return "FLAT" + std::to_string(n); };
    s.lighttables = [] {
      amlighttables_t t;
      t.colormap = currentlight->colormap.data();
      t.fogmap = currentlight->fogmap.data();
      t.colormap32 = currentlight->colormap32.data();
      t.fogmap32 = currentlight->fogmap32.data();
      return t;
    };
    AM_SetTextureSource(s);
  }
  ~TextureSource() { AM_SetTextureSource({}); }
};

// The followed player at (x, y) map units facing the angle, its body in
// the given storage.
inline void PlacePlayer(mobj_t& body, int x, int y, angle_t angle = ANG90) {
  body = mobj_t();
  body.x = x * 65536;
  body.y = y * 65536;
  body.angle = angle;
  players[0].mo = &body;
  am_player = &players[0];
}

// The automap window with its left-bottom corner at (x, y) map units and
// `pixelsperunit` frame pixels per map unit.
inline void PlaceWindow(int x, int y, int pixelsperunit) {
  am_mf = FixedDivInt(FRACUNIT, 4096 / pixelsperunit);
  am_fm = FixedDivInt(FRACUNIT, am_mf);
  am_wx = x * 4096;
  am_wy = y * 4096;
  am_ww = AM_FrameToMap(am_fw);
  am_wh = AM_FrameToMap(am_fh);
}

// A grid of n x n cells of `cell` map units around (0, 0), each its own
// sector and subsector, with lights, fog, flats, floor angles and offsets
// that vary from cell to cell. With allseen every line is seen; otherwise
// every third cell's lines are, and half of the others have only partition
// segs. Some cells are five-sided fans (a vertex in the middle of the
// bottom side).
inline void BuildGrid(Level& l, int n, int cell, bool allseen = false) {
  std::vector<int> vx(size_t((n + 1) * (n + 1)));
  for (int r = 0; r <= n; r++)
    for (int c = 0; c <= n; c++) vx[size_t(r * (n + 1) + c)] = l.vertex(c * cell - n * cell / 2, r * cell - n * cell / 2);
  auto V = [&](int c, int r) { return vx[size_t(r * (n + 1) + c)]; };
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      const int i = r * n + c;
      const int s = l.sector((i * 37) % 300 - 20, int16_t(i % 5 == 4 ? 9 : i % 4), i % 7 == 0 ? SF_FOG : 0);
      sector_t& sec = l.sec[size_t(s)];
      if (i % 3 == 1) {
        sec.floorangle = angle_t(i) * 0x1234567u;
        sec.flooranglex = c * cell * 65536;
        sec.floorangley = r * cell * 65536;
      }
      sec.floor_xoffs = (i % 11) * 65536 * 3;
      sec.floor_yoffs = (i % 13) * 65536 / 2;
      const bool seen = allseen || i % 3 == 0;
      const bool partition = !seen && i % 2 == 0;
      const int a = V(c, r), b = V(c + 1, r), cc = V(c + 1, r + 1), d = V(c, r + 1);
      std::vector<int> sides;
      for (auto [p, q] : {std::pair{a, b}, {b, cc}, {cc, d}, {d, a}})
        sides.push_back(partition ? -1 : l.line(p, q, s, -1, seen ? ML_MAPPED : 0));
      if (i % 6 == 5) {
        const int m = l.vertex(c * cell - n * cell / 2 + cell / 2, r * cell - n * cell / 2);
        l.polygon({a, m, b, cc, d}, {sides[0], sides[0], sides[1], sides[2], sides[3]}, s);
      } else {
        l.polygon({a, b, cc, d}, sides, s);
      }
    }
  l.install();
}

}  // namespace amtest
