/*
 * Supplies a level with GL nodes, from the loaded WADs or from files made by an external builder,
 * and turns them into the level's vertex, seg, subsector and node arrays. ND_DirectoryGLNodes
 * looks for a GL marker that fits the map, while ND_OpenCachedGWA finds or builds a cached file;
 * both hand over a TGWAFile whose numbers were checked against the map. Builder output is written
 * under a partial name and accepted only after a validator has passed it. ND_LoadVertexes must run
 * before ND_LoadSegs, because seg vertices are decoded through the shared firstglvertex and
 * glversion.
 */
#include "play/p_glnodes.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/i_tmp.h"
#include "Base/m_argv.h"
#include "Base/m_crc32.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "platform/i_path.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_udmf.h"
#include "resources/w_wad.h"
#include "resources/w_wadwriter.h"

#ifndef ZORV_GLBSP_PATH
#define ZORV_GLBSP_PATH ""
#endif

// Version of the GL nodes in use, 0 for none. A TGWAFile sets it when it parses its lumps, and
// ND_SegVertexIndex decodes seg vertices by it.
int32_t glversion = 0;
// The number of the map's own vertices, which is also the index of the first GL vertex behind
// them. ND_LoadVertexes sets it.
int32_t firstglvertex = 0;
// Lump number of the GL marker whose nodes are in use, -1 when none is.
int32_t glmarker = -1;

namespace {

// Little-endian fields of a byte block; a field past the end reads 0 (the
// readers check every size before reading).
struct bytes_t {
  const uint8_t* p;
  size_t n;
  uint32_t u8(size_t at) const { return at < n ? p[at] : 0u; }
  uint16_t u16(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
  uint32_t u32(size_t at) const { return u16(at) | uint32_t(u16(at + 2)) << 16; }
  int16_t s16(size_t at) const { return int16_t(u16(at)); }
  int32_t s32(size_t at) const { return int32_t(u32(at)); }
};

// Stops at the first zero byte or after eight, as a name of full length has no terminator.
std::string Name8(const bytes_t& b, size_t at) {
  std::string s;
  for (size_t i = 0; i < 8 && b.u8(at + i); i++) s += char(b.u8(at + i));
  return UpperCaseText(s);
}

// Zone memory that lasts as long as the level. At least one byte is asked for, so a count of 0
// still asks for a block, and every element starts out value-initialised, which ND_LoadSegs relies
// on for the fields it leaves alone.
template <class T>
T* LevelArray(int32_t count) {
  T* a = static_cast<T*>(Z_Malloc(int32_t(std::max<size_t>(1, size_t(count) * sizeof(T))), ZT_LEVEL, nullptr));
  for (int32_t i = 0; i < count; i++) new (&a[i]) T();
  return a;
}

bool ReadFileBytes(const std::string& name, std::vector<uint8_t>& out) {
  out.clear();
  std::ifstream f(I_ResolvePath(name), std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// A vertex number of a GL seg to an index of the level's vertex array, for
// the version and the count of map vertices.
int64_t SegVertex(uint32_t n, int32_t version, int32_t mapvertexes) {
  // The flag bit marks a GL vertex, counted from the end of the map's vertices. It is bit 31 in
  // version 5, bit 30 in versions 3 and 4 and bit 15 before that. With 100 map vertices,
  // 0x80000003 in version 5 is index 103, and so is 0x8003 in version 2; in classic segs 0x8003 is
  // simply 32771.
  if (version == 5) return (n & 0x80000000u) ? int64_t(mapvertexes) + (n & 0x7FFFFFFFu) : int64_t(n);
  if (version == 3 || version == 4) return (n & 0x40000000u) ? int64_t(mapvertexes) + (n & 0x3FFFFFFFu) : int64_t(n);
  if (version < 0) return n;  // classic segs: map vertices only
  return (n & 0x8000u) ? int64_t(mapvertexes) + (n & 0x7FFFu) : int64_t(n);
}

// Segs, subsectors and nodes against the map: vertices, lines and sides in
// range, every subsector within the segs, the node tree in range and
// without a node reached twice.
struct nodelumps_t {
  const char *segs, *subsectors, *nodes;
};
constexpr nodelumps_t kGLLumps{"GL_SEGS", "GL_SSECT", "GL_NODES"};
constexpr nodelumps_t kMapNodeLumps{"SEGS", "SSECTORS", "NODES"};

std::string CheckNodeArrays(const std::vector<glnodeseg_t>& segs, const std::vector<glsubsector_t>& subsectors,
                            const std::vector<glnode_t>& nodes, int32_t version, int64_t totalvertexes,
                            const glmapinfo_t& map, const nodelumps_t& lump = kGLLumps) {
  if (segs.empty() || subsectors.empty()) return "no segs or no subsectors";
  for (size_t i = 0; i < segs.size(); i++) {
    const glnodeseg_t& s = segs[i];
    for (uint32_t v : {s.v1, s.v2}) {
      const int64_t k = SegVertex(v, version, map.numvertexes);
      if (k >= totalvertexes)
        return FormatText("%s seg %d: vertex %d out of range", lump.segs, int32_t(i), int32_t(k));
    }
    // A seg without a line lies inside a sector; its vertices were checked, and the tests below do
    // not apply.
    if (s.linedef == 0xFFFF) continue;
    if (s.linedef >= map.linesides.size())
      return FormatText("%s seg %d: line %d out of range", lump.segs, int32_t(i), int32_t(s.linedef));
    // Bit 0 of linesides stands for the front side and bit 1 for the back.
    if (s.side > 1 || !(map.linesides[s.linedef] & (1u << s.side)))
      return FormatText("%s seg %d: line %d has no side %d", lump.segs, int32_t(i), int32_t(s.linedef),
                        int32_t(s.side));
  }
  for (size_t i = 0; i < subsectors.size(); i++)
    if (subsectors[i].numsegs < 1 || uint64_t(subsectors[i].firstseg) + subsectors[i].numsegs > segs.size())
      return FormatText("%s subsector %d: segs out of range", lump.subsectors, int32_t(i));
  // A map with a single subsector needs no node to choose between.
  if (nodes.empty()) return subsectors.size() == 1 ? "" : "no nodes";
  // Walks down from the last node, which is the root. Marking each node as it is pushed refuses
  // loops and shared children, also when both children of one node are the same, so a later
  // descent of the tree is sure to end. An explicit stack keeps a deep tree off the call stack.
  std::vector<uint8_t> met(nodes.size(), 0);
  std::vector<uint32_t> stack{uint32_t(nodes.size() - 1)};
  met.back() = 1;
  while (!stack.empty()) {
    const glnode_t& n = nodes[stack.back()];
    const uint32_t at = stack.back();
    stack.pop_back();
    for (uint32_t c : n.children) {
      if (c & NF_SUBSECTOR) {
        if ((c & ~NF_SUBSECTOR) >= subsectors.size())
          return FormatText("%s node %d: child out of range", lump.nodes, int32_t(at));
        continue;
      }
      if (c >= nodes.size() || met[c])
        return FormatText("%s node %d: child %u out of range or reached twice", lump.nodes, int32_t(at), c);
      met[c] = 1;
      stack.push_back(c);
    }
  }
  return "";
}

std::string NodeBuilder() { return ND_NodeBuilderProgram(); }

// A GL node file or rebuilt map, once the builder's output is in place:
// empty when sound, else what is wrong.
using validator_t = std::string (*)(const std::string& file, const glmapinfo_t& map);

// The last GL node file that passed its check, kept for the level set-up
// so that it reads and checks the file once.
std::unique_ptr<TGWAFile> checkedgwa;

std::string ValidateGWA(const std::string& file, const glmapinfo_t& map) {
  // Dropped first, so a file that fails leaves no older result behind for ND_OpenCachedGWA to pick
  // up.
  checkedgwa.reset();
  auto gwa = std::make_unique<TGWAFile>(file);
  if (!gwa->Valid()) return gwa->Error();
  std::string fault = gwa->Check(map);
  if (fault.empty()) checkedgwa = std::move(gwa);
  return fault;
}

// The lumps of a WAD file, checked to lie inside it.
struct wadlump_t {
  std::string name;
  int32_t offset, size;
};
std::string ReadWadDirectory(const std::vector<uint8_t>& bytes, std::vector<wadlump_t>& lumps) {
  const bytes_t b{bytes.data(), bytes.size()};
  if (bytes.size() < 12) return "shorter than its header";
  const std::string id(reinterpret_cast<const char*>(bytes.data()), 4);
  if (id != "PWAD" && id != "IWAD") return "not a WAD file";
  // The twelve-byte header holds the id, the lump count and the place of the directory, whose
  // entries are 16 bytes: offset, size and an eight-byte name.
  const int32_t count = b.s32(4), dir = b.s32(8);
  // 64-bit arithmetic, since a large count times 16 would wrap in 32 bits and could then seem to
  // fit the file.
  if (count < 0 || dir < 0 || int64_t(dir) + int64_t(count) * 16 > int64_t(bytes.size())) return "directory outside the file";
  for (int32_t i = 0; i < count; i++) {
    const size_t at = size_t(dir) + size_t(i) * 16;
    const wadlump_t l{Name8(b, at + 8), b.s32(at), b.s32(at + 4)};
    if (l.offset < 0 || l.size < 0 || int64_t(l.offset) + l.size > int64_t(bytes.size()))
      return FormatText("lump %d (%s) outside the file", i, l.name);
    lumps.push_back(l);
  }
  return "";
}

// For a build without a map: only the layout of the GL lumps can be checked. The second parameter
// is there to fit validator_t.
std::string ReadableGWA(const std::string& file, const glmapinfo_t&) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes)) return "cannot be read";
  return ND_CheckGLNodeWad(bytes);
}

// The order in which the lumps follow the marker. ND_NodesCheck uses the indices too: 0 to 3 and 7
// hold the map's own data, and the other five are left for the builder to make.
constexpr std::array<const char*, 10> kMapLumps = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                                   "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};

// A rebuilt map: the marker and the ten lumps in order, its nodes checked
// against its own lines and vertices.
std::string ValidateRebuiltMap(const std::string& file, const glmapinfo_t&) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes)) return "cannot be read";
  std::vector<wadlump_t> lumps;
  std::string fault = ReadWadDirectory(bytes, lumps);
  if (!fault.empty()) return fault;
  if (lumps.size() < 11) return "fewer than eleven lumps";
  for (size_t i = 0; i < 10; i++)
    if (lumps[i + 1].name != kMapLumps[i]) return FormatText("lump %d is not %s", int32_t(i + 1), std::string(kMapLumps[i]));
  const auto lump = [&](size_t i) { return bytes_t{bytes.data() + lumps[i].offset, size_t(lumps[i].size)}; };
  glmapinfo_t map;
  // Record sizes of the classic map format: 4 bytes a vertex, 30 a side and 14 a line.
  map.numvertexes = lumps[4].size / 4;
  const int32_t numsides = lumps[3].size / 30;
  const bytes_t lines = lump(2);
  for (size_t i = 0; i + 14 <= lines.n; i += 14) {
    // The back side number is the last field of a line, 0xFFFF for none. With 10 sides, back
    // number 3 gives the value 3 for both sides, and 0xFFFF gives 1.
    const uint16_t back = lines.u16(i + 12);
    map.linesides.push_back(uint8_t((numsides > 0 ? 1 : 0) | (back != 0xFFFF && back < numsides ? 2 : 0)));
  }
  std::vector<glnodeseg_t> segs;
  for (size_t i = 0, n = size_t(lumps[5].size) / 12; i < n; i++) {
    const bytes_t s = lump(5);
    segs.push_back(glnodeseg_t{s.u16(i * 12), s.u16(i * 12 + 2), s.u16(i * 12 + 6), s.u16(i * 12 + 8), 0});
  }
  std::vector<glsubsector_t> subsectors;
  for (size_t i = 0, n = size_t(lumps[6].size) / 4; i < n; i++)
    subsectors.push_back(glsubsector_t{lump(6).u16(i * 4), lump(6).u16(i * 4 + 2)});
  std::vector<glnode_t> nodes;
  for (size_t i = 0, n = size_t(lumps[7].size) / 28; i < n; i++) {
    glnode_t g;
    for (int j = 0; j < 2; j++) {
      const uint16_t c = lump(7).u16(i * 28 + 24 + size_t(j) * 2);
      // Moves the 16-bit subsector mark to the place the check expects: 0x8005 becomes subsector 5
      // with NF_SUBSECTOR set.
      g.children[j] = (c & 0x8000) ? (uint32_t(c & 0x7FFF) | NF_SUBSECTOR) : uint32_t(c);
    }
    nodes.push_back(g);
  }
  // Version -1 takes the vertex numbers as they stand, and the total is the map's own count, as
  // there are no GL vertices.
  return CheckNodeArrays(segs, subsectors, nodes, -1, map.numvertexes, map, kMapNodeLumps);
}

// The builder's output goes to a name of its own in the target folder and
// takes the target's name only once the builder ended with status 0 and the
// output passed the check. A run that does not end in time is stopped and
// its output deleted; the window keeps being served meanwhile.
bool RunBuilder(const std::vector<std::string>& args, const std::string& output, const glmapinfo_t& map,
                validator_t validate) {
  const std::string program = NodeBuilder();
  if (program.empty() || !FileExists(program) || access(program.c_str(), X_OK) != 0) {
    I_Warning(FormatText("The node builder \"%s\" is missing (install the glbsp package, or name it with the "
                         "\"nodebuilder\" setting)\r\n",
                         program));
    return false;
  }
  const std::string target = I_ResolvePath(output);
  const std::string ext = GetFileExt(target);
  // Next to the target, so the rename below stays within one folder and replaces the target in one
  // step. The process id keeps two running programs from writing the same file.
  const std::string partial =
      target.substr(0, target.size() - ext.size()) + FormatText(".part%d", int32_t(getpid())) + ext;
  std::remove(partial.c_str());
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-o");
  argv.push_back(partial);
  int32_t code = -1;
  const bool ok = I_ExecProgramArgs(argv, false, NODEBUILDERTIMEOUT, &code, [] { I_PumpMessages(); });
  PrintText("\r\n");
  bool done = false;
  if (!ok) {
    I_Warning(code < 0 ? FormatText("The node builder was stopped or did not end within %d seconds\r\n",
                                    NODEBUILDERTIMEOUT / 1000)
                       : FormatText("The node builder ended with status %d\r\n", code));
  } else {
    const std::string fault = validate(partial, map);
    if (!fault.empty())
      I_Warning(FormatText("The node builder's output %s is damaged: %s\r\n", partial, fault));
    else
      done = std::rename(partial.c_str(), target.c_str()) == 0;
  }
  // The checked file now goes by the name asked for.
  if (checkedgwa && checkedgwa->filename == partial) {
    // Without the rename no file stands behind the parsed nodes, so they go too.
    if (done)
      checkedgwa->filename = output;
    else
      checkedgwa.reset();
  }
  if (!done) std::remove(partial.c_str());
  I_InvalidatePathCache(target);
  return done;
}

// A folder below DATA\ of the writable folder, created when missing.
std::string DataFolder(const char* sub) {
  EnsureDirectory(I_ResolvePath(M_WritableFileName("DATA\\")));
  const std::string folder = M_WritableFileName(std::string("DATA\\") + sub + "\\");
  EnsureDirectory(I_ResolvePath(folder));
  I_InvalidatePathCache(I_ResolvePath(folder));
  return folder;
}

std::string Hex8(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", unsigned(v));
  return text;
}

// An existing cached file that fails its check is deleted with a warning.
bool CachedFileGood(const std::string& name, const glmapinfo_t& map, validator_t validate) {
  if (!FileExists(name)) return false;
  const std::string fault = validate(name, map);
  if (fault.empty()) return true;
  I_Warning(FormatText("%s is damaged (%s); it is deleted and made again\r\n", name, fault));
  DeleteFileIfExists(name);
  I_InvalidatePathCache(I_ResolvePath(name));
  return false;
}

void AddLump(TWadWriter& wad, int32_t lump, const std::string& name) {
  std::vector<uint8_t> data;
  // A missing or empty lump is still written by name with no data, so the order of the lumps stays
  // whole for the builder.
  if (lump >= 0 && lump < numlumps && W_LumpLength(lump) > 0) {
    data.resize(size_t(W_LumpLength(lump)));
    W_ReadLump(lump, data.data());
  }
  wad.AddData(name, data.data(), int32_t(data.size()));
}

// The GL node file of a map WAD; checked against the map when one is given,
// else only read.
bool BuildGLNodes(const std::string& input, const std::string& output, const glmapinfo_t* map) {
  PrintText(FormatText("\r\n  glh_BuildNodes: Building GL-Friendly nodes for %s\r\n", input));
  const glmapinfo_t none;
  const bool ok = RunBuilder({input, "-q", "-xp"}, output, map ? *map : none, map ? ValidateGWA : ReadableGWA);
  if (!ok) I_Warning(FormatText("glh_BuildNodes(): Failed to build GL-Friendly nodes for %s\r\n", input));
  return ok;
}

}  // namespace

// Goes through the directory marker by marker and checks names, versions and lump sizes. No map is
// at hand, so the numbers inside the records are not compared with anything; TGWAFile::Check does
// that.
std::string ND_CheckGLNodeWad(const std::vector<uint8_t>& bytes) {
  std::vector<wadlump_t> lumps;
  const std::string fault = ReadWadDirectory(bytes, lumps);
  if (!fault.empty()) return fault;
  static const std::array<const char*, 4> kSet = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
  const auto setlump = [](const std::string& name) {
    return name == "GL_PVS" || std::find(kSet.begin(), kSet.end(), name) != kSet.end();
  };
  int32_t markers = 0;
  for (size_t i = 0; i < lumps.size(); i++) {
    const std::string& marker = lumps[i].name;
    // The loop steps over each complete set, so a set lump met here stands without its marker.
    if (setlump(marker)) return FormatText("lump %d (%s) follows no GL marker", int32_t(i), marker);
    if (marker.rfind("GL_", 0) != 0) continue;
    markers++;
    for (size_t k = 0; k < kSet.size(); k++)
      if (i + 1 + k >= lumps.size() || lumps[i + 1 + k].name != kSet[k])
        return FormatText("%s is not followed by %s", marker, std::string(kSet[k]));
    const auto lump = [&](size_t k) { return bytes_t{bytes.data() + lumps[i + 1 + k].offset, size_t(lumps[i + 1 + k].size)}; };
    int32_t version = ND_GLVersionOfMagic(lump(0).p, int32_t(lump(0).n));
    if (version == 3) version = 0;  // "gNd3" belongs to the segs
    if (version == 2 && ND_GLVersionOfMagic(lump(1).p, int32_t(lump(1).n)) == 3) version = 3;
    if (version == 0) return FormatText("%s: GL_VERT names no known version", marker);
    // Header and record size of each lump in the version's layout.
    const bool wide = version >= 3;
    // Version 3 puts a magic before segs and subsectors, versions 3 and up widen both, and 4 and
    // up widen the nodes. A GL_NODES lump of 64 bytes is two records in version 5 but refused in
    // version 2, where 64 % 28 leaves 8.
    const size_t headers[4] = {4, version == 3 ? 4u : 0u, version == 3 ? 4u : 0u, 0};
    const size_t records[4] = {8, wide ? 16u : 10u, wide ? 8u : 4u, version >= 4 ? 32u : 28u};
    for (size_t k = 0; k < kSet.size(); k++)
      if (lump(k).n < headers[k] || (lump(k).n - headers[k]) % records[k] != 0)
        return FormatText("%s: %s holds %d bytes, not whole records of version %d", marker, std::string(kSet[k]),
                          int32_t(lump(k).n), version);
    // Skips the four lumps just checked and an optional GL_PVS behind them; the loop's own step
    // then moves on to what follows.
    i += kSet.size();
    if (i + 1 < lumps.size() && lumps[i + 1].name == "GL_PVS") i++;
  }
  return markers ? "" : "holds no GL marker";
}

// gNd2 to gNd5 give 2 to 5; anything else, a null pointer or fewer than four bytes give 0.
int32_t ND_GLVersionOfMagic(const uint8_t* bytes, int32_t size) {
  if (!bytes || size < 4 || bytes[0] != 'g' || bytes[1] != 'N' || bytes[2] != 'd') return 0;
  return bytes[3] >= '2' && bytes[3] <= '5' ? bytes[3] - '0' : 0;
}

// The same summary that ValidateRebuiltMap makes, but from loaded lumps. It counts on the standard
// order behind the marker; a lump number outside the directory counts as empty.
glmapinfo_t ND_MapInfo(int32_t marker) {
  glmapinfo_t map;
  const auto length = [](int32_t lump) { return lump >= 0 && lump < numlumps ? W_LumpLength(lump) : 0; };
  map.numvertexes = length(marker + 4) / 4;
  const int32_t numsides = length(marker + 3) / 30;
  const int32_t size = length(marker + 2);
  std::vector<uint8_t> lines(size_t(std::max(0, size)));
  if (size > 0) W_ReadLump(marker + 2, lines.data());
  const bytes_t b{lines.data(), lines.size()};
  for (size_t i = 0; i + 14 <= b.n; i += 14) {
    const uint16_t back = b.u16(i + 12);
    map.linesides.push_back(uint8_t((numsides > 0 ? 1 : 0) | (back != 0xFFFF && back < numsides ? 2 : 0)));
  }
  return map;
}

TGWAFile::TGWAFile(const std::string& name) : filename(name) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(name, bytes)) {
    // Faults are kept in error_ instead of stopping the program; Check hands the text on.
    error_ = "cannot be read";
    return;
  }
  Read(bytes);
}

TGWAFile::TGWAFile(const std::string& name, const std::vector<uint8_t>& bytes) : filename(name) { Read(bytes); }

void TGWAFile::Read(const std::vector<uint8_t>& bytes) {
  const bytes_t b{bytes.data(), bytes.size()};
  if (bytes.size() < 12) {
    error_ = "shorter than its header";
    return;
  }
  const int32_t count = b.s32(4), dir = b.s32(8);
  if (count < 1 || count > 10) {
    error_ = FormatText("holds %d lumps (1 to 10 expected)", count);
    return;
  }
  if (dir < 0 || int64_t(dir) + int64_t(count) * 16 > int64_t(bytes.size())) {
    error_ = "directory outside the file";
    return;
  }
  // The entries point into bytes, which the caller owns, so Parse copies all it needs.
  std::vector<lump_t> entries;
  for (int32_t i = 0; i < count; i++) {
    const size_t at = size_t(dir) + size_t(i) * 16;
    const int32_t off = b.s32(at), size = b.s32(at + 4);
    const std::string name = Name8(b, at + 8);
    if (off < 0 || size < 0 || int64_t(off) + size > int64_t(bytes.size())) {
      error_ = FormatText("lump %s outside the file", name);
      return;
    }
    entries.push_back({name, bytes.data() + off, size_t(size)});
  }
  // Has to be settled before Parse, whose record sizes depend on it. The magic of GL_SEGS is
  // looked at only to tell version 3.
  version = 0;
  for (const lump_t& e : entries) {
    if (e.name == "GL_VERT") version = ND_GLVersionOfMagic(e.p, int32_t(e.n));
    if (e.name == "GL_SEGS" && ND_GLVersionOfMagic(e.p, int32_t(e.n)) == 3) version = 3;
  }
  glversion = version;
  PrintText(FormatText("TGWAFile.Create(): GL v%d nodes found.\r\n", version));
  Parse(entries);
}

// For lumps already in the loaded WADs. The version comes from the caller, who found it with
// glh_GetGLNodesVersion, and loader only names the source in warnings.
TGWAFile::TGWAFile(const std::string& name, int32_t v, const std::vector<uint8_t> (&lumps)[4]) : filename(name) {
  version = v;
  glversion = v;
  loader = "P_LoadGLSegs";
  static const char* const kNames[4] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
  std::vector<lump_t> entries;
  for (int i = 0; i < 4; i++) entries.push_back({kNames[i], lumps[i].data(), lumps[i].size()});
  Parse(entries);
}

void TGWAFile::Parse(const std::vector<lump_t>& entries) {
  const bool wide = version >= 3;  // 32-bit segs and subsectors
  const auto records = [](const bytes_t& d, size_t header, size_t record) {
    // Leftover bytes are dropped: 25 bytes of 10-byte records count as 2. A lump shorter than its
    // header counts as 0, which also keeps the unsigned difference from wrapping.
    return d.n >= header ? (d.n - header) / record : size_t(0);
  };
  for (const lump_t& e : entries) {
    const bytes_t d{e.p, e.n};
    if (e.name == "GL_VERT") {
      const size_t header = version >= 2 ? 4 : 0;
      vertexes.assign(records(d, header, 8), glvertex_t{});
      for (size_t i = 0; i < vertexes.size(); i++)
        vertexes[i] = glvertex_t{d.s32(header + i * 8), d.s32(header + i * 8 + 4)};
    } else if (e.name == "GL_SEGS") {
      const size_t header = version == 3 ? 4 : 0, record = wide ? 16 : 10;
      segs.assign(records(d, header, record), glnodeseg_t{});
      for (size_t i = 0; i < segs.size(); i++) {
        const size_t at = header + i * record;
        segs[i] = wide ? glnodeseg_t{d.u32(at), d.u32(at + 4), d.u16(at + 8), d.u16(at + 10), d.u32(at + 12)}
                       : glnodeseg_t{d.u16(at), d.u16(at + 2), d.u16(at + 4), d.u16(at + 6), d.u16(at + 8)};
      }
    } else if (e.name == "GL_SSECT") {
      const size_t header = version == 3 ? 4 : 0, record = wide ? 8 : 4;
      subsectors.assign(records(d, header, record), glsubsector_t{});
      for (size_t i = 0; i < subsectors.size(); i++) {
        const size_t at = header + i * record;
        subsectors[i] = wide ? glsubsector_t{d.u32(at), d.u32(at + 4)} : glsubsector_t{d.u16(at), d.u16(at + 2)};
      }
    } else if (e.name == "GL_NODES") {
      const size_t record = version >= 4 ? 32 : 28;
      nodes.assign(records(d, 0, record), glnode_t{});
      for (size_t i = 0; i < nodes.size(); i++) {
        const size_t at = i * record;
        glnode_t& n = nodes[i];
        n.x = d.s16(at);
        n.y = d.s16(at + 2);
        n.dx = d.s16(at + 4);
        n.dy = d.s16(at + 6);
        // Two boxes of four 16-bit values, starting at byte 8 of the record: box 1, value 2 is at
        // 8 + 8 + 4 = 20. The children follow at 24.
        for (int j = 0; j < 2; j++)
          for (int k = 0; k < 4; k++) n.bbox[j][k] = d.s16(at + 8 + size_t(j) * 8 + size_t(k) * 2);
        for (int j = 0; j < 2; j++) {
          // From version 4 on the children are 32 bits and are taken as they stand; the older
          // 16-bit ones have their mark moved.
          if (version >= 4) {
            n.children[j] = d.u32(at + 24 + size_t(j) * 4);
          } else {
            const uint16_t c = d.u16(at + 24 + size_t(j) * 2);
            n.children[j] = (c & 0x8000) ? (uint32_t(c & 0x7FFF) | NF_SUBSECTOR) : uint32_t(c);
          }
        }
      }
    }
  }
}

std::string TGWAFile::Check(const glmapinfo_t& map) const {
  if (!Valid()) return error_;
  // GL vertices are numbered behind the map's, so the limit is the sum of both.
  return CheckNodeArrays(segs, subsectors, nodes, version, int64_t(map.numvertexes) + int64_t(vertexes.size()), map);
}

void TGWAFile::LoadSubsectors() const {
  numsubsectors = int32_t(subsectors.size());
  ::subsectors = LevelArray<subsector_t>(numsubsectors);
  for (int32_t i = 0; i < numsubsectors; i++) {
    ::subsectors[i].numlines = int32_t(subsectors[size_t(i)].numsegs);
    ::subsectors[i].firstline = int32_t(subsectors[size_t(i)].firstseg);
  }
}

void TGWAFile::LoadNodes() const {
  numnodes = int32_t(nodes.size());
  ::nodes = LevelArray<node_t>(numnodes);
  for (int32_t i = 0; i < numnodes; i++) {
    const glnode_t& g = nodes[size_t(i)];
    node_t& n = ::nodes[i];
    n.x = int32_t(g.x) << FRACBITS;
    n.y = int32_t(g.y) << FRACBITS;
    n.dx = int32_t(g.dx) << FRACBITS;
    n.dy = int32_t(g.dy) << FRACBITS;
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 4; k++) n.bbox[j][k] = int32_t(g.bbox[j][k]) << FRACBITS;
    n.children[0] = g.children[0];
    n.children[1] = g.children[1];
  }
}

// Right only after ND_LoadVertexes has set firstglvertex and while glversion matches the nodes
// being read.
int32_t ND_SegVertexIndex(uint32_t number) { return int32_t(SegVertex(number, glversion, firstglvertex)); }

void ND_LoadVertexes(int32_t lump, const TGWAFile* gwa) {
  P_LoadVertexes(lump);
  // Must be taken before the GL vertices are added, since it marks where they start.
  firstglvertex = numvertexes;
  if (!gwa || gwa->vertexes.empty()) return;
  const int32_t total = numvertexes + int32_t(gwa->vertexes.size());
  vertex_t* all = LevelArray<vertex_t>(total);
  std::copy(vertexes, vertexes + numvertexes, all);
  for (size_t i = 0; i < gwa->vertexes.size(); i++) {
    all[size_t(numvertexes) + i].x = gwa->vertexes[i].x;
    all[size_t(numvertexes) + i].y = gwa->vertexes[i].y;
  }
  // The old array goes, and with it any pointer into it, so lines and segs may take their vertex
  // pointers only after this function.
  Z_Free(vertexes);
  vertexes = all;
  numvertexes = total;
}

// Builds the level's segs from the file's records. The vertices, sides and lines must be loaded
// already, with the sides linked to their sectors, because the segs store pointers to them.
void ND_LoadSegs(const TGWAFile& gwa) {
  glversion = gwa.version;
  numsegs = int32_t(gwa.segs.size());
  segs = LevelArray<seg_t>(numsegs);
  for (int32_t i = 0; i < numsegs; i++) {
    const glnodeseg_t& g = gwa.segs[size_t(i)];
    seg_t& sg = segs[i];
    const int32_t v1 = ND_SegVertexIndex(g.v1), v2 = ND_SegVertexIndex(g.v2);
    if (v1 < 0 || v1 >= numvertexes || v2 < 0 || v2 >= numvertexes)
      I_Error(FormatText("ND_LoadSegs(): %s seg %d: vertex out of range", gwa.filename, i));
    sg.v1 = &vertexes[v1];
    sg.v2 = &vertexes[v2];
    sg.index = i;
    // No line, side or sector belongs to it, so those fields keep their initial empty values.
    if (g.linedef == 0xFFFF) {
      sg.miniseg = 1;
      continue;
    }
    if (g.linedef >= numlines || g.side > 1 || lines[g.linedef].sidenum[g.side] < 0)
      I_Error(FormatText("ND_LoadSegs(): %s seg %d: line %d side %d out of range", gwa.filename, i,
                         int32_t(g.linedef), int32_t(g.side)));
    line_t* ld = &lines[g.linedef];
    sg.miniseg = 0;
    sg.angle = P_PointToAngle(sg.v2->x - sg.v1->x, sg.v2->y - sg.v1->y);
    sg.linedef = ld;
    // The offset is measured from the end of the line where the seg's side begins. On a line from
    // x 0 to x 128, a back seg starting at 96 has offset 128 - 96 = 32.
    const vertex_t* from = g.side == 0 ? ld->v1 : ld->v2;
    // Subtracted in 64 bits, as two coordinates far apart would overflow fixed_t.
    const float dx = float(double(int64_t(sg.v1->x) - from->x) / 65536.0);
    const float dy = float(double(int64_t(sg.v1->y) - from->y) / 65536.0);
    sg.offset = fixed_t(std::lrint(std::sqrt(dx * dx + dy * dy) * 65536.0f));
    sg.sidedef = &sides[ld->sidenum[g.side]];
    sg.frontsector = sg.sidedef->sector;
    sg.backsector = nullptr;
    if (ld->flags & ML_TWOSIDED) {
      const int32_t other = ld->sidenum[g.side ^ 1];
      if (other == -1) {
        I_Warning(FormatText("%s(): Line %d is marked with ML_TWOSIDED flag without backsector\r\n", gwa.loader,
                             int32_t(g.linedef)));
        // Clears the flag so that later code does not look for a back sector that is not there.
        ld->flags &= uint16_t(~ML_TWOSIDED);
      } else {
        sg.backsector = sides[other].sector;
      }
    }
  }
  // A loop of its own, because minisegs leave the one above early and need a length too.
  for (int32_t i = 0; i < numsegs; i++) segs[i].gllength = P_GLSegLength(segs[i]);
}

// Adler-32 over the vertices and then the lines. The order counts, as the sum is compared with the
// one written in GL markers; it also names the cached file. Lumps missing or empty add nothing.
uint32_t ND_MapChecksum(int32_t marker) {
  uLong sum = adler32(0L, Z_NULL, 0);
  for (int32_t lump : {marker + 4, marker + 2}) {
    if (lump < 0 || lump >= numlumps) continue;
    const int32_t size = W_LumpLength(lump);
    if (size <= 0) continue;
    // Static while it is read, so the zone cannot purge it; the cache tag afterwards lets it go
    // again.
    void* data = W_CacheLumpNum(lump, ZT_STATIC);
    sum = adler32(sum, static_cast<const Bytef*>(data), uInt(size));
    Z_ChangeTag(data, ZT_CACHE);
  }
  return uint32_t(sum);
}

std::string ND_NodeBuilderProgram() { return nodebuilder.empty() ? std::string(ZORV_GLBSP_PATH) : nodebuilder; }

bool glh_BuildNodes(const std::string& input, const std::string& output) {
  return BuildGLNodes(input, output, nullptr);
}

bool ND_WadHoldsMaps(const std::string& file) {
  std::ifstream f(I_ResolvePath(file), std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const int64_t size = int64_t(f.tellg());
  uint8_t header[12];
  f.seekg(0);
  if (size < 12 || !f.read(reinterpret_cast<char*>(header), 12)) return false;
  const bytes_t h{header, 12};
  const std::string id(reinterpret_cast<const char*>(header), 4);
  if (id != "PWAD" && id != "IWAD") return false;
  const int32_t count = h.s32(4), dir = h.s32(8);
  // Held against the file size before the buffer is made, so a wild count cannot ask for more
  // memory than the file is long.
  if (count < 2 || dir < 0 || int64_t(dir) + int64_t(count) * 16 > size) return false;
  std::vector<uint8_t> entries(size_t(count) * 16);
  f.seekg(dir);
  if (!f.read(reinterpret_cast<char*>(entries.data()), std::streamsize(entries.size()))) return false;
  const bytes_t d{entries.data(), entries.size()};
  // A map: its marker, then its things and its lines.
  for (int32_t i = 1; i + 1 < count; i++)
    if (Name8(d, size_t(i) * 16 + 8) == kMapLumps[0] &&
        Name8(d, size_t(i + 1) * 16 + 8) == kMapLumps[1])
      return true;
  return false;
}

// Answers whether the map can be played, after loading a rebuilt copy when its node lumps are not
// usable. The rebuilt WAD comes from the cache if it passes its check, else from the builder.
bool ND_NodesCheck(const std::string& mapname) {
  const int32_t m = W_GetNumForName(mapname, 0);
  if (m >= numlumps - 1) return false;
  int32_t pos[10];
  std::fill(std::begin(pos), std::end(pos), -1);
  const int32_t follow = numlumps - 1 - m;
  // Near the end of the directory fewer lumps are looked at: with 7 behind the marker only 5 are,
  // and just the ones that cannot be rebuilt may match.
  const int32_t examined = follow >= 10 ? 10 : (follow >= 5 ? 5 : 0);
  for (int32_t i = 1; i <= examined; i++) {
    const std::string name = UpperCaseText(char8tostring(W_GetNameForNum(m + i)));
    for (int32_t k = 0; k < 10; k++) {
      const bool critical = k <= 3 || k == 7;
      if (name == kMapLumps[size_t(k)] && (examined == 10 || critical) && pos[k] < 0) pos[k] = i;
    }
  }
  bool standard = true;
  for (int32_t k = 0; k < 10; k++) standard = standard && pos[k] == k + 1;
  // A map converted from UDMF text has its ten lumps in their order and is
  // played on its GL nodes: it is not rebuilt. Any other map needs nodes
  // too: one whose segs or subsectors are empty, or whose nodes are empty
  // beside more than one subsector, is rebuilt.
  if (standard && m == P_ConvertedUDMFMarker()) return true;
  // A subsector record is 4 bytes, so a lump of at most 4 holds a single one and needs no nodes.
  if (standard && W_LumpLength(m + 5) > 0 && W_LumpLength(m + 6) > 0 &&
      (W_LumpLength(m + 7) > 0 || W_LumpLength(m + 6) <= 4))
    return true;
  if (pos[0] < 0 || pos[1] < 0 || pos[2] < 0 || pos[3] < 0 || pos[7] < 0) {
    I_Warning("ND_NodesCheck(): Missing critical map data to play the map\r\n");
    return false;
  }
  const std::string folder = DataFolder("WADS");
  std::string name = folder + mapname;
  // Named by everything it holds: a changed thing gives another file.
  for (int32_t k : {0, 1, 2, 3, 7}) name += "_" + M_CRC32OfLump(m + pos[k]);
  const std::string wadname = GetFullPath(I_ResolvePath(name + ".wad"));
  const glmapinfo_t none;
  if (CachedFileGood(wadname, none, ValidateRebuiltMap)) {
    W_RuntimeLoad(wadname, false);
    return true;
  }
  const std::string input = GetFullPath(I_ResolvePath(name + ".out"));
  I_DeclareTempFile(input);
  TWadWriter wad;
  wad.AddSeparator(UpperCaseText(mapname));
  for (int32_t k = 0; k < 10; k++) {
    // Written in the standard order whatever the order was; the lumps the builder makes stay
    // empty.
    const bool copied = k <= 3 || k == 7;
    if (copied)
      AddLump(wad, m + pos[k], kMapLumps[size_t(k)]);
    else
      wad.AddData(kMapLumps[size_t(k)], nullptr, 0);
  }
  if (!wad.SaveToFile(input)) {
    I_Warning(FormatText("ND_NodesCheck(): Failed to build GL-Friendly nodes for %s\r\n", input));
    return false;
  }
  I_InvalidatePathCache(input);
  PrintText(FormatText("\r\n  ND_NodesCheck: Building GL-Friendly nodes for %s\r\n", mapname));
  if (RunBuilder({input}, wadname, none, ValidateRebuiltMap)) {
    W_RuntimeLoad(wadname, false);
    return true;
  }
  I_Warning(FormatText("ND_NodesCheck(): Failed to build GL-Friendly nodes for %s\r\n", input));
  return false;
}

std::string ND_GetCachedGWA(const std::string& mapname) {
  const int32_t m = W_GetNumForName(mapname, 0);
  const std::string sum = Hex8(ND_MapChecksum(m));
  // The checksum in the name ties the file to the map's vertices and lines, so a change to them
  // gives a new file.
  const std::string gwaname = GetFullPath(I_ResolvePath(DataFolder("BSP") + mapname + "_" + sum + ".gwa"));
  const glmapinfo_t map = ND_MapInfo(m);
  if (CachedFileGood(gwaname, map, ValidateGWA)) return gwaname;
  // The marker and the ten lumps after it, for the builder.
  const std::string input = GetFullPath(I_ResolvePath(I_NewTempFile(mapname + "_" + sum + ".wad")));
  TWadWriter wad;
  for (int32_t i = 0; i <= 10 && m + i < numlumps; i++) {
    const std::string name = char8tostring(W_GetNameForNum(m + i));
    if (i == 0)
      wad.AddSeparator(name);
    else
      AddLump(wad, m + i, name);
  }
  if (!wad.SaveToFile(input)) return "";
  I_InvalidatePathCache(input);
  return BuildGLNodes(input, gwaname, &map) ? gwaname : std::string();
}

std::unique_ptr<TGWAFile> ND_OpenCachedGWA(const std::string& mapname) {
  // So that whatever is kept afterwards comes from this call.
  checkedgwa.reset();
  const std::string name = ND_GetCachedGWA(mapname);
  if (name.empty()) return nullptr;
  // ValidateGWA has normally just parsed this file, and RunBuilder gave a new one its final name,
  // so the nodes are taken over without a second read.
  std::unique_ptr<TGWAFile> gwa = std::move(checkedgwa);
  if (gwa && gwa->filename == name) return gwa;
  // Not the file just checked: read and check it here.
  gwa = std::make_unique<TGWAFile>(name);
  if (!gwa->Valid() || !gwa->Check(ND_MapInfo(W_GetNumForName(mapname, 0))).empty()) return nullptr;
  return gwa;
}

// Reads the marker's text as KEY=VALUE lines and returns its CHECKSUM if the marker belongs to
// name, which its own lump name or a MAPNAME line can show. 0 means no match or no checksum.
uint32_t ND_GLMarkerChecksum(int32_t lump, const std::string& name) {
  if (lump < 0 || lump >= numlumps) return 0;
  const int32_t size = W_LumpLength(lump);
  std::vector<uint8_t> text(size_t(std::max(0, size)));
  if (size > 0) W_ReadLump(lump, text.data());
  // Lines at every CR and LF, upper-cased, the empty ones dropped.
  std::vector<std::string> lines;
  std::string line;
  // One step past the end adds a line break, so a last line without one is kept.
  for (size_t i = 0; i <= text.size(); i++) {
    const char c = i < text.size() ? (text[i] == 0 ? ' ' : char(text[i])) : '\n';
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
  }
  const std::string wanted = UpperCaseText(name);
  bool matched = wanted == UpperCaseText(char8tostring(W_GetNameForNum(lump)));
  uint32_t checksum = 0;
  const auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
  };
  for (const std::string& l : lines) {
    const size_t eq = l.find('=');
    const std::string key = trim(l.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : trim(l.substr(eq + 1));
    if (key == "CHECKSUM") {
      // Read in 64 bits, since a checksum above 2147483647 does not fit a signed 32-bit number.
      checksum = uint32_t(uint64_t(TextToInt64Def(value, 0)));
    } else if (!matched && key == "MAPNAME") {
      // MAPNAME may be given with or without the prefix: GL_MAP01 matches the value MAP01. Another
      // map's name ends the search at once.
      matched = wanted == value || wanted == "GL_" + value;
      if (!matched) break;
    }
  }
  return matched ? checksum : 0;
}

int32_t ND_FindGLMarker(int32_t maplump) {
  if (maplump < 0 || maplump >= numlumps) return -1;
  const uint32_t sum = ND_MapChecksum(maplump);
  // 0 is also the answer of ND_GLMarkerChecksum for no match, so it could not prove anything.
  if (sum == 0) return -1;
  const std::string name = "GL_" + UpperCaseText(char8tostring(W_GetNameForNum(maplump)));
  int32_t tried = -1;
  // Lump names hold eight characters: GL_MAP01 fits, while GL_MAP100 does not and can only be
  // found under GL_LEVEL.
  if (name.size() <= 8) {
    tried = W_CheckNumForName(name);
    if (tried >= 0 && ND_GLMarkerChecksum(tried, name) == sum) return tried;
  }
  // Further candidates: lumps of that name or named "GL_LEVEL", first those
  // after the map's own ten lumps, then the rest of the directory from the
  // first lump.
  const auto candidate = [&](int32_t i) {
    if (i == tried) return false;
    const std::string n = UpperCaseText(char8tostring(W_GetNameForNum(i)));
    return (n == name || n == "GL_LEVEL") && ND_GLMarkerChecksum(i, name) == sum;
  };
  if (name.size() <= 8)
    for (int32_t i = maplump + 11; i < numlumps; i++)
      if (candidate(i)) return i;
  // For a short name this covers what the loop above left out; a long name skipped that loop and
  // searches the whole directory here.
  for (int32_t i = 0; i < numlumps && (i < maplump + 11 || name.size() > 8); i++)
    if (candidate(i)) return i;
  return -1;
}

int32_t glh_GetGLNodesVersion(int32_t marker) {
  // Gives 0 for marker -1 too, so the result of ND_FindGLMarker can be passed straight in.
  if (marker < 0 || marker + 4 >= numlumps) return 0;
  static const char* const kNames[4] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
  for (int32_t i = 0; i < 4; i++)
    if (UpperCaseText(char8tostring(W_GetNameForNum(marker + 1 + i))) != kNames[i]) return 0;
  const auto magic = [](int32_t lump) {
    uint8_t head[4] = {0, 0, 0, 0};
    if (W_LumpLength(lump) < 4) return 0;
    void* data = W_CacheLumpNum(lump, ZT_STATIC);
    std::copy_n(static_cast<const uint8_t*>(data), 4, head);
    Z_ChangeTag(data, ZT_CACHE);
    return ND_GLVersionOfMagic(head, 4);
  };
  // "gNd3" belongs to GL_SEGS only: GL_VERT of version 3 starts "gNd2".
  int32_t version = magic(marker + 1);
  if (version == 3) version = 0;
  if (version == 2 && magic(marker + 2) == 3) version = 3;
  if (version >= 2) PrintText(FormatText("glh_GetGLNodesVersion(): GL v%d nodes found.\r\n", version));
  return version;
}

std::unique_ptr<TGWAFile> ND_ReadGLLumps(int32_t marker, int32_t version) {
  std::vector<uint8_t> lumps[4];
  for (int32_t i = 0; i < 4; i++) {
    const int32_t lump = marker + 1 + i;
    const int32_t size = lump >= 0 && lump < numlumps ? W_LumpLength(lump) : 0;
    lumps[i].resize(size_t(std::max(0, size)));
    if (size > 0) W_ReadLump(lump, lumps[i].data());
  }
  const std::string name = marker >= 0 && marker < numlumps ? char8tostring(W_GetNameForNum(marker)) : "";
  return std::make_unique<TGWAFile>(name, version, lumps);
}

// Uses GL nodes from the loaded WADs only when a marker fits the map, its version is known and the
// check passes. It gives null otherwise.
std::unique_ptr<TGWAFile> ND_DirectoryGLNodes(int32_t maplump) {
  glmarker = ND_FindGLMarker(maplump);
  glversion = glh_GetGLNodesVersion(glmarker);
  std::unique_ptr<TGWAFile> nodes;
  if (glversion > 0) {
    nodes = ND_ReadGLLumps(glmarker, glversion);
    const std::string fault = nodes->Check(ND_MapInfo(maplump));
    if (!fault.empty()) {
      I_Warning(FormatText("P_SetupLevel(): %s: the GL nodes of %s are damaged (%s); they are not used\r\n",
                           UpperCaseText(char8tostring(W_GetNameForNum(maplump))), nodes->filename, fault));
      nodes.reset();
    }
  }
  // The TGWAFile constructor may have set glversion by now, so both globals are put back to mean
  // no GL nodes.
  if (!nodes) {
    glmarker = -1;
    glversion = 0;
  }
  return nodes;
}

int32_t P_TranslateGLVertexIndex(uint32_t number) { return ND_SegVertexIndex(number); }

// Length in map units: 3 and 4 units in fixed point give 5.0.
float ND_SegLength(fixed_t dx, fixed_t dy) {
  const float x = float(double(dx) / 65536.0), y = float(double(dy) / 65536.0);
  return std::sqrt(x * x + y * y);
}
