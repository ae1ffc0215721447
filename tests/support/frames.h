// A frame harness for the software renderer: resources whose texels tell
// where they came from, frames taken off-screen from a sentinel-filled
// screen, their CRC-32 and a PNG of a frame for the test's log.
//
// The coded resources (palette indexes; 0 is the sentinel no texel has):
//   CODEV  128 x 128 wall texture, texel (u, v) = 128 + v
//   SKY1   256 x 128 sky texture,  texel (u, v) = 48 + v / 8
//   CODEF  floor flat, texel (x, y) = 64 + (y / 8) * 8 + x / 8
//   CODEC  ceiling flat, texel (x, y) = 1 + (y / 16) * 4 + x / 16
//   CODEM  128 x 128 see-through middle texture: rows 0..63 texel 40, the
//          rest open
//   CODS   sprite (frame A, all rotations), 32 x 64 of texel 44, its
//          origin at the middle of its foot
// With light maps whose every row is the identity a pixel of an 8-bit
// frame is the texel drawn there.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "renderer/r_border.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/r_bsp.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_main.h"
#include "renderer/r_precache.h"
#include "renderer/r_precalc.h"
#include "renderer/r_sky.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_subsectorgrid.h"
#include "renderer/r_view.h"
#include "renderer/segloops/r_segloops.h"
#include "renderer/walls32/r_wall32.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

namespace testsupport {

constexpr uint8_t FRAMESENTINEL = 0;

enum class texelkind_t { sentinel, ceiling, sky, floor, wall, thing };

constexpr uint8_t MASKEDTEXEL = 40, SPRITETEXEL = 44;

inline texelkind_t TexelKind(uint8_t p) {
  if (p == FRAMESENTINEL) return texelkind_t::sentinel;
  if (p < 33) return texelkind_t::ceiling;
  if (p < 48) return texelkind_t::thing;
  if (p < 64) return texelkind_t::sky;
  if (p < 128) return texelkind_t::floor;
  return texelkind_t::wall;
}

// The texture row of a wall pixel.
inline int WallTexelRow(uint8_t p) { return p - 128; }

// Light maps of 34 rows that leave every index as it is.
inline std::string IdentityLightMapLump() {
  std::string s(34 * 256, '\0');
  for (size_t i = 0; i < s.size(); i++) s[i] = char(i & 255);
  return s;
}

inline std::string CodedFlat(int base, int cell, int perrow) {
  std::string f(4096, '\0');
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) f[size_t(y * 64 + x)] = char(base + (y / cell) * perrow + x / cell);
  return f;
}

// The flats, patches, PNAMES, TEXTURE1 and sprites of the coded resources.
inline void AddCodedResources(WadBuilder& wad) {
  wad.marker("F_START");
  wad.lump("CODEF", CodedFlat(64, 8, 8));
  wad.lump("CODEC", CodedFlat(1, 16, 4));
  wad.lump("F_SKY1", std::string(4096, '\x02'));
  wad.marker("F_END");
  wad.lump("PNAMES", PnamesLump({"CODEV", "SKYPAT", "CODEMP"}));
  std::vector<std::vector<fixturepost_t>> wall(128), sky(256);
  std::string rows(128, '\0'), skyrows(128, '\0');
  for (int v = 0; v < 128; v++) rows[size_t(v)] = char(128 + v), skyrows[size_t(v)] = char(48 + v / 8);
  for (auto& c : wall) c = {{0, rows}};
  for (auto& c : sky) c = {{0, skyrows}};
  wad.marker("P_START");
  wad.lump("CODEV", PatchLump(128, 128, wall));
  wad.lump("SKYPAT", PatchLump(256, 128, sky));
  wad.lump("CODEMP", PatchLump(128, 128, std::vector<std::vector<fixturepost_t>>(
                                             128, {{0, std::string(64, char(MASKEDTEXEL))}})));
  wad.marker("P_END");
  wad.lump("TEXTURE1", TextureLump({{"-DUMMY-", 128, 128, {{0, 0, 0}}},
                                    {"CODEV", 128, 128, {{0, 0, 0}}},
                                    {"SKY1", 256, 128, {{0, 0, 1}}},
                                    {"CODEM", 128, 128, {{0, 0, 2}}}}));
  wad.marker("S_START");
  wad.lump("CODSA0", PatchLump(32, 64, std::vector<std::vector<fixturepost_t>>(
                                           32, {{0, std::string(64, char(SPRITETEXEL))}}), 16, 64));
  wad.lump("PLAYA1", SolidPatchLump(8, 16, 9));
  wad.marker("S_END");
}

// A palette that keeps the kinds apart in the colours of a screenshot, even
// through the display's gamma: ceiling texels blue, sky cyan, floor green,
// wall red with the texture row in the red channel (128 + v), things purple
// with blue 170 for the see-through middle texture and 210 for the sprite.
inline uint32_t CodedColor(int i) {
  switch (TexelKind(uint8_t(i))) {
    case texelkind_t::ceiling: return uint32_t(128 + i * 2);
    case texelkind_t::sky: return uint32_t(200 + (i - 48) * 3) << 8 | uint32_t(200 + (i - 48) * 3);
    case texelkind_t::floor: return uint32_t(64 + (i - 64) * 2) << 8;
    case texelkind_t::wall: return uint32_t(i) << 16;
    case texelkind_t::thing: return 0xC80000u + uint32_t(100 + (i - 33) * 10);
    default: return 0;
  }
}

// The kind of a screenshot colour (0x00RRGGBB) under CodedColor.
inline texelkind_t ColorKind(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  if (r > 100 && g < 40 && b < 40) return texelkind_t::wall;
  if (g > 150 && b > 150 && r < 40) return texelkind_t::sky;
  if (g > 50 && r < 40 && b < 40) return texelkind_t::floor;
  if (b > 100 && r < 40 && g < 40) return texelkind_t::ceiling;
  if (r > 150 && b > 80 && g < 40) return texelkind_t::thing;
  return texelkind_t::sentinel;
}

// Everything the program needs to start on a map of coded resources: the
// coded palette, identity light maps, the custom colormap markers, the
// coded resources and a sprite. A test may give WATERMAP rows of its own.
inline void AddCodedProgramLumps(WadBuilder& wad, const std::string& watermap = IdentityLightMapLump()) {
  std::string pal(768, '\0');
  for (int i = 0; i < 256; i++) {
    const uint32_t c = CodedColor(i);
    pal[size_t(3 * i)] = char(c >> 16), pal[size_t(3 * i + 1)] = char(c >> 8), pal[size_t(3 * i + 2)] = char(c);
  }
  wad.lump("PLAYPAL", pal);
  wad.lump("COLORMAP", IdentityLightMapLump());
  wad.lump("FOGMAP", IdentityLightMapLump());
  wad.marker("C_START");
  wad.lump("WATERMAP", watermap);
  wad.marker("C_END");
  AddCodedResources(wad);
}

inline uint32_t FrameCrc(const std::vector<uint8_t>& frame) {
  return uint32_t(crc32(0, frame.data(), uInt(frame.size())));
}

// The CRC of the view window in the current colour depth.
inline uint32_t ViewCrc() {
  uLong crc = 0;
  for (int32_t y = 0; y < viewheight; y++) {
    if (videomode32)
      crc = crc32(crc, reinterpret_cast<const Bytef*>(R_Pixel32(0, y)), uInt(viewwidth * 4));
    else
      crc = crc32(crc, R_Pixel8(0, y), uInt(viewwidth));
  }
  return uint32_t(crc);
}

// Writes an 8-bit frame as a grey PNG and gives its path (for failure
// messages).
inline std::string DumpFramePng(const std::vector<uint8_t>& frame, int width, int height, const std::string& path) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colortype = 0;
  spec.pixels = frame;
  const std::vector<uint8_t> png = EncodePng(spec);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return path;
}


// Every side of the map dressed in the coded wall texture, every floor and
// ceiling in the coded flats (sky ceilings stay).
inline MapBuilder Coded(MapBuilder m) {
  for (MapSector& sec : m.sectors) {
    sec.floorpic = "CODEF";
    if (sec.ceilingpic != "F_SKY1") sec.ceilingpic = "CODEC";
  }
  for (MapSide& side : m.sides) {
    if (side.middle != "-") side.middle = "CODEV";
    side.top = side.bottom = "CODEV";
  }
  return m;
}

// Two coded rooms side by side, the right one lower and open to the sky.
inline MapBuilder CodedSkyRoom() {
  MapSector right;
  right.ceilingpic = "F_SKY1";
  right.floor = 24;
  return Coded(TwoRooms({}, right));
}

// n x n cells of 128 units, each cell its own sector with a floor of one
// of four heights and a ceiling of one of three: steps and lintels wherever
// the view looks.
inline CellMap TerraceCells(int n) {
  std::vector<MapSector> secs;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      MapSector s;
      s.floor = int16_t(((i * 7 + j * 3) % 4) * 16);
      s.ceiling = int16_t(160 + ((i + j * 5) % 3) * 32);
      s.light = int16_t(96 + ((i + j) % 5) * 32);
      secs.push_back(s);
    }
  return CellMap(n, n, 128, secs, [n](int i, int j) { return j * n + i; });
}
inline MapBuilder CodedTerraces(int n) { return Coded(TerraceCells(n)); }

// Two rooms 256 high (sectors 0 and 1, x 0..256 and 256..512) and two
// spare sectors 48..80 high in light 96 (2 and 3) that serve as slabs
// (3D-floor control sectors): SetSlab gives a room one, controlled by line
// 4 (the right room's north wall).
inline MapBuilder CodedSlabRooms() {
  MapSector room;
  room.ceiling = 256;
  MapBuilder m = TwoRooms(room, room);
  MapSector slab;
  slab.floor = 48;
  slab.ceiling = 80;
  slab.light = 96;
  m.sector(slab);
  m.sector(slab);
  return Coded(m);
}
constexpr int SLABLINE = 4;
inline void SetSlab(int sector, int control) {
  sectors[sector].midsec = control;
  sectors[sector].midline = SLABLINE;
}

// Four sections of 256 units along x: the start (0..256), a room with a
// slab (ceiling 2200, the slab 64..96 high), a room whose floor rises from
// 0 at x = 512 to 64 at x = 768 (a slope line), and the slab's control
// sector, whose east wall carries the 3D-floor special (tag 7). Without
// the features the same sections stand flat and without the slab.
inline MapBuilder CodedSlabSlopeCorridor(bool features = true) {
  MapSector start, slabroom, sloped, control;
  start.ceiling = 256;
  slabroom.ceiling = 2200;
  slabroom.tag = 7;
  sloped.floor = 64;
  sloped.ceiling = 256;
  control.floor = 64;
  control.ceiling = 96;
  CellMap m = Corridor({start, slabroom, sloped, control}, 256);
  if (features) {
    const int slopeline = m.joinLine(1, 0, true);
    const bool slopedfront = m.sides[m.lines[size_t(slopeline)].front].sector == 2;
    m.lines[size_t(slopeline)].special = slopedfront ? 386 : 389;
    for (MapLine& l : m.lines)
      if (m.vertexes[l.v1].x == 1024 && m.vertexes[l.v2].x == 1024) l.special = 281, l.tag = 7;
  }
  // Each cell's segs in chain order (below, left, above, right), as node
  // builders list them: the outline of a sloped cell with its seg
  // midpoints then runs round the cell instead of crossing itself.
  for (const MapSubsector& ss : m.subsectors) std::swap(m.segs[ss.first + 1u], m.segs[ss.first + 3u]);
  return Coded(m);
}

// Frees the last level and loads map E1M1 of the lump directory into the
// level records (no things spawned).
inline void LoadLevelRecords() {
  Z_FreeTags(ZT_LEVEL, 99);
  R_ResetLevelCaches();
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(W_GetNumForName("E1M1"));
}

// A level of coded resources ready to render at a screen size: the lump
// directory, textures, flats, identity light maps, view tables and the
// level's sky; everything it changes is put back when it goes.
class framelevel_t {
 public:
  framelevel_t(const MapBuilder& map, int32_t width = 320, int32_t height = 200)
      : savedw(soft_screenwidth), savedh(soft_screenheight), savedmaps{colormaps, basecolormaps, fogmaps},
        savedlengths{colormapslength, basecolormapslength, fogmapslength} {
    // The program's hooks: play numbers the map's textures and flats
    // through the renderer's tables.
    R_RegisterPlayHooks();
    WadBuilder wad;
    AddCodedResources(wad);
    map.addTo(wad, "E1M1");
    wads.Add(wad.save(dir, "frames.wad"));
    W_InitMultipleFiles(&wads);
    P_DefaultResetNameTables();
    R_InitTextures();
    R_InitFlats();
    R_InitSpriteLumps();
    R_InitSprites(spritenames.data());
    soft_screenwidth = width;
    soft_screenheight = height;
    V_AllocScreens();
    R_InitTables();
    basecolormaps = colormaps = lightmaps.data();
    fogmaps = fogrows.data();
    basecolormapslength = colormapslength = fogmapslength = int32_t(lightmaps.size());
    R_InitLightTables();
    if (!translationtables) R_InitTranslationsTables();
    LoadLevelRecords();
    R_SetupLevelSky(1);
    savedblocks = screenblocks, saveddetail = detaillevel, savedlow = allowlowdetails;
    savedoptimized = optimizedcolumnrendering, savedmt = usemultithread, savedwide = widescreensupport;
    saved32 = videomode32;
    screenblocks = 11;
    allowlowdetails = true;
    optimizedcolumnrendering = false;
    usemultithread = false;
    widescreensupport = false;
    // The view mapping is made for this screen, whatever an earlier view
    // left in its tables.
    lastfocallength = -1;
    Detail(2);
  }
  ~framelevel_t() {
    // The view player is the fixture's own.
    viewplayer = nullptr;
    R_JoinFrameTasks();
    // The draw segs live in the level's blocks: none may outlive them; nor
    // may the planes of the last subsector, whose rows are this screen's.
    R_ClearDrawSegs();
    R_BuildDrawSegBuckets();
    floorplane = ceilingplane = nullptr;
    screenblocks = savedblocks, detaillevel = saveddetail, allowlowdetails = savedlow;
    optimizedcolumnrendering = savedoptimized, usemultithread = savedmt, widescreensupport = savedwide;
    // The frame depth as found: a 32-bit detail level of these frames set it.
    videomode32 = saved32;
    setblocks = setdetail = lastdetail = -1;
    R_ShutDownSprites();
    R_FreeSpriteLumps();
    W_ShutDownSpriteLumpCache();
    R_FreeTextures();
    R_FreeFlats();
    Z_FreeTags(ZT_LEVEL, 99);
    R_ResetLevelCaches();
    R_ClearPointInSubsectorGrid();
    P_ClearLevelArrays();
    skyflatnum = skytexture = -1;
    colormaps = savedmaps[0], basecolormaps = savedmaps[1], fogmaps = savedmaps[2];
    colormapslength = savedlengths[0], basecolormapslength = savedlengths[1], fogmapslength = savedlengths[2];
    R_InitLightTables();
    V_ShutDown();
    soft_screenwidth = savedw;
    soft_screenheight = savedh;
    W_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    P_ResetRendererHooks();
  }
  framelevel_t(const framelevel_t&) = delete;
  framelevel_t& operator=(const framelevel_t&) = delete;

  void Detail(int32_t level) {
    detaillevel = level;
    setblocks = setdetail = lastdetail = -1;
    R_SetViewSize();
    R_ExecuteSetViewSize();
  }
  // The view from (x, y) at eye height z, facing `degrees`, drawn over a
  // screen filled with the sentinel.
  std::vector<uint8_t> Render(double x, double y, double z, double degrees) {
    Place(x, y, z, degrees);
    const size_t n = size_t(soft_screenwidth) * size_t(soft_screenheight);
    std::fill(screens[0].data, screens[0].data + n, FRAMESENTINEL);
    R_RenderPlayerView(&player);
    R_JoinFrameTasks();
    return std::vector<uint8_t>(screens[0].data, screens[0].data + n);
  }
  void Place(double x, double y, double z, double degrees) {
    mo.x = fixed_t(x * FRACUNIT);
    mo.y = fixed_t(y * FRACUNIT);
    mo.angle = angle_t(int64_t(degrees / 360.0 * 4294967296.0));
    player.mo = &mo;
    player.viewz = fixed_t(z * FRACUNIT);
  }
  // A thing of the coded sprite standing on the floor at (x, y), linked
  // into its sector by hand (it does not think).
  mobj_t& AddThing(double x, double y) {
    mobj_t& t = things.emplace_back();
    t.x = fixed_t(x * FRACUNIT);
    t.y = fixed_t(y * FRACUNIT);
    t.info = &thinginfo;
    t.subsector = R_PointInSubsector(t.x, t.y);
    sector_t* sec = t.subsector->sector;
    t.z = sec->floorheight;
    t.snext = sec->thinglist;
    sec->thinglist = &t;
    return t;
  }
  mobj_t mo;
  player_t player;

 private:
  std::vector<int32_t> spritenames = SpriteNameTable({"CODS"});
  std::deque<mobj_t> things;
  mobjinfo_t thinginfo{};
  TempDir dir;
  TKStringList wads;
  int32_t savedw, savedh;
  uint8_t* savedmaps[3];
  int32_t savedlengths[3];
  int32_t savedblocks = 10, saveddetail = 2;
  bool savedlow = false, savedoptimized = false, savedmt = false, savedwide = false, saved32 = false;
  static std::vector<uint8_t> LightRows() {
    const std::string rows = IdentityLightMapLump();
    return std::vector<uint8_t>(rows.begin(), rows.end());
  }
  std::vector<uint8_t> lightmaps = LightRows(), fogrows = LightRows();
};

// The coded colours as the 32-bit palettes, the blit palette too (a palette
// update copies it); the colour tables are rebuilt from them on the next
// 32-bit frame. All is put back when it goes.
class codedpalette32_t {
 public:
  codedpalette32_t() {
    std::copy(palette32, palette32 + 256, savedpalette);
    std::copy(basepalette32, basepalette32 + 256, savedbase);
    std::copy(blitpalette32, blitpalette32 + 256, savedblit);
    for (int i = 0; i < 256; i++) palette32[i] = basepalette32[i] = blitpalette32[i] = CodedColor(i);
    palettetablesdirty = true;
  }
  ~codedpalette32_t() {
    std::copy(savedpalette, savedpalette + 256, palette32);
    std::copy(savedbase, savedbase + 256, basepalette32);
    std::copy(savedblit, savedblit + 256, blitpalette32);
    palettetablesdirty = true;
  }
  codedpalette32_t(const codedpalette32_t&) = delete;
  codedpalette32_t& operator=(const codedpalette32_t&) = delete;

 private:
  uint32_t savedpalette[256], savedbase[256], savedblit[256];
};

// What the 32-bit detail levels of a framelevel_t need: a frame buffer of
// the screen's size, the coded colours as the palette, the light tables and
// the 32-bit caches. All is put back when it goes.
class frame32_t {
 public:
  frame32_t() : pixels(size_t(soft_screenwidth) * size_t(soft_screenheight)), savedscreen(screen32) {
    screen32 = pixels.data();
    ownprecalc = !precalclight[0][0];
    if (ownprecalc) R_InitPrecalc();
    // The span queue an earlier frame grew is freed, not dropped.
    R_ShutDownFlatsCache32();
    R_InitFlatsCache32();
    R_InitWallsCache32();
  }
  ~frame32_t() {
    R_ShutDownWallsCache32();
    R_ShutDownFlatsCache32();
    if (ownprecalc) R_ShutDownPrecalc();
    screen32 = savedscreen;
  }
  frame32_t(const frame32_t&) = delete;
  frame32_t& operator=(const frame32_t&) = delete;
  std::vector<uint32_t> pixels;

 private:
  codedpalette32_t palette;
  uint32_t* savedscreen;
  bool ownprecalc = false;
};

}  // namespace testsupport
