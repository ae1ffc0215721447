/*
 * Keeps named strings, integers and floats in two stores, one for the map and one for the world,
 * reached by script routines and console commands. Each store has a name list per type with a
 * parallel vector of values, so a name's index is also its value's index. Lookup goes through a
 * hash table that holds only indexes into the name list. A store can be written to a byte block
 * and read back from it.
 */
#include "actordef/psi_globals.h"

#include <cmath>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"

// ---- the hash table --------------------------------------------------------------

uint32_t THashTable::Hash(std::string_view name) {
  // Multiplies by 33 and adds each byte, wrapping at 32 bits. The final mask picks a bucket evenly
  // only while kBuckets is a power of two.
  uint32_t h = 5381;
  for (char c : name) h = h * 33 + uint8_t(c);
  return h & (kBuckets - 1);
}

// Checks the index against the current list and compares the full name, which sorts out hash
// collisions as well as remembered indexes that no longer fit.
bool THashTable::Matches(int32_t index, std::string_view name) const {
  return owner_ && index >= 0 && index < int32_t(owner_->size()) && (*owner_)[size_t(index)] == name;
}

// The owner is set before the loop because Insert does nothing without one. The list is kept by
// pointer, so it has to outlive its use here.
void THashTable::AssignStringList(const std::vector<std::string>* list) {
  Clear();
  owner_ = list;
  if (list)
    for (size_t i = 0; i < list->size(); i++) Insert((*list)[i], int32_t(i));
}

void THashTable::Insert(std::string_view name, int32_t index) {
  if (!owner_) return;
  auto& bucket = buckets_[Hash(name)];
  if (!bucket) bucket = std::make_unique<std::vector<int32_t>>();
  bucket->push_back(index);
}

// Empties the buckets but keeps their memory, the owner and the recent indexes. Lookups stay
// correct because Matches tests every remembered index again.
void THashTable::Clear() {
  for (auto& b : buckets_)
    if (b) b->clear();
}

// Tries the recently found indexes first, newest to oldest, then the bucket for the name. A hit
// among the recent ones does not reorder them.
int32_t THashTable::Find(std::string_view name) {
  for (int32_t i = recentcount_ - 1; i >= 0; i--)
    if (Matches(recent_[size_t(i)], name)) return recent_[size_t(i)];
  const auto& bucket = buckets_[Hash(name)];
  if (!bucket) return -1;
  for (int32_t index : *bucket) {
    if (!Matches(index, name)) continue;
    if (recentcount_ == kRecent) {
      // When the recent list is full, the oldest entry is shifted out to make room at the end.
      for (int32_t i = 1; i < kRecent; i++) recent_[size_t(i - 1)] = recent_[size_t(i)];
      recentcount_--;
    }
    recent_[size_t(recentcount_++)] = index;
    return index;
  }
  return -1;
}

// Does not look for duplicates; the Put methods do that before adding. The table is given
// names_.back() because the argument has been moved from.
int32_t THashStringList::Add(std::string name) {
  const int32_t index = int32_t(names_.size());
  names_.push_back(std::move(name));
  table_.Insert(names_.back(), index);
  return index;
}

int32_t THashStringList::IndexOf(std::string_view name) { return names_.empty() ? -1 : table_.Find(name); }

void THashStringList::Clear() {
  names_.clear();
  table_.Clear();
}

// ---- the variable store ----------------------------------------------------------

int32_t TGlobalVariablesList::GetInteger(std::string_view name) {
  const std::string key = UpperCaseText(name);
  const int32_t i = integers_.IndexOf(key);
  if (i >= 0) return integervalues_[size_t(i)];
  const int32_t f = floats_.IndexOf(key);
  if (f < 0 || std::isnan(floatvalues_[size_t(f)])) return 0;
  const float r = std::nearbyint(floatvalues_[size_t(f)]);
  // The constant becomes 2147483648 as a float, so both limits are caught before the cast, which
  // would be undefined for values out of range.
  if (r >= 2147483647.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return int32_t(r);
}

// Prefers the float and falls back to the integer, the reverse of GetInteger. Integers beyond 24
// bits may lose their low digits: 16777217 comes back as 16777216.
float TGlobalVariablesList::GetFloat(std::string_view name) {
  const std::string key = UpperCaseText(name);
  const int32_t f = floats_.IndexOf(key);
  if (f >= 0) return floatvalues_[size_t(f)];
  const int32_t i = integers_.IndexOf(key);
  return i < 0 ? 0.0f : float(integervalues_[size_t(i)]);
}

std::string TGlobalVariablesList::GetString(std::string_view name) {
  const int32_t i = strings_.IndexOf(UpperCaseText(name));
  return i < 0 ? std::string() : stringvalues_[size_t(i)];
}

// Value and name are appended together so that both land at the same index. The name is expected
// upper-cased and not yet present.
int32_t TGlobalVariablesList::AddString(std::string name, std::string value) {
  stringvalues_.push_back(std::move(value));
  return strings_.Add(std::move(name));
}

int32_t TGlobalVariablesList::AddInteger(std::string name, int32_t value) {
  integervalues_.push_back(value);
  return integers_.Add(std::move(name));
}

int32_t TGlobalVariablesList::AddFloat(std::string name, float value) {
  floatvalues_.push_back(value);
  return floats_.Add(std::move(name));
}

int32_t TGlobalVariablesList::PutString(std::string_view name, std::string_view value) {
  std::string key = UpperCaseText(name);
  const int32_t i = strings_.IndexOf(key);
  if (i < 0) return AddString(std::move(key), std::string(value));
  stringvalues_[size_t(i)] = value;
  return i;
}

// Looks only among the integers: a float or string of the same name stays as it is, so one name
// can exist in all three types.
int32_t TGlobalVariablesList::PutInteger(std::string_view name, int32_t value) {
  std::string key = UpperCaseText(name);
  const int32_t i = integers_.IndexOf(key);
  if (i < 0) return AddInteger(std::move(key), value);
  integervalues_[size_t(i)] = value;
  return i;
}

int32_t TGlobalVariablesList::PutFloat(std::string_view name, float value) {
  std::string key = UpperCaseText(name);
  const int32_t i = floats_.IndexOf(key);
  if (i < 0) return AddFloat(std::move(key), value);
  floatvalues_[size_t(i)] = value;
  return i;
}

// Names and values have to be emptied together, or the next name added would be paired with an old
// value.
void TGlobalVariablesList::Clear() {
  strings_.Clear();
  integers_.Clear();
  floats_.Clear();
  stringvalues_.clear();
  integervalues_.clear();
  floatvalues_.clear();
}

int32_t TGlobalVariablesList::SaveSize() const {
  // Twelve bytes are the three counts. A string entry adds two length words, a number entry one
  // length word and its four-byte value, so a store holding just the integer AB needs 12 + 8 + 2 =
  // 22 bytes.
  int64_t size = 12;
  for (int32_t i = 0; i < strings_.Count(); i++)
    size += 8 + int64_t(strings_.Strings(i).size()) + int64_t(stringvalues_[size_t(i)].size());
  for (int32_t i = 0; i < integers_.Count(); i++) size += 8 + int64_t(integers_.Strings(i).size());
  for (int32_t i = 0; i < floats_.Count(); i++) size += 8 + int64_t(floats_.Strings(i).size());
  return int32_t(size);
}

namespace {

// Writes the low byte first whatever the machine's byte order, and moves the caller's pointer on.
void PutInt32(uint8_t*& p, uint32_t v) {
  for (int k = 0; k < 4; k++) *p++ = uint8_t(v >> (8 * k));
}

void PutText(uint8_t*& p, const std::string& s) {
  PutInt32(p, uint32_t(s.size()));
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p += s.size();
}

// Reads the block within its size; every read fails once the end is passed.
struct blockreader_t {
  const uint8_t* p;
  size_t left;
  bool failed = false;
  int32_t Int32() {
    if (left < 4) {
      failed = true;
      return 0;
    }
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    left -= 4;
    return int32_t(v);
  }
  std::string Text() {
    const int32_t n = Int32();
    // The length is compared with the bytes left before anything is copied; a negative one is
    // refused before the conversion to an unsigned size.
    if (failed || n < 0 || size_t(n) > left) {
      failed = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p), size_t(n));
    p += n;
    left -= size_t(n);
    return s;
  }
  // With 40 bytes left, a count above 5 is refused at once, and the returned 0 keeps the caller's
  // loop from starting.
  int32_t Count() {
    const int32_t n = Int32();
    // Every entry takes at least eight bytes.
    if (n < 0 || size_t(n) > left / 8) failed = true;
    return failed ? 0 : n;
  }
};

}  // namespace

// The buffer needs at least SaveSize() bytes, as nothing is checked here. A change of layout has
// to be made in SaveSize and LoadFromBuffer too.
int32_t TGlobalVariablesList::SaveToBuffer(uint8_t* dest) const {
  uint8_t* p = dest;
  PutInt32(p, uint32_t(strings_.Count()));
  for (int32_t i = 0; i < strings_.Count(); i++) {
    PutText(p, strings_.Strings(i));
    PutText(p, stringvalues_[size_t(i)]);
  }
  PutInt32(p, uint32_t(integers_.Count()));
  for (int32_t i = 0; i < integers_.Count(); i++) {
    PutText(p, integers_.Strings(i));
    PutInt32(p, uint32_t(integervalues_[size_t(i)]));
  }
  PutInt32(p, uint32_t(floats_.Count()));
  for (int32_t i = 0; i < floats_.Count(); i++) {
    PutText(p, floats_.Strings(i));
    uint32_t bits;
    // The bit pattern is stored, not a number text, so a float returns exactly as it was.
    std::memcpy(&bits, &floatvalues_[size_t(i)], 4);
    PutInt32(p, bits);
  }
  return int32_t(p - dest);
}

std::vector<uint8_t> TGlobalVariablesList::SaveToBytes() const {
  std::vector<uint8_t> out(static_cast<size_t>(SaveSize()));
  SaveToBuffer(out.data());
  return out;
}

// Reads into a temporary store first, so a damaged block gives -1 and leaves the present variables
// untouched. On success it returns the number of bytes used, which may be less than size.
int32_t TGlobalVariablesList::LoadFromBuffer(const uint8_t* source, size_t size) {
  // A null source counts as an empty block, and reading the first count then fails.
  blockreader_t in{source, source ? size : 0};
  TGlobalVariablesList loaded;
  for (int32_t i = 0, n = in.Count(); i < n && !in.failed; i++) {
    std::string name = in.Text();
    std::string value = in.Text();
    // Going through PutString upper-cases the name and lets a later duplicate replace the earlier
    // value.
    if (!in.failed) loaded.PutString(name, value);
  }
  for (int32_t i = 0, n = in.failed ? 0 : in.Count(); i < n && !in.failed; i++) {
    std::string name = in.Text();
    const int32_t value = in.Int32();
    if (!in.failed) loaded.PutInteger(name, value);
  }
  for (int32_t i = 0, n = in.failed ? 0 : in.Count(); i < n && !in.failed; i++) {
    std::string name = in.Text();
    const uint32_t bits = uint32_t(in.Int32());
    float value;
    std::memcpy(&value, &bits, 4);
    if (!in.failed) loaded.PutFloat(name, value);
  }
  if (in.failed) return -1;
  Clear();
  // Names are added again one by one so that this store's own hash tables get filled. They keep
  // their order, so the value vectors can simply be moved over.
  auto copy = [](THashStringList& from, THashStringList& to) {
    for (int32_t i = 0; i < from.Count(); i++) to.Add(from.Strings(i));
  };
  copy(loaded.strings_, strings_);
  copy(loaded.integers_, integers_);
  copy(loaded.floats_, floats_);
  stringvalues_ = std::move(loaded.stringvalues_);
  integervalues_ = std::move(loaded.integervalues_);
  floatvalues_ = std::move(loaded.floatvalues_);
  return int32_t(size - in.left);
}

// ---- the two stores and their routines -------------------------------------------

namespace {

TGlobalVariablesList mapvars, worldvars;

}  // namespace

TGlobalVariablesList& PS_MapVariables() { return mapvars; }
TGlobalVariablesList& PS_WorldVariables() { return worldvars; }

std::string GetMapString(std::string_view name) { return mapvars.GetString(name); }
std::string GetWorldString(std::string_view name) { return worldvars.GetString(name); }
int32_t GetMapInteger(std::string_view name) { return mapvars.GetInteger(name); }
int32_t GetWorldInteger(std::string_view name) { return worldvars.GetInteger(name); }
float GetMapFloat(std::string_view name) { return mapvars.GetFloat(name); }
float GetWorldFloat(std::string_view name) { return worldvars.GetFloat(name); }

void SetMapString(std::string_view name, std::string_view value) { mapvars.SetString(name, value); }
void SetWorldString(std::string_view name, std::string_view value) { worldvars.SetString(name, value); }
void SetMapInteger(std::string_view name, int32_t value) { mapvars.SetInteger(name, value); }
void SetWorldInteger(std::string_view name, int32_t value) { worldvars.SetInteger(name, value); }
void SetMapFloat(std::string_view name, float value) { mapvars.SetFloat(name, value); }
void SetWorldFloat(std::string_view name, float value) { worldvars.SetFloat(name, value); }

void PS_ClearMapVariables() { mapvars.Clear(); }
// Clears the map variables as well, whereas PS_ClearMapVariables leaves the world ones alone.
void PS_ClearWorldVariables() {
  worldvars.Clear();
  mapvars.Clear();
}

// ---- the console commands --------------------------------------------------------

namespace {

void PrintVariables(TGlobalVariablesList& store, const char* scope, const std::string& first,
                    const std::string& rest) {
  if (first.empty()) {
    PrintFormat("Please specify the names of the %s variables to display.\r\n", scope);
    return;
  }
  // Joins both arguments into one list of names, upper-cased like the stored keys.
  std::string names = UpperCaseText(TrimText(first + " " + rest));
  while (!names.empty()) {
    std::string name, tail;
    SplitTextAtChar(names, name, tail, ' ');
    name = TrimText(name);
    names = TrimText(tail);
    if (name.empty()) continue;
    int32_t i;
    // Strings are tried before integers and floats, so a name present in several types is shown
    // once, with the first type found.
    if ((i = store.IndexOfString(name)) >= 0) PrintFormat("[%s]=%s\r\n", name, store.StringValue(i));
    else if ((i = store.IndexOfInteger(name)) >= 0) PrintFormat("[%s]=%d\r\n", name, store.IntegerValue(i));
    else if ((i = store.IndexOfFloat(name)) >= 0) PrintFormat("[%s]=%2.3f\r\n", name, double(store.FloatValue(i)));
    else PrintFormat("[%s] - (undeclared %s variable)\r\n", name, scope);
  }
}

void SetVariable(TGlobalVariablesList& store, const char* scope, const std::string& name, const std::string& value) {
  if (name.empty()) {
    PrintFormat("Please specify the names of the %s variable to set.\r\n", scope);
    return;
  }
  // An empty value or one with a space goes straight to the strings, whatever type the name
  // already has.
  if (value.empty() || value.find(' ') != std::string::npos) {
    store.SetString(name, value);
    return;
  }
  const std::string key = UpperCaseText(name);
  // A name that already exists keeps its type and the text is converted to it. For a new name the
  // text decides: integer, then float, otherwise string.
  if (store.IndexOfString(key) >= 0) store.SetString(key, value);
  else if (store.IndexOfInteger(key) >= 0) store.SetInteger(key, TextToInt(value));
  else if (store.IndexOfFloat(key) >= 0) store.SetFloat(key, float(TextToFloat(value)));
  else if (IsIntegerText(value)) store.SetInteger(key, TextToInt(value));
  else if (IsFloatText(value)) store.SetFloat(key, float(TextToFloat(value)));
  else store.SetString(key, value);
}

}  // namespace

void CmdGetMapVar(const std::string& first, const std::string& rest) { PrintVariables(mapvars, "map", first, rest); }
void CmdGetWorldVar(const std::string& first, const std::string& rest) {
  PrintVariables(worldvars, "world", first, rest);
}
void CmdSetMapVar(const std::string& name, const std::string& value) {
  // Asked before anything is changed, so a refused command leaves the store as it was.
  if (D_RefusedInNetGame("set a map variable")) return;
  SetVariable(mapvars, "map", name, value);
}
void CmdSetWorldVar(const std::string& name, const std::string& value) {
  if (D_RefusedInNetGame("set a world variable")) return;
  SetVariable(worldvars, "world", name, value);
}

// Starts both stores empty and registers the four console commands that work on them.
void PS_InitVariableStores() {
  mapvars.Clear();
  worldvars.Clear();
  C_AddCmd("getworldvar", CmdGetWorldVar);
  C_AddCmd("getmapvar", CmdGetMapVar);
  C_AddCmd("setworldvar", CmdSetWorldVar);
  C_AddCmd("setmapvar", CmdSetMapVar);
}

void PS_ShutDownVariableStores() {
  mapvars.Clear();
  worldvars.Clear();
}
