// The map and world variables of the scripts: named strings, integers and
// floats, one store for the current map and one that lives for the whole
// game. Names are compared upper-cased. Scripts, the actor definitions and
// the console share them; saved games keep both stores as byte blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPSPascalCompiler;
class TPSRuntimeClassImporter;
class TPSExec;

// The bucket table of a hashed name list: 8192 buckets of indexes into the
// owner list, made on first use, and the five indexes found most recently.
class THashTable {
 public:
  static constexpr uint32_t kBuckets = 8192;
  static constexpr int32_t kRecent = 5;
  static uint32_t Hash(std::string_view name);

  // Empties the buckets, binds the list and enters every index of it.
  void AssignStringList(const std::vector<std::string>* list);
  void Insert(std::string_view name, int32_t index);
  // Empties every bucket (the recent finds are checked when used).
  void Clear();
  // The index of the name in the owner list, or -1.
  int32_t Find(std::string_view name);

 private:
  bool Matches(int32_t index, std::string_view name) const;
  const std::vector<std::string>* owner_ = nullptr;
  std::array<std::unique_ptr<std::vector<int32_t>>, kBuckets> buckets_;
  std::array<int32_t, kRecent> recent_{};
  int32_t recentcount_ = 0;
};

// A list of names that finds a name through its hash table. It only grows
// at its end or is cleared.
class THashStringList {
 public:
  THashStringList() { table_.AssignStringList(&names_); }
  THashStringList(const THashStringList&) = delete;
  THashStringList& operator=(const THashStringList&) = delete;
  int32_t Add(std::string name);
  int32_t IndexOf(std::string_view name);
  void Clear();
  int32_t Count() const { return int32_t(names_.size()); }
  const std::string& Strings(int32_t i) const { return names_[size_t(i)]; }

 private:
  std::vector<std::string> names_;
  THashTable table_;
};

// One scope of variables: strings, integers and single floats, each kind a
// list of its own in the order in which its variables were first set.
class TGlobalVariablesList {
 public:
  int32_t GetInteger(std::string_view name);
  void SetInteger(std::string_view name, int32_t value) { PutInteger(name, value); }
  float GetFloat(std::string_view name);
  void SetFloat(std::string_view name, float value) { PutFloat(name, value); }
  std::string GetString(std::string_view name);
  void SetString(std::string_view name, std::string_view value) { PutString(name, value); }
  // Append without looking for an existing entry (names already upper case).
  int32_t AddString(std::string name, std::string value);
  int32_t AddInteger(std::string name, int32_t value);
  int32_t AddFloat(std::string name, float value);
  // As the Set operations; the entry's index in its list.
  int32_t PutString(std::string_view name, std::string_view value);
  int32_t PutInteger(std::string_view name, int32_t value);
  int32_t PutFloat(std::string_view name, float value);
  // The index of an upper-cased name among one kind, or -1.
  int32_t IndexOfString(std::string_view upper) { return strings_.IndexOf(upper); }
  int32_t IndexOfInteger(std::string_view upper) { return integers_.IndexOf(upper); }
  int32_t IndexOfFloat(std::string_view upper) { return floats_.IndexOf(upper); }
  const std::string& StringValue(int32_t i) const { return stringvalues_[size_t(i)]; }
  int32_t IntegerValue(int32_t i) const { return integervalues_[size_t(i)]; }
  float FloatValue(int32_t i) const { return floatvalues_[size_t(i)]; }

  void Clear();
  // The saved-game block: counts, then name and value of every entry.
  int32_t SaveSize() const;
  int32_t SaveToBuffer(uint8_t* dest) const;
  std::vector<uint8_t> SaveToBytes() const;
  // Replaces the store with the block's variables; the bytes read. A block
  // whose counts or lengths run past `size` gives -1 and leaves the store
  // as it was.
  int32_t LoadFromBuffer(const uint8_t* source, size_t size);

 private:
  THashStringList strings_, integers_, floats_;
  std::vector<std::string> stringvalues_;
  std::vector<int32_t> integervalues_;
  std::vector<float> floatvalues_;
};

// The two stores.
TGlobalVariablesList& PS_MapVariables();
TGlobalVariablesList& PS_WorldVariables();

std::string GetMapString(std::string_view name);
std::string GetWorldString(std::string_view name);
// The integer variable; else the float variable of that name rounded
// (halves to even); else 0.
int32_t GetMapInteger(std::string_view name);
int32_t GetWorldInteger(std::string_view name);
// The float variable; else the integer variable converted; else 0.
float GetMapFloat(std::string_view name);
float GetWorldFloat(std::string_view name);

void SetMapString(std::string_view name, std::string_view value);
void SetWorldString(std::string_view name, std::string_view value);
void SetMapInteger(std::string_view name, int32_t value);
void SetWorldInteger(std::string_view name, int32_t value);
void SetMapFloat(std::string_view name, float value);
void SetWorldFloat(std::string_view name, float value);

// Forgets the map's variables (a new map) or every variable (a new game).
void PS_ClearMapVariables();
void PS_ClearWorldVariables();

// Empty stores and the console commands "getworldvar", "getmapvar",
// "setworldvar" and "setmapvar".
void PS_InitVariableStores();
void PS_ShutDownVariableStores();
void CmdGetMapVar(const std::string& first, const std::string& rest);
void CmdGetWorldVar(const std::string& first, const std::string& rest);
void CmdSetMapVar(const std::string& name, const std::string& value);
void CmdSetWorldVar(const std::string& name, const std::string& value);
