/*
 * Builds the tables that turn texture, flat and sprite numbers into lumps, and answers play's
 * look-ups by name or number. R_InitData fills the tables and then hands the look-up functions to
 * play through P_SetRendererHooks. Textures keep the count they were loaded with, while flats can
 * grow later: a lump outside the marker range gets the next free number when it is asked for.
 * Texture and flat look-ups store their numbers in the same M_Hash table, so a number from it is
 * only a hint and is checked against the record before use. R_PrecacheLevel walks the level's
 * sectors, sides and thinkers and loads the lumps behind them.
 */
#include "OPENGL/gl_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_hash.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_textures.h"
#include "Base/sc_engine.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "play/p_terrain.h"
#include "play/p_tick.h"
#include "renderer/r_colormap.h"
#include "renderer/r_geometry.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_subsectorgrid.h"
#include "renderer/r_texturelumps.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_pak.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"

namespace glbuild {

int32_t numtextures = 0;
std::vector<texture_t*> textures;
std::vector<flat_t*> flats;
int32_t numflats = 0;
// Both bounds are inclusive, so 0 and -1 describe an empty range, and the range tests fail until
// R_InitFlats has run.
int32_t firstflat = 0, lastflat = -1;
int32_t firstspritelump = 0, lastspritelump = -1, numspritelumps = 0;
int32_t skytexture = -1;
uint8_t colorrangetables[11][256];
uint8_t playertranslationtables[3][256];
gldatahooks_t gldatahooks;

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A name that fills all eight bytes has no terminating zero, so the loop must stop on the count as
// well as on a zero byte.
std::string Name8(const char name[8]) {
  std::string s;
  for (int i = 0; i < 8 && name[i]; i++) s += name[i];
  return s;
}

void SetName8(char dest[8], std::string_view s) {
  std::memset(dest, 0, 8);
  std::memcpy(dest, s.data(), std::min<size_t>(8, s.size()));
}

// The block is not freed here: it is retagged as cache, which the zone may discard when it needs
// room. The caller must not use the pointer afterwards.
void Release(const void* p) {
  if (p) Z_ChangeTag(const_cast<void*>(p), ZT_CACHE);
}

bool TextureValid(int32_t tex) { return tex >= 0 && tex < numtextures; }

void FreeTextures() {
  for (texture_t* t : textures) delete t;
  textures.clear();
  numtextures = 0;
}

// firstflat and lastflat keep their old values. That is why the look-ups also test lump -
// firstflat < numflats, which rejects every lump once the count is 0.
void FreeFlats() {
  for (flat_t* f : flats) delete f;
  flats.clear();
  numflats = 0;
}

// The table owns the record and FreeFlats deletes it. The lump must be a valid directory number,
// because its name is read at once. Size code 0, a 64-unit tile, stands until FLATINFO text sets
// another.
flat_t* NewFlat(int32_t lump) {
  flat_t* f = new flat_t{};
  std::memcpy(f->name, W_GetNameForNum(lump).data(), 8);
  f->terrain = P_TerrainTypeForName(Name8(f->name));
  f->lump = lump;
  f->sizecode = 0;
  return f;
}

// Start markers are searched from the front and end markers from the back. With several marker
// pairs in the directory, the range therefore runs from the first start to the last end, and the
// lumps between two pairs get numbers too.
int32_t FirstLumpNamed(std::string_view name) {
  const char8 n = stringtochar8(name);
  for (int32_t i = 0; i < numlumps; i++)
    if (W_GetNameForNum(i) == n) return i;
  return -1;
}

int32_t LastLumpNamed(std::string_view name) {
  const char8 n = stringtochar8(name);
  for (int32_t i = numlumps - 1; i >= 0; i--)
    if (W_GetNameForNum(i) == n) return i;
  return -1;
}

bool NameTooLong(const char* routine, std::string_view name) {
  if (name.size() <= 8) return false;
  I_Warning(FormatText("%s(): name %s is longer than 8 characters\r\n", routine, std::string(name)));
  return true;
}

// The number is the record's index, taken before the push, so existing numbers never shift. An
// empty hintname leaves the hash untouched.
int32_t AppendFlat(int32_t lump, std::string_view hintname) {
  const int32_t number = numflats;
  flats.push_back(NewFlat(lump));
  numflats++;
  if (!hintname.empty()) M_HashSet(Upper(hintname), number);
  return number;
}

// Tries the cheapest way first: arithmetic for a lump inside the marker range, then the hash hint,
// then a scan. The hint counts only if its record has this very lump, since a texture of the same
// name may have stored its own number there. The scan runs backwards because appended flats stand
// at the end.
int32_t FindFlatOfLump(int32_t lump, const std::string& upper) {
  if (lump >= firstflat && lump <= lastflat && lump - firstflat < numflats) return lump - firstflat;
  const int32_t hint = M_HashGet(upper);
  if (hint >= 0 && hint < numflats && flats[size_t(hint)]->lump == lump) return hint;
  for (int32_t i = numflats - 1; i >= 0; i--)
    if (flats[size_t(i)]->lump == lump) {
      M_HashSet(upper, i);
      return i;
    }
  return -1;
}

// Looks between the flat markers first, then in the whole directory. A lump found only outside the
// markers becomes a new flat, so even a look-up that sounds like a mere check can enlarge the
// table. With orlump a missing name gives -1; without it the "-NO-FLAT" lump is used, and its
// absence is an error.
int32_t FlatLookUp(std::string_view name, bool orlump) {
  if (NameTooLong(orlump ? "R_FlatNumForNameOrLump" : "R_FlatNumForName", name)) {
    if (orlump) return -1;
    name = "-NO-FLAT";
  }
  const std::string upper = Upper(name);
  if (lastflat >= firstflat) {
    const int32_t inside = W_CheckNumForName(upper, firstflat, lastflat);
    if (inside >= 0 && inside - firstflat < numflats) return inside - firstflat;
  }
  int32_t lump = W_CheckNumForName(upper, 0);
  if (lump < 0) {
    if (orlump) return -1;
    lump = W_CheckNumForName("-NO-FLAT", 0);
    if (lump < 0) I_Error("R_FlatNumForName(): %s not found!", std::string(name));
  }
  const int32_t found = FindFlatOfLump(lump, upper);
  return found >= 0 ? found : AppendFlat(lump, upper);
}

// The last flat of the table with the name, -1 when none.
int32_t FindFlat(const std::string& upper) {
  for (int32_t i = numflats - 1; i >= 0; i--)
    if (Upper(Name8(flats[size_t(i)]->name)) == upper) return i;
  return -1;
}

// The size code of the last flat of the table with the name, null when none.
int32_t* FlatSizeCodeOf(const std::string& upper) {
  const int32_t flat = FindFlat(upper);
  // The pointer leads into the separately allocated record, not into the vector, so it stays valid
  // when the table grows and ends with FreeFlats.
  return flat >= 0 ? &flats[size_t(flat)]->sizecode : nullptr;
}

// The ripple table, built on first use.
int32_t rippletable[RIPPLEROWS][RIPPLEENTRIES];
bool rippleready = false;

// "%6d KB memory usage for ..." from a byte count.
void ReportKB(const char* what, int64_t bytes) {
  // Rounds up to whole KB: 1 byte and 1024 bytes both report 1, and 1025 bytes report 2.
  PrintText(FormatText("%6d KB memory usage for %s\r\n", int32_t((bytes + 1023) / 1024), what));
}

}  // namespace

int32_t R_FlatSizeOfCode(int32_t code) { return code >= 0 && code <= 6 ? 64 << code : 64; }

void R_InitTextures() {
  FreeTextures();
  for (const texturedef_t& d : R_ReadTextureDefs()) textures.push_back(R_NewTexture<texture_t>(d));
  // The count must be set before the loop, because R_GenerateLookup ignores numbers that
  // TextureValid rejects.
  numtextures = int32_t(textures.size());
  for (int32_t i = 0; i < numtextures; i++) R_GenerateLookup(i);
}

void R_GenerateLookup(int32_t texnum) {
  if (!TextureValid(texnum)) return;
  // The returned pointer is dropped: only the loading matters. Patches whose lump number lies
  // outside the directory are skipped.
  for (const texpatch_t& p : textures[size_t(texnum)]->patches)
    if (p.lump >= 0 && p.lump < numlumps) W_CacheLumpNum(p.lump, ZT_CACHE);
}

// Flat numbers follow directory order from firstflat. With F_START at 100, F_END at 157 and no FF
// markers, firstflat is 101, lastflat is 156 and there are 56 flats.
void R_InitFlats() {
  FreeFlats();
  const int32_t fstart = FirstLumpNamed("F_START");
  if (fstart < 0) I_Error("W_GetNumForName(): %s not found!", std::string("F_START"));
  firstflat = fstart + 1;
  const int32_t ffstart = FirstLumpNamed("FF_START");
  if (ffstart >= 0 && ffstart < fstart) firstflat = ffstart + 1;
  const int32_t fend = LastLumpNamed("F_END");
  if (fend < 0) I_Error("W_GetNumForName(): %s not found!", std::string("F_END"));
  lastflat = fend - 1;
  const int32_t ffend = LastLumpNamed("FF_END");
  if (ffend > lastflat) lastflat = ffend;
  numflats = std::max(lastflat - firstflat + 1, 0);
  flats.reserve(size_t(numflats));
  for (int32_t i = 0; i < numflats; i++) {
    const int32_t lump = firstflat + i;
    // The slot's number comes from its place between the markers, but its picture comes from the
    // look-up by name. A lump of the same name elsewhere can thus replace the picture without
    // moving any number, and a record's lump may differ from firstflat + i.
    const int32_t last = W_CheckNumForName(char8tostring(W_GetNameForNum(lump)), 0);
    flats.push_back(NewFlat(last >= 0 ? last : lump));
  }
  // Must come after the table is filled, since FlatSizeCodeOf finds the records by name in it.
  R_ParseFlatInfoLumps();
}

void R_ParseFlatInfo(std::string_view text) { R_ReadFlatInfo(text, FlatSizeCodeOf); }

void R_ParseFlatInfoLumps() { R_ReadFlatInfoLumps(FlatSizeCodeOf); }

void R_InitSpriteLumps() {
  const int32_t sstart = FirstLumpNamed("S_START");
  const int32_t ssstart = FirstLumpNamed("SS_START");
  int32_t start = -1;
  // Picks whichever start marker comes first; a missing one is -1 and never matches. With S_START
  // at 300 and SS_START at 250, start is 250 and the first sprite lump 251. With neither, the
  // range begins at lump 0.
  for (int32_t i = 0; i < numlumps && start < 0; i++)
    if (i == sstart || i == ssstart) start = i;
  firstspritelump = start >= 0 ? start + 1 : 0;
  const int32_t send = LastLumpNamed("S_END");
  if (send < 0) I_Error("W_GetNumForName(): %s not found!", std::string("S_END"));
  lastspritelump = send - 1;
  const int32_t ssend = LastLumpNamed("SS_END");
  if (ssend > 0 && lastspritelump < ssend - 1) lastspritelump = ssend - 1;
  // An end before the start would give a negative or zero count, so the range is stretched to the
  // end of the directory instead.
  if (lastspritelump < firstspritelump) {
    I_Warning(FormatText("R_InitSpriteLumps(): WAD files have missplaced sprite markers (start=%d, end=%d)\r\n",
                         firstspritelump, lastspritelump));
    lastspritelump = numlumps - 1;
  }
  W_InitSpriteLumpCache();
  numspritelumps = lastspritelump - firstspritelump + 1;
}

void R_InitTranslationsTables() {
  const int32_t marker = W_CheckNumForName("CR_START", 0);
  for (int32_t t = 0; t < 11; t++) {
    // Starting from identity means that a missing or short lump leaves its colours unchanged.
    for (int32_t i = 0; i < 256; i++) colorrangetables[t][i] = uint8_t(i);
    // The tables are found by position, not by name: table t is the lump t + 1 places after
    // CR_START.
    const int32_t lump = marker >= 0 ? marker + 1 + t : -1;
    if (lump > 0 && lump < numlumps && W_LumpLength(lump) >= 256) {
      // The static tag keeps the lump in memory during the copy; Release then lets the zone have
      // it back.
      const uint8_t* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
      std::memcpy(colorrangetables[t], p, 256);
      Release(p);
    }
  }
  if (marker < 0) PrintText("Colormap extensions not found, using default translations\r\n");
  for (int32_t i = 0; i < 256; i++) {
    // Only 112..127 move, and the low four bits keep the shade's place in the ramp: 115 becomes
    // 99, 67 or 35 in the three tables.
    const bool ramp = i >= 112 && i <= 127;
    playertranslationtables[0][i] = uint8_t(ramp ? 96 + (i & 15) : i);
    playertranslationtables[1][i] = uint8_t(ramp ? 64 + (i & 15) : i);
    playertranslationtables[2][i] = uint8_t(ramp ? 32 + (i & 15) : i);
  }
}

// Null means no translation, for 11 and for any number outside 0..14 alike, so callers must test
// for it.
const uint8_t* R_VariantTranslation(int32_t variant) {
  if (variant >= 0 && variant <= 10) return colorrangetables[variant];
  if (variant >= 12 && variant <= 14) return playertranslationtables[variant - 12];
  return nullptr;
}

void R_InitRippleEffects() {
  for (int32_t i = 0; i < RIPPLEENTRIES; i++)
    for (int32_t j = 0; j < RIPPLEROWS; j++) {
      // A row holds one full sine wave, and each row starts 1/32 of a wave, or 4 entries, after
      // the one before. Entry 32 of row 0 and entry 0 of row 8 both have a turn of 0.25 and so
      // hold the peak, 0x40000.
      const long double turn = (long double)i / RIPPLEENTRIES + (long double)j / RIPPLEROWS;
      rippletable[j][i] =
          int32_t(std::nearbyint(std::sin(turn * 2 * 3.14159265358979323846264338327950288L) * 0x40000));
    }
  rippleready = true;
}

const int32_t* R_RippleRow(int32_t row) {
  if (!rippleready) R_InitRippleEffects();
  // The mask works as a modulo only while RIPPLEROWS is a power of two. It also wraps negative
  // rows: 33 gives row 1 and -1 gives row 31.
  return rippletable[row & (RIPPLEROWS - 1)];
}

void R_InitData() {
  // Full-screen images reach the 2D screen opaque.
  v_stretchedalpha = 255;
  if (gldatahooks.initlightboosttable) gldatahooks.initlightboosttable();
  R_InitTextures();
  R_InitFlats();
  R_InitSpriteLumps();
  // The light maps and the palette entries nearest to black and red.
  R_InitColormaps();
  // Comes after the tables are filled, so the look-ups play receives here have records to search.
  R_RegisterDataHooks();
  glh_RegisterTextureManager();
}

// Pointers to texture or flat records held elsewhere are invalid after this. Old numbers fail the
// range tests, and hints left in the hash are checked against the tables before use.
void R_FreeMemory() {
  FreeTextures();
  FreeFlats();
  numspritelumps = 0;
  R_FreeColormaps();
}

int32_t R_GetFlatLump(int32_t flat) {
  if (flat < 0 || flat >= numflats) return -1;
  const int32_t shown = GL_FlatTranslation(flat);
  // If the animation's number is outside the table, the flat's own lump is used.
  return shown >= 0 && shown < numflats ? flats[size_t(shown)]->lump : flats[size_t(flat)]->lump;
}

int32_t R_FlatNumForName(std::string_view name) { return FlatLookUp(name, false); }
int32_t R_FlatNumForNameOrLump(std::string_view name) { return FlatLookUp(name, true); }
int32_t R_CheckFlatNumForName(std::string_view name) { return FlatLookUp(name, true); }

int32_t R_NewFlatNumForLump(int32_t lump) {
  if (lump >= firstflat && lump <= lastflat && lump - firstflat < numflats) return lump - firstflat;
  // The check must precede AppendFlat, which reads the lump's name from the directory.
  if (lump < 0 || lump >= numlumps) I_Error("R_NewFlatNumForLump(): Invalid lump = %d", lump);
  for (int32_t i = numflats - 1; i >= 0; i--)
    if (flats[size_t(i)]->lump == lump) return i;
  return AppendFlat(lump, {});
}

std::string R_FlatNameForNum(int32_t flat) {
  return flat >= 0 && flat < numflats ? Name8(flats[size_t(flat)]->name) : std::string();
}

// Any name that begins with '-' means "no texture" and gives 0, while an empty, overlong or
// unknown name gives -1. Callers must keep the two apart.
int32_t R_CheckTextureNumForName(std::string_view name) {
  if (name.empty()) return -1;
  if (name[0] == '-') return 0;
  if (NameTooLong("R_CheckTextureNumForName", name)) return -1;
  const std::string upper = Upper(name);
  const int32_t hint = M_HashGet(upper);
  // The name is compared again because the hint may be a flat's number stored under the same name.
  if (TextureValid(hint) && Name8(textures[size_t(hint)]->name) == upper) return hint;
  for (int32_t i = 0; i < numtextures; i++)
    if (Name8(textures[size_t(i)]->name) == upper) {
      M_HashSet(upper, i);
      return i;
    }
  return -1;
}

// Never returns a negative number: failures become texture 0. The "not found" warning is left out
// when the name belongs to a custom colormap, which is a legitimate name on a wall.
int32_t R_SafeTextureNumForName(std::string_view name) {
  if (name.empty()) {
    I_Warning("R_SafeTextureNumForName(): Texture name is null.\r\n");
    return 0;
  }
  const int32_t i = R_CheckTextureNumForName(name);
  if (i >= 0) return i;
  if (rendererhooks.R_CustomColormapForName(name) < 0)
    I_Warning(FormatText("R_SafeTextureNumForName(): %s not found.\r\n", std::string(name)));
  return 0;
}

int32_t R_TextureNumForName(std::string_view name) {
  const int32_t i = R_CheckTextureNumForName(name);
  if (i < 0) I_Error("R_TextureNumForName(): %s not found!", std::string(name));
  return i;
}

// The result has no terminating zero when the name is eight characters long. A number that names
// nothing, 0 included, yields "-".
void R_TextureNameForNum(int32_t number, char name[8]) {
  std::memset(name, 0, 8);
  name[0] = '-';
  // Only the low 16 bits count, read as signed, so 65535 becomes -1 and selects custom colormap 0.
  const int32_t n = int16_t(uint16_t(number));
  if (n > 0 && n < numtextures) {
    std::memcpy(name, textures[size_t(n)]->name, 8);
  } else if (n < 0 && gldatahooks.numcustomcolormaps && gldatahooks.customcolormapname &&
             -n <= gldatahooks.numcustomcolormaps()) {
    SetName8(name, gldatahooks.customcolormapname(-n - 1));
  }
}

std::string R_TextureName(int32_t texture) { return TextureValid(texture) ? Name8(textures[size_t(texture)]->name) : ""; }

void R_RegisterDataHooks() {
  rendererhooks_t h;
  h.R_FlatNumForName = R_FlatNumForName;
  h.R_CheckTextureNumForName = R_CheckTextureNumForName;
  h.R_TextureNumForName = R_TextureNumForName;
  h.R_SafeTextureNumForName = R_SafeTextureNumForName;
  h.R_CheckFlatNumForName = R_CheckFlatNumForName;
  h.R_FlatNameForNum = R_FlatNameForNum;
  h.R_TextureNameForNum = R_TextureNameForNum;
  // Height is given in 16.16 fixed point, so 128 texels become 128 << 16, but the width below
  // stays in whole texels.
  h.R_TextureHeight = [](int32_t t) -> fixed_t { return TextureValid(t) ? fixed_t(textures[size_t(t)]->height) << FRACBITS : 0; };
  h.R_TextureWidth = [](int32_t t) -> int32_t { return TextureValid(t) ? textures[size_t(t)]->width : 0; };
  h.R_ResetLevelCaches = R_ResetLevelCaches;
  h.R_PrecacheLevel = R_PrecacheLevel;
  h.R_NewFlatNumForLump = R_NewFlatNumForLump;
  // Gives the record's own lump, unlike R_GetFlatLump, which follows the animation.
  h.R_FlatLumpNum = [](int32_t flat) { return flat >= 0 && flat < numflats ? flats[size_t(flat)]->lump : -1; };
  h.R_SetInterpolateSkipTics = R_SetInterpolateSkipTics;
  // The point look-up through the level's grid, built at each level's
  // set-up.
  h.R_PrecalcPointInSubSector = ::R_PrecalcPointInSubSector;
  h.R_PointInSubsector = ::R_PointInSubsector;
  P_SetRendererHooks(h);
}

void R_ResetLevelCaches() {
  if (gldatahooks.resetlevelcaches) gldatahooks.resetlevelcaches();
}

void R_PrecacheLevel() {
  PrintText("R_PrecacheLevel()\r\n");
  // Flats: the lump each used flat currently shows.
  PrintText(" Precaching flats\r\n");
  // One mark per flat, so a flat used by many sectors is loaded and counted once.
  std::vector<uint8_t> present(size_t(std::max(numflats, 0)), 0);
  for (int32_t i = 0; i < numsectors; i++) {
    const int32_t f = sectors[i].floorpic, c = sectors[i].ceilingpic;
    if (f >= 0 && f < numflats) present[size_t(f)] = 1;
    if (c >= 0 && c < numflats) present[size_t(c)] = 1;
  }
  int64_t bytes = 0;
  for (int32_t i = 0; i < numflats; i++) {
    if (!present[size_t(i)]) continue;
    const int32_t lump = R_GetFlatLump(i);
    if (lump < 0) continue;
    W_CacheLumpNum(lump, ZT_CACHE);
    bytes += W_LumpLength(lump);
  }
  ReportKB("flats", bytes);
  // Textures: every patch of the used textures and the sky.
  PrintText(" Precaching textures\r\n");
  // The same buffer is cleared and resized for texture numbers; `mark` holds it by reference.
  present.assign(size_t(std::max(numtextures, 0)), 0);
  auto mark = [&present](int32_t t) {
    // Sides may carry negative numbers for custom colormaps, and skytexture may be -1; neither has
    // patches to load.
    if (t >= 0 && t < numtextures) present[size_t(t)] = 1;
  };
  for (int32_t i = 0; i < numsides; i++) {
    mark(sides[i].toptexture);
    mark(sides[i].bottomtexture);
    mark(sides[i].midtexture);
  }
  mark(skytexture);
  bytes = 0;
  for (int32_t i = 0; i < numtextures; i++) {
    if (!present[size_t(i)]) continue;
    for (const texpatch_t& p : textures[size_t(i)]->patches) {
      if (p.lump < 0 || p.lump >= numlumps) continue;
      W_CacheLumpNum(p.lump, ZT_CACHE);
      // The total adds up uses, not distinct lumps: a patch shared by two textures is counted for
      // both.
      bytes += W_LumpLength(p.lump);
    }
  }
  ReportKB("textures", bytes);
  // Sprites: every rotation of every frame of the sprites of map objects.
  PrintText(" Precaching sprites\r\n");
  bytes = 0;
  // Without the sprite hooks the count is 0, and this part only reports 0 KB.
  const int32_t count = gldatahooks.numspritedefs ? gldatahooks.numspritedefs() : 0;
  present.assign(size_t(std::max(count, 0)), 0);
  // The thinker list is a ring that ends back at thinkercap; the null test covers a list that has
  // not been set up. The function pointer must be compared before the cast, since other kinds of
  // thinkers share the list.
  for (thinker_t* th = thinkercap.next; th && th != &thinkercap; th = th->next)
    if (th->function == reinterpret_cast<thinkfunc_t>(P_MobjThinker)) {
      const int32_t s = reinterpret_cast<mobj_t*>(th)->sprite;
      if (s >= 0 && s < count) present[size_t(s)] = 1;
    }
  for (int32_t s = 0; s < count; s++) {
    if (!present[size_t(s)]) continue;
    const int32_t frames = gldatahooks.spriteframecount ? gldatahooks.spriteframecount(s) : 0;
    for (int32_t f = 0; f < frames; f++)
      for (int32_t r = 0; r < 8; r++) {
        const int32_t index = gldatahooks.spriteframelump ? gldatahooks.spriteframelump(s, f, r) : -1;
        // The hook counts from the first sprite lump: with firstspritelump 251, index 4 is lump
        // 255. An index of -1 would point at a lump before the range, so index itself is tested
        // below.
        const int32_t l = firstspritelump + index;
        if (index < 0 || l >= numlumps) continue;
        W_CacheLumpNum(l, ZT_CACHE);
        bytes += W_LumpLength(l);
      }
  }
  ReportKB("sprites", bytes);
}

}  // namespace glbuild
