/*
 * Searches the live state and type tables and keeps three things between calls: a cache from
 * editor numbers to types, a list of alias lines, and health buckets of monsters. A name lookup
 * tries an index, then the names in the table, then the aliases, and adding an alias runs that
 * same lookup. State lists come from a type's own chains plus the owner lists, and
 * Info_InitStateOwners writes them back as owners. The buckets are a snapshot, so types must be in
 * place before Info_InitRandom runs.
 */
#include "actordef/info_common.h"

#include <climits>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "play/p_mobj_h.h"

int32_t randommonsterseed = 0;

namespace {

constexpr int32_t EDITORCACHESIZE = 65536;
int32_t* editorcache = nullptr;
TKStringList* aliases = nullptr;

constexpr int NUMRANDOMBUCKETS = 5;
// Upper limits, exclusive: health 79 falls in bucket 0 and health 80 in bucket 1. The last limit
// is not compared, since BucketOf returns the last bucket for whatever is left.
const int32_t bucketlimits[NUMRANDOMBUCKETS] = {80, 400, 1200, 2500, INT32_MAX};
TKNumberList* buckets[NUMRANDOMBUCKETS] = {};
bool bucketsexist = false;

int BucketOf(int32_t health) {
  for (int i = 0; i < NUMRANDOMBUCKETS - 1; i++)
    if (health < bucketlimits[i]) return i;
  return NUMRANDOMBUCKETS - 1;
}

// Both sides of a name comparison go through this. The cut to the field size lets an overlong name
// match a row whose stored name had to be shortened to fit.
std::string NameKey(std::string_view name) {
  std::string s = UpperCaseText(TrimText(name));
  if (s.size() > size_t(MOBJINFONAMESIZE)) s.resize(MOBJINFONAMESIZE);
  return s;
}

}  // namespace

void Info_InitLookupCaches() {
  if (!editorcache) editorcache = new int32_t[EDITORCACHESIZE]();
  if (!aliases) aliases = new TKStringList;
}

void Info_FreeLookupCaches() {
  delete[] editorcache;
  editorcache = nullptr;
  delete aliases;
  aliases = nullptr;
}

const TKStringList* Info_AliasList() { return aliases; }

int32_t Info_GetMobjNumForEditorNumber(int32_t number) {
  const int32_t slot = number % EDITORCACHESIZE;  // truncating: negatives stay negative
  const bool slotok = editorcache && slot >= 0;
  if (slotok) {
    // Slots start at 0; the search never yields type 0, so 0 means empty.
    const int32_t t = editorcache[slot];
    // Numbers 65536 apart share a slot, as 3001 and 68537 do, and a row's number may have changed
    // since it was cached, so a hit counts only if the row still carries the number.
    if (t > 0 && t < nummobjtypes && mobjinfo[t].hektednum == number) return t;
  }
  auto found = [&](int32_t t) {
    if (slotok) editorcache[slot] = t;
    return t;
  };
  // Appended types go first, newest to oldest, so that they take precedence over a built-in type
  // with the same number. A failed search is not cached and scans the table again next time.
  for (int32_t t = nummobjtypes - 1; t >= HK_NUMMOBJTYPES; t--)
    if (mobjinfo[t].hektednum == number) return found(t);
  for (int32_t t = 1; t < HK_NUMMOBJTYPES && t < nummobjtypes; t++)
    if (mobjinfo[t].hektednum == number) return found(t);
  return -1;
}

int32_t Info_GetMobjNumForName(std::string_view name) {
  if (name.empty() || name == "-1") return -1;
  const int32_t n = TextToIntDef(name, -1);
  // The number must read back as the same text: "7" is taken as type 7, while "007" goes on as a
  // name.
  if (n >= 0 && n < nummobjtypes && IntToText(n) == name) return n;
  const std::string key = NameKey(name);
  for (int32_t t = nummobjtypes - 1; t >= 0; t--)
    if (NameKey(Info_GetMobjName(t)) == key) return t;
  // Spaces are ignored only after the exact pass has failed over the whole table, so an exact name
  // wins over one that differs in spacing.
  const std::string bare = RemoveSpaces(key);
  for (int32_t t = nummobjtypes - 1; t >= 0; t--)
    if (RemoveSpaces(NameKey(Info_GetMobjName(t))) == bare) return t;
  return Info_GetMobjNumForAlias(RemoveSpaces(name));
}

int32_t mobjtypecache_t::Get() {
  // A failed search leaves -1 here, not -2, so it is not repeated, even if a type of that name is
  // appended later.
  if (type == -2) type = Info_GetMobjNumForName(name);
  if (type < 0 || type >= nummobjtypes) type = -1;
  return type;
}

bool Info_AddMobjAlias(std::string_view name1, std::string_view name2) {
  if (!aliases) Info_InitLookupCaches();
  bool result = false;
  auto add = [&](std::string_view alias, int32_t type) {
    const std::string line = UpperCaseText(RemoveSpaces(alias)) + "=" + IntToText(type);
    for (int32_t i = 0; i < aliases->Count(); i++)
      if (aliases->Strings(i) == line) return;
    aliases->Add(line);
  };
  const int32_t t1 = Info_GetMobjNumForName(name1);
  if (t1 >= 0) {
    add(name2, t1);
    result = true;
  }
  // This lookup already sees the alias stored above. If "Foo" is type 5 and "Bar" is unknown,
  // "BAR=5" is added first, "Bar" then resolves to 5, and "FOO=5" is added too.
  const int32_t t2 = Info_GetMobjNumForName(name2);
  if (t2 >= 0) {
    add(name1, t2);
    result = true;
  }
  return result;
}

int32_t Info_GetMobjNumForAlias(std::string_view name) {
  if (!aliases) return -1;
  const std::string prefix = UpperCaseText(RemoveSpaces(name)) + "=";
  // Going backwards makes the latest alias win. The "=" in the prefix keeps a name from matching a
  // longer alias that merely begins with it.
  for (int32_t i = aliases->Count() - 1; i >= 0; i--) {
    const std::string& line = aliases->Strings(i);
    if (TextStartsWith(line, prefix)) return TextToIntDef(std::string_view(line).substr(prefix.size()), 0);
  }
  return -1;
}

bool Info_ResolveMobjType(std::string_view name, int32_t& type) {
  if (type >= 0) return true;
  if (type == -2) type = Info_GetMobjNumForName(name);
  return type >= 0;
}

mobjinfo_t* Info_GetRootType(mobjinfo_t* type) {
  if (!type) return nullptr;
  mobjinfo_t* p = type;
  // A chain without a cycle cannot have more links than there are types, so running out of steps
  // proves that a row was repeated.
  for (int32_t steps = 0; steps <= nummobjtypes; steps++) {
    const int32_t parent = p->inheritsfrom;
    if (parent < 0 || parent >= nummobjtypes) return p;
    p = &mobjinfo[parent];
  }
  return type;  // the chain does not end: a cycle
}

TKNumberList* Info_GetMobjStateList(int32_t type) {
  TKNumberList* list = new TKNumberList;
  if (type < 0 || type >= nummobjtypes) return list;
  const mobjinfo_t& m = mobjinfo[type];
  const int32_t starts[] = {m.spawnstate,   m.seestate,   m.painstate,  m.meleestate,
                            m.missilestate, m.deathstate, m.xdeathstate, m.raisestate,
                            m.healstate,    m.crashstate, m.interactstate};
  // Marks of listed states, so the chains cost one pass each.
  std::vector<bool> listed(size_t(numstates), false);
  for (int32_t st : starts) {
    for (int32_t steps = 0; steps < numstates; steps++) {
      // Meeting a listed state ends the walk, because the rest of that chain is in the list
      // already. This also stops looping chains.
      if (st <= 0 || st >= numstates || listed[size_t(st)]) break;
      listed[size_t(st)] = true;
      list->Add(st);
      st = states[st].nextstate;
    }
  }
  for (int32_t st = 0; st < numstates; st++)
    if (!listed[size_t(st)] && states[st].owners && states[st].owners->IndexOf(type) >= 0) {
      listed[size_t(st)] = true;
      list->Add(st);
    }
  return list;
}

// Creates the owner list on first use and enters a type once, so repeated calls do no harm. Bad
// indexes are ignored.
void Info_AddStateOwner(int32_t state, int32_t type) {
  if (state < 0 || state >= numstates || type < 0 || type >= nummobjtypes) return;
  state_t& s = states[state];
  if (!s.owners) s.owners = new TKNumberList;
  if (s.owners->IndexOf(type) < 0) s.owners->Add(type);
}

void Info_InitStateOwners() {
  for (int32_t t = 0; t < nummobjtypes; t++) {
    TKNumberList* list = Info_GetMobjStateList(t);
    for (int32_t i = 0; i < list->Count(); i++) Info_AddStateOwner(list->Get(i), t);
    delete list;
  }
}

void Info_CheckStates() {
  // steps[t]: how many states a walk enters from the moment it enters t
  // until it stops, held at LIMIT when it would not stop within the bound.
  // Each state is computed once, so the check is linear in the table.
  constexpr int32_t LIMIT = 65536;
  constexpr int32_t UNKNOWN = -1, INPROGRESS = -2;
  std::vector<int32_t> steps(size_t(numstates), UNKNOWN);
  std::vector<int32_t> path;
  for (int32_t start = 0; start < numstates; start++) {
    if (steps[size_t(start)] != UNKNOWN) continue;
    int32_t t = start;
    int32_t tail = 0;  // the value known past the end of the path
    for (;;) {
      if (steps[size_t(t)] >= 0) {
        tail = steps[size_t(t)];
        break;
      }
      if (steps[size_t(t)] == INPROGRESS) {
        tail = LIMIT;  // a closed loop of zero-tic states
        break;
      }
      const state_t& s = states[t];
      const int32_t next = s.nextstate;
      // A state that takes time, or has no valid successor, ends the walk and counts as one step.
      // Negative tics count as taking time.
      if (s.tics != 0 || next == 0 || next < 0 || next >= numstates) {
        steps[size_t(t)] = 1;
        tail = 1;
        break;
      }
      steps[size_t(t)] = INPROGRESS;
      path.push_back(t);
      t = next;
    }
    // Unwinds from the end of the path. For zero-tic A and B followed by a timed C, C is 1, B 2
    // and A 3. Holding at LIMIT carries a loop back to the states leading into it.
    while (!path.empty()) {
      tail = tail >= LIMIT - 1 ? LIMIT : tail + 1;
      steps[size_t(path.back())] = tail;
      path.pop_back();
    }
  }
  // Tests the successor, so a timed state that leads into an endless chain is reported as well.
  for (int32_t s = 0; s < numstates; s++) {
    const int32_t next = states[s].nextstate;
    if (next == 0 || next < 0 || next >= numstates) continue;
    if (steps[size_t(next)] >= LIMIT) I_Warning("Info_CheckStates(): State %d has possible infinite loop.\r\n", s);
  }
}

TKNumberList* Info_FindStatesFromSprite(std::string_view name) {
  TKNumberList* list = new TKNumberList;
  if (name.size() != 4 && name.size() != 5) return list;
  const int32_t packed = Info_PackSpriteName(UpperCaseText(name.substr(0, 4)));
  int32_t sprite = -1;
  for (int32_t i = 0; i < numspritenames; i++)
    if (spritenames[i] == packed) {
      sprite = i;
      break;
    }
  if (sprite < 0) return list;
  // A fifth letter selects one frame, 'A' being 0 and 'C' being 2; without it -1 accepts all
  // frames. The full-bright bit is masked off below so that lit frames match too.
  const int32_t frame = name.size() == 5 ? int32_t(uint8_t(UpperCaseChar(name[4]))) - 'A' : -1;
  for (int32_t st = 0; st < numstates; st++) {
    if (states[st].sprite != sprite) continue;
    if (frame >= 0 && (states[st].frame & ~FF_FULLBRIGHT) != frame) continue;
    list->Add(st);
  }
  return list;
}

bool Info_EditorNumberSpawnable(int32_t number) {
  return number != 32000 && !(number >= 1150 && number <= 1157);
}

// Counting as a kill is not required: a shootable type with a melee or missile state qualifies
// too. Editor numbers up to 4 are ruled out.
bool Info_IsMonster(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return false;
  const mobjinfo_t& m = mobjinfo[type];
  return m.hektednum > 4 && (m.flags & MF_SHOOTABLE) &&
         ((m.flags & MF_COUNTKILL) || m.meleestate != 0 || m.missilestate != 0);
}

void Info_InitRandom() {
  if (bucketsexist) return;
  for (auto& b : buckets) b = new TKNumberList;
  bucketsexist = true;
  for (int32_t t = 0; t < nummobjtypes; t++)
    if (Info_IsMonster(t) && Info_EditorNumberSpawnable(mobjinfo[t].hektednum))
      buckets[BucketOf(mobjinfo[t].spawnhealth)]->Add(t);
}

void Info_ShutDownRandom() {
  for (auto& b : buckets) {
    delete b;
    b = nullptr;
  }
  bucketsexist = false;
}

int32_t Info_SelectRandomMonster(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return type;
  const TKNumberList* bucket = bucketsexist ? buckets[BucketOf(mobjinfo[type].spawnhealth)] : nullptr;
  // The draws are made before the bucket is checked, so the stream advances equally whether or not
  // a replacement exists. A seed of 3 costs four draws. The pick shares the health bucket of the
  // given type, so health 100 yields a monster of 80 to 399.
  for (int32_t i = 0; i < randommonsterseed; i++) P_Random2();
  const int32_t r = P_Random2();
  if (!bucket || bucket->Count() == 0) return type;
  return bucket->Get(r % bucket->Count());
}
