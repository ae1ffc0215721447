// Map-object keys: every map object carries a unique key (1..0x7FFFFFFE) by
// which scripts, saved games and console commands name it, and the hashed
// list through which a key finds its object.
#pragma once

#include <cstdint>

#include "Base/m_smartpointerlist.h"

struct mobj_t;

constexpr int32_t MOBJLISTBUCKETS = 8192;
constexpr uint32_t MAXMOBJKEY = 0x7FFFFFFE;

// The next key to hand out.
extern uint32_t mobjkeycounter;

uint32_t P_GenerateMobjKey();
// For an object restored from a saved game: keeps the counter above every
// key in use (an object whose key cannot be kept gets a new one).
void P_NoteMobjKey(mobj_t* mo);

class TMobjList {
 public:
  TMobjList() = default;
  virtual ~TMobjList() = default;
  TMobjList(const TMobjList&) = delete;
  TMobjList& operator=(const TMobjList&) = delete;

  virtual void Clear();
  virtual void Add(mobj_t* mo);
  virtual bool Remove(mobj_t* mo);
  // The object with the key, moved toward the front of its bucket; nil when
  // none has it.
  mobj_t* Find(uint32_t key);

  const TSmartPointerList& Bucket(uint32_t key) const { return FBuckets[key & (MOBJLISTBUCKETS - 1)]; }

 private:
  TSmartPointerList FBuckets[MOBJLISTBUCKETS];
};

// Created by MObj_Init, freed by MObj_ShutDown.
extern TMobjList* mobjlist;
