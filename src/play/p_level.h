// The level in memory: seven arrays of plain records built by the level
// set-up from the binary map lumps, the block map and the reject table.
// Play code, the renderers and the script view index these arrays directly;
// a record's number is its distance from the start of its array. Every array
// is one zone block of the level tag, freed when the next level is set up.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/d_player.h"

struct mobj_t;
struct line_t;
struct sector_t;
struct msecnode_t;

// One map point.
struct vertex_t {
  fixed_t x = 0;
  fixed_t y = 0;
  int32_t spare = 0;  // cleared at load
};

// A sloped plane a·x + b·y + c·z + d = 0 in map units, with c kept as 1 / c.
struct slopeplane_t {
  float a = 0;
  float b = 0;
  float d = 0;
  float ic = 0;
};

// Sector flags.
constexpr uint32_t SF_RIPPLEFLOOR = 1u << 0;
constexpr uint32_t SF_RIPPLECEILING = 1u << 1;
constexpr uint32_t SF_NOINTERPOLATE = 1u << 2;
constexpr uint32_t SF_SLOPEDFLOOR = 1u << 5;
constexpr uint32_t SF_SLOPEDCEILING = 1u << 6;
constexpr uint32_t SF_INTERPOLATEROTATINGFLATS = 1u << 9;
constexpr uint32_t SF_INTERPOLATEFLOORSLOPE = 1u << 10;
constexpr uint32_t SF_INTERPOLATECEILINGSLOPE = 1u << 11;
constexpr uint32_t SF_FOG = 1u << 12;
constexpr uint32_t SF_UNDERWATER = 1u << 13;
// flags2
constexpr uint32_t SF2_LADDER = 1u << 0;
constexpr uint32_t SF2_NOSLOPESTEP = 1u << 1;

struct sector_t {
  fixed_t floorheight = 0;
  fixed_t ceilingheight = 0;
  int16_t floorpic = 0;
  int16_t ceilingpic = 0;
  int16_t lightlevel = 0;
  // Bits 0-6 the type, 7-8 the damage class, 9 secret, 10 friction, 11 pusher.
  int16_t special = 0;
  int16_t special2 = 0;
  int16_t tag = 0;
  int32_t soundtraversed = 0;
  mobj_t* soundtarget = nullptr;
  int32_t blockbox[4] = {0, 0, 0, 0};  // block rows and columns: top, bottom, left, right
  soundorigin_t soundorg;               // x and y: the middle of the bounding box
  int32_t validcount = 0;
  mobj_t* thinglist = nullptr;
  void* floordata = nullptr;
  void* ceilingdata = nullptr;
  void* lightingdata = nullptr;
  int32_t stairlock = 0;
  int32_t prevsec = -1;
  int32_t nextsec = -1;
  int32_t linecount = 0;
  line_t** lines = nullptr;
  fixed_t floor_xoffs = 0, floor_yoffs = 0;
  fixed_t ceiling_xoffs = 0, ceiling_yoffs = 0;
  msecnode_t* touching_thinglist = nullptr;
  int32_t heightsec = -1;
  int32_t floorlightsec = -1;
  int32_t ceilinglightsec = -1;
  int32_t topmap = -1, midmap = -1, bottommap = -1;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  int32_t number = 0;
  int32_t midsec = -1;
  int32_t midline = -1;
  slopeplane_t floorplane;
  slopeplane_t ceilingplane;
  sector_t* slopesec = nullptr;
  line_t* slopeline = nullptr;
  int32_t numaffectees = 0;
  int32_t* affectees = nullptr;
  fixed_t gravity = FRACUNIT;
  int32_t sky = 0;  // 0, or a line number with bit 31 set
  angle_t floorangle = 0;
  fixed_t flooranglex = 0, floorangley = 0;
  angle_t ceilingangle = 0;
  fixed_t ceilinganglex = 0, ceilingangley = 0;
  int32_t reserved[2] = {0, 0};
  // Software renderer only.
  int32_t wallheightcache = -1;    // the renderer's wall height precision for this sector's height
  int32_t wallheightlevel = 0;
  int32_t floorslopeplane = -1;    // the renderer's slope-plane records of this frame
  int32_t ceilingslopeplane = -1;
  // OpenGL renderer only (never saved). The light levels the floor and the
  // ceiling are drawn with (the sector's light at load, then the BSP walk's);
  // the fill values of the floor or ceiling that the sector's neighbours
  // give, computed at most once per validcount; and whether every line of
  // the sector is two-sided with no upper (fillceiling) or lower (fillfloor)
  // texture on either side, set at level set-up.
  int16_t floorlightlevel = 0;
  int16_t ceilinglightlevel = 0;
  int32_t floorfillvalidcount = 0;
  int32_t ceilingfillvalidcount = 0;
  fixed_t floorfillheight = 0;   // highest neighbouring floor, INT32_MIN for none
  int32_t floorfilllight = 0;
  int32_t floorfillpic = 0;
  fixed_t ceilingfillheight = 0; // lowest neighbouring ceiling, INT32_MAX for none
  int32_t ceilingfilllight = 0;
  int32_t ceilingfillpic = 0;
  uint8_t fillceiling = 0;
  uint8_t fillfloor = 0;
  fixed_t bbox[4] = {0, 0, 0, 0};  // top, bottom, left, right of its lines' vertices
  // Set-up gives each sector the list of its subsectors, so that code that
  // rebuilds a sector's planes walks only those.
  int32_t numsubsectors = 0;
  int32_t* subsectorlist = nullptr;
};

// Line flags.
constexpr uint16_t ML_BLOCKING = 1 << 0;
constexpr uint16_t ML_BLOCKMONSTERS = 1 << 1;
constexpr uint16_t ML_TWOSIDED = 1 << 2;
constexpr uint16_t ML_DONTPEGTOP = 1 << 3;
constexpr uint16_t ML_DONTPEGBOTTOM = 1 << 4;
constexpr uint16_t ML_SECRET = 1 << 5;
constexpr uint16_t ML_SOUNDBLOCK = 1 << 6;
constexpr uint16_t ML_DONTDRAW = 1 << 7;
constexpr uint16_t ML_MAPPED = 1 << 8;
constexpr uint16_t ML_PASSUSE = 1 << 9;
constexpr uint16_t ML_TRIGGERSCRIPTS = 1 << 10;
constexpr uint16_t ML_NOCLIP = 1 << 11;
constexpr uint16_t ML_AUTOMAPIGNORE = 1 << 12;

// Line render flags.
// Set by the OpenGL renderer's level set-up on a line whose two ends no
// other line of a sector meets; play never reads it.
constexpr uint32_t RF_RENDERERMARK = 1u << 0;
constexpr uint32_t RF_TRANSLUCENT = 1u << 1;
constexpr uint32_t RF_SLOPED = 1u << 4;

enum slopetype_t : uint8_t { ST_HORIZONTAL, ST_VERTICAL, ST_POSITIVE, ST_NEGATIVE };

struct line_t {
  vertex_t* v1 = nullptr;
  vertex_t* v2 = nullptr;
  fixed_t dx = 0, dy = 0;
  uint16_t flags = 0;
  int16_t special = 0;
  int16_t tag = 0;
  int32_t sidenum[2] = {-1, -1};  // front, back; -1 none
  fixed_t bbox[4] = {0, 0, 0, 0};
  uint8_t slopetype = ST_HORIZONTAL;
  sector_t* frontsector = nullptr;
  sector_t* backsector = nullptr;  // nil for a one-sided line
  int32_t validcount = 0;
  int32_t renderword = 0;
  uint32_t renderflags = 0;
  float ceilingslope[2] = {0, 0};  // front side, back side
  float floorslope[2] = {0, 0};
};

struct side_t {
  fixed_t textureoffset = 0;
  fixed_t rowoffset = 0;
  // Texture numbers, 0 none. While loading, a negative value is the
  // complement of a custom colormap number; none remains after set-up.
  int16_t toptexture = 0;
  int16_t bottomtexture = 0;
  int16_t midtexture = 0;
  sector_t* sector = nullptr;
};

struct seg_t {
  vertex_t* v1 = nullptr;
  vertex_t* v2 = nullptr;
  fixed_t offset = 0;
  angle_t angle = 0;
  side_t* sidedef = nullptr;   // nil for a partition-only seg
  line_t* linedef = nullptr;   // nil for a partition-only seg
  sector_t* frontsector = nullptr;
  sector_t* backsector = nullptr;  // nil unless the line is two-sided
  // Software renderer only.
  int32_t length = 0;          // whole map units, rounded (renderer set-up)
  double invlength = 0;        // 1 / length in 16.16 units
  // OpenGL renderer only, set by every seg loader: the length in map units
  // in single precision (0 for a miniseg) and the seg's place in the array.
  float gllength = 0;
  int32_t index = 0;
  int32_t renderword = 0;
  uint8_t miniseg = 0;         // 1: a GL-node seg on no line
};

// Subsector flags.
constexpr uint32_t SSF_BRIDGE = 2;

struct subsector_t {
  sector_t* sector = nullptr;
  int32_t numlines = 0;
  int32_t firstline = 0;
  int32_t renderwords[2] = {0, 0};
  uint32_t flags = 0;
};

// Child numbers with this bit are subsectors.
constexpr uint32_t NF_SUBSECTOR = 0x80000000u;

struct node_t {
  fixed_t x = 0, y = 0, dx = 0, dy = 0;
  fixed_t bbox[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};  // right child's box, left child's
  uint32_t children[2] = {0, 0};                       // right, left
};

// Map-thing option bits.
constexpr int16_t MTF_EASY = 1 << 0;
constexpr int16_t MTF_NORMAL = 1 << 1;
constexpr int16_t MTF_HARD = 1 << 2;
constexpr int16_t MTF_AMBUSH = 1 << 3;
constexpr int16_t MTF_NOTSINGLE = 1 << 4;
constexpr int16_t MTF_NOTDEATHMATCH = 1 << 5;
constexpr int16_t MTF_NOTCOOPERATIVE = 1 << 6;
constexpr int16_t MTF_ONMIDSECTOR = 1 << 7;
constexpr int16_t MTF_DONOTTRIGGERSCRIPTS = 1 << 8;
constexpr int16_t MTF_FRIEND = 1 << 9;

// The things of one block-map cell. Removal moves the last object into the
// freed slot; an emptied cell keeps its storage for the objects to come.
// The level's set-up gives every cell its first BLOCKCELLROOM slots from one
// shared block (`shared`), so that things walking into new cells allocate
// nothing; a cell that outgrows them moves to a block of its own.
constexpr int32_t BLOCKCELLROOM = 8;
struct blockthings_t {
  int32_t count = 0;
  int32_t capacity = 0;
  mobj_t** items = nullptr;
  bool shared = false;
};

// The level arrays and their counts.
extern int32_t numvertexes;
extern vertex_t* vertexes;
extern int32_t numsectors;
extern sector_t* sectors;
extern int32_t numsides;
extern side_t* sides;
extern int32_t numlines;
extern line_t* lines;
extern int32_t numsegs;
extern seg_t* segs;
extern int32_t numsubsectors;
extern subsector_t* subsectors;
extern int32_t numnodes;
extern node_t* nodes;

// The block map: [0] origin x, [1] origin y (whole units), [2] width,
// [3] height, then width × height offsets into this array of the cells'
// lists; each list is 0, line numbers, -1.
extern int32_t* blockmaplump;
extern int32_t* blockmap;  // blockmaplump + 4: the cell offsets
extern int32_t bmapwidth;
extern int32_t bmapheight;
extern int32_t bmapsize;   // width × height
extern fixed_t bmaporgx;
extern fixed_t bmaporgy;
extern blockthings_t* blockthings;  // one per cell
extern bool blockmapbuilt;          // built by the set-up, not read from the map
// The wrap limits of P_MapToBlockX and P_MapToBlockY.
extern int32_t blockmapxlimit;
extern int32_t blockmapylimit;

// The REJECT lump as cached, and its length in bytes.
extern uint8_t* rejectmatrix;
extern int32_t rejectmatrixsize;

// Set at load when the vertices span more than 32767 map units in x or in y.
extern bool largemap;

// One scratch buffer of the level (sector numbers, subsector numbers), big
// enough for the larger of the sector and subsector counts; owned by no one
// routine, valid from the set-up until the next level.
extern int32_t* levelscratch;
extern int32_t levelscratchsize;

// The hidden line through which map objects fire line specials: not one of
// `lines`, numbered numlines, and never drawn, counted or saved (a saved
// reference to it is -1). Emptied with the level arrays; the warning flag
// of a level without lines goes with it.
extern line_t effectline;
extern bool effectlinewarned;

// A line's index, a sector's index and so on.
inline int32_t P_LineNumber(const line_t* l) { return l == &effectline ? numlines : int32_t(l - lines); }
inline int32_t P_SideNumber(const side_t* s) { return int32_t(s - sides); }
inline int32_t P_SectorNumber(const sector_t* s) { return int32_t(s - sectors); }
inline int32_t P_SubsectorNumber(const subsector_t* s) { return int32_t(s - subsectors); }
inline int32_t P_VertexNumber(const vertex_t* v) { return int32_t(v - vertexes); }

// Empties every level array and count (the blocks themselves go with the
// zone's level tags).
void P_ClearLevelArrays();
