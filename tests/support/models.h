// Model files for tests: MD2 files (a few triangles, named frames) and
// recorded model command files (".DMX").
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// Builds MD2 and DMX model images in memory as byte strings. Callers fill a plain struct, and a
// writer turns it into little-endian bytes through PutInt, PutShort and PutFloat, which append to
// the end of the string. Nothing is patched afterwards, so Md2File works out its offsets before it
// writes the first byte. The numverts and count values let a test override the counts taken from
// the data.
struct Md2Frame {
  std::string name;
  std::vector<std::array<uint8_t, 3>> verts;
  float scale[3] = {1, 1, 1};
  float translate[3] = {0, 0, 0};
};

struct Md2Spec {
  int32_t magic = 0x32504449;
  int32_t skinwidth = 64, skinheight = 64;
  std::vector<std::array<int16_t, 2>> texcoords;  // s, t in skin texels
  std::vector<std::array<int16_t, 6>> triangles;  // three vertex, three texture-coordinate indexes
  std::vector<Md2Frame> frames;
  int32_t numverts = -1;  // -1: the vertex count of the first frame
};

inline void PutInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; i++) s += char(uint32_t(v) >> (8 * i) & 0xFF);
}
inline void PutShort(std::string& s, int16_t v) {
  s += char(uint16_t(v) & 0xFF);
  s += char(uint16_t(v) >> 8);
}
inline void PutFloat(std::string& s, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutInt(s, int32_t(u));
}

inline std::string Md2File(const Md2Spec& m) {
  const int32_t nv = m.numverts >= 0 ? m.numverts : (m.frames.empty() ? 0 : int32_t(m.frames[0].verts.size()));
  // The 40 bytes are six floats (24) and the 16-byte name; each vertex adds four. The offsets
  // follow in write order from 68, the size of the 17 header integers: three texture coordinates,
  // one triangle and two frames of three vertices give 68, 80, 92 and 196.
  const int32_t framesize = 40 + 4 * nv;
  const int32_t ofsst = 68;
  const int32_t ofstris = ofsst + 4 * int32_t(m.texcoords.size());
  const int32_t ofsframes = ofstris + 12 * int32_t(m.triangles.size());
  const int32_t ofsend = ofsframes + framesize * int32_t(m.frames.size());
  std::string s;
  for (int32_t v : {m.magic, 8, m.skinwidth, m.skinheight, framesize, 0, nv, int32_t(m.texcoords.size()),
                    int32_t(m.triangles.size()), 0, int32_t(m.frames.size()), ofsend, ofsst, ofstris, ofsframes,
                    ofsend, ofsend})
    PutInt(s, v);
  for (const auto& st : m.texcoords) {
    PutShort(s, st[0]);
    PutShort(s, st[1]);
  }
  for (const auto& t : m.triangles)
    for (int16_t i : t) PutShort(s, i);
  for (const Md2Frame& f : m.frames) {
    for (float v : f.scale) PutFloat(s, v);
    for (float v : f.translate) PutFloat(s, v);
    char name[16] = {};
    // A name of 16 or more characters fills the field without a terminating zero.
    std::memcpy(name, f.name.data(), f.name.size() < 16 ? f.name.size() : 16);
    s.append(name, 16);
    for (int32_t i = 0; i < nv; i++) {
      // Every frame must fill exactly framesize bytes, so missing vertices become zeros and those
      // past nv are dropped.
      const auto v = i < int32_t(f.verts.size()) ? f.verts[size_t(i)] : std::array<uint8_t, 3>{0, 0, 0};
      s += char(v[0]);
      s += char(v[1]);
      s += char(v[2]);
      s += char(0);
    }
  }
  return s;
}

// One triangle (vertices 0, 1, 2) with the given frame names; frame i moves
// every vertex by i along x.
inline Md2Spec Md2Triangle(const std::vector<std::string>& names) {
  Md2Spec m;
  m.texcoords = {{0, 0}, {32, 0}, {0, 64}};
  m.triangles = {{0, 1, 2, 0, 1, 2}};
  for (size_t i = 0; i < names.size(); i++) {
    Md2Frame f;
    f.name = names[i];
    f.verts = {{uint8_t(i), 0, 0}, {uint8_t(i + 10), 0, 0}, {uint8_t(i), 10, 0}};
    m.frames.push_back(f);
  }
  return m;
}

struct DmxCommand {
  int32_t type = 0;
  float p[4] = {0, 0, 0, 0};
  int32_t frame = 0;
};

inline std::string DmxFile(const std::vector<DmxCommand>& commands, int32_t version = 1, int32_t count = -1) {
  std::string s;
  PutInt(s, version);
  // A count of zero or more replaces the stored number only; the commands are still all written,
  // 24 bytes each.
  PutInt(s, count >= 0 ? count : int32_t(commands.size()));
  for (const DmxCommand& c : commands) {
    PutInt(s, c.type);
    for (float v : c.p) PutFloat(s, v);
    PutInt(s, c.frame);
  }
  return s;
}

}  // namespace testsupport
