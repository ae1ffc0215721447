/*
 * Smooths motion between game tics by writing blended values straight into the live game data for
 * the length of a frame. Once per tic R_StoreInterpolationData takes a snapshot, keeping the one
 * before it; R_Interpolate blends the two by the time passed since the tic began, and
 * R_RestoreInterpolationData puts the newer snapshot back. The restore has to come before game
 * logic runs again, or the logic would work on blended positions. Loose values are kept as items
 * matched by slot number, while map objects carry their own two snapshots.
 */
#include "renderer/r_interpolate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_rendercmds.h"

// The share of the tic the current frame shows, 0 to 65536; back to 0 once the data is restored.
fixed_t interpolationfraction = 0;
int32_t renderviewcount = 0;

namespace {

constexpr int32_t ITEMGROWTH = 256;
constexpr int32_t MAXOBJECTS = 65536;
// Bit 28 of a map object's flags: spawned or teleported and not yet thought.
constexpr uint32_t MF_NOTYETTHOUGHT = 1u << 28;

// One slot of the snapshot list. Slots are refilled in the same order each tic, and target
// differing from prevtarget reveals that the slot held another value last time, so its oldv is of
// no use.
struct interpitem_t {
  void* prevtarget;
  void* target;
  uint8_t kind;
  uint32_t oldv, newv;  // the value's bits: 32, 16 or 8 of them
};

struct interpstate_t {
  std::vector<interpitem_t> items;
  // Slots in use this tic. It restarts at 0 with each snapshot while the vector keeps its
  // contents, which are the previous tic's values.
  int32_t count = 0;
  std::vector<mobj_t*> objects;
  int32_t objectcount = 0;
  int32_t storedtic = -1;
  bool stored = false;
  int32_t ticstart = 0;
  // Blending is held off while this is 0 or more; -1 lets it run.
  int32_t skip = -1;
  // How long the last blending pass took, in the clock's units.
  int32_t steptime = 0;
  bool disabled = false;  // the test seam ZORV_TEST_NOINTERPOLATION
};
interpstate_t ip;
int32_t (*interpclock)() = I_GetFracTime;

// Copies through memcpy so that floats and integers share one 32-bit store. A short comes back
// without sign extension, so its readers cast it to int16_t again.
uint32_t Bits(const void* p, uint8_t kind) {
  switch (kind) {
    case ik_short: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case ik_byte:
      return *static_cast<const uint8_t*>(p);
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void Put(void* p, uint8_t kind, uint32_t v) {
  switch (kind) {
    case ik_short: {
      const uint16_t s = uint16_t(v);
      std::memcpy(p, &s, 2);
      break;
    }
    case ik_byte:
      *static_cast<uint8_t*>(p) = uint8_t(v);
      break;
    default:
      std::memcpy(p, &v, 4);
  }
}

void Add(void* target, uint8_t kind) {
  if (ip.count >= int32_t(ip.items.size())) ip.items.resize(ip.items.size() + ITEMGROWTH, interpitem_t{});
  interpitem_t& it = ip.items[size_t(ip.count++)];
  // The slot's last value becomes the old one before the new one is read. A freshly grown slot has
  // a null target, so its first value is not blended.
  it.prevtarget = it.target;
  it.oldv = it.newv;
  it.target = target;
  it.kind = kind;
  it.newv = Bits(target, kind);
}

void AddObject(mobj_t* mo) {
  mo->prevx = mo->curx;
  mo->prevy = mo->cury;
  mo->prevz = mo->curz;
  mo->prevangle = mo->curangle;
  mo->curx = mo->x;
  mo->cury = mo->y;
  mo->curz = mo->z;
  mo->curangle = mo->angle;
  // InterpolateObject waits for a second snapshot, because after the first one the prev fields
  // hold no earlier position of this object.
  mo->intrplcount++;
  if (ip.objects.empty()) ip.objects.assign(MAXOBJECTS, nullptr);
  ip.objects[size_t(ip.objectcount)] = mo;
  // The count stops at 65535. Further objects overwrite the last slot, which the passes do not
  // visit, so they are drawn unblended and the index stays in range.
  if (ip.objectcount < MAXOBJECTS - 1) ip.objectcount++;
}

// Going through 64 bits lets a difference too large for 32 bits wrap; the unsigned addition in
// R_InterpolateFixed then wraps it back to the right sum.
int32_t RoundToInt(double v) { return int32_t(uint32_t(int64_t(std::nearbyint(v)))); }

void InterpolateItem(interpitem_t& it, int32_t f) {
  // When an item is added or dropped, those after it shift to other slots and go unblended for
  // that tic.
  if (it.target != it.prevtarget) return;
  switch (it.kind) {
    case ik_fixed:
      Put(it.target, it.kind, uint32_t(R_InterpolateFixed(fixed_t(it.oldv), fixed_t(it.newv), fixed_t(Bits(it.target, it.kind)), f)));
      break;
    case ik_height:
      Put(it.target, it.kind, uint32_t(R_InterpolateHeight(fixed_t(it.oldv), fixed_t(it.newv), fixed_t(Bits(it.target, it.kind)), f)));
      break;
    case ik_short:
      Put(it.target, it.kind,
          uint16_t(R_InterpolateLight(int16_t(uint16_t(it.oldv)), int16_t(uint16_t(it.newv)),
                                      int16_t(uint16_t(Bits(it.target, it.kind))), f)));
      break;
    case ik_byte:
      Put(it.target, it.kind, R_InterpolateByte(uint8_t(it.oldv), uint8_t(it.newv), f));
      break;
    case ik_angle:
      Put(it.target, it.kind, R_InterpolateAngle(it.oldv, it.newv, f));
      break;
    case ik_float: {
      float o, n, c;
      std::memcpy(&o, &it.oldv, 4);
      std::memcpy(&n, &it.newv, 4);
      std::memcpy(&c, it.target, 4);
      const float v = R_InterpolateFloat(o, n, c, f);
      std::memcpy(it.target, &v, 4);
      break;
    }
    default:
      break;
  }
}

void InterpolateObject(mobj_t* mo, int32_t f) {
  if (mo->intrplcount <= 1) return;
  mo->x = R_InterpolateFixed(mo->prevx, mo->curx, mo->x, f);
  mo->y = R_InterpolateFixed(mo->prevy, mo->cury, mo->y, f);
  mo->z = R_InterpolateFixed(mo->prevz, mo->curz, mo->z, f);
  mo->angle = R_InterpolateAngle(mo->prevangle, mo->curangle, f);
}

// Writes the snapshot, not what the fields held before blending, so a change made to them between
// store and restore is lost.
void RestoreObject(mobj_t* mo) {
  mo->x = mo->curx;
  mo->y = mo->cury;
  mo->z = mo->curz;
  mo->angle = mo->curangle;
}

// One job of the pooled passes: a range of items, or (first < 0) the
// objects.
struct passjob_t {
  int32_t first, last;  // items first..last
  bool restore;
  int32_t f;
};

void RunItems(int32_t first, int32_t last, bool restore, int32_t f) {
  for (int32_t i = first; i <= last; i++) {
    interpitem_t& it = ip.items[size_t(i)];
    if (restore)
      Put(it.target, it.kind, it.newv);
    else
      InterpolateItem(it, f);
  }
}

void RunObjects(bool restore, int32_t f) {
  for (int32_t i = 0; i < ip.objectcount; i++)
    if (restore)
      RestoreObject(ip.objects[size_t(i)]);
    else
      InterpolateObject(ip.objects[size_t(i)], f);
}

int32_t PassJob(void* parm) {
  const passjob_t* j = static_cast<const passjob_t*>(parm);
  if (j->first < 0)
    RunObjects(j->restore, j->f);
  else
    RunItems(j->first, j->last, j->restore, j->f);
  return 0;
}

void RunPass(bool restore, int32_t f) {
  if (usemultithread && I_GetNumCPUs() > 3 && ip.count + ip.objectcount > 4095 && MT_PoolActive()) {
    // The items are cut in three ranges that do not overlap: 3000 items give 0..1000, 1001..2000
    // and 2001..2999. The fourth job takes the objects.
    const int32_t c = ip.count, t = c / 3;
    passjob_t jobs[4] = {{0, t, restore, f}, {t + 1, 2 * t, restore, f}, {2 * t + 1, c - 1, restore, f},
                         {-1, -1, restore, f}};
    MT_Execute(PassJob, &jobs[0], &jobs[1], &jobs[2], &jobs[3]);
    return;
  }
  RunItems(0, ip.count - 1, restore, f);
  RunObjects(restore, f);
}

player_t* ViewPlayer() {
  return displayplayer >= 0 && displayplayer < MAXPLAYERS ? &players[displayplayer] : nullptr;
}

void StoreViewPlayer(player_t* p) {
  Add(&p->lookdir, ik_fixed);
  Add(&p->lookdir16, ik_fixed);
  Add(&p->lookdir2, ik_byte);
  // The view height of a sector that asks for none is left alone.
  const sector_t* at = p->mo && p->mo->subsector ? p->mo->subsector->sector : nullptr;
  // Leaving this item out moves the later ones down a slot, so they skip blending for the tic in
  // which the flag's effect changes.
  if (!at || !(at->flags & SF_NOINTERPOLATE)) Add(&p->viewz, ik_fixed);
  Add(&p->teleporttics, ik_fixed);
  Add(&p->quakeintensity, ik_fixed);
  Add(&p->underwatertics, ik_fixed);
}

void StoreSector(sector_t& s) {
  if (s.flags & SF_NOINTERPOLATE) return;
  // Heights and flat offsets use the kind that jumps on large changes, so an instant move is not
  // drawn as a slide.
  Add(&s.floorheight, ik_height);
  Add(&s.ceilingheight, ik_height);
  Add(&s.lightlevel, ik_short);
  Add(&s.floor_xoffs, ik_height);
  Add(&s.floor_yoffs, ik_height);
  Add(&s.ceiling_xoffs, ik_height);
  Add(&s.ceiling_yoffs, ik_height);
  if (s.flags & SF_INTERPOLATEROTATINGFLATS) {
    Add(&s.floorangle, ik_angle);
    Add(&s.flooranglex, ik_fixed);
    Add(&s.floorangley, ik_fixed);
    Add(&s.ceilingangle, ik_angle);
    Add(&s.ceilinganglex, ik_fixed);
    Add(&s.ceilingangley, ik_fixed);
  }
  for (int k = 0; k < 2; k++) {
    if (!(s.flags & (k == 0 ? SF_INTERPOLATEFLOORSLOPE : SF_INTERPOLATECEILINGSLOPE))) continue;
    slopeplane_t& pl = k == 0 ? s.floorplane : s.ceilingplane;
    for (float* v : {&pl.a, &pl.b, &pl.d, &pl.ic}) Add(v, ik_float);
  }
}

}  // namespace

fixed_t R_InterpolateFixed(fixed_t o, fixed_t n, fixed_t current, int32_t f) {
  // Equal snapshots keep the live value. Otherwise, going from 0 to 0x80000 at f = 0x4000 gives
  // 0x20000, a quarter of the way.
  if (o == n) return current;
  return fixed_t(uint32_t(o) + uint32_t(RoundToInt((double(n) - double(o)) / 65536.0 * f)));
}

int16_t R_InterpolateLight(int16_t o, int16_t n, int16_t current, int32_t f) {
  // A light going to or from 0 switches at once and is not faded.
  if (o == 0 || n == 0) return current;
  return int16_t(R_InterpolateFixed(o, n, current, f));
}

fixed_t R_InterpolateHeight(fixed_t o, fixed_t n, fixed_t current, int32_t f) {
  // A change of more than 8 units in one tic is taken as a jump: the old value holds up to f =
  // 0x7FFF, then the new one shows. The difference is taken in 64 bits as it may not fit in 32.
  if (std::llabs(int64_t(n) - int64_t(o)) > 0x80000) return f > 0x7FFF ? n : o;
  return R_InterpolateFixed(o, n, current, f);
}

uint8_t R_InterpolateByte(uint8_t o, uint8_t n, int32_t f) {
  if (o == n || o == 0 || n == 0) return n;
  // The byte wraps around 0, so 250 to 4 is a short step across it and shows 0; a plain blend
  // would sweep back through the middle values.
  if ((o > 247 && n < 8) || (n > 247 && o < 8)) return 0;
  return uint8_t(o + (int64_t(f) * (int32_t(n) - int32_t(o))) / 65536);
}

angle_t R_InterpolateAngle(angle_t o, angle_t n, int32_t f) {
  // A turn between the first and last quadrant goes across zero. The smaller angle gains a whole
  // turn first: from 337.5 to 22.5 degrees, a quarter of the way is 348.75, not 258.75.
  if ((o < 0x40000000u && n > 0xC0000000u) || (n < 0x40000000u && o > 0xC0000000u)) {
    double uo = o / 4294967295.0, un = n / 4294967295.0;
    if (uo < un)
      uo += 1;
    else
      un += 1;
    double v = uo + (un - uo) * f / 65536.0;
    if (v > 1) v -= 1;
    return angle_t(uint64_t(std::nearbyint(v * 4294967295.0)));
  }
  // The angles are unsigned, so the smaller is subtracted from the larger and the step is then
  // taken in the matching direction.
  if (n < o) return o - angle_t(uint64_t(std::nearbyint(double(f) * double(o - n) / 65536.0)));
  return o + angle_t(uint64_t(std::nearbyint(double(f) * double(n - o) / 65536.0)));
}

float R_InterpolateFloat(float o, float n, float current, int32_t f) {
  if (o == n) return current;
  return o + (n - o) / 65536.0f * float(f);
}

void R_InitInterpolations() {
  ip.items.clear();
  ip.count = 0;
  ip.objects.assign(MAXOBJECTS, nullptr);
  ip.objectcount = 0;
  ip.stored = false;
  interpolationfraction = 0;
  const char* seam = std::getenv("ZORV_TEST_NOINTERPOLATION");
  // Any value but an empty one or "0" turns blending off.
  ip.disabled = seam && *seam && std::string(seam) != "0";
  C_AddCmd("interpolate, interpolation, setinterpolation, r_interpolate", Cmd_interpolate);
  C_AddCmd("interpolateoncapped, r_interpolateoncapped", Cmd_interpolateoncapped);
}

// Also the newgame hook: the items point into level data, so they are dropped before a new level's
// snapshots. With stored false, R_Interpolate does nothing until the next store.
void R_ShutDownInterpolation() {
  std::vector<interpitem_t>().swap(ip.items);
  ip.count = 0;
  ip.objectcount = 0;
  ip.stored = false;
}

void R_StoreInterpolationData(int32_t, int32_t) {
  // A second snapshot in the same tic would push the new values into the old ones, and motion
  // would stop for that tic.
  if (ip.stored && ip.storedtic == gametic) return;
  ip.stored = true;
  ip.storedtic = gametic;
  ip.count = 0;
  ip.objectcount = 0;
  player_t* p = ViewPlayer();
  if (p) StoreViewPlayer(p);
  for (int32_t i = 0; i < numsectors; i++) StoreSector(sectors[i]);
  if (p)
    for (int k = 0; k < NUMPSPRITES; k++) {
      Add(&p->psprites[k].sx, ik_fixed);
      Add(&p->psprites[k].sy, ik_fixed);
    }
  for (int32_t i = 0; i < numlines; i++) {
    line_t& l = lines[i];
    if (l.special == 0) continue;
    for (int s = 0; s < 2; s++) {
      const int32_t n = l.sidenum[s];
      if (n < 0 || n >= numsides) continue;
      Add(&sides[n].textureoffset, ik_height);
      Add(&sides[n].rowoffset, ik_height);
    }
  }
  for (thinker_t* th = thinkercap.next; th && th != &thinkercap; th = th->next) {
    // Only map objects may be cast to mobj_t; the list holds other thinkers too.
    if (th->function != reinterpret_cast<thinkfunc_t>(P_MobjThinker)) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(th);
    if ((mo->flags & MF_NOTYETTHOUGHT) || (mo->flags3_ex & MF3_EX_NORENDERINTERPOLATION)) continue;
    // Objects not stamped with the current view count are left out to save work; players are kept
    // regardless.
    if (mo->renderstamp != renderviewcount && !mo->player) continue;
    AddObject(mo);
  }
}

// False means that no value was touched and the frame shows the plain tic state.
bool R_Interpolate() {
  if (ip.skip >= 0 || !ip.stored || ip.disabled) return false;
  const int32_t start = interpclock();
  int32_t f = start - ip.ticstart;
  // Aims the blend at the moment the pass should end, guessing that it takes as long as the last
  // one.
  if (interpolateprecise) f += ip.steptime;
  // Past the end of the tic there is no newer snapshot to move towards, so the live values are
  // drawn; 65536 itself still counts.
  if (f >= 65537) return false;
  if (f < 0) f = 0;
  interpolationfraction = f;
  RunPass(false, f);
  ip.steptime = interpclock() - start;
  return true;
}

void R_RestoreInterpolationData() {
  RunPass(true, 0);
  interpolationfraction = 0;
}

void R_InterpolationSkipCountdown() {
  // Setting 1 therefore holds blending off through two countdowns, 1 to 0 and 0 to -1.
  if (ip.skip >= 0) ip.skip--;
  // R_Interpolate measures its fraction from here, so this has to run once at each tic.
  ip.ticstart = interpclock();
}

void R_SetInterpolateSkipTics(int32_t tics) {
  ip.skip = tics;
  ip.steptime = 0;
}

int32_t R_InterpolateSkipTics() { return ip.skip; }
void R_InterpolateTicker() { R_InterpolationSkipCountdown(); }

void R_SetInterpolationHooks(viewrenderer_t& view) {
  view.interpolateticker = R_InterpolateTicker;
  view.storeinterpolationdata = R_StoreInterpolationData;
  view.interpolate = R_Interpolate;
  view.restoreinterpolationdata = R_RestoreInterpolationData;
  view.newgame = R_ShutDownInterpolation;
}
void R_SetInterpolationClock(int32_t (*clock)()) { interpclock = clock ? clock : I_GetFracTime; }
int32_t R_NumInterpolationItems() { return ip.count; }
int32_t R_NumInterpolationObjects() { return ip.objectcount; }

void Cmd_interpolate(const std::string& parm, const std::string&) {
  // The skip keeps a changed setting from blending at once with snapshots taken before it.
  R_BoolSettingCommand(parm, interpolate, "Current setting: interpolate = %s.\r\n", [] { R_SetInterpolateSkipTics(1); });
}

void Cmd_interpolateoncapped(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, interpolateoncapped, "Current setting: interpolateoncapped = %s.\r\n",
                       [] { R_SetInterpolateSkipTics(1); });
}
