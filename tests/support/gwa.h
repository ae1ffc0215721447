// Fixture builder for GL node files: GL vertices, segs, subsectors and nodes
// in the generic form, written in the layout of a given version (2 to 5),
// as a WAD of the GL lumps; and the GL nodes of the TwoRooms map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/packs.h"

namespace testsupport {

struct GwaSeg {
  uint32_t v1 = 0, v2 = 0;  // vertex numbers without marks
  bool gl1 = false, gl2 = false;  // GL vertices
  uint16_t line = 0, side = 0;    // line 0xFFFF: a miniseg
  uint32_t partner = 0xFFFFFFFF;
};

struct GwaNode {
  int16_t x = 0, y = 0, dx = 0, dy = 0;
  int16_t box[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  uint32_t child[2] = {0, 0};  // with bit 31 for a subsector
};

class GwaBuilder {
 public:
  std::vector<std::pair<int32_t, int32_t>> vertexes;  // 16.16
  std::vector<GwaSeg> segs;
  std::vector<std::pair<uint32_t, uint32_t>> subsectors;  // count, first
  std::vector<GwaNode> nodes;

  // The GL lumps in the version's layout.
  Bytes vertLump(int version) const {
    Bytes out;
    // Version 3 keeps the vertices of version 2; its segs carry "gNd3".
    if (version >= 2) out.str("gNd" + std::to_string(version == 3 ? 2 : version));
    for (auto [x, y] : vertexes) out.i32(x).i32(y);
    return out;
  }
  Bytes segsLump(int version) const {
    Bytes out;
    if (version == 3) out.str("gNd3");
    for (const GwaSeg& s : segs) {
      if (version >= 3) {
        const uint32_t mark = version == 5 ? 0x80000000u : 0x40000000u;
        out.u32(s.v1 | (s.gl1 ? mark : 0)).u32(s.v2 | (s.gl2 ? mark : 0)).u16(s.line).u16(s.side).u32(s.partner);
      } else {
        out.u16(uint16_t(s.v1 | (s.gl1 ? 0x8000 : 0))).u16(uint16_t(s.v2 | (s.gl2 ? 0x8000 : 0)));
        out.u16(s.line).u16(s.side).u16(uint16_t(s.partner));
      }
    }
    return out;
  }
  Bytes ssectLump(int version) const {
    Bytes out;
    if (version == 3) out.str("gNd3");
    for (auto [count, first] : subsectors) {
      if (version >= 3)
        out.u32(count).u32(first);
      else
        out.u16(uint16_t(count)).u16(uint16_t(first));
    }
    return out;
  }
  Bytes nodesLump(int version) const {
    Bytes out;
    for (const GwaNode& n : nodes) {
      out.i16(n.x).i16(n.y).i16(n.dx).i16(n.dy);
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 4; k++) out.i16(n.box[j][k]);
      for (uint32_t c : n.child) {
        if (version >= 4)
          out.u32(c);
        else
          out.u16(uint16_t((c & 0x80000000u) ? ((c & 0x7FFF) | 0x8000) : c));
      }
    }
    return out;
  }
  // The whole file: the GL marker and the four lumps.
  Bytes bytes(int version, const std::string& marker = "GL_E1M1") const {
    return RawWad("PWAD", {{marker, ""},
                           {"GL_VERT", vertLump(version).text()},
                           {"GL_SEGS", segsLump(version).text()},
                           {"GL_SSECT", ssectLump(version).text()},
                           {"GL_NODES", nodesLump(version).text()}});
  }
};

// TwoRooms on GL nodes: the shared line is split at GL vertex 0 (256, 128),
// and the right room ends with a miniseg.
inline GwaBuilder TwoRoomsGL() {
  constexpr int32_t U = 0x10000;
  GwaBuilder g;
  g.vertexes = {{256 * U, 128 * U}};
  const auto seg = [](uint32_t v1, bool gl1, uint32_t v2, bool gl2, uint16_t line, uint16_t side) {
    GwaSeg s;
    s.v1 = v1, s.gl1 = gl1, s.v2 = v2, s.gl2 = gl2, s.line = line, s.side = side;
    return s;
  };
  g.segs = {seg(0, false, 1, false, 0, 0), seg(1, false, 2, false, 1, 0), seg(2, false, 0, true, 2, 0),
            seg(0, true, 3, false, 2, 0),  seg(3, false, 0, false, 3, 0),
            seg(3, false, 0, true, 2, 1),  seg(0, true, 2, false, 2, 1), seg(2, false, 4, false, 4, 0),
            seg(4, false, 5, false, 5, 0), seg(5, false, 3, false, 6, 0), seg(3, false, 2, false, 0xFFFF, 0)};
  g.subsectors = {{5, 0}, {6, 5}};
  GwaNode n;
  n.x = 256, n.dy = 256;
  const int16_t rb[4] = {256, 0, 256, 512}, lb[4] = {256, 0, 0, 256};
  std::copy(rb, rb + 4, n.box[0]);
  std::copy(lb, lb + 4, n.box[1]);
  n.child[0] = 0x80000001u;
  n.child[1] = 0x80000000u;
  g.nodes = {n};
  return g;
}

}  // namespace testsupport
