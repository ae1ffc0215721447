// Light effects: the four light thinkers of sector specials, the light
// changes of line specials, and the light records of saved games.
#include "play/p_lights.h"

#include "Base/m_rnd.h"
#include "play/p_level.h"
#include "play/p_saveg.h"
#include "play/p_savemovers.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

namespace {

// The spawners keep the generalized bits and clear the type.
void ClearType(sector_t* sector) { sector->special = int16_t(sector->special & 0xFF80); }

// Shared start of the spawners. ClearType's mask keeps bits 7 and up: a special of 0x91 becomes
// 0x80, losing type 17 but keeping its damage bit. The light level is left alone, so a spawner can
// still read it afterwards as maxlight.
template <typename T>
T* NewLight(sector_t* sector, thinkfunc_t routine) {
  T* light = P_NewMover<T>(routine);
  light->sector = sector;
  ClearType(sector);
  return light;
}

}  // namespace

// --- the thinkers ------------------------------------------------------------

void T_FireFlicker(thinker_t* thinker) {
  fireflicker_t* f = reinterpret_cast<fireflicker_t*>(thinker);
  // A count of 4 acts on the fourth call. It must be at least 1 when set, since 0 would step to -1
  // and miss the test; the other counted thinkers here share this rule.
  if (--f->count) return;
  // The drop is 0, 16, 32 or 48. The test starts from the present level, but the new level is
  // taken from maxlight. With limits 112 and 160, a sector at 160 that draws 48 goes to 112; at
  // 112 a draw of 16 leaves it there and only a draw of 0 brings back 160.
  const int32_t amount = (P_Random() & 3) * 16;
  if (f->sector->lightlevel - amount < f->minlight)
    f->sector->lightlevel = int16_t(f->minlight);
  else
    f->sector->lightlevel = int16_t(f->maxlight - amount);
  f->count = 4;
}

void T_LightFlash(thinker_t* thinker) {
  lightflash_t* f = reinterpret_cast<lightflash_t*>(thinker);
  if (--f->count) return;
  if (f->sector->lightlevel == f->maxlight) {
    f->sector->lightlevel = int16_t(f->minlight);
    // The two times are bit masks, not upper limits. The spawner's mintime of 7 gives a dark phase
    // of 1 to 8 calls, and the added 1 keeps the count from being 0.
    f->count = (P_Random() & f->mintime) + 1;
  } else {
    f->sector->lightlevel = int16_t(f->maxlight);
    // With the spawner's maxtime of 64 the mask has a single bit, so the bright phase lasts either
    // 1 or 65 calls and nothing between.
    f->count = (P_Random() & f->maxtime) + 1;
  }
}

void T_StrobeFlash(thinker_t* thinker) {
  strobe_t* s = reinterpret_cast<strobe_t*>(thinker);
  if (--s->count) return;
  // A level that is neither limit, such as one set by a line action, falls to minlight here and
  // the strobe is back in its rhythm.
  if (s->sector->lightlevel == s->minlight) {
    s->sector->lightlevel = int16_t(s->maxlight);
    s->count = s->brighttime;
  } else {
    s->sector->lightlevel = int16_t(s->minlight);
    s->count = s->darktime;
  }
}

void T_Glow(thinker_t* thinker) {
  glow_t* g = reinterpret_cast<glow_t*>(thinker);
  sector_t* sec = g->sector;
  if (g->direction == -1) {
    sec->lightlevel = int16_t(sec->lightlevel - GLOWSPEED);
    // A step that reaches or passes the limit is undone before the direction turns. From minlight
    // + GLOWSPEED the light therefore stays put for one call and then rises, without showing
    // minlight itself; the upper end works the same way.
    if (sec->lightlevel <= g->minlight) {
      sec->lightlevel = int16_t(sec->lightlevel + GLOWSPEED);
      g->direction = 1;
    }
  } else if (g->direction == 1) {
    sec->lightlevel = int16_t(sec->lightlevel + GLOWSPEED);
    if (sec->lightlevel >= g->maxlight) {
      sec->lightlevel = int16_t(sec->lightlevel - GLOWSPEED);
      g->direction = -1;
    }
  }
}

// --- spawners ------------------------------------------------------------------

void P_SpawnFireFlicker(sector_t* sector) {
  fireflicker_t* f = NewLight<fireflicker_t>(sector, T_FireFlicker);
  f->maxlight = sector->lightlevel;
  // The 16 keeps the flicker's low point a step above the darkest neighbour.
  f->minlight = P_FindMinSurroundingLight(sector, sector->lightlevel) + 16;
  f->count = 4;
}

void P_SpawnLightFlash(sector_t* sector) {
  lightflash_t* f = NewLight<lightflash_t>(sector, T_LightFlash);
  f->maxlight = sector->lightlevel;
  f->minlight = P_FindMinSurroundingLight(sector, sector->lightlevel);
  f->maxtime = 64;
  f->mintime = 7;
  f->count = (P_Random() & f->maxtime) + 1;
}

void P_SpawnStrobeFlash(sector_t* sector, int32_t darktime, bool insync) {
  strobe_t* s = NewLight<strobe_t>(sector, T_StrobeFlash);
  s->darktime = darktime;
  s->brighttime = STROBEBRIGHT;
  s->maxlight = sector->lightlevel;
  s->minlight = P_FindMinSurroundingLight(sector, sector->lightlevel);
  // Equal limits would give a strobe with no visible change, so it blinks to full darkness
  // instead.
  if (s->minlight == s->maxlight) s->minlight = 0;
  // With insync the strobe turns on its first call, so strobes spawned together with the same
  // darktime stay in step. Otherwise the first turn comes after 1 to 8 calls, which spreads them
  // out.
  s->count = insync ? 1 : (P_Random() & 7) + 1;
}

void P_SpawnGlowingLight(sector_t* sector) {
  glow_t* g = NewLight<glow_t>(sector, T_Glow);
  g->minlight = P_FindMinSurroundingLight(sector, sector->lightlevel);
  g->maxlight = sector->lightlevel;
  g->direction = -1;
}

// --- line actions ----------------------------------------------------------------

bool P_StartLightStrobing(line_t* line) {
  bool found = false;
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) {
    // Set before the busy test, so true means that a tagged sector exists, not that a strobe was
    // started.
    found = true;
    if (P_SectorActive(lighting_special, &sectors[s])) continue;
    P_SpawnStrobeFlash(&sectors[s], SLOWDARK, false);
  }
  return found;
}

bool P_TurnTagLightsOff(line_t* line) {
  bool found = false;
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) {
    found = true;
    sector_t* sec = &sectors[s];
    // Starting from the sector's own level means the light can only fall or stay.
    int32_t min = sec->lightlevel;
    for (int32_t i = 0; i < sec->linecount; i++) {
      const sector_t* other = P_GetNextSector(sec->lines[i], sec);
      if (other && other->lightlevel < min) min = other->lightlevel;
    }
    // Written at once, so a later tagged sector sees the new level. If the first drops from 160 to
    // 96, a neighbour tagged as well can follow it down to 96.
    sec->lightlevel = int16_t(min);
  }
  return found;
}

bool P_LightTurnOn(line_t* line, int32_t level) {
  bool found = false;
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) {
    found = true;
    sector_t* sec = &sectors[s];
    // Level 0 takes the brightest neighbour of the first tagged sector and
    // keeps it for the rest.
    if (level == 0) {
      // The sector's own light is not compared, so this can also darken: a sector at 200 whose
      // neighbours have 144 and 160 ends at 160. If no neighbour is above 0, level stays 0 and the
      // next tagged sector searches again.
      for (int32_t i = 0; i < sec->linecount; i++) {
        const sector_t* other = P_GetNextSector(sec->lines[i], sec);
        if (other && other->lightlevel > level) level = other->lightlevel;
      }
    }
    sec->lightlevel = int16_t(level);
  }
  return found;
}

// --- saved games -------------------------------------------------------------------

namespace {

// Each light record is the header, the sector index and 32-bit fields.
template <typename T, size_t N>
void WriteLight(const thinker_t* t, TSaveWriter& out, int32_t T::*const (&fields)[N]) {
  const T& light = *reinterpret_cast<const T*>(t);
  P_WriteThinkerHeader(t, out);
  out.Int32(P_SectorIndex(light.sector));
  for (int32_t T::*f : fields) out.Int32(light.*f);
}

// Reads the fields through the same table that WriteLight used, so the two orders cannot drift
// apart.
template <typename T, size_t N>
thinker_t* ReadLight(TSaveReader& in, thinkfunc_t routine, int32_t T::*const (&fields)[N]) {
  P_ReadThinkerHeader(in);
  // Filled as a local first, so a record cut short returns nil below with no thinker allocated or
  // linked.
  T light;
  light.sector = P_ReadRecordSector(in);
  for (int32_t T::*f : fields) light.*f = in.Int32();
  if (in.Failed()) return nullptr;
  T* n = P_NewRecord<T>();
  *n = light;
  // Has to follow the copy, which overwrites the whole record with its thinker part; the same goes
  // for linking it into the thinker list.
  n->thinker.function = routine;
  P_AddThinker(&n->thinker);
  return &n->thinker;
}

// The order in these tables is the order in the saved game. It differs between the kinds (here
// maxlight comes before minlight, in strobefields after it), so rearranging a table makes existing
// saves load with swapped values.
constexpr int32_t fireflicker_t::*flickerfields[] = {&fireflicker_t::count, &fireflicker_t::maxlight,
                                                     &fireflicker_t::minlight};
constexpr int32_t lightflash_t::*flashfields[] = {&lightflash_t::count, &lightflash_t::maxlight,
                                                  &lightflash_t::minlight, &lightflash_t::maxtime,
                                                  &lightflash_t::mintime};
constexpr int32_t strobe_t::*strobefields[] = {&strobe_t::count, &strobe_t::minlight, &strobe_t::maxlight,
                                               &strobe_t::darktime, &strobe_t::brighttime};
constexpr int32_t glow_t::*glowfields[] = {&glow_t::minlight, &glow_t::maxlight, &glow_t::direction};

}  // namespace

// Ties each thinker routine to its writer and reader. The 36 of the kinds with five fields and the
// 28 of those with three differ by 8, the bytes of two 32-bit fields, so keep these numbers in
// line with the tables above.
void P_RegisterLightClasses() {
  P_RegisterSpecialClass(specialclass_t{
      4, T_LightFlash, 36, [](const thinker_t* t, TSaveWriter& out) { WriteLight(t, out, flashfields); },
      [](TSaveReader& in) { return ReadLight(in, T_LightFlash, flashfields); }, nullptr, nullptr});
  P_RegisterSpecialClass(specialclass_t{
      5, T_StrobeFlash, 36, [](const thinker_t* t, TSaveWriter& out) { WriteLight(t, out, strobefields); },
      [](TSaveReader& in) { return ReadLight(in, T_StrobeFlash, strobefields); }, nullptr, nullptr});
  P_RegisterSpecialClass(specialclass_t{
      6, T_Glow, 28, [](const thinker_t* t, TSaveWriter& out) { WriteLight(t, out, glowfields); },
      [](TSaveReader& in) { return ReadLight(in, T_Glow, glowfields); }, nullptr, nullptr});
  P_RegisterSpecialClass(specialclass_t{
      10, T_FireFlicker, 28, [](const thinker_t* t, TSaveWriter& out) { WriteLight(t, out, flickerfields); },
      [](TSaveReader& in) { return ReadLight(in, T_FireFlicker, flickerfields); }, nullptr, nullptr});
}
