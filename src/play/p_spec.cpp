/*
 * Runs the specials of lines and sectors. P_SpawnSpecials must come first in a level: it drops the
 * old tag index, lists the scrolling walls, empties the mover and switch tables and applies the
 * line-driven sector set-ups; P_UpdateSpecials then moves walls, switches and the level timer on
 * by one tic. Crossing, shooting and using a line each go through their own entry, which splits
 * generalized specials (decoded by GenHandler from bit fields) from the numbered ones. An action's
 * success decides in most cases whether a line is used up or its switch changes. The height,
 * texture and tag searches give the targets and the sectors to act on.
 */
#include "play/p_spec.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "actordef/d_strings.h"
#include "play/d_player.h"
#include "play/p_anims.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_scroll.h"
#include "play/p_telept.h"
#include "play/p_tick.h"
#include "play/p_water.h"
#include "resources/sounds.h"

bool levelTimer = false;
// Tics left, counted down by P_UpdateSpecials while levelTimer is set; reaching 0 ends the level.
int32_t levelTimeCount = 0;

namespace {

// Start value for the searches and their answer when nothing is found. 32000 * 65536 is
// 2,097,152,000, which still fits a signed 32-bit fixed_t; 32768 units would not.
constexpr fixed_t MAXHEIGHT = 32000 * FRACUNIT;
constexpr int32_t MAXSCROLLWALLS = 1024;
constexpr int32_t MAX_ADJOINING_SECTORS = 64;
// The smaller limit P_FindNextHighestFloor uses in compatibility mode.
constexpr int32_t MAX_ADJOINING_SECTORS_COMPAT = 20;

// The walls that scroll by their line special, listed at level start.
std::vector<line_t*> scrollwalls;

}  // namespace

// --- sounds -------------------------------------------------------------------

void P_SectorSound(sector_t* sec, int32_t sfx) { P_StartSoundFrom(&sec->soundorg, sfx); }
void P_SectorGameSound(sector_t* sec, int32_t n) { P_StartGameSoundFrom(&sec->soundorg, n); }

// --- neighbour searches ---------------------------------------------------------

sector_t* P_GetNextSector(const line_t* line, const sector_t* sec) {
  // The line flags are not looked at: a one-sided line gives null simply because its back sector
  // is null. A line with the sector on both sides also gives null, so a sector is not its own
  // neighbour here.
  if (line->frontsector != sec) return line->frontsector;
  if (line->backsector == sec) return nullptr;
  return line->backsector;
}

// The search starts from the sector's own floor, so the result is at most that height, and a
// sector without neighbours gets its own floor back.
fixed_t P_FindLowestFloorSurrounding(sector_t* sec) {
  fixed_t floor = sec->floorheight;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (other && other->floorheight < floor) floor = other->floorheight;
  }
  return floor;
}

// Unlike the lowest-floor search, the sector's own floor does not take part. Without neighbours
// the result is -32000 units, so a caller has to be ready for that value.
fixed_t P_FindHighestFloorSurrounding(sector_t* sec) {
  fixed_t floor = -MAXHEIGHT;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (other && other->floorheight > floor) floor = other->floorheight;
  }
  return floor;
}

// The sector's own ceiling is left out; without neighbours the answer is 32000 units.
fixed_t P_FindLowestCeilingSurrounding(sector_t* sec) {
  fixed_t height = MAXHEIGHT;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (other && other->ceilingheight < height) height = other->ceilingheight;
  }
  return height;
}

fixed_t P_FindHighestCeilingSurrounding(sector_t* sec) {
  fixed_t height = -MAXHEIGHT;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (other && other->ceilingheight > height) height = other->ceilingheight;
  }
  return height;
}

// The given maximum is both the start value and the upper bound: with max 160 and neighbours at
// 200 and 192 the result stays 160.
int32_t P_FindMinSurroundingLight(sector_t* sec, int32_t max) {
  int32_t min = max;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (other && other->lightlevel < min) min = other->lightlevel;
  }
  return min;
}

// One pass keeps the lowest neighbouring floor that lies strictly above the height. With height 0
// and neighbours at 64, 32, 0 and 128 units the answer is 32; with none above, the height itself
// comes back, which a caller can read as nowhere to go.
fixed_t P_FindNextHighestFloor(sector_t* sec, fixed_t height) {
  const int32_t limit = compatibilitymode ? MAX_ADJOINING_SECTORS_COMPAT : MAX_ADJOINING_SECTORS;
  int32_t collected = 0;
  fixed_t min = 0;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (!other || other->floorheight <= height) continue;
    // The limit counts qualifying lines, not distinct sectors, so a neighbour shared by two lines
    // counts twice. Neighbours beyond the limit are ignored, and the minimum of those already seen
    // is returned.
    if (collected == limit) {
      I_Warning(FormatText("P_FindNextHighestFloor(): Sector with more than %d adjoining sectors.\r\n", limit));
      break;
    }
    // The first candidate is taken whatever its height, because the 0 that min starts with is no
    // real floor and would otherwise beat higher ones.
    if (collected == 0 || other->floorheight < min) min = other->floorheight;
    collected++;
  }
  return collected ? min : height;
}

namespace {

// The three next-height searches other than the next higher floor: the
// first candidate among all lines but the last, then the closest one up to
// the last line. `better(candidate, found)` tells a closer one; `qualifies`
// one on the right side of the height.
template <typename Get, typename Qualifies, typename Better>
fixed_t NextHeight(sector_t* sec, fixed_t height, Get get, Qualifies qualifies, Better better) {
  // The outer loop stops one line short, so a candidate that lies across the last line alone is
  // not found and the height is returned unchanged. Sectors with fewer than two lines get the
  // height back too.
  for (int32_t i = 0; i < sec->linecount - 1; i++) {
    const sector_t* other = P_GetNextSector(sec->lines[i], sec);
    if (!other || !qualifies(get(other))) continue;
    // The first candidate opens the inner scan, which then runs to the end and returns, so the
    // outer loop does not go on after it. Looking below 64 with neighbours at 0, 48 and 96, found
    // starts at 0, becomes 48 and skips 96.
    fixed_t found = get(other);
    for (int32_t j = i + 1; j < sec->linecount; j++) {
      const sector_t* o = P_GetNextSector(sec->lines[j], sec);
      if (o && qualifies(get(o)) && better(get(o), found)) found = get(o);
    }
    return found;
  }
  return height;
}

fixed_t FloorOf(const sector_t* s) { return s->floorheight; }
fixed_t CeilingOf(const sector_t* s) { return s->ceilingheight; }

}  // namespace

// Among the floors strictly below the height the greater one is the closer, hence the a > b
// comparison.
fixed_t P_FindNextLowestFloor(sector_t* sec, fixed_t height) {
  return NextHeight(
      sec, height, FloorOf, [height](fixed_t h) { return h < height; }, [](fixed_t a, fixed_t b) { return a > b; });
}

fixed_t P_FindNextLowestCeiling(sector_t* sec, fixed_t height) {
  return NextHeight(
      sec, height, CeilingOf, [height](fixed_t h) { return h < height; }, [](fixed_t a, fixed_t b) { return a > b; });
}

// Here the candidates lie above the height, so the smaller one is closer and both comparisons turn
// round.
fixed_t P_FindNextHighestCeiling(sector_t* sec, fixed_t height) {
  return NextHeight(
      sec, height, CeilingOf, [height](fixed_t h) { return h > height; }, [](fixed_t a, fixed_t b) { return a < b; });
}

namespace {

// The smallest height of the textures (top or bottom) above number 0 on
// both sides of the sector's two-sided lines.
fixed_t ShortestTextureAround(int32_t secnum, bool upper) {
  // This start value is also the result for a bad sector number or when no texture qualifies, so a
  // caller that adds it to a floor height must allow for 32000 units.
  fixed_t minsize = MAXHEIGHT;
  if (secnum < 0 || secnum >= numsectors) return minsize;
  const sector_t* sec = &sectors[secnum];
  for (int32_t i = 0; i < sec->linecount; i++) {
    const line_t* l = sec->lines[i];
    if (!(l->flags & ML_TWOSIDED)) continue;
    for (int32_t s = 0; s < 2; s++) {
      // Both sides are measured, the sector's own and the far one. A missing side has a number
      // outside the side array and is skipped before it can be used as an index.
      const int32_t sn = l->sidenum[s];
      if (sn < 0 || sn >= numsides) continue;
      const int32_t tex = upper ? sides[sn].toptexture : sides[sn].bottomtexture;
      if (tex <= 0) continue;
      const fixed_t h = rendererhooks.R_TextureHeight(tex);
      if (h < minsize) minsize = h;
    }
  }
  return minsize;
}

// The far sector of the sector's two-sided line i, nil when it has none.
sector_t* FarSector(const sector_t* sec, int32_t i) {
  // Stricter than P_GetNextSector in that the two-sided flag must be set, but a line with the same
  // sector on both sides gives that sector here instead of null.
  const line_t* l = sec->lines[i];
  if (!(l->flags & ML_TWOSIDED) || !l->frontsector || !l->backsector) return nullptr;
  return l->frontsector == sec ? l->backsector : l->frontsector;
}

// The first matching sector in line order wins, so the order of the sector's lines decides which
// neighbour serves as the model when several share the height.
int32_t FindModelSector(fixed_t height, int32_t secnum, bool ceiling) {
  if (secnum < 0 || secnum >= numsectors) return -1;
  const sector_t* sec = &sectors[secnum];
  const int32_t linecount = sec->linecount;
  const sector_t* last = sec;  // the sector last examined
  for (int32_t i = 0; i < (compatibilitymode && last->linecount < linecount ? last->linecount : linecount); i++) {
    const sector_t* other = FarSector(sec, i);
    if (!other) continue;
    last = other;
    if ((ceiling ? other->ceilingheight : other->floorheight) == height) return P_SectorNumber(other);
  }
  return -1;
}

}  // namespace

fixed_t P_ShortestLowerTextureAround(int32_t secnum) { return ShortestTextureAround(secnum, false); }
fixed_t P_ShortestUpperTextureAround(int32_t secnum) { return ShortestTextureAround(secnum, true); }
int32_t P_FindModelFloorSector(fixed_t height, int32_t secnum) { return FindModelSector(height, secnum, false); }
int32_t P_FindModelCeilingSector(fixed_t height, int32_t secnum) { return FindModelSector(height, secnum, true); }

// --- tag searches -----------------------------------------------------------------

bool usetagindex = true;

namespace {

// Sector and line numbers grouped by tag (counting sort, so each group is in
// ascending order); start[tag + 32768] .. start[tag + 32769] is the group.
struct tagindex_t {
  // 65537 entries: tags -32768 to 32767 map to slots 0 to 65535, and one further slot closes the
  // last group. A tag that nothing carries has equal start and end, an empty group.
  std::vector<int32_t> start;
  // Sector or line numbers, one for each element of the indexed array.
  std::vector<int32_t> items;
};
tagindex_t sectortags, linetags;
// Cleared to force a rebuild at the next search; building is put off until a search needs it.
bool tagindexvalid = false;
// The arrays the index was built for.
const sector_t* indexedsectors = nullptr;
// Kept with the counts below to notice that the level's arrays were replaced. A tag changed in
// place leaves these the same, so that case needs P_InvalidateTagIndex.
const line_t* indexedlines = nullptr;
int32_t indexednumsectors = -1, indexednumlines = -1;

template <typename Tag>
void BuildIndex(tagindex_t& index, int32_t count, Tag tagof) {
  // Each tag is counted one slot above its own, so that the running sum turns the counts into
  // group starts. Tags {5, 0, 5} give start 0 for tag 0, start 1 for tag 5 and an end of 3, with
  // items {1, 0, 2}.
  index.start.assign(65537, 0);
  index.items.resize(size_t(count));
  for (int32_t i = 0; i < count; i++) index.start[size_t(tagof(i) + 32768 + 1)]++;
  for (size_t t = 1; t < index.start.size(); t++) index.start[t] += index.start[t - 1];
  // A separate write cursor for each tag, so that start keeps the group bounds while items are
  // placed.
  std::vector<int32_t> fill(index.start.begin(), index.start.end() - 1);
  // Going through the numbers upwards leaves each group in ascending order, which the binary
  // search in NextInIndex depends on.
  for (int32_t i = 0; i < count; i++) index.items[size_t(fill[size_t(tagof(i) + 32768)]++)] = i;
}

void EnsureTagIndex() {
  // The flag, both array pointers and both counts must match, else the two indexes are built again
  // together. The check is cheap enough to run before each indexed search.
  if (tagindexvalid && indexedsectors == sectors && indexedlines == lines && indexednumsectors == numsectors &&
      indexednumlines == numlines)
    return;
  BuildIndex(sectortags, numsectors, [](int32_t i) { return int32_t(sectors[i].tag); });
  BuildIndex(linetags, numlines, [](int32_t i) { return int32_t(lines[i].tag); });
  indexedsectors = sectors;
  indexedlines = lines;
  indexednumsectors = numsectors;
  indexednumlines = numlines;
  tagindexvalid = true;
}

// The first item of the tag's group after `after`; -1 when none.
int32_t NextInIndex(const tagindex_t& index, int32_t tag, int32_t after) {
  // The tag must lie in the 16-bit range, since it is used as an offset into start without a
  // check.
  const int32_t* first = index.items.data() + index.start[size_t(tag + 32768)];
  const int32_t* last = index.items.data() + index.start[size_t(tag + 32768 + 1)];
  // Groups are short; a binary search keeps long ones cheap too.
  while (first < last) {
    const int32_t* mid = first + (last - first) / 2;
    // Finds the first number greater than after, which need not itself be in the group. For the
    // group {0, 2}, after = 0 gives 2, after = 1 also gives 2, and after = 2 gives -1.
    if (*mid <= after) first = mid + 1;
    else last = mid;
  }
  // The end is worked out again because last has moved during the search. Without this test an
  // exhausted group would yield the first number of the next tag.
  return first < index.items.data() + index.start[size_t(tag + 32768 + 1)] ? *first : -1;
}

}  // namespace

// Needed after a tag is changed in place, because the searches can't see such a change and would
// go on using the old groups.
void P_InvalidateTagIndex() { tagindexvalid = false; }

// The search begins after start, so -1 covers sector 0 and passing the last result walks on
// through the group. A line with tag 0 matches the sectors whose tag is 0.
int32_t P_FindSectorFromLineTag(const line_t* line, int32_t start) {
  if (start < -1) start = -1;
  if (usetagindex) {
    EnsureTagIndex();
    return NextInIndex(sectortags, line->tag, start);
  }
  // The plain scan returns the same sectors in the same ascending order as the index, at the cost
  // of going through the array.
  for (int32_t i = start + 1; i < numsectors; i++)
    if (sectors[i].tag == line->tag) return i;
  return -1;
}

int32_t P_FindNextTaggedSector(const line_t* line, int32_t* position) {
  *position = P_FindSectorFromLineTag(line, *position);
  // At the end *position becomes -1, so one more call starts over from the first sector; a loop
  // has to stop at the first -1.
  return *position;
}

// The line given is itself part of its tag's group, so a full walk returns it as well.
int32_t P_FindNextTaggedLine(const line_t* line, int32_t* position) {
  int32_t start = *position < -1 ? -1 : *position;
  int32_t found = -1;
  if (usetagindex) {
    EnsureTagIndex();
    found = NextInIndex(linetags, line->tag, start);
  } else {
    for (int32_t i = start + 1; i < numlines; i++)
      if (lines[i].tag == line->tag) {
        found = i;
        break;
      }
  }
  *position = found;
  return found;
}

// --- small tests ----------------------------------------------------------------------

bool P_SectorActive(int32_t kind, const sector_t* sec) {
  // Floor, ceiling and light each have their own data pointer, so a sector can hold one of each at
  // the same time. An unknown kind counts as not active.
  switch (kind) {
    case floor_special: return sec->floordata != nullptr;
    case ceiling_special: return sec->ceilingdata != nullptr;
    case lighting_special: return sec->lightingdata != nullptr;
    default: return false;
  }
}

// Guards the numbered specials: with tag 0 the tag searches would match the untagged sectors. The
// numbers listed may run without a tag; others are refused.
bool P_LineTagAllowed(const line_t* line) {
  if (line->tag) return true;
  switch (line->special) {
    case 1: case 11: case 12: case 13: case 17: case 26: case 27: case 28: case 31: case 32: case 33: case 34:
    case 35: case 39: case 48: case 52: case 79: case 80: case 81: case 85: case 97: case 104: case 117: case 118:
    case 121: case 123: case 124: case 125: case 126: case 138: case 139: case 156: case 157: case 169: case 170:
    case 171: case 172: case 173: case 174: case 192: case 193: case 194: case 195: case 197: case 198: case 207:
    case 208: case 209: case 210: case 270:
      return true;
    default: return false;
  }
}

bool P_HasKeyForGenDoor(const line_t* line, player_t* player) {
  // Read as unsigned so that the high bit of a 16-bit special is not taken for a sign. Bits 6 to 8
  // choose the lock and bit 9 lets card and skull stand for each other: 0x240 in the low bits
  // means lock 1, red card or red skull.
  const uint16_t s = uint16_t(line->special);
  const int32_t kind = (s >> 6) & 7;
  const bool either = (s & 0x200) != 0;  // a card and a skull of one colour are the same key
  const bool* c = player->cards;
  // The first key is enough by itself; the second counts only when bit 9 is set. Locks 1 to 3 name
  // the card first and 4 to 6 the skull.
  auto colour = [&](int32_t card, int32_t skull) { return c[card] || (either && c[skull]); };
  bool pass = false;
  const std::string* message = nullptr;
  switch (kind) {
    case 0:
      pass = c[it_redcard] || c[it_bluecard] || c[it_yellowcard] || c[it_redskull] || c[it_blueskull] ||
             c[it_yellowskull];
      message = &PD_ANY;
      break;
    case 1: pass = colour(it_redcard, it_redskull); message = either ? &PD_REDK : &PD_REDC; break;
    case 2: pass = colour(it_bluecard, it_blueskull); message = either ? &PD_BLUEK : &PD_BLUEC; break;
    case 3: pass = colour(it_yellowcard, it_yellowskull); message = either ? &PD_YELLOWK : &PD_YELLOWC; break;
    case 4: pass = colour(it_redskull, it_redcard); message = either ? &PD_REDK : &PD_REDS; break;
    case 5: pass = colour(it_blueskull, it_bluecard); message = either ? &PD_BLUEK : &PD_BLUES; break;
    case 6: pass = colour(it_yellowskull, it_yellowcard); message = either ? &PD_YELLOWK : &PD_YELLOWS; break;
    default:
      // Lock 7 asks for each colour in either form when bit 9 is set, otherwise for six separate
      // keys.
      if (either)
        pass = (c[it_redcard] || c[it_redskull]) && (c[it_bluecard] || c[it_blueskull]) &&
               (c[it_yellowcard] || c[it_yellowskull]);
      else
        pass = c[it_redcard] && c[it_bluecard] && c[it_yellowcard] && c[it_redskull] && c[it_blueskull] &&
               c[it_yellowskull];
      message = either ? &PD_ALL3 : &PD_ALL6;
      break;
  }
  if (pass) return true;
  // A refusal is told to the player at once, so call this after the other reasons to ignore the
  // line have been ruled out. The player must not be null.
  P_SetPlayerMessage(player, *message);
  P_StartSound(player->mo, sfx_oof);
  return false;
}

// --- crossing -------------------------------------------------------------------------

namespace {

using genhandler_t = bool (*)(line_t*);

constexpr uint16_t GenChangeBits = 0x0C00;
// The same bit as GenMonsterBit: in the floor and ceiling ranges it admits monsters only while the
// change bits are clear.
constexpr uint16_t GenModelBit = 0x0020;
constexpr uint16_t GenMonsterBit = 0x0020;
constexpr uint16_t DoorMonsterBit = 0x0080;

// How a generalized special is being triggered.
enum activation_e { act_cross, act_shoot, act_use };

// The handler of a generalized special for this thing and activation, or nil
// when the checks of its range refuse it (before the trigger is looked at).
genhandler_t GenHandler(line_t* line, mobj_t* thing, activation_e how) {
  const uint16_t s = uint16_t(line->special);
  const bool monster = thing->player == nullptr;
  // The low three bits are the trigger. From the three entries: 0 and 1 answer to crossing, 2 and
  // 3 to a switch, 4 and 5 to shooting, 6 and 7 to pushing; even values work once and odd ones
  // repeat.
  const int32_t trigger = s & 7;
  // Using: a line without a tag only works with a push trigger.
  const bool tagok = line->tag != 0 || (how == act_use && (trigger & 6) == 6);
  // The ranges are tested from the top down with just their lower bounds, so each test relies on
  // the higher ranges having returned already. Reordering them would send specials to the wrong
  // handler.
  if (s >= GenFloorBase || s >= GenCeilingBase) {
    if (monster && ((s & GenChangeBits) || !(s & GenModelBit))) return nullptr;
    if (!tagok) return nullptr;
    return s >= GenFloorBase ? P_DoGenFloor : P_DoGenCeiling;
  }
  if (s >= GenDoorBase) {
    if (monster) {
      if (!(s & DoorMonsterBit)) return nullptr;
      const bool secret = (line->flags & ML_SECRET) != 0;
      if (how == act_shoot ? !secret : secret) return nullptr;
    }
    if (!tagok) return nullptr;
    return P_DoGenDoor;
  }
  if (s >= GenLockedBase) {
    // This must precede the key test, which reads the player's cards; a monster has no player.
    if (monster) return nullptr;
    // Crossing and shooting rule out foreign triggers before the keys are checked, or a player
    // without the key would get the message and sound from a line that does not react to that
    // activation.
    if (how == act_cross && trigger > 1) return nullptr;
    if (how == act_shoot && trigger != 4 && trigger != 5) return nullptr;
    if (!P_HasKeyForGenDoor(line, thing->player)) return nullptr;
    if (how != act_cross && !tagok) return nullptr;
    return P_DoGenLockedDoor;
  }
  if (s >= GenLiftBase) {
    if (monster && !(s & GenMonsterBit)) return nullptr;
    if (how != act_shoot && !tagok) return nullptr;
    return P_DoGenLift;
  }
  if (s >= GenStairsBase) {
    if (monster && !(s & GenMonsterBit)) return nullptr;
    if (!tagok) return nullptr;
    return P_DoGenStairs;
  }
  // Crushers: not when crossed.
  if (how == act_cross) return nullptr;
  if (monster && !(s & GenMonsterBit)) return nullptr;
  if (!tagok) return nullptr;
  return P_DoGenCrusher;
}

// W1: cleared after an action that reports success.
void Once(line_t* line, bool started) {
  // A failed action leaves the special in place, so the line can be tried again. The action is
  // evaluated as an argument before this runs, so it still sees the special on the line.
  if (started) line->special = 0;
}

}  // namespace

void P_CrossSpecialLine(int32_t linenum, int32_t side, mobj_t* thing) {
  // One past the last line is accepted on purpose: that number selects effectline instead of an
  // element of lines.
  if (linenum < 0 || linenum > numlines || !thing) return;
  line_t* line = linenum == numlines ? &effectline : &lines[linenum];
  const bool player = thing->player != nullptr;
  // Missiles set off nothing but 121, and this holds for generalized specials too because the test
  // comes before they are split off.
  if (!player && (thing->flags & MF_MISSILE) && line->special != 121) return;

  const uint16_t s = uint16_t(line->special);
  if (s >= GenCrusherBase) {
    const genhandler_t handler = GenHandler(line, thing, act_cross);
    if (!handler) return;
    // The handler only passed the checks of its range; the trigger is compared here. A switch or
    // gun line that is walked over gets no further than the default.
    switch (s & 7) {
      case 0: Once(line, handler(line)); break;
      case 1: handler(line); break;
      default: break;
    }
    return;
  }

  if (!player) {
    // The numbered specials a non-player may set off. 121 has to be among them, since missiles
    // pass through this list on their way to the glass.
    switch (line->special) {
      case 4: case 10: case 39: case 88: case 97: case 121: case 125: case 126: case 207: case 208: case 243:
      case 244: case 262: case 263: case 264: case 265: case 266: case 267: case 268: case 269:
        break;
      default: return;
    }
  }
  if (!P_LineTagAllowed(line)) return;

  switch (line->special) {
    // W1
    case 2: Once(line, P_DoDoor(line, vld_open)); break;
    case 3: Once(line, P_DoDoor(line, vld_close)); break;
    case 4: Once(line, P_DoDoor(line, vld_normal)); break;
    case 5: Once(line, P_DoFloor(line, raiseFloor)); break;
    case 6: Once(line, P_DoCeiling(line, fastCrushAndRaise)); break;
    case 8: Once(line, P_BuildStairs(line, 0)); break;
    case 10: Once(line, P_DoPlat(line, downWaitUpStay, 0)); break;
    // The light actions are not asked for a result, so the line is used up whatever they find.
    case 12: P_LightTurnOn(line, 0); line->special = 0; break;
    case 13: P_LightTurnOn(line, 255); line->special = 0; break;
    case 16: Once(line, P_DoDoor(line, vld_close30ThenOpen)); break;
    case 17: P_StartLightStrobing(line); line->special = 0; break;
    case 19: Once(line, P_DoFloor(line, lowerFloor)); break;
    case 22: Once(line, P_DoPlat(line, raiseToNearestAndChange, 0)); break;
    case 25: Once(line, P_DoCeiling(line, crushAndRaise)); break;
    case 30: Once(line, P_DoFloor(line, raiseToTexture)); break;
    case 35: P_LightTurnOn(line, 35); line->special = 0; break;
    case 36: Once(line, P_DoFloor(line, turboLower)); break;
    case 37: Once(line, P_DoFloor(line, lowerAndChange)); break;
    case 38: Once(line, P_DoFloor(line, lowerFloorToLowest)); break;
    // A teleport that reports failure leaves the line armed for the next crossing.
    case 39: Once(line, P_Teleport(line, side, thing)); break;
    case 40: Once(line, P_DoCeiling(line, raiseToHighest)); break;
    case 44: Once(line, P_DoCeiling(line, lowerAndCrush)); break;
    case 53: Once(line, P_DoPlat(line, perpetualRaise, 0)); break;
    case 54: Once(line, P_StopActivePlats(line)); break;
    case 56: Once(line, P_DoFloor(line, raiseFloorCrush)); break;
    case 57: Once(line, P_StopActiveCeilings(line)); break;
    case 58: Once(line, P_DoFloor(line, raiseFloor24)); break;
    case 59: Once(line, P_DoFloor(line, raiseFloor24AndChange)); break;
    case 100: Once(line, P_BuildStairs(line, 1)); break;
    case 104: P_TurnTagLightsOff(line); line->special = 0; break;
    case 108: Once(line, P_DoDoor(line, vld_blazeRaise)); break;
    case 109: Once(line, P_DoDoor(line, vld_blazeOpen)); break;
    case 110: Once(line, P_DoDoor(line, vld_blazeClose)); break;
    case 119: Once(line, P_DoFloor(line, raiseFloorToNearest)); break;
    case 121:
      // The list above also lets monsters through with 121, so the missile flag is tested again;
      // walking over the pane does nothing here. The special is not cleared at this point.
      if (thing->flags & MF_MISSILE) P_ShatterGlass(line);
      break;
    case 125:
      // Players pass the monster list, so the lines meant for monsters alone must turn them away
      // here. The line then stays unused.
      if (!player) Once(line, P_Teleport(line, side, thing));
      break;
    case 130: Once(line, P_DoFloor(line, raiseFloorTurbo)); break;
    case 141: Once(line, P_DoCeiling(line, silentCrushAndRaise)); break;
    case 142: Once(line, P_DoFloor(line, raiseFloor512)); break;
    case 143: Once(line, P_DoPlat(line, raiseAndChange, 24)); break;
    case 144: Once(line, P_DoPlat(line, raiseAndChange, 32)); break;
    case 145: Once(line, P_DoCeiling(line, lowerToFloor)); break;
    case 146: Once(line, P_DoDonut(line)); break;
    case 153: Once(line, P_ChangeTaggedFloorPics(line, 0)); break;
    case 199: Once(line, P_DoCeiling(line, lowerToLowest)); break;
    case 200: Once(line, P_DoCeiling(line, lowerToMaxFloor)); break;
    case 207: Once(line, P_SilentTeleport(line, side, thing)); break;
    case 219: Once(line, P_DoFloor(line, lowerFloorToNearest)); break;
    case 227: Once(line, P_DoElevator(line, elevateUp)); break;
    case 231: Once(line, P_DoElevator(line, elevateDown)); break;
    case 235: Once(line, P_DoElevator(line, elevateCurrent)); break;
    case 239: Once(line, P_ChangeTaggedFloorPics(line, 1)); break;
    case 243: Once(line, P_LineToLineTeleport(line, side, thing, false)); break;
    case 262: Once(line, P_LineToLineTeleport(line, side, thing, true)); break;
    case 264:
      if (!player) Once(line, P_LineToLineTeleport(line, side, thing, true));
      break;
    case 266:
      if (!player) Once(line, P_LineToLineTeleport(line, side, thing, false));
      break;
    case 268:
      if (!player) Once(line, P_SilentTeleport(line, side, thing));
      break;
    case 287: Once(line, P_DoPlat(line, blazeDWUS, 0)); break;

    // WR
    case 52: case 123: P_ExitLevel(); break;
    // From here on the results are ignored and the special stays, so the next crossing tries the
    // action again.
    case 72: P_DoCeiling(line, lowerAndCrush); break;
    case 73: P_DoCeiling(line, crushAndRaise); break;
    case 74: P_StopActiveCeilings(line); break;
    case 75: P_DoDoor(line, vld_close); break;
    case 76: P_DoDoor(line, vld_close30ThenOpen); break;
    case 77: P_DoCeiling(line, fastCrushAndRaise); break;
    case 79: P_LightTurnOn(line, 35); break;
    case 80: P_LightTurnOn(line, 0); break;
    case 81: P_LightTurnOn(line, 255); break;
    case 82: P_DoFloor(line, lowerFloorToLowest); break;
    case 83: P_DoFloor(line, lowerFloor); break;
    case 84: P_DoFloor(line, lowerAndChange); break;
    case 86: P_DoDoor(line, vld_open); break;
    case 87: P_DoPlat(line, perpetualRaise, 0); break;
    case 88: P_DoPlat(line, downWaitUpStay, 0); break;
    case 89: P_StopActivePlats(line); break;
    case 90: P_DoDoor(line, vld_normal); break;
    case 91: P_DoFloor(line, raiseFloor); break;
    case 92: P_DoFloor(line, raiseFloor24); break;
    case 93: P_DoFloor(line, raiseFloor24AndChange); break;
    case 94: P_DoFloor(line, raiseFloorCrush); break;
    case 95: P_DoPlat(line, raiseToNearestAndChange, 0); break;
    case 96: P_DoFloor(line, raiseToTexture); break;
    case 97: P_Teleport(line, side, thing); break;
    case 98: P_DoFloor(line, turboLower); break;
    case 105: P_DoDoor(line, vld_blazeRaise); break;
    case 106: P_DoDoor(line, vld_blazeOpen); break;
    case 107: P_DoDoor(line, vld_blazeClose); break;
    case 120: P_DoPlat(line, blazeDWUS, 0); break;
    case 124: P_SecretExitLevel(); break;
    case 126:
      if (!player) P_Teleport(line, side, thing);
      break;
    case 128: P_DoFloor(line, raiseFloorToNearest); break;
    case 129: P_DoFloor(line, raiseFloorTurbo); break;
    case 147: P_DoFloor(line, raiseFloor512); break;
    case 148: P_DoPlat(line, raiseAndChange, 24); break;
    case 149: P_DoPlat(line, raiseAndChange, 32); break;
    case 150: P_DoCeiling(line, silentCrushAndRaise); break;
    case 151:
      // Both movers are started on each crossing, unlike the switch forms 166 and 186, which try
      // the floor only when the ceiling did not start.
      P_DoCeiling(line, raiseToHighest);
      P_DoFloor(line, lowerFloorToLowest);
      break;
    case 152: P_DoCeiling(line, lowerToFloor); break;
    case 154: P_ChangeTaggedFloorPics(line, 0); break;
    case 155: P_DoDonut(line); break;
    case 156: P_StartLightStrobing(line); break;
    case 157: P_TurnTagLightsOff(line); break;
    case 201: P_DoCeiling(line, lowerToLowest); break;
    case 202: P_DoCeiling(line, lowerToMaxFloor); break;
    case 208: P_SilentTeleport(line, side, thing); break;
    case 212: P_DoPlat(line, toggleUpDn, 0); break;
    case 220: P_DoFloor(line, lowerFloorToNearest); break;
    case 228: P_DoElevator(line, elevateUp); break;
    case 232: P_DoElevator(line, elevateDown); break;
    case 236: P_DoElevator(line, elevateCurrent); break;
    case 240: P_ChangeTaggedFloorPics(line, 1); break;
    case 244: P_LineToLineTeleport(line, side, thing, false); break;
    case 256: P_BuildStairs(line, 0); break;
    case 257: P_BuildStairs(line, 1); break;
    case 263: P_LineToLineTeleport(line, side, thing, true); break;
    case 265:
      if (!player) P_LineToLineTeleport(line, side, thing, true);
      break;
    case 267:
      if (!player) P_LineToLineTeleport(line, side, thing, false);
      break;
    case 269:
      if (!player) P_SilentTeleport(line, side, thing);
      break;
    default: break;
  }
}

// --- shooting ---------------------------------------------------------------------------

void P_ShootSpecialLine(mobj_t* thing, line_t* line) {
  if (!thing || !line) return;
  // Glass comes before the player and tag tests, so a monster's shot or an untagged line breaks it
  // too.
  if (line->special == 121) {
    P_ShatterGlass(line);
    return;
  }
  const uint16_t s = uint16_t(line->special);
  if (s >= GenCrusherBase) {
    const genhandler_t handler = GenHandler(line, thing, act_shoot);
    if (!handler) return;
    switch (s & 7) {
      // Trigger 4 works once and 5 repeats; the flag passed to P_ChangeSwitchTexture carries that
      // difference. The texture stays as it is when the handler reports failure.
      case 4:
        if (handler(line)) P_ChangeSwitchTexture(line, false);
        break;
      case 5:
        if (handler(line)) P_ChangeSwitchTexture(line, true);
        break;
      default: break;
    }
    return;
  }
  // 46 is the one numbered special, apart from the glass handled above, that a monster's shot can
  // set off.
  if (!thing->player && line->special != 46) return;
  if (!P_LineTagAllowed(line)) return;
  switch (line->special) {
    case 24:
      if (P_DoFloor(line, raiseFloor)) P_ChangeSwitchTexture(line, false);
      break;
    case 46:
      // The switch changes whether or not a door started to move, unlike 24 and 47, which wait for
      // success.
      P_DoDoor(line, vld_open);
      P_ChangeSwitchTexture(line, true);
      break;
    case 47:
      if (P_DoPlat(line, raiseToNearestAndChange, 0)) P_ChangeSwitchTexture(line, false);
      break;
    case 197:
      // The exits pass no test of success, so the switch changes before the level is left.
      P_ChangeSwitchTexture(line, false);
      P_ExitLevel();
      break;
    case 198:
      P_ChangeSwitchTexture(line, false);
      P_SecretExitLevel();
      break;
    default: break;
  }
}

// --- using ---------------------------------------------------------------------------------

namespace {

// S1 and SR: the switch changes after an action that reports success.
void S1(line_t* line, bool started) {
  // The special is not cleared here: false is handed to P_ChangeSwitchTexture, as for the other
  // single-use switches.
  if (started) P_ChangeSwitchTexture(line, false);
}
// True marks a switch that can be used again, the counterpart of the false in S1.
void SR(line_t* line, bool started) {
  if (started) P_ChangeSwitchTexture(line, true);
}

}  // namespace

namespace {

// The use of a line; `triggered` tells whether the special is one that a
// use sets off (a walk-over or shoot special is not, although the use
// answers true for it).
bool UseSpecialLine(mobj_t* thing, line_t* line, int32_t side, bool& triggered) {
  triggered = false;
  if (!thing || !line) return false;
  // The back of a line can't be used; 124 is the one exception.
  if (side && line->special != 124) return false;

  const uint16_t s = uint16_t(line->special);
  if (s >= GenCrusherBase) {
    const genhandler_t handler = GenHandler(line, thing, act_use);
    if (!handler) return false;
    // Set from the trigger alone, so a handler that reports failure still counts as triggered.
    // Triggers 0, 1, 4 and 5 leave it false and return false below.
    triggered = (s & 7) == 2 || (s & 7) == 3 || (s & 7) == 6 || (s & 7) == 7;
    switch (s & 7) {
      case 2:
        if (handler(line)) P_ChangeSwitchTexture(line, false);
        return true;
      case 3:
        if (handler(line)) P_ChangeSwitchTexture(line, true);
        return true;
      case 6:
        // Push triggers have no switch texture to change, so the single-use form clears the
        // special itself.
        Once(line, handler(line));
        return true;
      case 7:
        handler(line);
        return true;
      default: return false;
    }
  }

  if (!thing->player) {
    // Monsters are kept off secret lines before their short list of numbers is read. Generalized
    // specials have returned by then and follow the rules in GenHandler.
    if (line->flags & ML_SECRET) return false;
    switch (line->special) {
      case 1: case 32: case 33: case 34: case 174: case 195: case 209: case 210: break;
      default: return false;
    }
  }
  if (!P_LineTagAllowed(line)) return false;

  // Assumed true for the cases below and taken back in the default, so a new use special needs no
  // extra line here.
  triggered = true;
  switch (line->special) {
    // Manual doors.
    case 1: case 26: case 27: case 28: case 31: case 32: case 33: case 34: case 117: case 118:
      P_UseManualDoor(line, thing);
      break;
    // Key-card doors.
    case 99: case 134: case 136: P_RequestKeyCardDoor(line, vld_blazeOpen, thing, true); break;
    case 133: case 135: case 137: P_RequestKeyCardDoor(line, vld_blazeOpen, thing, false); break;

    // S1
    case 7: S1(line, P_BuildStairs(line, 0)); break;
    case 9: S1(line, P_DoDonut(line)); break;
    case 11:
      P_ChangeSwitchTexture(line, false);
      P_ExitLevel();
      break;
    case 14: S1(line, P_DoPlat(line, raiseAndChange, 32)); break;
    case 15: S1(line, P_DoPlat(line, raiseAndChange, 24)); break;
    case 18: S1(line, P_DoFloor(line, raiseFloorToNearest)); break;
    case 20: S1(line, P_DoPlat(line, raiseToNearestAndChange, 0)); break;
    case 21: S1(line, P_DoPlat(line, downWaitUpStay, 0)); break;
    case 23: S1(line, P_DoFloor(line, lowerFloorToLowest)); break;
    case 29: S1(line, P_DoDoor(line, vld_normal)); break;
    case 41: S1(line, P_DoCeiling(line, lowerToFloor)); break;
    case 49: S1(line, P_DoCeiling(line, crushAndRaise)); break;
    case 50: S1(line, P_DoDoor(line, vld_close)); break;
    case 55: S1(line, P_DoFloor(line, raiseFloorCrush)); break;
    case 71: S1(line, P_DoFloor(line, turboLower)); break;
    case 101: S1(line, P_DoFloor(line, raiseFloor)); break;
    case 102: S1(line, P_DoFloor(line, lowerFloor)); break;
    case 103: S1(line, P_DoDoor(line, vld_open)); break;
    case 111: S1(line, P_DoDoor(line, vld_blazeRaise)); break;
    case 112: S1(line, P_DoDoor(line, vld_blazeOpen)); break;
    case 113: S1(line, P_DoDoor(line, vld_blazeClose)); break;
    case 122: S1(line, P_DoPlat(line, blazeDWUS, 0)); break;
    case 127: S1(line, P_BuildStairs(line, 1)); break;
    case 131: S1(line, P_DoFloor(line, raiseFloorTurbo)); break;
    case 140: S1(line, P_DoFloor(line, raiseFloor512)); break;
    case 158: S1(line, P_DoFloor(line, raiseToTexture)); break;
    case 159: S1(line, P_DoFloor(line, lowerAndChange)); break;
    case 160: S1(line, P_DoFloor(line, raiseFloor24AndChange)); break;
    case 161: S1(line, P_DoFloor(line, raiseFloor24)); break;
    case 162: S1(line, P_DoPlat(line, perpetualRaise, 0)); break;
    case 163:
      // The switch changes even when no platform was stopped, while 168 waits for
      // P_StopActiveCeilings to report one.
      P_StopActivePlats(line);
      P_ChangeSwitchTexture(line, false);
      break;
    case 164: S1(line, P_DoCeiling(line, fastCrushAndRaise)); break;
    case 165: S1(line, P_DoCeiling(line, silentCrushAndRaise)); break;
    // The || stops at the first success: the floor is lowered only if no ceiling started, and the
    // switch changes if either did.
    case 166: S1(line, P_DoCeiling(line, raiseToHighest) || P_DoFloor(line, lowerFloorToLowest)); break;
    case 167: S1(line, P_DoCeiling(line, lowerAndCrush)); break;
    case 168: S1(line, P_StopActiveCeilings(line)); break;
    case 169:
      // Light switches change without a result to test, as in the group from 169 to 173.
      P_LightTurnOn(line, 0);
      P_ChangeSwitchTexture(line, false);
      break;
    case 170:
      P_LightTurnOn(line, 35);
      P_ChangeSwitchTexture(line, false);
      break;
    case 171:
      P_LightTurnOn(line, 255);
      P_ChangeSwitchTexture(line, false);
      break;
    case 172:
      P_StartLightStrobing(line);
      P_ChangeSwitchTexture(line, false);
      break;
    case 173:
      P_TurnTagLightsOff(line);
      P_ChangeSwitchTexture(line, false);
      break;
    case 174: S1(line, P_Teleport(line, side, thing)); break;
    case 175: S1(line, P_DoDoor(line, vld_close30ThenOpen)); break;
    case 176: S1(line, P_DoFloor(line, raiseToTexture)); break;
    case 189: S1(line, P_ChangeTaggedFloorPics(line, 0)); break;
    case 203: S1(line, P_DoCeiling(line, lowerToLowest)); break;
    case 204: S1(line, P_DoCeiling(line, lowerToMaxFloor)); break;
    case 209: S1(line, P_SilentTeleport(line, side, thing)); break;
    case 221: S1(line, P_DoFloor(line, lowerFloorToNearest)); break;
    case 229: S1(line, P_DoElevator(line, elevateUp)); break;
    case 233: S1(line, P_DoElevator(line, elevateDown)); break;
    case 237: S1(line, P_DoElevator(line, elevateCurrent)); break;
    case 241: S1(line, P_ChangeTaggedFloorPics(line, 1)); break;
    case 270:
      P_ChangeSwitchTexture(line, false);
      P_SecretExitLevel();
      break;

    // SR
    case 42: SR(line, P_DoDoor(line, vld_close)); break;
    case 43: SR(line, P_DoCeiling(line, lowerToFloor)); break;
    case 45: SR(line, P_DoFloor(line, lowerFloor)); break;
    case 60: SR(line, P_DoFloor(line, lowerFloorToLowest)); break;
    case 61: SR(line, P_DoDoor(line, vld_open)); break;
    case 62: SR(line, P_DoPlat(line, downWaitUpStay, 1)); break;
    case 63: SR(line, P_DoDoor(line, vld_normal)); break;
    case 64: SR(line, P_DoFloor(line, raiseFloor)); break;
    case 65: SR(line, P_DoFloor(line, raiseFloorCrush)); break;
    case 66: SR(line, P_DoPlat(line, raiseAndChange, 24)); break;
    case 67: SR(line, P_DoPlat(line, raiseAndChange, 32)); break;
    case 68: SR(line, P_DoPlat(line, raiseToNearestAndChange, 0)); break;
    case 69: SR(line, P_DoFloor(line, raiseFloorToNearest)); break;
    case 70: SR(line, P_DoFloor(line, turboLower)); break;
    case 78: SR(line, P_ChangeTaggedFloorPics(line, 1)); break;
    case 114: SR(line, P_DoDoor(line, vld_blazeRaise)); break;
    case 115: SR(line, P_DoDoor(line, vld_blazeOpen)); break;
    case 116: SR(line, P_DoDoor(line, vld_blazeClose)); break;
    case 132: SR(line, P_DoFloor(line, raiseFloorTurbo)); break;
    case 138:
      P_LightTurnOn(line, 255);
      P_ChangeSwitchTexture(line, true);
      break;
    case 139:
      P_LightTurnOn(line, 35);
      P_ChangeSwitchTexture(line, true);
      break;
    case 177: SR(line, P_DoFloor(line, lowerAndChange)); break;
    case 178: SR(line, P_DoFloor(line, raiseFloor512)); break;
    case 179: SR(line, P_DoFloor(line, raiseFloor24AndChange)); break;
    case 180: SR(line, P_DoFloor(line, raiseFloor24)); break;
    case 181:
      // The result is ignored here, so the switch answers even when no platform started; the
      // single-use form 162 does test it.
      P_DoPlat(line, perpetualRaise, 0);
      P_ChangeSwitchTexture(line, true);
      break;
    case 182:
      P_StopActivePlats(line);
      P_ChangeSwitchTexture(line, true);
      break;
    case 183: SR(line, P_DoCeiling(line, fastCrushAndRaise)); break;
    case 184: SR(line, P_DoCeiling(line, crushAndRaise)); break;
    case 185: SR(line, P_DoCeiling(line, silentCrushAndRaise)); break;
    case 186: SR(line, P_DoCeiling(line, raiseToHighest) || P_DoFloor(line, lowerFloorToLowest)); break;
    case 187: SR(line, P_DoCeiling(line, lowerAndCrush)); break;
    case 188: SR(line, P_StopActiveCeilings(line)); break;
    case 190: SR(line, P_ChangeTaggedFloorPics(line, 0)); break;
    case 191: SR(line, P_DoDonut(line)); break;
    case 192:
      P_LightTurnOn(line, 0);
      P_ChangeSwitchTexture(line, true);
      break;
    case 193:
      P_StartLightStrobing(line);
      P_ChangeSwitchTexture(line, true);
      break;
    case 194:
      P_TurnTagLightsOff(line);
      P_ChangeSwitchTexture(line, true);
      break;
    case 195: SR(line, P_Teleport(line, side, thing)); break;
    case 196: SR(line, P_DoDoor(line, vld_close30ThenOpen)); break;
    case 205: SR(line, P_DoCeiling(line, lowerToLowest)); break;
    case 206: SR(line, P_DoCeiling(line, lowerToMaxFloor)); break;
    case 210: SR(line, P_SilentTeleport(line, side, thing)); break;
    case 211: SR(line, P_DoPlat(line, toggleUpDn, 0)); break;
    case 222: SR(line, P_DoFloor(line, lowerFloorToNearest)); break;
    case 230: SR(line, P_DoElevator(line, elevateUp)); break;
    case 234: SR(line, P_DoElevator(line, elevateDown)); break;
    case 238: SR(line, P_DoElevator(line, elevateCurrent)); break;
    case 258: SR(line, P_BuildStairs(line, 0)); break;
    case 259: SR(line, P_BuildStairs(line, 1)); break;
    case 286: SR(line, P_DoPlat(line, blazeDWUS, 0)); break;
    // A numbered special that use does not set off, such as a walk-over one, still gives true but
    // clears triggered; P_UseSpecialLineTriggered exists to tell the two apart.
    default: triggered = false; break;
  }
  return true;
}

}  // namespace

// Keeps the plain answer, which is true for walk-over and shoot specials that got past the tag
// test.
bool P_UseSpecialLine(mobj_t* thing, line_t* line, int32_t side) {
  bool triggered;
  return UseSpecialLine(thing, line, side, triggered);
}

// The && needs both: the line was accepted and its special is one for use. It does not say that
// the action succeeded.
bool P_UseSpecialLineTriggered(mobj_t* thing, line_t* line, int32_t side) {
  bool triggered;
  return UseSpecialLine(thing, line, side, triggered) && triggered;
}

// --- players in special sectors ------------------------------------------------------------

namespace {

// Counts without looking at the sector, so the callers must take the secret mark off it or the
// count would rise again on the next tic.
void FoundSecret(player_t* player) {
  player->secretcount++;
  P_SetPlayerMessage(player, MSGSECRETSECTOR);
}

constexpr uint32_t CHEAT_GODMODE = 2;

}  // namespace

void P_PlayerInSpecialSector(player_t* player, sector_t* sector, fixed_t floorheight) {
  if (!player || !player->mo || !sector) return;
  // An exact comparison with the height handed in, so the caller must pass the floor at the
  // player's own position; a player in the air takes no floor damage.
  const bool onfloor = player->mo->z == floorheight;
  // True on tics 0, 32, 64 and so on, which spaces the damage 32 tics apart.
  const bool everyfew = (leveltime & 0x1f) == 0;
  const bool suit = player->powers[pw_ironfeet] != 0;
  mobj_t* mo = player->mo;

  // Below 128 the special is one plain number; from 128 on it is a set of bit fields read further
  // down.
  if (sector->special < 128) {
    switch (sector->special) {
      case 4: case 16:
        // With the suit on, damage leaks through when the random number is below 5. The tests are
        // ordered so that the stream is drawn from only for a suited player on the floor on a
        // damage tic; moving the call would shift later random results.
        if (onfloor && everyfew && (!suit || P_Random() < 5)) P_DamageMobj(mo, nullptr, nullptr, 20);
        break;
      case 5:
        if (onfloor && everyfew && !suit) P_DamageMobj(mo, nullptr, nullptr, 10);
        break;
      case 7:
        if (onfloor && everyfew && !suit) P_DamageMobj(mo, nullptr, nullptr, 5);
        break;
      case 9:
        FoundSecret(player);
        // Standing on the floor is not required. Clearing the special here makes the secret count
        // once.
        sector->special = 0;
        break;
      case 11:
        // God mode is taken away before the damage. The exit test runs on each tic, not just on
        // damage tics, so the level ends as soon as health is 10 or less.
        player->cheats &= ~CHEAT_GODMODE;
        if (everyfew) P_DamageMobj(mo, nullptr, nullptr, 20);
        if (player->health <= 10) P_ExitLevel();
        break;
      case 80:
        // Topped up to 15 only after it has dropped below 5, so the quake lasts while the player
        // stays and runs out after leaving. A stronger intensity already set is kept.
        if (player->quaketics < 5 * FRACUNIT) player->quaketics = 15 * FRACUNIT;
        if (player->quakeintensity < FRACUNIT) player->quakeintensity = FRACUNIT;
        break;
      default: break;
    }
    return;
  }

  // The secret bit is handled before the floor test, so entering the sector is enough.
  if (sector->special & 0x200) {
    FoundSecret(player);
    sector->special = int16_t(sector->special & ~0x200);
    // What remains below 128 would be read as a plain number on the next tic: 0x209 would turn
    // into 9 and count the secret a second time. 0x280 becomes 0x80 and keeps its damage.
    if (sector->special < 128) sector->special = 0;
  }
  if (!onfloor || !everyfew) return;
  // Bits 7 and 8 give the damage: 0x80 is 5, 0x100 is 10 and 0x180 is 20. The last draws from
  // P_Random2 for its leak through the suit, not from P_Random as the plain specials do.
  switch ((sector->special >> 7) & 3) {
    case 1:
      if (!suit) P_DamageMobj(mo, nullptr, nullptr, 5);
      break;
    case 2:
      if (!suit) P_DamageMobj(mo, nullptr, nullptr, 10);
      break;
    case 3:
      if (!suit || P_Random2() < 5) P_DamageMobj(mo, nullptr, nullptr, 20);
      break;
    default: break;
  }
}

// --- once per tic -----------------------------------------------------------------------------

namespace {

// Only the front side moves. The special is read again each tic, so a listed line whose special
// has since changed to another number stops or scrolls differently.
void ScrollWall(line_t* line) {
  if (line->sidenum[0] < 0 || line->sidenum[0] >= numsides) return;
  side_t& s = sides[line->sidenum[0]];
  switch (line->special) {
    case 48: s.rowoffset -= FRACUNIT; break;
    case 85: s.textureoffset -= FRACUNIT; break;
    case 273: s.rowoffset += FRACUNIT; break;
    case 274: s.textureoffset += FRACUNIT; break;
    case 275: s.textureoffset += 2 * FRACUNIT; break;
    case 276: s.textureoffset -= 2 * FRACUNIT; break;
    case 277: s.rowoffset += 2 * FRACUNIT; break;
    case 278: s.rowoffset -= 2 * FRACUNIT; break;
    default: break;
  }
}

// Must name the same numbers as the cases in ScrollWall: one missing here is not listed at level
// start and stands still.
bool IsScrollWall(int16_t special) {
  return special == 48 || special == 85 || (special >= 273 && special <= 278);
}

void UpdateButtons() {
  for (button_t& b : buttonlist) {
    // A timer of 0 marks a free slot. The second test counts down and goes on only when it reaches
    // 0, so a timer of 1 restores the texture in this tic.
    if (!b.btimer) continue;
    if (--b.btimer) continue;
    line_t* line = b.line;
    // The old texture goes back to the same part of the front side that b.where recorded.
    if (line->sidenum[0] >= 0 && line->sidenum[0] < numsides) {
      side_t& s = sides[line->sidenum[0]];
      switch (b.where) {
        case bw_top: s.toptexture = int16_t(b.btexture); break;
        case bw_middle: s.midtexture = int16_t(b.btexture); break;
        default: s.bottomtexture = int16_t(b.btexture); break;
      }
    }
    P_StartSoundFrom(b.soundorg, sfx_swtchn);
    // The slot is freed last, since the texture, the line and the sound origin are read from it up
    // to here.
    b = button_t{};
  }
}

}  // namespace

// -1 until the first P_UpdateSpecials, afterwards 0 to 31.
int32_t currentripplerow = -1;

void P_UpdateSpecials() {
  // The count must still be above 0, so the exit is asked for once, in the tic that takes it from
  // 1 to 0, and not again while the level lingers.
  if (levelTimer && levelTimeCount > 0) {
    levelTimeCount--;
    if (levelTimeCount == 0) P_ExitLevel();
  }
  P_UpdatePicAnims();
  // The flat-ripple row of this tic: frames drawn until the next tic (also
  // while the time stands) show this row.
  currentripplerow = leveltime & 31;
  for (line_t* line : scrollwalls) ScrollWall(line);
  UpdateButtons();
}

// --- level start ---------------------------------------------------------------------------------

namespace {

void SpawnSectorSpecial(sector_t* sec) {
  // Secrets marked by bit 9 are counted here, whatever the low bits hold.
  if (sec->special & 0x200) totalsecret++;
  // The low seven bits choose the light or door, so a generalized sector can combine one of them
  // with its damage and secret bits.
  switch (sec->special & 0x7F) {
    case 1: P_SpawnLightFlash(sec); break;
    case 2: P_SpawnStrobeFlash(sec, FASTDARK, false); break;
    case 3: P_SpawnStrobeFlash(sec, SLOWDARK, false); break;
    case 4:
      P_SpawnStrobeFlash(sec, FASTDARK, false);
      // Sets both damage bits, so a plain 4 becomes 0x184 (388). P_PlayerInSpecialSector then
      // takes it through the bit fields as 20 damage, not through its case 4.
      sec->special = int16_t(sec->special | 0x180);
      break;
    case 8: P_SpawnGlowingLight(sec); break;
    case 9:
      // The low bits of 0x209 are 9 as well, but that sector was already counted by its secret
      // bit; the bound keeps it from being counted twice.
      if (sec->special < 128) totalsecret++;
      break;
    case 12: P_SpawnStrobeFlash(sec, SLOWDARK, true); break;
    case 13: P_SpawnStrobeFlash(sec, FASTDARK, true); break;
    case 15: P_SpawnDoorRaiseIn5Mins(sec); break;
    case 17: P_SpawnFireFlicker(sec); break;
    case 18: P_SpawnDoorCloseIn30(sec); break;
    default: break;
  }
}

void SpawnLineSetup(line_t* line) {
  // -1 when the line has no front sector, and that value is stored in the target sectors as it is.
  const int32_t front = line->frontsector ? P_SectorNumber(line->frontsector) : -1;
  // Each step passes the sector just found back as the start, so the loop visits the tagged
  // sectors in ascending order. The tags must not change while it runs.
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) {
    sector_t& sec = sectors[s];
    switch (line->special) {
      case 213: sec.floorlightsec = front; break;
      case 242: sec.heightsec = front; break;
      case 261: sec.ceilinglightsec = front; break;
      // The line's number is stored with the top bit set, which tells it apart from a plain value
      // in the same field.
      case 271: case 272: sec.sky = int32_t(uint32_t(P_LineNumber(line)) | 0x80000000u); break;
      case 279: sec.flags |= SF_RIPPLEFLOOR; break;
      case 280: sec.flags |= SF_RIPPLECEILING; break;
      case 282: sec.flags2 |= 1u; break;
      case 283: sec.flags2 |= 2u; break;
      case 284:
        // The line's direction from its first to its second vertex gives the angle, and the first
        // vertex is the point the flat turns about.
        sec.floorangle = P_PointToAngle(line->v2->x - line->v1->x, line->v2->y - line->v1->y);
        sec.flooranglex = line->v1->x;
        sec.floorangley = line->v1->y;
        break;
      case 285:
        sec.ceilingangle = P_PointToAngle(line->v2->x - line->v1->x, line->v2->y - line->v1->y);
        sec.ceilinganglex = line->v1->x;
        sec.ceilingangley = line->v1->y;
        break;
      case 291:
        // The line's own extent is the offset: a line from (0, 0) to (16, 8) shifts the flat by 16
        // and 8 units.
        sec.floor_xoffs = line->dx;
        sec.floor_yoffs = line->dy;
        break;
      case 292:
        sec.ceiling_xoffs = line->dx;
        sec.ceiling_yoffs = line->dy;
        break;
      case 293:
        // 293 and 294 act only on tagged sectors that still carry special 14 or 10; the others
        // under the tag are left alone.
        if (sec.special == 14) sec.heightsec = front;
        break;
      case 294:
        if (sec.special == 10) sec.heightsec = front;
        break;
      default: return;
    }
  }
}

// Has to list the same numbers as the switch in SpawnLineSetup, for a number missing here is not
// set up at level start.
bool IsLineSetup(int16_t special) {
  switch (special) {
    case 213: case 242: case 261: case 271: case 272: case 279: case 280: case 282: case 283: case 284: case 285:
    case 291: case 292: case 293: case 294:
      return true;
    default: return false;
  }
}

}  // namespace

// A value of 0 or more overrides the command line, and 0 switches the timer off; -1 leaves the
// choice to the parameters.
int32_t leveltimerminutes = -1;

int32_t P_LevelTimerMinutes() {
  if (leveltimerminutes >= 0) return leveltimerminutes;
  int32_t minutes = M_FindParam("-avg") > 0 ? 20 : 0;
  std::string value;
  if (M_ParamValue("-timer", value)) {
    const int64_t given = std::strtoll(value.c_str(), nullptr, 10);
    // A positive -timer wins over the 20 minutes of -avg; text that is no number parses as 0 and
    // changes nothing. The cap keeps the later product in range: with TICRATE 35, 1,000,000 * 60 *
    // 35 is 2,100,000,000, just below the 32-bit limit.
    if (given > 0) minutes = int32_t(std::min<int64_t>(given, 1000000));
  }
  return minutes;
}

void P_SpawnSpecials() {
  // Comes first because the set-ups at the end search by tag. A new level may reuse the same array
  // addresses and counts, which EnsureTagIndex alone would not notice.
  P_InvalidateTagIndex();

  // 1. The level timer.
  levelTimer = false;
  levelTimeCount = 0;
  if (deathmatch) {
    const int32_t minutes = P_LevelTimerMinutes();
    if (minutes > 0) {
      levelTimer = true;
      // Minutes become tics: 20 minutes at 35 tics a second are 42,000.
      levelTimeCount = minutes * 60 * TICRATE;
    }
  }

  // 2. Sector specials.
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].special) SpawnSectorSpecial(&sectors[i]);

  // 3. Scrolling walls, mover tables and switch timers.
  scrollwalls.clear();
  // The list holds pointers into lines, so it must be made again when that array is replaced.
  // Walls past the limit of 1024 do not scroll.
  for (int32_t i = 0; i < numlines; i++)
    if (IsScrollWall(lines[i].special) && int32_t(scrollwalls.size()) < MAXSCROLLWALLS)
      scrollwalls.push_back(&lines[i]);
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  // Timers left from the level before would otherwise write textures through old line pointers
  // when they ran out.
  P_ClearButtons();

  // 4.
  P_SpawnScrollers();
  P_SpawnFriction();
  P_SpawnPushers();

  // 5. Line-driven sector set-ups.
  for (int32_t i = 0; i < numlines; i++)
    if (IsLineSetup(lines[i].special)) SpawnLineSetup(&lines[i]);
}
