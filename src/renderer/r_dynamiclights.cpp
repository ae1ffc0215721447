/*
 * Reads light definition texts into one list, ties the lights to the states that show given sprite
 * frames, and works out each light's current colour, size and offset for the level time. A text is
 * preprocessed and then read twice: a token pass appends the definitions and, if it met an OBJECT
 * token, a line pass adds pairs of type and light index to the states. Those pairs point into the
 * list by index, so list and bindings are emptied together. R_CalcDynamicLight keeps its results
 * in the definition and draws on one shared random index, so random lights depend on the order of
 * calls.
 */
#include "renderer/r_dynamiclights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "Base/sc_engine.h"
#include "resources/sc_preprocess.h"
#include "play/p_tick.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

bool lightdefinitionsfound = false;
int32_t lightrandomindex = 0;
float lightdefunitdivisor = 1.0f;

namespace {

// Entries are appended or all cleared together, not removed singly, because the states refer to
// them by index.
std::vector<lightdef_t> lights;

// Room for 32 definitions at first, then a quarter more each time the list
// is full.
void GrowLights() {
  // The capacity runs 32, 40, 50, 62 and so on. Growing moves the elements, so a pointer from
  // R_DynamicLight must not be kept across an addition.
  if (lights.size() < lights.capacity()) return;
  const size_t cap = lights.capacity();
  lights.reserve(cap < 32 ? 32 : cap + cap / 4);
}

int32_t LightRandom() { return M_RandomWithIndex(lightrandomindex); }

bool Is(const std::string& token, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (token == n) return true;
  return false;
}

// 65536 * 35 / f, clamped to the 32-bit range with a warning naming the line.
int32_t IntervalOf(float f, const std::string& text, int32_t line) {
  // An f of 1 gives 2293760, which PeriodFraction treats as a period of 35 tics; 2 gives half
  // that. Values below about 0.00107 exceed the 32-bit maximum. The callers pass only f above 0,
  // so there is no division by zero and no negative result.
  const double v = std::nearbyint(65536.0 * 35.0 / double(f));
  if (v > double(std::numeric_limits<int32_t>::max())) {
    I_Warning("SC_ParceDynamicLight(): Interval %s out of range at line %d, clamped\r\n", text, line);
    return std::numeric_limits<int32_t>::max();
  }
  return int32_t(v);
}

// round(f * 255) clamped to 0..255 (a value that is no number gives 0).
int32_t ChanceOf(float f, const std::string& text, int32_t line) {
  // A NaN would pass through the clamp below unchanged, and converting it to an integer is
  // undefined, so it is caught first.
  if (std::isnan(f)) {
    I_Warning("SC_ParceDynamicLight(): Chance %s out of range at line %d, clamped\r\n", text, line);
    return 0;
  }
  return int32_t(std::clamp(std::nearbyint(double(f) * 255.0), 0.0, 255.0));
}

// A colour channel as read; a value that is not finite becomes 0 with a
// warning, so that no later conversion meets it.
float FiniteOf(float f, const std::string& text, int32_t line) {
  if (std::isfinite(f)) return f;
  I_Warning("SC_ParceDynamicLight(): Value %s out of range at line %d, clamped\r\n", text, line);
  return 0;
}

class TLightParser {
 public:
  explicit TLightParser(const std::string& text) : sc(text) {}

  // Pass 1; true when an OBJECT token asks for pass 2.
  bool Definitions() {
    bool objects = false;
    // Tokens that start no definition are skipped, which is how the lines inside OBJECT blocks
    // pass by here; Bindings reads them from the text again.
    while (sc.GetString()) {
      const std::string token = UpperCaseText(sc.Token);
      if (token == "POINTLIGHT")
        Definition(lk_point);
      else if (Is(token, {"FLICKERLIGHT", "FLICKERLIGHT2"}))
        Definition(lk_flicker);
      else if (token == "PULSELIGHT")
        Definition(lk_pulse);
      else if (token == "OBJECT")
        objects = true;
      if (stopped) break;
    }
    return objects;
  }

 private:
  void Definition(uint8_t kind) {
    lightdef_t def;
    def.kind = kind;
    def.lasttic = -1;
    // The draws are separate statements because the order of two calls inside one expression is
    // unspecified, and a swap would change the phase. They come before the name is read, so a
    // definition cut short still advances the random index.
    const int32_t r1 = LightRandom();
    const int32_t r2 = LightRandom();
    def.phase = r1 * 256 + r2;
    if (!sc.GetString()) {
      I_Warning("SC_ParceDynamicLight(): Token expected at line %d\r\n", sc.Line);
      stopped = true;
      return;
    }
    def.name = UpperCaseText(sc.Token).substr(0, LIGHTNAMESIZE);
    while (sc.GetString()) {
      if (!Property(def, UpperCaseText(sc.Token))) {
        // The token that ended this definition is handed back, since it may be the keyword that
        // starts the next one.
        sc.UnGet();
        break;
      }
    }
    // This also runs when no property followed the name; the light then keeps the defaults of the
    // struct.
    R_AddDynamicLight(def);
  }

  bool Floats(float* out, int n) {
    for (int i = 0; i < n; i++) {
      if (!sc.GetFloat()) return false;
      out[i] = FiniteOf(sc.FloatNumber, sc.Token, sc.Line);
    }
    return true;
  }
  // Lengths: integers in map units, stored in the program's units.
  bool Lengths(float* out, int n) {
    for (int i = 0; i < n; i++) {
      if (!sc.GetInteger()) return false;
      // With a divisor of 128, a size of 64 in the text is stored as 0.5.
      out[i] = float(double(sc.Number) / double(lightdefunitdivisor));
    }
    return true;
  }
  bool Float(float& out) {
    if (!sc.GetFloat()) return false;
    out = sc.FloatNumber;
    return true;
  }

  // Returns true for a known key even when its values cannot be read. Values are gathered in v or
  // f first, so in that case the field keeps what it had. False means the key is no property and
  // ends the definition.
  bool Property(lightdef_t& d, const std::string& key) {
    float v[3];
    float f = 0;
    if (Is(key, {"COLOR", "COLOR1", "PRIMARYCOLOR"})) {
      // The primary colour also fills the secondary one, so a text that gives both must name the
      // primary first, or the secondary is overwritten. Sizes and offsets below follow the same
      // rule.
      if (Floats(v, 3)) std::copy(v, v + 3, d.color1), std::copy(v, v + 3, d.color2);
    } else if (Is(key, {"COLOR2", "SECONDARYCOLOR"})) {
      if (Floats(v, 3)) std::copy(v, v + 3, d.color2);
    } else if (Is(key, {"SIZE", "SIZE1", "PRIMARYSIZE"})) {
      if (Lengths(v, 1)) d.size1 = d.size2 = v[0];
    } else if (Is(key, {"SIZE2", "SECONDARYSIZE"})) {
      if (Lengths(v, 1)) d.size2 = v[0];
    } else if (key == "INTERVAL") {
      // The test f > 0 keeps zero, negative and NaN values away from the division and leaves the
      // interval as it was.
      if (Float(f) && f > 0) d.interval = IntervalOf(f, sc.Token, sc.Line);
    } else if (key == "COLORINTERVAL") {
      if (Float(f) && f > 0) d.colorinterval = IntervalOf(f, sc.Token, sc.Line);
    } else if (key == "CHANCE") {
      if (Float(f)) d.chance = ChanceOf(f, sc.Token, sc.Line);
    } else if (key == "COLORCHANCE") {
      if (Float(f)) d.colorchance = ChanceOf(f, sc.Token, sc.Line);
    } else if (Is(key, {"OFFSET", "OFFSET1", "PRIMARYOFFSET"})) {
      if (Lengths(v, 3)) std::copy(v, v + 3, d.offset1), std::copy(v, v + 3, d.offset2);
    } else if (Is(key, {"OFFSET2", "SECONDARYOFFSET"})) {
      if (Lengths(v, 3)) std::copy(v, v + 3, d.offset2);
    } else if (key == "RANDOMOFFSET") {
      d.randomoffset = 1;
    } else {
      return false;
    }
    return true;
  }

  TScriptEngine sc;
  bool stopped = false;
};

// The words of a line: runs between blanks and the separators ( ) , { };
// a double-quoted run is one word; "//" ends the line.
std::vector<std::string> Words(const std::string& line) {
  // For example, FRAME TROOA { LIGHT "IMP 1" } gives the words FRAME, TROOA, LIGHT and IMP 1.
  std::vector<std::string> out;
  const auto separator = [](char c) {
    return uint8_t(c) <= 32 || c == '(' || c == ')' || c == ',' || c == '{' || c == '}';
  };
  size_t i = 0;
  while (i < line.size()) {
    if (separator(line[i])) {
      i++;
      continue;
    }
    if (line.compare(i, 2, "//") == 0) break;
    std::string w;
    if (line[i] == '"') {
      // Separators and "//" are plain text inside quotes. Without a closing quote the word runs to
      // the end of the line, and an empty pair of quotes still yields an empty word.
      for (i++; i < line.size() && line[i] != '"'; i++) w += line[i];
      i++;
    } else {
      for (; i < line.size() && !separator(line[i]) && line.compare(i, 2, "//") != 0; i++) w += line[i];
    }
    out.push_back(w);
  }
  return out;
}

int32_t SpriteOfName(const std::string& name) {
  if (name.size() < 4) return -1;
  const int32_t packed = Info_PackSpriteName(name.substr(0, 4));
  for (int32_t i = 0; i < numspritenames; i++)
    if (spritenames[i] == packed) return i;
  return -1;
}

// Pass 2: the OBJECT and FRAME lines bind lights to states.
void Bindings(const std::string& text) {
  std::unique_ptr<TKStringList> lines(new TKStringList);
  lines->SetTextStr(text);
  // A negative type means no particular object: it holds before the first OBJECT line, after
  // OBJECT -1 and after an unknown name.
  int32_t type = -1;
  std::string typename_;
  // States touched by this text: their earlier pairs for a type go once.
  std::set<int32_t> touched;
  for (int32_t i = 0; i < lines->GetCount(); i++) {
    const int32_t lineno = i + 1;
    const std::string line = UpperCaseText(TrimText(lines->Get(i)));
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "OBJECT") {
      const std::string name = w.size() > 1 ? w[1] : std::string();
      typename_ = name;
      type = name == "-1" ? -1 : Info_GetMobjNumForName(name);
      if (name != "-1" && type < 0)
        I_Warning("SC_ParceDynamicLight(): Unknown object \"%s\" at line %d\r\n", name, lineno);
      continue;
    }
    if (w[0] != "FRAME") continue;
    const std::string frame = w.size() > 1 ? w[1] : std::string();
    const std::string third = w.size() > 2 ? w[2] : std::string();
    if (third != "LIGHT") {
      I_Warning("SC_ParceDynamicLight(): Unknown token %s at line %d\r\n", third, lineno);
      continue;
    }
    const std::string lightname = w.size() > 3 ? w[3] : std::string();
    // Pass 1 has already read the whole text, so a FRAME line may name a light that is defined
    // further down.
    const int32_t light = R_FindDynamicLight(lightname);
    if (light < 0) {
      I_Warning("SC_ParceDynamicLight(): Unknown light %s at line %d\r\n", lightname, lineno);
      continue;
    }
    const int32_t sprite = SpriteOfName(frame);
    if (sprite < 0) {
      I_Warning("SC_ParceDynamicLight(): Unknown sprite %s at line %d\r\n", frame, lineno);
      continue;
    }
    // TROOB gives frame 1. A bare four-letter name gives -1, and a negative number lets every
    // frame of the sprite match.
    const int32_t framenum = frame.size() >= 5 ? int32_t(uint8_t(frame[4])) - 'A' : -1;
    const auto matches = [&](int32_t st) {
      return st >= 0 && st < numstates && states[st].sprite == sprite &&
             (framenum < 0 || (states[st].frame & FF_FRAMEMASK) == framenum);
    };
    std::vector<int32_t> found;
    {
      std::unique_ptr<TKNumberList> own(Info_GetMobjStateList(type));
      for (int32_t k = 0; k < own->Count(); k++)
        if (matches(own->Get(k))) found.push_back(own->Get(k));
    }
    // If the object has no matching state of its own, all states showing that sprite frame are
    // taken, and the pair still carries the object's type.
    if (found.empty())
      for (int32_t st = 0; st < numstates; st++)
        if (matches(st)) found.push_back(st);
    if (found.empty()) {
      if (type < 0)
        I_Warning("SC_ParceDynamicLight(): Can not determine light owner, line %d: \"%s\",\r\n", lineno, line);
      else
        I_Warning("SC_ParceDynamicLight(): Can not determine light for object \"%s\", line %d: \"%s\",\r\n",
                  typename_, lineno, line);
      continue;
    }
    for (int32_t st : found) {
      state_t& s = states[st];
      // The first time this text touches a state, pairs left there by earlier texts for the same
      // type are dropped, so a later text replaces them. Further touches only add, so two FRAME
      // lines can give one state two lights.
      if (touched.insert(st).second) {
        if (!s.dynamiclights) {
          s.dynamiclights = new T2DNumberList;
        } else if (type >= 0) {
          // Runs backwards because a deletion shifts the pairs after it.
          for (int32_t k = s.dynamiclights->Count() - 1; k >= 0; k--)
            if (s.dynamiclights->Get(k).x == type) s.dynamiclights->Delete(k);
        }
      }
      s.dynamiclights->Add(type, light);
    }
  }
}

void ListText(const std::string& text) {
  PrintText("--------\r\n");
  PrintText("SC_ParceDynamicLight(): Parsing light definitions\r\n");
  std::unique_ptr<TKStringList> lines(new TKStringList);
  lines->SetTextStr(text);
  for (int32_t i = 0; i < lines->GetCount(); i++) {
    std::string n = std::to_string(i + 1);
    if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
    PrintFormat("%s: %s\r\n", n, lines->Get(i));
  }
  PrintText("--------\r\n");
}

void FreeBindings() {
  if (!states) return;
  for (int32_t st = 0; st < numstates; st++) {
    delete states[st].dynamiclights;
    // The null lets Bindings create a fresh list later and makes a repeated call harmless.
    states[st].dynamiclights = nullptr;
  }
}

}  // namespace

int32_t R_NumDynamicLights() { return int32_t(lights.size()); }

lightdef_t* R_DynamicLight(int32_t index) {
  return index >= 0 && index < R_NumDynamicLights() ? &lights[size_t(index)] : nullptr;
}

void SC_ParceDynamicLight(const std::string& text) {
  // The listing shows the same text that is parsed, so its line numbers agree with those Bindings
  // puts in its warnings.
  if (devparm) ListText(text);
  if (TLightParser(text).Definitions()) Bindings(text);
}

void SC_ParseDynamicLightText(const std::string& text) { SC_ParceDynamicLight(SC_Preprocess(text, false)); }

int32_t R_AddDynamicLight(const lightdef_t& def) {
  // This may move the list before def is copied, so def must not refer to an element of the list
  // itself.
  GrowLights();
  lights.push_back(def);
  lights.back().name = UpperCaseText(def.name);
  return int32_t(lights.size()) - 1;
}

int32_t R_FindDynamicLight(std::string_view name) {
  const std::string key = UpperCaseText(name);
  // Searching from the end lets a redefinition hide the older light of the same name, while states
  // bound earlier keep the older index.
  for (int32_t i = R_NumDynamicLights() - 1; i >= 0; i--)
    if (lights[size_t(i)].name == key) return i;
  return -1;
}

void R_LoadDynamicLightDefinitions() {
  const auto parse = [](const std::string& text) {
    // Set even if the text turns out to define nothing.
    lightdefinitionsfound = true;
    SC_ParseDynamicLightText(text);
  };
  const auto lumps = [&](const char* name) {
    // Every lump of that name is parsed, lowest number first, so on a clash of names the later
    // lump wins.
    for (int32_t i = 0; i < W_NumLumps(); i++)
      if (char8tostring(W_GetNameForNum(i)) == name) {
        TTextSource source(W_LumpSourceName(i));
        parse(W_TextLumpNum(i));
      }
  };
  lumps("LIGHTDEF");
  if (gldefs_as_lightdef) lumps("GLDEFS");
  // Pack entries follow the lumps, so their definitions win over those of the same name from
  // lumps.
  PAK_ForEachEntryText("LIGHTDEF", parse);
  PAK_ForEachEntryText("LIGHTDEF.txt", parse);
  if (gldefs_as_lightdef) {
    PAK_ForEachEntryText("GLDEFS", parse);
    PAK_ForEachEntryText("GLDEFS.txt", parse);
  }
}

void R_ClearDynamicLightDefinitions() {
  FreeBindings();
  lights.clear();
  lightdefinitionsfound = false;
}

// Unlike R_ClearDynamicLightDefinitions, this leaves lightdefinitionsfound as it stands.
void R_FreeDynamicLightDefinitions() {
  FreeBindings();
  lights.clear();
  lights.shrink_to_fit();
}

namespace {

// The 16.16 position within the current period of an interval: the light's
// phase offsets the start.
uint32_t PeriodFraction(const lightdef_t& d, int32_t interval, int32_t T) {
  // Time is counted in 65536ths of a tic and the 16-bit phase adds less than one tic. With
  // interval 2293760 and phase 0, T = 7 gives 13107, a fifth of the period, and T = 21 gives
  // 39321. A level time up to the 32-bit signed maximum does not overflow the shift. The interval
  // must be at least 1.
  const uint64_t q = ((uint64_t(uint32_t(d.phase)) + uint64_t(uint32_t(T)) * 65536u) << 16) / uint64_t(interval);
  return uint32_t(q & 0xFFFF);
}

// Flicker: the primary half of each period, then the secondary half.
bool FlickerPrimary(const lightdef_t& d, int32_t interval, int32_t T) {
  return PeriodFraction(d, interval, T) < 0x8000;
}

// Pulse: the weight of the primary value, rising from 0 to 1 over the first
// half of a period and falling back over the second.
float PulseWeight(const lightdef_t& d, int32_t interval, int32_t T) {
  const uint32_t f = PeriodFraction(d, interval, T);
  // A fraction of 13107 gives 0.4 and 39321 gives about 0.8; the peak of 1 is at 0x8000.
  return float(f < 0x8000 ? f : 0x10000 - f) / 32768.0f;
}

void PickColor(lightdef_t& d, bool primary) {
  std::copy(primary ? d.color1 : d.color2, (primary ? d.color1 : d.color2) + 3, d.color);
}

// Chance, else alternation with the interval, else the primary value.
bool ChoosePrimary(lightdef_t& d, int32_t chance, int32_t interval, int32_t T) {
  // A chance takes precedence over an interval and uses up one random draw; the other two cases
  // draw nothing.
  if (chance >= 1) return LightRandom() < chance;
  if (interval >= 1) return FlickerPrimary(d, interval, T);
  return true;
}

void UpdateOffset(lightdef_t& d, bool first) {
  if (d.randomoffset) {
    for (int i = 0; i < 3; i++) {
      const float v = float(LightRandom());
      // Each axis has its own draw. With offsets 10 and 20, a draw of 51 gives (510 + 4080) / 255
      // = 18; 255 gives the first offset and 0 the second.
      d.offset[i] = (v * d.offset1[i] + (255.0f - v) * d.offset2[i]) / 255.0f;
    }
  } else if (first) {
    std::copy(d.offset1, d.offset1 + 3, d.offset);
  }
}

}  // namespace

const lightdef_t* R_CalcDynamicLight(int32_t index) {
  lightdef_t* dp = R_DynamicLight(index);
  if (!dp) return nullptr;
  lightdef_t& d = *dp;
  d.used = 0;
  const int32_t T = leveltime;
  const bool first = d.lasttic == -1;
  switch (d.kind) {
    case lk_flicker: {
      // A flicker light changes at most once per 35 tics. Returning here before any draw keeps
      // repeated calls in that span identical and leaves the random index alone.
      if (T / 35 == d.lasttic) return dp;
      PickColor(d, ChoosePrimary(d, d.colorchance, d.colorinterval, T));
      // Colour and size are chosen separately, so a light can show its primary colour with its
      // secondary size.
      d.size = ChoosePrimary(d, d.chance, d.interval, T) ? d.size1 : d.size2;
      UpdateOffset(d, first);
      d.lasttic = T / 35;
      break;
    }
    case lk_pulse: {
      // The test is for equality, so a level time that has gone back also leads to new values.
      if (T == d.lasttic) return dp;
      if (d.colorinterval >= 1) {
        const float g = PulseWeight(d, d.colorinterval, T);
        for (int i = 0; i < 3; i++) d.color[i] = g * d.color1[i] + (1 - g) * d.color2[i];
      } else {
        PickColor(d, d.colorchance >= 1 ? LightRandom() < d.colorchance : true);
      }
      if (d.interval >= 1) {
        const float g = PulseWeight(d, d.interval, T);
        d.size = g * d.size1 + (1 - g) * d.size2;
      } else {
        // Without a chance the test stops before the draw and the primary size is used.
        d.size = d.chance >= 1 && LightRandom() >= d.chance ? d.size2 : d.size1;
      }
      UpdateOffset(d, first);
      d.lasttic = T;
      break;
    }
    default: {
      // A point light's colour and size do not change, so they are copied once; a random offset is
      // drawn anew whenever the tic differs.
      if (first) {
        std::copy(d.color1, d.color1 + 3, d.color);
        d.size = d.size1;
        UpdateOffset(d, true);
      } else if (T != d.lasttic && d.randomoffset) {
        UpdateOffset(d, false);
      }
      d.lasttic = T;
      break;
    }
  }
  return dp;
}

void R_LightBoostFactorCommand(const std::string& parm, void (*rebuild)()) {
  if (!parm.empty()) {
    // The current setting is the fallback value, so falling back counts as no change, with no
    // message and no rebuild.
    const int32_t v = TextToIntDef(parm, lightboostfactor);
    if (v != lightboostfactor) {
      if (v < 16 || v > 1024) {
        PrintText(FormatText("Please specify a value in range [%d..%d]\r\n", 16, 1024));
      } else {
        // Stored before the call so that rebuild sees the new value.
        lightboostfactor = v;
        rebuild();
      }
    }
  }
  PrintText(FormatText("Current setting: lightboostfactor = %d\r\n", lightboostfactor));
}
