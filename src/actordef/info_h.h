// The records and enumerations of the state, sprite-name and map-object type
// tables, and the built-in rows' names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"

class TCustomParamList;
class TKNumberList;
class TKPointerList;
class T2DNumberList;

// An action routine: called with the acting map object and a second pointer
// (none for map objects; the weapon sprite for player weapon states, whose
// first argument is then the player record).
using actionf_p2 = void (*)(void* actor, void* extra);

struct actionf_t {
  actionf_p2 acp1 = nullptr;
};

// A length-prefixed text of at most N characters.
template <int N>
struct shortstring_t {
  uint8_t length = 0;
  char text[N] = {};

  std::string str() const { return std::string(text, length <= N ? length : N); }
  void set(std::string_view s) {
    const size_t n = s.size() < size_t(N) ? s.size() : size_t(N);
    length = uint8_t(n);
    for (size_t i = 0; i < size_t(N); i++) text[i] = i < n ? s[i] : 0;
  }
};

constexpr int MOBJINFONAMESIZE = 30;

struct state_t {
  int32_t sprite;
  int32_t frame;  // 0 = letter A; bit 0x8000 = full bright
  int32_t tics;   // -1 = for ever
  int32_t tics2;  // second duration for the random-duration flags
  actionf_t action;
  int32_t nextstate;
  int32_t misc1;
  int32_t misc2;
  TCustomParamList* params;   // owned by the row
  TKNumberList* owners;       // owned by the row
  T2DNumberList* dynamiclights;  // (actor type or -1, light index) pairs; owned by the row
  // Indexes of the model records attached to the state (OpenGL program);
  // nil until a model is attached; owned by the row.
  TKNumberList* models;
  TKNumberList* voxels;          // indexes of the voxel links; owned by the row
  int32_t voxelsize;             // software renderer: twice the largest linked voxel size
  uint32_t flags_ex;
};
using Pstate_t = state_t*;

constexpr int32_t FF_FULLBRIGHT = 0x8000;
constexpr int32_t FF_FRAMEMASK = 0x7FFF;

enum mobjrenderstyle_t : uint8_t {
  mrs_normal,
  mrs_translucent,
  mrs_add,
  mrs_subtract,
  NUMMOBJRENDERSTYLES
};

enum gender_t : uint8_t {
  gender_Default,
  gender_Male,
  gender_Female,
  gender_Plural,
  gender_Team,
  gender_Neutral,
  NUMGENDERS
};

constexpr int32_t DEFPUSHFACTOR = 0x4000;
constexpr int32_t ORIG_FRICTION = 0xE800;

struct mobjinfo_t {
  char name[MOBJINFONAMESIZE];  // zero padded; no terminator when full
  int32_t inheritsfrom;
  int32_t hektednum;
  int32_t spawnstate;
  int32_t spawnhealth;
  int32_t seestate;
  int32_t seesound;
  int32_t reactiontime;
  int32_t attacksound;
  int32_t painstate;
  int32_t painchance;
  int32_t painsound;
  int32_t meleestate;
  int32_t missilestate;
  int32_t deathstate;
  int32_t xdeathstate;
  int32_t deathsound;
  int32_t speed;
  fixed_t radius;
  fixed_t height;
  int32_t mass;
  int32_t damage;
  int32_t activesound;
  uint32_t flags;
  uint32_t flags_ex;
  uint32_t flags2_ex;
  int32_t raisestate;
  int32_t customsound1;
  int32_t customsound2;
  int32_t customsound3;
  int32_t meleesound;
  int32_t dropitem;
  int32_t missiletype;
  int32_t explosiondamage;
  int32_t explosionradius;
  int32_t meleedamage;
  uint8_t renderstyle;  // mobjrenderstyle_t
  int32_t alpha;
  int32_t healstate;
  int32_t crashstate;
  int32_t interactstate;
  int32_t missileheight;
  int32_t vspeed;
  int32_t pushfactor;
  int32_t friction;
  fixed_t scale;
  fixed_t gravity;
  uint32_t flags3_ex;
  uint32_t flags4_ex;
  int32_t minmissilechance;
  fixed_t floatspeed;
  fixed_t normalspeed;
  fixed_t fastspeed;
  shortstring_t<64> obituary;
  shortstring_t<64> hitobituary;
  uint8_t gender;  // gender_t
  int32_t meleerange;
  int32_t maxstepheight;
  int32_t maxdropoffheight;
  int32_t gibhealth;
  int32_t maxtargetrange;
  int32_t WeaveIndexXY;
  int32_t WeaveIndexZ;
  fixed_t spriteDX;
  fixed_t spriteDY;
};
using Pmobjinfo_t = mobjinfo_t*;

enum statenum_t : int32_t {
  S_NULL,
  S_BLOOD1, S_BLOOD2, S_BLOOD3,
  S_PUFF1, S_PUFF2, S_PUFF3, S_PUFF4,
  S_TFOG, S_TFOG01, S_TFOG02, S_TFOG2, S_TFOG3, S_TFOG4, S_TFOG5, S_TFOG6,
  S_TFOG7, S_TFOG8, S_TFOG9, S_TFOG10,
  S_IFOG, S_IFOG01, S_IFOG02, S_IFOG2, S_IFOG3, S_IFOG4, S_IFOG5,
  S_PLAY, S_PLAY_RUN1, S_PLAY_RUN2, S_PLAY_RUN3, S_PLAY_RUN4, S_PLAY_ATK1,
  S_PLAY_ATK2, S_PLAY_PAIN, S_PLAY_PAIN2, S_PLAY_DIE1, S_PLAY_DIE2, S_PLAY_DIE3,
  S_PLAY_DIE4, S_PLAY_DIE5, S_PLAY_DIE6, S_PLAY_DIE7, S_PLAY_XDIE1, S_PLAY_XDIE2,
  S_PLAY_XDIE3, S_PLAY_XDIE4, S_PLAY_XDIE5, S_PLAY_XDIE6, S_PLAY_XDIE7,
  S_PLAY_XDIE8, S_PLAY_XDIE9,
  S_CPLAY, S_CPLAY_RUN1, S_CPLAY_RUN2, S_CPLAY_RUN3, S_CPLAY_RUN4, S_CPLAY_ATK1,
  S_CPLAY_ATK2, S_CPLAY_PAIN, S_CPLAY_PAIN2, S_CPLAY_DIE1, S_CPLAY_DIE2,
  S_CPLAY_DIE3, S_CPLAY_DIE4, S_CPLAY_DIE5, S_CPLAY_DIE6, S_CPLAY_DIE7,
  S_CPLAY_XDIE1, S_CPLAY_XDIE2, S_CPLAY_XDIE3, S_CPLAY_XDIE4, S_CPLAY_XDIE5,
  S_CPLAY_XDIE6, S_CPLAY_XDIE7, S_CPLAY_XDIE8, S_CPLAY_XDIE9,
  S_FPLAY, S_FPLAY_RUN1, S_FPLAY_RUN2, S_FPLAY_RUN3, S_FPLAY_RUN4, S_FPLAY_ATK1,
  S_FPLAY_ATK2, S_FPLAY_PAIN, S_FPLAY_PAIN2, S_FPLAY_DIE1, S_FPLAY_DIE2,
  S_FPLAY_DIE3, S_FPLAY_DIE4, S_FPLAY_DIE5, S_FPLAY_DIE6, S_FPLAY_DIE7,
  S_FPLAY_XDIE1, S_FPLAY_XDIE2, S_FPLAY_XDIE3, S_FPLAY_XDIE4, S_FPLAY_XDIE5,
  S_FPLAY_XDIE6, S_FPLAY_XDIE7, S_FPLAY_XDIE8, S_FPLAY_XDIE9,
  S_SMOKE1, S_SMOKE2, S_SMOKE3, S_SMOKE4, S_SMOKE5,
  S_GIBS,
  S_TNT1,
  S_DOGS_STND, S_DOGS_STND2,
  S_DOGS_RUN1, S_DOGS_RUN2, S_DOGS_RUN3, S_DOGS_RUN4, S_DOGS_RUN5, S_DOGS_RUN6,
  S_DOGS_RUN7, S_DOGS_RUN8,
  S_DOGS_ATK1, S_DOGS_ATK2, S_DOGS_ATK3,
  S_DOGS_PAIN, S_DOGS_PAIN2,
  S_DOGS_DIE1, S_DOGS_DIE2, S_DOGS_DIE3, S_DOGS_DIE4, S_DOGS_DIE5, S_DOGS_DIE6,
  S_DOGS_RAISE1, S_DOGS_RAISE2, S_DOGS_RAISE3, S_DOGS_RAISE4, S_DOGS_RAISE5,
  S_DOGS_RAISE6,
  S_NONE,
  HK_NUMSTATES
};
static_assert(HK_NUMSTATES == 137);

enum spritenum_t : int32_t {
  SPR_TNT1, SPR_BLUD, SPR_PUFF, SPR_TFOG, SPR_IFOG, SPR_ROLE, SPR_POL5, SPR_DOGS,
  SPR_SP00,
  SPR_SP99 = SPR_SP00 + 99,
  SPR_NULL,
  HK_NUMSPRITES
};
static_assert(HK_NUMSPRITES == 109);

enum mobjtype_t : int32_t {
  MT_PLAYER, MT_SMOKE, MT_PUFF, MT_BLOOD, MT_TFOG, MT_IFOG, MT_TELEPORTMAN,
  MT_MISC71, MT_PUSH, MT_PULL, MT_DOGS, MT_NONE,
  HK_NUMMOBJTYPES
};
static_assert(HK_NUMMOBJTYPES == 12);
