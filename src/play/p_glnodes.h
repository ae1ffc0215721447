// GL nodes: the GL-friendly BSP of a level (GL vertices, segs with
// minisegs, convex subsectors, nodes) read from a GL node file (a GWA file)
// that the installed node builder makes once per map geometry and that is
// cached in DATA\BSP\; and the rebuild of maps that come without nodes into
// DATA\WADS\. The files on disk are outside data: every count, offset and
// reference is checked before a level uses them, and a bad file is deleted
// and made once more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/m_fixed.h"

// The GL node version of the level being loaded (0 none, 2..5), and the
// number of map vertices, the index of the first GL vertex in the level's
// vertex array.
extern int32_t glversion;
extern int32_t firstglvertex;
// The GL marker lump of the level's GL nodes in the lump directory; -1 when
// the level does not take its GL nodes from there.
extern int32_t glmarker;

// The version that the first four bytes of a GL_VERT lump name ("gNd2" to
// "gNd5"; anything else 0).
int32_t ND_GLVersionOfMagic(const uint8_t* bytes, int32_t size);

struct glvertex_t {
  fixed_t x = 0, y = 0;
};
struct glsubsector_t {
  uint32_t numsegs = 0, firstseg = 0;
};
struct glnode_t {
  int16_t x = 0, y = 0, dx = 0, dy = 0;
  int16_t bbox[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  uint32_t children[2] = {0, 0};  // bit 31 marks a subsector
};
struct glnodeseg_t {
  uint32_t v1 = 0, v2 = 0;
  uint16_t linedef = 0, side = 0;  // linedef 0xFFFF: a miniseg
  uint32_t partner = 0;
};

// What a GL node file must agree with: the map's vertex count and, per
// line, whether it has a front and a back side as the line loader reads it.
struct glmapinfo_t {
  int32_t numvertexes = 0;
  std::vector<uint8_t> linesides;  // bit 0 front side, bit 1 back side
};
// The map's counts and sides from its lumps in the directory.
glmapinfo_t ND_MapInfo(int32_t markerlump);

class TGWAFile {
 public:
  // Reads the file; a file that cannot be read or is damaged leaves Error()
  // naming what is wrong (and nothing in the arrays).
  explicit TGWAFile(const std::string& filename);
  // The same from bytes in memory, with a name for messages.
  TGWAFile(const std::string& filename, const std::vector<uint8_t>& bytes);
  // The four GL lumps GL_VERT, GL_SEGS, GL_SSECT and GL_NODES (in that
  // order) in the layout of the version, as they sit in a lump directory.
  TGWAFile(const std::string& filename, int32_t version, const std::vector<uint8_t> (&lumps)[4]);

  bool Valid() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // Every reference checked against the map; an empty text when all hold.
  std::string Check(const glmapinfo_t& map) const;

  // Fill the level's subsector and node arrays (level zone tag).
  void LoadSubsectors() const;
  void LoadNodes() const;

  std::string filename;
  // The seg loader named in its warnings.
  std::string loader = "ND_LoadSegs";
  int32_t version = 0;
  std::vector<glvertex_t> vertexes;
  std::vector<glsubsector_t> subsectors;
  std::vector<glnode_t> nodes;
  std::vector<glnodeseg_t> segs;

 private:
  void Read(const std::vector<uint8_t>& bytes);
  struct lump_t {
    std::string name;
    const uint8_t* p;
    size_t n;
  };
  void Parse(const std::vector<lump_t>& lumps);
  std::string error_;
};

// The index in the level's vertex array of a GL seg's vertex number.
int32_t ND_SegVertexIndex(uint32_t number);
// The map's vertices followed by the GL vertices of the file (none given:
// the map's alone), with the large-map flag.
void ND_LoadVertexes(int32_t lump, const TGWAFile* gwa);
void ND_LoadSegs(const TGWAFile& gwa);

// Adler-32 of the map's VERTEXES lump followed by its LINEDEFS lump.
uint32_t ND_MapChecksum(int32_t markerlump);

// GL nodes in the lump directory: a marker lump named "GL_" and the map name
// (a text of KEY=VALUE lines; CHECKSUM is the map checksum the nodes were
// built for, MAPNAME the map) followed by GL_VERT, GL_SEGS, GL_SSECT and
// GL_NODES.
// The marker's checksum when the lump belongs to the named map, else 0.
uint32_t ND_GLMarkerChecksum(int32_t lump, const std::string& name);
// The lump number of the map's GL marker, or -1.
int32_t ND_FindGLMarker(int32_t maplump);
// The GL node version of the four lumps after the marker: 0 when they are
// missing, out of order or carry no known magic.
int32_t glh_GetGLNodesVersion(int32_t marker);
// The four lumps after the marker read in the layout of the version.
std::unique_ptr<TGWAFile> ND_ReadGLLumps(int32_t marker, int32_t version);
// The GL nodes of the map in the lump directory, every reference checked
// against the map; sets glmarker and glversion. None (glmarker -1, glversion
// 0) when there is no marker that belongs to the map, its lumps carry no
// known magic, or they are damaged: a warning names the map, the lump and
// the entry, and the level falls back to its GL node file or its own nodes.
std::unique_ptr<TGWAFile> ND_DirectoryGLNodes(int32_t maplump);
// A GL seg's vertex number (with the mark of glversion for a GL vertex) as
// an index of the level's vertex array.
int32_t P_TranslateGLVertexIndex(uint32_t number);
// sqrt(dx² + dy²) in map units of a 16.16 vector, in single precision.
float ND_SegLength(fixed_t dx, fixed_t dy);
// Makes sure the map has the ten map lumps in their order with nodes (a map
// converted from UDMF text needs only the order); a map without them is
// rebuilt by the node builder into DATA\WADS\ (once per content of its
// THINGS, LINEDEFS, SIDEDEFS, VERTEXES and SECTORS, which name the file) and
// that WAD is added to the lump directory. False when the map still lacks
// them.
bool ND_NodesCheck(const std::string& mapname);
// The full path of a checked GL node file of the map, built when missing or
// damaged; empty when none could be made.
std::string ND_GetCachedGWA(const std::string& mapname);
// The same file read and checked (once: the check's reading is kept), or
// none.
std::unique_ptr<TGWAFile> ND_OpenCachedGWA(const std::string& mapname);
// The directory of a GL node file made for a whole WAD, which joins the lump
// directory: a WAD of one or more GL markers, each followed by GL_VERT,
// GL_SEGS, GL_SSECT and GL_NODES of a known version in whole records. Empty
// when sound, else what is wrong. The GL lumps are checked against each map
// when a level takes them.
std::string ND_CheckGLNodeWad(const std::vector<uint8_t>& bytes);
// Runs the node builder: input WAD to GL node file; true only when it ended
// with status 0 and the output is in place.
bool glh_BuildNodes(const std::string& input, const std::string& output);
// Whether a WAD file's directory holds a map (a marker followed by
// "THINGS" and "LINEDEFS"); false for a file that is no readable WAD.
bool ND_WadHoldsMaps(const std::string& file);

// The node builder program: the "nodebuilder" setting when set, else the one
// found when the program was built; empty when there is none.
std::string ND_NodeBuilderProgram();
// Time limit of one node builder run, in milliseconds.
constexpr int32_t NODEBUILDERTIMEOUT = 120000;
