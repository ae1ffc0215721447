#include "scripting/psi_globals.h"

#include <cmath>
#include <map>

#include "Base/d_pelkor_helpers.h"

namespace {

struct varstore_t {
  std::map<std::string, std::string> strings;
  std::map<std::string, int32_t> integers;
  std::map<std::string, float> floats;

  void Clear() {
    strings.clear();
    integers.clear();
    floats.clear();
  }
  std::string GetString(std::string_view name) const {
    auto it = strings.find(UpperCaseText(name));
    return it == strings.end() ? std::string() : it->second;
  }
  int32_t GetInteger(std::string_view name) const {
    const std::string key = UpperCaseText(name);
    auto it = integers.find(key);
    if (it != integers.end()) return it->second;
    auto f = floats.find(key);
    if (f == floats.end() || std::isnan(f->second)) return 0;
    const float r = std::nearbyint(f->second);
    if (r >= 2147483647.0f) return INT32_MAX;
    if (r <= -2147483648.0f) return INT32_MIN;
    return int32_t(r);
  }
  float GetFloat(std::string_view name) const {
    const std::string key = UpperCaseText(name);
    auto f = floats.find(key);
    if (f != floats.end()) return f->second;
    auto it = integers.find(key);
    return it == integers.end() ? 0.0f : float(it->second);
  }
};

varstore_t mapvars, worldvars;

}  // namespace

std::string GetMapString(std::string_view name) { return mapvars.GetString(name); }
std::string GetWorldString(std::string_view name) { return worldvars.GetString(name); }
int32_t GetMapInteger(std::string_view name) { return mapvars.GetInteger(name); }
int32_t GetWorldInteger(std::string_view name) { return worldvars.GetInteger(name); }
float GetMapFloat(std::string_view name) { return mapvars.GetFloat(name); }
float GetWorldFloat(std::string_view name) { return worldvars.GetFloat(name); }

void SetMapString(std::string_view name, std::string_view value) { mapvars.strings[UpperCaseText(name)] = value; }
void SetWorldString(std::string_view name, std::string_view value) {
  worldvars.strings[UpperCaseText(name)] = value;
}
void SetMapInteger(std::string_view name, int32_t value) { mapvars.integers[UpperCaseText(name)] = value; }
void SetWorldInteger(std::string_view name, int32_t value) { worldvars.integers[UpperCaseText(name)] = value; }
void SetMapFloat(std::string_view name, float value) { mapvars.floats[UpperCaseText(name)] = value; }
void SetWorldFloat(std::string_view name, float value) { worldvars.floats[UpperCaseText(name)] = value; }

void PS_ClearMapVariables() { mapvars.Clear(); }
void PS_ClearWorldVariables() {
  mapvars.Clear();
  worldvars.Clear();
}
