// Map geometry for scripts: vertexes, sides, lines and sectors named by
// their index in the current level, checked again on every call, and the
// script classes that wrap them (values are the index plus 1).
#include "scripting/psi_geometry.h"

#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "scripting/psi_actors.h"
#include "scripting/psi_classhelp.h"
#include "scripting/psi_proclists.h"

// Keeps two cases apart for SetTexture: an empty name or "-" gives 0, the number for no texture,
// while a name the renderer does not know gives TEXTURE_INVALID.
int32_t PS_TextureNumForName(const std::string& name) {
  if (name.empty() || name == "-") return 0;
  const int32_t n = rendererhooks.R_CheckTextureNumForName(name);
  return n >= 0 ? n : TEXTURE_INVALID;
}

std::string PS_TextureNameForNum(int32_t number) {
  if (number == TEXTURE_INVALID) return "";
  // The buffer has no room for a terminator: a name of eight characters fills it completely. The
  // length is therefore counted with a bound of 8 instead of by strlen, which would run past the
  // end.
  char name[8] = {};
  rendererhooks.R_TextureNameForNum(number, name);
  size_t n = 0;
  while (n < 8 && name[n]) n++;
  std::string s(name, n);
  // Gives "no texture" one spelling for scripts; PS_TextureNumForName takes both spellings back.
  return s == "-" ? std::string() : s;
}

std::string PS_GetFlatName(int32_t number) {
  if (number < 0) return "";
  std::string s = rendererhooks.R_FlatNameForNum(number);
  // Cuts at the first NUL, so that padding after a short name does not become part of the script
  // string and spoil comparisons.
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

// The added 1 keeps index 0 from turning into a zero object value. With 10 vertexes, indexes 0 to
// 9 give 1 to 10, while -1 and 10 give GEOMETRY_INVALID. The three functions below follow the same
// rule with their own counts.
uintptr_t PS_VertexObject(int32_t i) { return i >= 0 && i < numvertexes ? uintptr_t(i + 1) : GEOMETRY_INVALID; }
uintptr_t PS_SideObject(int32_t i) { return i >= 0 && i < numsides ? uintptr_t(i + 1) : GEOMETRY_INVALID; }
uintptr_t PS_LineObject(int32_t i) { return i >= 0 && i < numlines ? uintptr_t(i + 1) : GEOMETRY_INVALID; }
uintptr_t PS_SectorObject(int32_t i) { return i >= 0 && i < numsectors ? uintptr_t(i + 1) : GEOMETRY_INVALID; }

namespace {

// The index reported where there is no element, since 0 is a real index. It can be passed on
// without a test: no int32_t count is greater than it, so the bounds checks below and those of the
// PS_...Object functions reject it.
constexpr int32_t INVALID = 0x7FFFFFFF;

// The four lookups turn a script's index into a pointer, or null when it is out of range or the
// array is not there. Callers fetch the pointer anew and do not keep it between calls, because the
// arrays belong to the current level. Getters answer null with a fallback value and setters do
// nothing.
vertex_t* V(int32_t i) { return i >= 0 && i < numvertexes && vertexes ? &vertexes[i] : nullptr; }
side_t* SD(int32_t i) { return i >= 0 && i < numsides && sides ? &sides[i] : nullptr; }
line_t* L(int32_t i) { return i >= 0 && i < numlines && lines ? &lines[i] : nullptr; }
sector_t* S(int32_t i) { return i >= 0 && i < numsectors && sectors ? &sectors[i] : nullptr; }

// Takes the index from the sector itself, not from its address, and maps a missing sector to
// INVALID, so callers can pass an optional pointer such as backsector directly.
int32_t SectorIndex(const sector_t* s) { return s ? s->number : INVALID; }

// ---- vertexes
int32_t GetVertexX(int32_t v) { return V(v) ? V(v)->x : 0; }
int32_t GetVertexY(int32_t v) { return V(v) ? V(v)->y : 0; }
bool IsValidVertex(int32_t v) { return V(v) != nullptr; }
int32_t GetVertexCount() { return numvertexes; }

// ---- sides
int32_t GetSideTextureOffset(int32_t sd) { return SD(sd) ? SD(sd)->textureoffset : 0; }
// Like the other setters here, a bad index is ignored without a message; a script that needs to
// know asks IsValidSide first.
void SetSideTextureOffset(int32_t sd, int32_t offs) {
  if (side_t* s = SD(sd)) s->textureoffset = offs;
}
int32_t GetSideRowOffset(int32_t sd) { return SD(sd) ? SD(sd)->rowoffset : 0; }
void SetSideRowOffset(int32_t sd, int32_t offs) {
  if (side_t* s = SD(sd)) s->rowoffset = offs;
}
// A name that is no texture leaves the field; "" and "-" remove it.
void SetTexture(int16_t* field, const std::string& tex) {
  const int32_t n = PS_TextureNumForName(tex);
  // The side fields are 16 bits wide. A number above 32767 is dropped here, as the cast would
  // otherwise store a different, negative number.
  if (n != TEXTURE_INVALID && n >= 0 && n <= INT16_MAX) *field = int16_t(n);
}
std::string GetSideTopTexture(int32_t sd) { return SD(sd) ? PS_TextureNameForNum(SD(sd)->toptexture) : ""; }
void SetSideTopTexture(int32_t sd, const std::string& tex) {
  if (side_t* s = SD(sd)) SetTexture(&s->toptexture, tex);
}
std::string GetSideBottomTexture(int32_t sd) { return SD(sd) ? PS_TextureNameForNum(SD(sd)->bottomtexture) : ""; }
void SetSideBottomTexture(int32_t sd, const std::string& tex) {
  if (side_t* s = SD(sd)) SetTexture(&s->bottomtexture, tex);
}
std::string GetSideMiddleTexture(int32_t sd) { return SD(sd) ? PS_TextureNameForNum(SD(sd)->midtexture) : ""; }
void SetSideMiddleTexture(int32_t sd, const std::string& tex) {
  if (side_t* s = SD(sd)) SetTexture(&s->midtexture, tex);
}
// Two cases give INVALID: the side does not exist, or it exists without a sector.
int32_t GetSideSector(int32_t sd) { return SD(sd) ? SectorIndex(SD(sd)->sector) : INVALID; }
bool IsValidSide(int32_t sd) { return SD(sd) != nullptr; }
int32_t GetSideCount() { return numsides; }

// ---- lines
int32_t VertexIndex(const vertex_t* v) { return v && vertexes ? int32_t(v - vertexes) : INVALID; }
// A line holds pointers to its vertexes, and VertexIndex gets the index from the distance to the
// start of the array: a v1 equal to vertexes + 5 gives 5. This relies on v1 and v2 pointing into
// vertexes.
int32_t GetLineVertex1(int32_t ld) { return L(ld) ? VertexIndex(L(ld)->v1) : INVALID; }
int32_t GetLineVertex2(int32_t ld) { return L(ld) ? VertexIndex(L(ld)->v2) : INVALID; }
int32_t GetLineDX(int32_t ld) { return L(ld) ? L(ld)->dx : 0; }
int32_t GetLineDY(int32_t ld) { return L(ld) ? L(ld)->dy : 0; }
int32_t GetLineSpecial(int32_t ld) { return L(ld) ? L(ld)->special : 0; }
void SetLineSpecial(int32_t ld, int32_t spec) {
  // Keeps the low 16 bits of the script's integer; going through uint16_t makes the wrap explicit.
  // 40000 is stored as -25536, and 65535 as -1.
  if (line_t* l = L(ld)) l->special = int16_t(uint16_t(spec));
}
int32_t GetLineTag(int32_t ld) { return L(ld) ? L(ld)->tag : 0; }
void SetLineTag(int32_t ld, int32_t tag) {
  line_t* l = L(ld);
  if (!l) return;
  l->tag = int16_t(uint16_t(tag));
  // Has to follow the write: lookups by tag that go through an index built earlier would otherwise
  // still find the line under its old tag.
  P_InvalidateTagIndex();
}
// Both sides are valid side indexes.
bool TwoSided(const line_t* l) { return SD(l->sidenum[0]) && SD(l->sidenum[1]); }
// Sets or clears one flag without touching the others: word 5 with bit 1 switched off becomes 4.
// For a 16-bit word the operators work on int, so the result is cast back to T. Callers name T
// explicitly because the flag constant may have another type than the field, and deduction from
// both arguments would then fail.
template <typename T>
void SetBit(T& word, T bit, bool on) {
  word = on ? T(word | bit) : T(word & ~bit);
}
bool GetLineTransparent(int32_t ld) { return L(ld) && (L(ld)->renderflags & RF_TRANSLUCENT); }
void SetLineTransparent(int32_t ld, bool x) {
  // A line without two valid sides is left as it is, for switching off as well as on. The same
  // condition guards the two blocking flags below.
  if (line_t* l = L(ld); l && TwoSided(l)) SetBit<uint32_t>(l->renderflags, RF_TRANSLUCENT, x);
}
bool GetLineIsBlocking(int32_t ld) { return L(ld) && (L(ld)->flags & ML_BLOCKING); }
void SetLineIsBlocking(int32_t ld, bool x) {
  if (line_t* l = L(ld); l && TwoSided(l)) SetBit<uint16_t>(l->flags, ML_BLOCKING, x);
}
bool GetLineIsBlockingMonsters(int32_t ld) { return L(ld) && (L(ld)->flags & ML_BLOCKMONSTERS); }
void SetLineIsBlockingMonsters(int32_t ld, bool x) {
  if (line_t* l = L(ld); l && TwoSided(l)) SetBit<uint16_t>(l->flags, ML_BLOCKMONSTERS, x);
}
bool GetLineTriggerScripts(int32_t ld) { return L(ld) && (L(ld)->flags & ML_TRIGGERSCRIPTS); }
void SetLineTriggerScripts(int32_t ld, bool x) {
  // Unlike the three setters above, this one has no need of a second side, so one-sided walls can
  // trigger scripts too.
  if (line_t* l = L(ld)) SetBit<uint16_t>(l->flags, ML_TRIGGERSCRIPTS, x);
}
int32_t GetLineFrontSide(int32_t ld) { return L(ld) ? L(ld)->sidenum[0] : INVALID; }
// Passes on the stored number even when the line has no back side, so the result is not
// necessarily INVALID then. Scripts test it with IsValidSide, and the BackSide property relies on
// PS_SideObject to reject it.
int32_t GetLineBackSide(int32_t ld) { return L(ld) ? L(ld)->sidenum[1] : INVALID; }
int32_t GetLineFrontSector(int32_t ld) { return L(ld) ? SectorIndex(L(ld)->frontsector) : INVALID; }
// Goes through the sector pointer, not through the side, so a line without a back sector gives
// INVALID.
int32_t GetLineBackSector(int32_t ld) { return L(ld) ? SectorIndex(L(ld)->backsector) : INVALID; }
bool IsValidLine(int32_t ld) { return L(ld) != nullptr; }
int32_t GetLineCount() { return numlines; }

// Walks the whole line array and compares the tags as they are now, so a tag changed a moment ago
// is seen. The indexes come in ascending order, the result is empty when nothing matches, and tag
// 0 is matched like any other number.
std::vector<int64_t> LinesFromTag(int32_t tag) {
  std::vector<int64_t> out;
  for (int32_t i = 0; i < numlines; i++)
    if (lines[i].tag == tag) out.push_back(i);
  return out;
}
// The same scan over sectors. Elements are 64 bits wide because that is what ArrayRoutine and
// PS_ArrayReader are given for both integer and actor arrays.
std::vector<int64_t> SectorsFromTag(int32_t tag) {
  std::vector<int64_t> out;
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].tag == tag) out.push_back(i);
  return out;
}

// ---- sectors
// New heights stay whatever fits: without crushing nothing is damaged.
void Refit(sector_t* s) { P_ChangeSector(s, false); }
int32_t GetSectorFloorHeight(int32_t sec) { return S(sec) ? S(sec)->floorheight : 0; }
void SetSectorFloorHeight(int32_t sec, int32_t x) {
  if (sector_t* s = S(sec)) {
    // The height is written before Refit, since P_ChangeSector works from the heights it finds in
    // the sector.
    s->floorheight = x;
    Refit(s);
  }
}
int32_t GetSectorCeilingHeight(int32_t sec) { return S(sec) ? S(sec)->ceilingheight : 0; }
void SetSectorCeilingHeight(int32_t sec, int32_t x) {
  if (sector_t* s = S(sec)) {
    s->ceilingheight = x;
    Refit(s);
  }
}
// Shifts floor and ceiling together, so the room keeps its height: with dz of 8 units, a floor at
// 0 and a ceiling at 128 go to 8 and 136. Refit runs once after both writes; running it in between
// would fit the things to a gap that is too small or too large.
void SectorMoveZ(int32_t sec, int32_t dz) {
  if (sector_t* s = S(sec)) {
    // Added as unsigned, because signed overflow is undefined in C++ and the script chooses dz. A
    // sum beyond the range wraps around.
    s->floorheight = fixed_t(uint32_t(s->floorheight) + uint32_t(dz));
    s->ceilingheight = fixed_t(uint32_t(s->ceilingheight) + uint32_t(dz));
    Refit(s);
  }
}
// An unknown name leaves the field alone, as does a number that does not fit 16 bits. In contrast
// to SetTexture there is no special name that removes the picture.
void SetFlat(int16_t* field, const std::string& pic) {
  const int32_t n = rendererhooks.R_CheckFlatNumForName(pic);
  if (n >= 0 && n <= INT16_MAX) *field = int16_t(n);
}
std::string GetSectorFloorPicture(int32_t sec) { return S(sec) ? PS_GetFlatName(S(sec)->floorpic) : ""; }
void SetSectorFloorPicture(int32_t sec, const std::string& pic) {
  if (sector_t* s = S(sec)) SetFlat(&s->floorpic, pic);
}
std::string GetSectorCeilingPicture(int32_t sec) { return S(sec) ? PS_GetFlatName(S(sec)->ceilingpic) : ""; }
void SetSectorCeilingPicture(int32_t sec, const std::string& pic) {
  if (sector_t* s = S(sec)) SetFlat(&s->ceilingpic, pic);
}
// A missing sector gives INVALID here and not 0, because 0 is a valid light level.
int32_t GetSectorLightLevel(int32_t sec) { return S(sec) ? S(sec)->lightlevel : INVALID; }
void SetSectorLightLevel(int32_t sec, int32_t x) {
  sector_t* s = S(sec);
  // Values outside 0 to 256 are ignored, not clamped: 300 leaves the level unchanged. 256 is
  // accepted as full brightness and stored as 255.
  if (!s || x < 0 || x > 256) return;
  s->lightlevel = int16_t(x == 256 ? 255 : x);
}
int32_t GetSectorSpecial(int32_t sec) { return S(sec) ? S(sec)->special : 0; }
int32_t GetSectorTag(int32_t sec) { return S(sec) ? S(sec)->tag : 0; }
void SetSectorTag(int32_t sec, int32_t x) {
  sector_t* s = S(sec);
  if (!s) return;
  // Wraps to 16 bits and then drops the tag index, in the same order and for the same reason as
  // SetLineTag.
  s->tag = int16_t(uint16_t(x));
  P_InvalidateTagIndex();
}
// Collects actor keys, not pointers, through TActorKeyList and copies them into the 64-bit
// elements of a script array. The array is a snapshot: actors that enter or leave afterwards do
// not change it.
std::vector<int64_t> SectorActors(int32_t sec) {
  TActorKeyList list;
  list.AddSectorActors(sec);
  return std::vector<int64_t>(list.Keys().begin(), list.Keys().end());
}
// Counts by following snext through the sector's thing list, so the cost grows with the number of
// things. A script loop should keep the result instead of asking again on each pass.
int32_t GetSectorNumActors(int32_t sec) {
  int32_t n = 0;
  if (sector_t* s = S(sec))
    for (mobj_t* mo = s->thinglist; mo; mo = mo->snext) n++;
  return n;
}
// The sector holds an array of line pointers, and the index is the distance from the start of
// lines. A null entry becomes INVALID instead of being skipped, so the array has as many elements
// as GetSectorNumLines reports and positions stay the same.
std::vector<int64_t> SectorLines(int32_t sec) {
  std::vector<int64_t> out;
  if (sector_t* s = S(sec))
    for (int32_t i = 0; i < s->linecount; i++) out.push_back(s->lines[i] ? int64_t(s->lines[i] - lines) : INVALID);
  return out;
}
int32_t GetSectorNumLines(int32_t sec) { return S(sec) ? S(sec)->linecount : 0; }

// Writes the getter and setter for one numeric field: NAME forms the function names and FIELD is
// the member of sector_t. The setter casts to the field's own type, so the same macro serves
// signed fixed-point values and unsigned angles. EXTRA runs after the write and just for a valid
// sector.
#define SECTOR_FIXED(NAME, FIELD, EXTRA)                          \
  int32_t GetSector##NAME(int32_t sec) { return S(sec) ? int32_t(S(sec)->FIELD) : 0; } \
  void SetSector##NAME(int32_t sec, int32_t v) {                  \
    if (sector_t* s = S(sec)) {                                   \
      s->FIELD = decltype(s->FIELD)(v);                           \
      EXTRA;                                                      \
    }                                                             \
  }
// The third argument of the offset lines is empty on purpose: an offset has no follow-up step, and
// the macro then leaves a bare semicolon.
SECTOR_FIXED(FloorXOffset, floor_xoffs, )
SECTOR_FIXED(FloorYOffset, floor_yoffs, )
SECTOR_FIXED(CeilingXOffset, ceiling_xoffs, )
SECTOR_FIXED(CeilingYOffset, ceiling_yoffs, )
// The angle setters let interpolation cover the six angle values.
SECTOR_FIXED(FloorAngle, floorangle, s->flags |= SF_INTERPOLATEROTATINGFLATS)
SECTOR_FIXED(FloorAngleX, flooranglex, s->flags |= SF_INTERPOLATEROTATINGFLATS)
SECTOR_FIXED(FloorAngleY, floorangley, s->flags |= SF_INTERPOLATEROTATINGFLATS)
SECTOR_FIXED(CeilingAngle, ceilingangle, s->flags |= SF_INTERPOLATEROTATINGFLATS)
SECTOR_FIXED(CeilingAngleX, ceilinganglex, s->flags |= SF_INTERPOLATEROTATINGFLATS)
SECTOR_FIXED(CeilingAngleY, ceilingangley, s->flags |= SF_INTERPOLATEROTATINGFLATS)
#undef SECTOR_FIXED

uint32_t GetSectorFloorAngleU(int32_t sec) { return uint32_t(GetSectorFloorAngle(sec)); }
// The U pair hands the same 32 bits over as unsigned, which is how scripts see an angle_t. The
// bits 0xC0000000 read as 3221225472 here, but as -1073741824 through GetSectorFloorAngle.
void SetSectorFloorAngleU(int32_t sec, uint32_t a) { SetSectorFloorAngle(sec, int32_t(a)); }
uint32_t GetSectorCeilingAngleU(int32_t sec) { return uint32_t(GetSectorCeilingAngle(sec)); }
void SetSectorCeilingAngleU(int32_t sec, uint32_t a) { SetSectorCeilingAngle(sec, int32_t(a)); }

// Writes the getter and setter for one flag. INVERT is for a bit that means the opposite of the
// property: Interpolate is stored as SF_NOINTERPOLATE, so setting it to true computes true != true
// and clears the bit, and a clear bit reads as true. A missing sector reads as false whatever
// INVERT says.
#define SECTOR_FLAG(NAME, BIT, INVERT)                                                     \
  bool GetSector##NAME(int32_t sec) { return S(sec) && (((S(sec)->flags & (BIT)) != 0) != (INVERT)); } \
  void SetSector##NAME(int32_t sec, bool on) {                                             \
    if (sector_t* s = S(sec)) SetBit<uint32_t>(s->flags, BIT, on != (INVERT));             \
  }
SECTOR_FLAG(RippleFloor, SF_RIPPLEFLOOR, false)
SECTOR_FLAG(RippleCeiling, SF_RIPPLECEILING, false)
SECTOR_FLAG(Interpolate, SF_NOINTERPOLATE, true)
SECTOR_FLAG(Fog, SF_FOG, false)
#undef SECTOR_FLAG

int32_t GetSectorGravity(int32_t sec) { return S(sec) ? S(sec)->gravity : FRACUNIT; }
// Stored as given, with no range check, so zero and negative values are possible. The getter above
// answers FRACUNIT for a missing sector, since 0 would mean no gravity.
void SetSectorGravity(int32_t sec, int32_t g) {
  if (sector_t* s = S(sec)) s->gravity = g;
}
// midsec is an index and slopesec below is a pointer, which is why the two getters differ. The
// index is checked through S, so a sector without a valid middle sector gives INVALID.
int32_t GetSectorMidSector(int32_t sec) { return S(sec) && S(S(sec)->midsec) ? S(sec)->midsec : INVALID; }
int32_t GetSectorSlopeSector(int32_t sec) { return S(sec) ? SectorIndex(S(sec)->slopesec) : INVALID; }
// Uses PS_GetFlatName like the floor and ceiling getters, so a script can compare the result with
// GetSectorCeilingPicture or pass it to SetSectorCeilingPicture.
std::string SkyPicture() { return PS_GetFlatName(skyflatnum); }
bool IsValidSector(int32_t sec) { return S(sec) != nullptr; }
int32_t GetSectorCount() { return numsectors; }
void SectorPlaySound(int32_t sec, const std::string& snd) {
  // The sound starts from the sector's own soundorg, not from an actor. An empty name is dropped
  // before it reaches the sound code.
  if (sector_t* s = S(sec); s && !snd.empty()) PS_PlaySoundByNameFrom(&s->soundorg, snd);
}
// Three points, each with x, y and height, determine the new plane. The plain ten-integer
// signature is shared with the ceiling version so that the slope helper in the class table can
// take either.
void SetSectorFloorSlope(int32_t sec, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                         int32_t x3, int32_t y3, int32_t z3) {
  P_SetFloorSlope(sec, x1, y1, z1, x2, y2, z2, x3, y3, z3);
}
void SetSectorCeilingSlope(int32_t sec, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                           int32_t x3, int32_t y3, int32_t z3) {
  P_SetCeilingSlope(sec, x1, y1, z1, x2, y2, z2, x3, y3, z3);
}

// Adapts a function from one integer to a list into a routine the executor can call. The integer
// is an index for SectorActors and SectorLines but a tag for the two FromTag searches. The closure
// holds f by copy, because it is called long after this function has returned.
template <typename F>
TPSHostProc ArrayRoutine(F f) {
  return [f](TPSExec&, TPSCallArgs& a) { a.SetIntArray(f(int32_t(a.Int(0)))); };
}
// Makes the routine behind TSide(id), TLine(id) and TSector(id). The conversion is a template
// argument, so the lambda captures nothing.
template <uintptr_t (*conv)(int32_t)>
TPSHostProc ObjectRoutine() {
  return [](TPSExec&, TPSCallArgs& a) {
    const int64_t id = a.Int(0);
    // The range is tested on the 64-bit value before narrowing. Otherwise 4294967296 would be cut
    // to 0 and give the first element of the level instead of GEOMETRY_INVALID.
    a.SetObj(id >= INT32_MIN && id <= INT32_MAX ? conv(int32_t(id)) : GEOMETRY_INVALID);
  };
}

}  // namespace

// Registers a getter and setter pair from one stem. NAME selects just the C++ functions; the name
// a script uses comes from the declaration text. That is how SectorFloorAngleU can be published as
// GetSectorFloorAngle. The macro relies on a list called l and brings its own semicolons.
#define GS(NAME, GETDECL, SETDECL)      \
  l.AddTyped(GETDECL, &Get##NAME);      \
  l.AddTyped(SETDECL, &Set##NAME);

// Publishes the routines above under their Pascal declarations. The text and the C++ function have
// to agree in number, order and kind of parameters, so a change to one needs the same change in
// the other. Functions that return arrays go through Add and ArrayRoutine instead of AddTyped.
void PS_AddGeometryProcedures(TProcedureList& l) {
  l.AddTyped("function GetVertexX(const v: integer): fixed_t;", &GetVertexX);
  l.AddTyped("function GetVertexY(const v: integer): fixed_t;", &GetVertexY);
  l.AddTyped("function IsValidVertex(const v: Integer): boolean;", &IsValidVertex);
  l.AddTyped("function GetVertexCount: Integer;", &GetVertexCount);

  // Reads like a type cast in a script: TSide(5) gives the object value 6 if side 5 exists. The
  // result class is passed apart from the declaration and must be spelled as in gameclasses, with
  // the exclamation mark.
  l.AddWithResult("procedure TSide(const id: Integer);", "!TSide", ObjectRoutine<PS_SideObject>(), "");
  GS(SideTextureOffset, "function GetSideTextureOffset(const sd: Integer): fixed_t;",
     "procedure SetSideTextureOffset(const sd: Integer; const offs: fixed_t);")
  GS(SideRowOffset, "function GetSideRowOffset(const sd: Integer): fixed_t;",
     "procedure SetSideRowOffset(const sd: Integer; const offs: fixed_t);")
  GS(SideTopTexture, "function GetSideTopTexture(const sd: Integer): string;",
     "procedure SetSideTopTexture(const sd: Integer; const tex: string);")
  GS(SideBottomTexture, "function GetSideBottomTexture(const sd: Integer): string;",
     "procedure SetSideBottomTexture(const sd: Integer; const tex: string);")
  GS(SideMiddleTexture, "function GetSideMiddleTexture(const sd: Integer): string;",
     "procedure SetSideMiddleTexture(const sd: Integer; const tex: string);")
  l.AddTyped("function GetSideSector(const sd: Integer): integer;", &GetSideSector);
  l.AddTyped("function IsValidSide(const sd: Integer): boolean;", &IsValidSide);
  l.AddTyped("function GetSideCount: Integer;", &GetSideCount);

  l.AddWithResult("procedure TLine(const id: Integer);", "!TLine", ObjectRoutine<PS_LineObject>(), "");
  l.AddTyped("function GetLineVertex1(const ld: Integer): integer;", &GetLineVertex1);
  l.AddTyped("function GetLineVertex2(const ld: Integer): integer;", &GetLineVertex2);
  l.AddTyped("function GetLineDX(const ld: Integer): fixed_t;", &GetLineDX);
  l.AddTyped("function GetLineDY(const ld: Integer): fixed_t;", &GetLineDY);
  GS(LineSpecial, "function GetLineSpecial(const ld: Integer): integer;",
     "procedure SetLineSpecial(const ld: Integer; const spec: integer);")
  GS(LineTag, "function GetLineTag(const ld: Integer): integer;",
     "procedure SetLineTag(const ld: Integer; const tag: integer);")
  GS(LineTransparent, "function GetLineTransparent(const ld: Integer): Boolean;",
     "procedure SetLineTransparent(const ld: Integer; const x: Boolean);")
  GS(LineIsBlocking, "function GetLineIsBlocking(const ld: Integer): Boolean;",
     "procedure SetLineIsBlocking(const ld: Integer; const x: Boolean);")
  GS(LineIsBlockingMonsters, "function GetLineIsBlockingMonsters(const ld: Integer): Boolean;",
     "procedure SetLineIsBlockingMonsters(const ld: Integer; const x: Boolean);")
  GS(LineTriggerScripts, "function GetLineTriggerScripts(const ld: Integer): Boolean;",
     "procedure SetLineTriggerScripts(const ld: Integer; const x: Boolean);")
  l.AddTyped("function GetLineFrontSide(const ld: Integer): integer;", &GetLineFrontSide);
  l.AddTyped("function GetLineBackSide(const ld: Integer): integer;", &GetLineBackSide);
  l.AddTyped("function GetLineFrontSector(const ld: Integer): integer;", &GetLineFrontSector);
  l.AddTyped("function GetLineBackSector(const ld: Integer): integer;", &GetLineBackSector);
  l.AddTyped("function IsValidLine(const ld: Integer): boolean;", &IsValidLine);
  l.AddTyped("function GetLineCount: Integer;", &GetLineCount);
  // Takes a tag, unlike the other line routines, which take an index. The indexes it returns can
  // be passed straight to them.
  l.Add("function FindLinesFromTag(const tag: integer): TIntegerArray;", ArrayRoutine(&LinesFromTag));

  l.AddWithResult("procedure TSector(const id: Integer);", "!TSector", ObjectRoutine<PS_SectorObject>(), "");
  GS(SectorFloorHeight, "function GetSectorFloorHeight(const sec: Integer): fixed_t;",
     "procedure SetSectorFloorHeight(const sec: Integer; const x: fixed_t);")
  GS(SectorCeilingHeight, "function GetSectorCeilingHeight(const sec: Integer): fixed_t;",
     "procedure SetSectorCeilingHeight(const sec: Integer; const x: fixed_t);")
  GS(SectorFloorPicture, "function GetSectorFloorPicture(const sec: Integer): string;",
     "procedure SetSectorFloorPicture(const sec: Integer; const pic: string);")
  GS(SectorCeilingPicture, "function GetSectorCeilingPicture(const sec: Integer): string;",
     "procedure SetSectorCeilingPicture(const sec: Integer; const pic: string);")
  GS(SectorLightLevel, "function GetSectorLightLevel(const sec: Integer): Integer;",
     "procedure SetSectorLightLevel(const sec: Integer; const x: Integer);")
  l.AddTyped("function GetSectorSpecial(const sec: Integer): Integer;", &GetSectorSpecial);
  GS(SectorTag, "function GetSectorTag(const sec: Integer): Integer;",
     "procedure SetSectorTag(const sec: Integer; const x: Integer);")
  l.Add("function GetSectorActors(const sec: Integer): TActorArray;", ArrayRoutine(&SectorActors));
  l.AddTyped("function GetSectorNumActors(const sec: Integer): Integer;", &GetSectorNumActors);
  l.Add("function GetSectorLines(const sec: Integer): TIntegerArray;", ArrayRoutine(&SectorLines));
  l.AddTyped("function GetSectorNumLines(const sec: Integer): Integer;", &GetSectorNumLines);
  GS(SectorFloorXOffset, "function GetSectorFloorXOffset(const sec: Integer): fixed_t;",
     "procedure SetSectorFloorXOffset(const sec: Integer; const offs: fixed_t);")
  GS(SectorFloorYOffset, "function GetSectorFloorYOffset(const sec: Integer): fixed_t;",
     "procedure SetSectorFloorYOffset(const sec: Integer; const offs: fixed_t);")
  GS(SectorCeilingXOffset, "function GetSectorCeilingXOffset(const sec: Integer): fixed_t;",
     "procedure SetSectorCeilingXOffset(const sec: Integer; const offs: fixed_t);")
  GS(SectorCeilingYOffset, "function GetSectorCeilingYOffset(const sec: Integer): fixed_t;",
     "procedure SetSectorCeilingYOffset(const sec: Integer; const offs: fixed_t);")
  GS(SectorFloorAngleU, "function GetSectorFloorAngle(const sec: Integer): angle_t;",
     "procedure SetSectorFloorAngle(const sec: Integer; const ang: angle_t);")
  GS(SectorFloorAngleX, "function GetSectorFloorAngleX(const sec: Integer): fixed_t;",
     "procedure SetSectorFloorAngleX(const sec: Integer; const angx: fixed_t);")
  GS(SectorFloorAngleY, "function GetSectorFloorAngleY(const sec: Integer): fixed_t;",
     "procedure SetSectorFloorAngleY(const sec: Integer; const angy: fixed_t);")
  GS(SectorCeilingAngleU, "function GetSectorCeilingAngle(const sec: Integer): angle_t;",
     "procedure SetSectorCeilingAngle(const sec: Integer; const ang: angle_t);")
  GS(SectorCeilingAngleX, "function GetSectorCeilingAngleX(const sec: Integer): fixed_t;",
     "procedure SetSectorCeilingAngleX(const sec: Integer; const angx: fixed_t);")
  GS(SectorCeilingAngleY, "function GetSectorCeilingAngleY(const sec: Integer): fixed_t;",
     "procedure SetSectorCeilingAngleY(const sec: Integer; const angy: fixed_t);")
  GS(SectorRippleFloor, "function GetSectorRippleFloor(const sec: Integer): Boolean;",
     "procedure SetSectorRippleFloor(const sec: Integer; const rpl: Boolean);")
  GS(SectorRippleCeiling, "function GetSectorRippleCeiling(const sec: Integer): Boolean;",
     "procedure SetSectorRippleCeiling(const sec: Integer; const rpl: Boolean);")
  GS(SectorInterpolate, "function GetSectorInterpolate(const sec: Integer): Boolean;",
     "procedure SetSectorInterpolate(const sec: Integer; const intpl: Boolean);")
  GS(SectorFog, "function GetSectorFog(const sec: Integer): Boolean;",
     "procedure SetSectorFog(const sec: Integer; const fog: Boolean);")
  GS(SectorGravity, "function GetSectorGravity(const sec: Integer): fixed_t;",
     "procedure SetSectorGravity(const sec: Integer; const grav: fixed_t);")
  l.AddTyped("function GetSectorMidSector(const sec: Integer): Integer;", &GetSectorMidSector);
  l.AddTyped("function GetSectorSlopeSector(const sec: Integer): Integer;", &GetSectorSlopeSector);
  l.AddTyped("function SkyPicture: string;", &SkyPicture);
  l.AddTyped("function IsValidSector(const sec: Integer): boolean;", &IsValidSector);
  l.AddTyped("function GetSectorCount: Integer;", &GetSectorCount);
  l.Add("function FindSectorsFromTag(const tag: integer): TIntegerArray;", ArrayRoutine(&SectorsFromTag));
  l.AddTyped("procedure SectorPlaySound(const secid: integer; const snd: string);", &SectorPlaySound);
  // Named without Get or Set, so it is listed by hand, as are the sound and slope procedures
  // around it.
  l.AddTyped("procedure SectorMoveZ(const secid: integer; const dz: fixed_t);", &SectorMoveZ);
  l.AddTyped("procedure SetSectorFloorSlope(const secid: integer; const x1, y1, z1: fixed_t; const x2, y2, z2: "
             "fixed_t; const x3, y3, z3: fixed_t);",
             &SetSectorFloorSlope);
  l.AddTyped("procedure SetSectorCeilingSlope(const secid: integer; const x1, y1, z1: fixed_t; const x2, y2, z2: "
             "fixed_t; const x3, y3, z3: fixed_t);",
             &SetSectorCeilingSlope);
}
#undef GS

// ---- the geometry classes ------------------------------------------------------------

void PS_GeometryClassMembers(std::vector<classmember_t>& vertex, std::vector<classmember_t>& vertexes,
                             std::vector<classmember_t>& side, std::vector<classmember_t>& sidesc,
                             std::vector<classmember_t>& line, std::vector<classmember_t>& linesc,
                             std::vector<classmember_t>& sector, std::vector<classmember_t>& sectorsc) {
  using A = TPSCallArgs;
  // Takes an object value back to its index. The getter or setter called with it checks the index
  // again, so an object names a position and not a record: kept past a level change, it stands for
  // whatever has that index then, or for nothing.
  auto idx = [](uintptr_t self) { return PS_ValueIndex(self); };
  // Plain integer (and Boolean) properties; setter null for read-only.
  auto ints = [&](std::vector<classmember_t>& to, const char* name, const char* type, auto get, auto set) {
    // Starts as read-only, which is what the third value says; the block below lifts that when
    // there is a setter.
    classmember_t m{name, type, true};
    // get and idx are captured by copy. The member tables are kept in a static and read long after
    // this function has ended, so a reference to its locals would dangle. The other readers and
    // writers follow the same rule.
    m.read = PS_IntReader([get, idx](uintptr_t s, A&) { return get(idx(s)); });
    // Has to be decided at compile time: with nullptr as the setter, the call to set in the writer
    // would not compile.
    if constexpr (!std::is_same_v<decltype(set), std::nullptr_t>) {
      m.readonly = false;
      // The value arrives with 64 bits and is narrowed when it is passed to the setter's
      // parameter.
      m.write = PS_IntWriter([set, idx](uintptr_t s, A&, int64_t v) { set(idx(s), decltype(v)(v)); });
    }
    to.push_back(std::move(m));
  };
  auto strs = [&](std::vector<classmember_t>& to, const char* name, auto get, auto set) {
    // The string properties here all have a setter, so this helper has no read-only form and
    // passes false at once.
    classmember_t m{name, "string", false};
    m.read = PS_StrReader([get, idx](uintptr_t s, A&) { return get(idx(s)); });
    m.write = PS_StrWriter([set, idx](uintptr_t s, A&, const std::string& v) { set(idx(s), v); });
    to.push_back(std::move(m));
  };
  // A class-typed property: the index the routine gives, as a value.
  auto objs = [&](std::vector<classmember_t>& to, const char* name, const char* type, auto get,
                  uintptr_t (*conv)(int32_t)) {
    classmember_t m{name, type, true};
    // Needs no test of its own: an INVALID from get is out of range for conv, which turns it into
    // GEOMETRY_INVALID. A side in sector 3 yields the object value 4.
    m.read = PS_ObjReader([get, conv, idx](uintptr_t s, A&) { return conv(get(idx(s))); });
    to.push_back(std::move(m));
  };
  auto id = [&](std::vector<classmember_t>& to, uintptr_t (*conv)(int32_t)) {
    classmember_t m{"ID", "Integer", true};
    // Runs the index through conv to see whether the element still exists, then takes the 1 off
    // again: the object value 6 gives ID 5. The invalid marker is returned unchanged, since
    // subtracting 1 would turn it into an ordinary-looking number.
    m.read = PS_IntReader([conv, idx](uintptr_t s, A&) {
      const uintptr_t v = conv(idx(s));
      return v == GEOMETRY_INVALID ? int64_t(GEOMETRY_INVALID) : int64_t(v) - 1;
    });
    to.push_back(std::move(m));
  };
  // Gives a collection class its two members, the indexed element and Count. The type text names
  // the element class first and the index type after it.
  auto collection = [&](std::vector<classmember_t>& to, const char* name, const char* type,
                        uintptr_t (*conv)(int32_t), int32_t* count) {
    classmember_t item{name, type, true};
    // The collection object is left unnamed because it holds no data; the element is found from
    // the script's index in argument 0.
    item.read = PS_ObjReader([conv](uintptr_t, A& a) {
      const int64_t i = a.Int(0);
      // The same test before narrowing as in ObjectRoutine, so a huge index cannot wrap around to
      // a real element.
      return i >= INT32_MIN && i <= INT32_MAX ? conv(int32_t(i)) : GEOMETRY_INVALID;
    });
    to.push_back(std::move(item));
    classmember_t n{"Count", "Integer", true};
    // Captures the address of the count and reads it at each call. The tables are built once, so a
    // copied number would stay at the count of that moment while levels change.
    n.read = PS_IntReader([count](uintptr_t, A&) { return *count; });
    to.push_back(std::move(n));
  };
  // A named null whose type is what ints tests for; passing it makes the property read-only.
  auto none = nullptr;

  ints(vertex, "X", "Integer", &GetVertexX, none);
  ints(vertex, "Y", "Integer", &GetVertexY, none);
  id(vertex, &PS_VertexObject);
  // The name Vertex is also the default property given for this class in gameclasses, and the two
  // must stay the same. The same goes for Side, Line and Sector below.
  collection(vertexes, "Vertex", "!TVertex Integer", &PS_VertexObject, &numvertexes);

  ints(side, "TextureOffset", "fixed_t", &GetSideTextureOffset, &SetSideTextureOffset);
  ints(side, "RowOffset", "fixed_t", &GetSideRowOffset, &SetSideRowOffset);
  strs(side, "TopTexture", &GetSideTopTexture, &SetSideTopTexture);
  strs(side, "BottomTexture", &GetSideBottomTexture, &SetSideBottomTexture);
  strs(side, "MiddleTexture", &GetSideMiddleTexture, &SetSideMiddleTexture);
  // Read-only, like every property made by objs: a script can follow the link to the sector but
  // not attach the side to another one.
  objs(side, "Sector", "!TSector", &GetSideSector, &PS_SectorObject);
  id(side, &PS_SideObject);
  collection(sidesc, "Side", "!TSide Integer", &PS_SideObject, &numsides);

  objs(line, "Vertex1", "!TVertex", &GetLineVertex1, &PS_VertexObject);
  objs(line, "Vertex2", "!TVertex", &GetLineVertex2, &PS_VertexObject);
  ints(line, "DX", "fixed_t", &GetLineDX, none);
  ints(line, "DY", "fixed_t", &GetLineDY, none);
  ints(line, "Special", "Integer", &GetLineSpecial, &SetLineSpecial);
  ints(line, "Tag", "Integer", &GetLineTag, &SetLineTag);
  // The lambda takes the 64-bit value and lets it convert to bool, so a nonzero number counts as
  // true. The other Boolean properties are written the same way.
  ints(line, "Transparent", "Boolean", &GetLineTransparent, [](int32_t i, int64_t v) { SetLineTransparent(i, v); });
  ints(line, "IsBlocking", "Boolean", &GetLineIsBlocking, [](int32_t i, int64_t v) { SetLineIsBlocking(i, v); });
  ints(line, "IsBlockingMonsters", "Boolean", &GetLineIsBlockingMonsters,
       [](int32_t i, int64_t v) { SetLineIsBlockingMonsters(i, v); });
  ints(line, "TriggerScripts", "Boolean", &GetLineTriggerScripts,
       [](int32_t i, int64_t v) { SetLineTriggerScripts(i, v); });
  objs(line, "FrontSide", "!TSide", &GetLineFrontSide, &PS_SideObject);
  // For a one-sided line this gives an invalid object, because PS_SideObject rejects the stored
  // side number.
  objs(line, "BackSide", "!TSide", &GetLineBackSide, &PS_SideObject);
  objs(line, "FrontSector", "!TSector", &GetLineFrontSector, &PS_SectorObject);
  objs(line, "BackSector", "!TSector", &GetLineBackSector, &PS_SectorObject);
  id(line, &PS_LineObject);
  collection(linesc, "Line", "!TLine Integer", &PS_LineObject, &numlines);

  ints(sector, "FloorHeight", "fixed_t", &GetSectorFloorHeight, &SetSectorFloorHeight);
  ints(sector, "CeilingHeight", "fixed_t", &GetSectorCeilingHeight, &SetSectorCeilingHeight);
  strs(sector, "FloorPicture", &GetSectorFloorPicture, &SetSectorFloorPicture);
  strs(sector, "CeilingPicture", &GetSectorCeilingPicture, &SetSectorCeilingPicture);
  ints(sector, "LightLevel", "Integer", &GetSectorLightLevel, &SetSectorLightLevel);
  ints(sector, "Special", "Integer", &GetSectorSpecial, none);
  ints(sector, "Tag", "Integer", &GetSectorTag, &SetSectorTag);
  {
    // Built by hand, since none of the helpers above makes an array property. Reading it builds a
    // new list, so a script should keep the array in a variable while looping over it.
    classmember_t m{"Actors", "TActorArray", true};
    m.read = PS_ArrayReader([idx](uintptr_t s, A&) { return SectorActors(idx(s)); });
    sector.push_back(std::move(m));
  }
  ints(sector, "NumActors", "Integer", &GetSectorNumActors, none);
  {
    classmember_t m{"Lines", "TIntegerArray", true};
    // Gives line indexes, not TLine objects; a script turns one into an object with TLine(id).
    m.read = PS_ArrayReader([idx](uintptr_t s, A&) { return SectorLines(idx(s)); });
    sector.push_back(std::move(m));
  }
  ints(sector, "NumLines", "Integer", &GetSectorNumLines, none);
  ints(sector, "FloorXOffset", "fixed_t", &GetSectorFloorXOffset, &SetSectorFloorXOffset);
  ints(sector, "FloorYOffset", "fixed_t", &GetSectorFloorYOffset, &SetSectorFloorYOffset);
  ints(sector, "CeilingXOffset", "fixed_t", &GetSectorCeilingXOffset, &SetSectorCeilingXOffset);
  ints(sector, "CeilingYOffset", "fixed_t", &GetSectorCeilingYOffset, &SetSectorCeilingYOffset);
  objs(sector, "MidSector", "!TSector", &GetSectorMidSector, &PS_SectorObject);
  objs(sector, "SlopeSector", "!TSector", &GetSectorSlopeSector, &PS_SectorObject);
  id(sector, &PS_SectorObject);
  // Uses the unsigned pair, so an angle above half a turn stays positive in the 64-bit value a
  // script receives. Writing keeps the low 32 bits, which makes angles wrap around a full turn.
  ints(sector, "FloorAngle", "angle_t", &GetSectorFloorAngleU, [](int32_t i, int64_t v) { SetSectorFloorAngleU(i, uint32_t(v)); });
  ints(sector, "FloorAngleX", "fixed_t", &GetSectorFloorAngleX, &SetSectorFloorAngleX);
  ints(sector, "FloorAngleY", "fixed_t", &GetSectorFloorAngleY, &SetSectorFloorAngleY);
  ints(sector, "CeilingAngle", "angle_t", &GetSectorCeilingAngleU,
       [](int32_t i, int64_t v) { SetSectorCeilingAngleU(i, uint32_t(v)); });
  ints(sector, "CeilingAngleX", "fixed_t", &GetSectorCeilingAngleX, &SetSectorCeilingAngleX);
  ints(sector, "CeilingAngleY", "fixed_t", &GetSectorCeilingAngleY, &SetSectorCeilingAngleY);
  ints(sector, "RippleFloor", "boolean", &GetSectorRippleFloor, [](int32_t i, int64_t v) { SetSectorRippleFloor(i, v); });
  ints(sector, "RippleCeiling", "boolean", &GetSectorRippleCeiling,
       [](int32_t i, int64_t v) { SetSectorRippleCeiling(i, v); });
  ints(sector, "Interpolate", "boolean", &GetSectorInterpolate, [](int32_t i, int64_t v) { SetSectorInterpolate(i, v); });
  ints(sector, "Fog", "boolean", &GetSectorFog, [](int32_t i, int64_t v) { SetSectorFog(i, v); });
  ints(sector, "Gravity", "fixed_t", &GetSectorGravity, &SetSectorGravity);
  // Adds a method to the sector class. It has no property type, hence the null, and its bare name
  // is stored beside the declaration, so the two texts must name the same method.
  auto method = [&](const char* decl, const char* name, TPSHostMethod fn) {
    classmember_t m{decl, nullptr};
    m.method = std::move(fn);
    m.methodname = name;
    sector.push_back(std::move(m));
  };
  method("procedure PlaySound(const snd: string);", "PlaySound",
         [](TPSExec&, uintptr_t s, A& a) { SectorPlaySound(PS_ValueIndex(s), a.Str(0)); });
  // Forwards to the same function as the SectorMoveZ procedure, so both ways of calling it move
  // the planes and refit the things alike.
  method("procedure MoveZ(const dz: fixed_t);", "MoveZ",
         [](TPSExec&, uintptr_t s, A& a) { SectorMoveZ(PS_ValueIndex(s), int32_t(a.Int(0))); });
  // Turns a ten-argument slope setter into a method, with the object supplying the sector index.
  // The setter's pointer is captured by copy, because the parameter is gone when the method runs.
  auto slope = [](void (*set)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t)) {
    return [set](TPSExec&, uintptr_t s, A& a) {
      int32_t v[9];
      // Arguments are read in the order of the declaration, three per point: 0 to 2 are x1, y1,
      // z1, and argument 3 is x2.
      for (size_t i = 0; i < 9; i++) v[i] = int32_t(a.Int(i));
      set(PS_ValueIndex(s), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    };
  };
  method("procedure SetFloorSlope(const x1, y1, z1: fixed_t; const x2, y2, z2: fixed_t; const x3, y3, z3: fixed_t);",
         "SetFloorSlope", slope(&SetSectorFloorSlope));
  method("procedure SetCeilingSlope(const x1, y1, z1: fixed_t; const x2, y2, z2: fixed_t; const x3, y3, z3: "
         "fixed_t);",
         "SetCeilingSlope", slope(&SetSectorCeilingSlope));
  collection(sectorsc, "Sector", "!TSector Integer", &PS_SectorObject, &numsectors);
}
