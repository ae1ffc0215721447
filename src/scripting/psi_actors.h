// Actors for scripts: scripts name a map object by its key and every
// routine resolves the key again on each call. Key 0 is the current actor,
// 0x7FFFFFFF none.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TProcedureList;
struct mobj_t;
struct soundorigin_t;

constexpr uint32_t ACTOR_INVALID = 0x7FFFFFFF;

// The map object of a key, or null.
mobj_t* PS_ActorForKey(uint32_t key);
// The word of a script flag number (0..31 flags, 64..95 flags_ex, 96..127
// flags2_ex, 128..159 flags3_ex, 160..191 flags4_ex) and its bit; null for
// a number that names no word.
uint32_t* PS_ActorFlagWord(mobj_t* mo, uint32_t flag, uint32_t& mask);

// Forgets which players' bodies the routines already warned about (a new
// level, a new start of the scripts).
void PS_ResetActorWarnings();

// Plays a sound by name from an origin (nil: no position). An empty name
// or "DS" plays nothing; a numbered sound plays one of its variants.
void PS_PlaySoundByName(mobj_t* origin, const std::string& name);
void PS_PlaySoundByNameFrom(const soundorigin_t* origin, const std::string& name);

// The keys of the actor queries, each key once, in the order found.
class TActorKeyList {
 public:
  void Add(uint32_t key);
  bool IndexOf(uint32_t key) const;
  void Clear();
  uint32_t Get(int32_t index) const;
  void Put(int32_t index, uint32_t key);
  int32_t Count() const { return int32_t(keys_.size()); }

  void AddAllActors();
  void AddMonstersAlive();
  void AddMonstersDead();
  void AddMonsters();
  void AddMissiles();
  void AddEditorNumber(int32_t number);
  void AddType(int32_t type);
  void AddSectorActors(int32_t sector);
  void AddTaggedSectorActors(int32_t tag);
  const std::vector<uint32_t>& Keys() const { return keys_; }

 private:
  template <typename F>
  void AddMobjs(F&& test);
  std::vector<uint32_t> keys_;
  std::unordered_set<uint32_t> seen_;  // each key once without scanning the list
};

// The actor routines of the PS_GAME unit, in list order, and the point and
// distance helpers that close it.
void PS_AddActorProcedures(TProcedureList& list);
void PS_AddPointProcedures(TProcedureList& list);
// "TVertex", which stands among the actor routines.
void PS_AddVertexObjectProcedure(TProcedureList& list);

// The getters by name for the actor class (value = key).
int32_t GetActorSector(uint32_t key);
