/*
 * Hands out map-object keys from one wrapping counter and finds objects in buckets picked by the
 * low 13 bits of the key, so an object's key must not change while it is listed.
 */
#include "play/p_mobjlist.h"

#include "play/p_mobj_h.h"

uint32_t mobjkeycounter = 1;
TMobjList* mobjlist = nullptr;

uint32_t P_GenerateMobjKey() {
  // The counter can stand one past MAXMOBJKEY after P_NoteMobjKey has met the highest key, so the
  // wrap is tested here too.
  if (mobjkeycounter == 0 || mobjkeycounter > MAXMOBJKEY) mobjkeycounter = 1;
  const uint32_t key = mobjkeycounter++;
  if (mobjkeycounter > MAXMOBJKEY) mobjkeycounter = 1;
  return key;
}

void P_NoteMobjKey(mobj_t* mo) {
  if (!mo || mo->key < mobjkeycounter) return;
  if (mo->key < MAXMOBJKEY + 1)
    mobjkeycounter = mo->key + 1;
  else
    mo->key = P_GenerateMobjKey();
}

void TMobjList::Clear() {
  for (TSmartPointerList& b : FBuckets) b.Clear();
}

void TMobjList::Add(mobj_t* mo) { FBuckets[mo->key & (MOBJLISTBUCKETS - 1)].Add(mo); }

bool TMobjList::Remove(mobj_t* mo) { return FBuckets[mo->key & (MOBJLISTBUCKETS - 1)].Remove(mo); }

mobj_t* TMobjList::Find(uint32_t key) {
  TSmartPointerList& b = FBuckets[key & (MOBJLISTBUCKETS - 1)];
  const int32_t n = b.Count();
  void* const* items = b.List();
  for (int32_t i = 0; i < n; i++) {
    mobj_t* mo = static_cast<mobj_t*>(items[i]);
    if (mo->key == key) {
      b.Promote(i);
      return mo;
    }
  }
  return nullptr;
}
