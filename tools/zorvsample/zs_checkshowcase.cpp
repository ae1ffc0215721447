// The check of the feature area's lumps: the pack entries of PK3ENTRY, the
// voxel models of VOXELDEF, the models and skins of MODELDEF, the lights and
// their bindings of LIGHTDEF, and the map script.
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "Base/d_pelkor_helpers.h"
#include "resources/vx_voxelmodel.h"
#include "resources/w_wad.h"
#include "zs_check.h"
#include "zs_content.h"

namespace {

std::vector<uint8_t> ReadLump(int32_t n) {
  std::vector<uint8_t> out(size_t(std::max(W_LumpLength(n), 0)));
  if (!out.empty()) W_ReadLump(n, out.data());
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

// The words of a definition text, without its comments; braces are words
// of their own.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    std::string word;
    for (const char c : line + " ") {
      if (std::isspace(uint8_t(c)) || c == '{' || c == '}' || c == '=') {
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (c == '{' || c == '}' || c == '=') words.push_back(std::string(1, c));
      } else {
        word += c;
      }
    }
  }
  return words;
}

// The text of the lump of that name ("" when none).
std::string LumpText(const std::string& name) {
  const int32_t n = W_CheckNumForName(name, uint32_t(0));
  if (n < 0) return "";
  const std::vector<uint8_t> data = ReadLump(n);
  return std::string(data.begin(), data.end());
}

struct cellcount_t : voxelsink_t {
  int32_t cells = 0;
  void Begin(int32_t) override {}
  void Set(int32_t, int32_t, int32_t, uint32_t) override { cells++; }
};

int32_t Int(const std::vector<uint8_t>& v, size_t at) {
  return int32_t(uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24);
}
int32_t Short(const std::vector<uint8_t>& v, size_t at) { return v[at] | v[at + 1] << 8; }

// The MD2 file's header, tables and frames inside the lump, and every
// triangle's vertex and texture-coordinate indexes inside their tables;
// "" when sound.
std::string Md2Problem(const std::vector<uint8_t>& m) {
  if (m.size() < 68 || Int(m, 0) != 0x32504449 || Int(m, 4) != 8) return "is no MD2 model (version 8)";
  const int32_t framesize = Int(m, 16), verts = Int(m, 24), st = Int(m, 28), tris = Int(m, 32), frames = Int(m, 40);
  const int32_t ofsst = Int(m, 48), ofstris = Int(m, 52), ofsframes = Int(m, 56);
  if (verts < 3 || st < 1 || tris < 1 || frames < 1) return "has no vertices, triangles or frames";
  if (framesize != 40 + 4 * verts) return "has a frame size that does not fit its vertices";
  const int64_t size = int64_t(m.size());
  if (ofsst < 68 || ofsst + int64_t(st) * 4 > size || ofstris < 68 || ofstris + int64_t(tris) * 12 > size ||
      ofsframes < 68 || ofsframes + int64_t(frames) * framesize > size)
    return "has tables outside the file";
  for (int32_t t = 0; t < tris; t++)
    for (int32_t k = 0; k < 6; k++) {
      const int32_t index = Short(m, size_t(ofstris) + size_t(t) * 12 + size_t(k) * 2);
      if (index >= (k < 3 ? verts : st)) return "has triangle " + std::to_string(t) + " naming a missing index";
    }
  return "";
}

// An uncompressed true-colour TGA of the stated size inside the lump.
bool IsTga(const std::vector<uint8_t>& t) {
  if (t.size() < 18 || t[2] != 2 || (t[16] != 24 && t[16] != 32)) return false;
  const int64_t w = Short(t, 12), h = Short(t, 14);
  return w > 0 && h > 0 && int64_t(t.size()) >= 18 + t[0] + w * h * (t[16] / 8);
}

}  // namespace

void ZS_CheckShowcase(const std::string& filename, std::vector<std::string>& problems) {
  auto problem = [&](const std::string& text) { problems.push_back(filename + ": " + text); };

  // Pack entries: each names a lump of the WAD that holds data.
  std::set<std::string> entries;
  std::vector<std::pair<std::string, std::string>> mapping;
  {
    const std::vector<std::string> w = Words(LumpText("PK3ENTRY"));
    for (size_t i = 0; i + 2 < w.size(); i++)
      if (w[i + 1] == "=") mapping.push_back({Upper(w[i]), w[i + 2]});
    if (mapping.empty()) problem("PK3ENTRY names no pack entries");
    for (const auto& [lump, entry] : mapping) {
      const int32_t n = W_CheckNumForName(lump, uint32_t(0));
      if (n < 0 || W_LumpLength(n) <= 0)
        problem("PK3ENTRY names lump " + lump + " for " + entry + ", which the WAD does not hold");
      else
        entries.insert(Upper(entry));
    }
  }
  auto entrylump = [&](const std::string& entry) -> int32_t {
    for (const auto& [lump, name] : mapping)
      if (Upper(name) == Upper(entry)) return W_CheckNumForName(lump, uint32_t(0));
    return -1;
  };

  // The actors and sprites the definitions may name.
  std::set<std::string> actors;
  {
    std::istringstream in(ZS_ActordefText());
    for (std::string word, name; in >> word;)
      if (Upper(word) == "ACTOR" && in >> name) actors.insert(Upper(name));
  }
  auto spriteframe = [](const std::string& prefix) {
    for (int32_t i = 0; i < W_NumLumps(); i++) {
      const std::string n = char8tostring(W_GetNameForNum(i));
      if (n.size() >= prefix.size() && Upper(n.substr(0, prefix.size())) == Upper(prefix) &&
          W_CheckNumForName(n, NS_SPRITES) == i)
        return true;
    }
    return false;
  };

  // VOXELDEF: the model is a lump between VX_START and VX_END that the
  // engine's reader takes, with cells; the sprite it replaces exists.
  {
    const std::vector<std::string> w = Words(LumpText("VOXELDEF"));
    if (w.empty()) problem("VOXELDEF is missing or empty");
    for (size_t i = 0; i < w.size(); i++) {
      if (Upper(w[i]) == "VOXELDEF" && i + 1 < w.size()) {
        std::string base = Upper(w[i + 1]);
        base = base.substr(0, base.find('.'));
        const int32_t n = W_CheckNumForName(base, NS_VOXELS);
        if (n < 0) {
          problem("VOXELDEF names " + w[i + 1] + ", which is no lump between VX_START and VX_END");
          continue;
        }
        const std::vector<uint8_t> data = ReadLump(n);
        cellcount_t sink;
        if (!VX_ParseKVX(w[i + 1], std::string(data.begin(), data.end()), sink, "", false) || sink.cells == 0)
          problem("voxel model " + base + " does not read as a KVX model with cells");
      }
      if (Upper(w[i]) == "SPRITE" && i + 1 < w.size() && !spriteframe(w[i + 1]))
        problem("VOXELDEF replaces sprite " + w[i + 1] + ", which has no frames");
    }
  }

  // MODELDEF: the state is an actor's, the model and its skin are pack
  // entries, the model is sound and the skin a picture.
  {
    const std::vector<std::string> w = Words(LumpText("MODELDEF"));
    if (w.empty()) problem("MODELDEF is missing or empty");
    for (size_t i = 0; i + 1 < w.size(); i++) {
      const std::string key = Upper(w[i]), value = w[i + 1];
      if (key == "STATE") {
        std::string actor = Upper(value).substr(0, std::min<size_t>(value.size(), 2)) == "S_" ? Upper(value.substr(2))
                                                                                              : "";
        while (!actor.empty() && std::isdigit(uint8_t(actor.back()))) actor.pop_back();
        if (actors.count(actor) == 0) problem("MODELDEF names state " + value + " of no actor of ACTORDEF");
      } else if (key == "MODEL" || key == "TEXTURE") {
        const int32_t n = entrylump(value);
        if (n < 0) {
          problem("MODELDEF names " + value + ", which is no pack entry");
          continue;
        }
        const std::vector<uint8_t> data = ReadLump(n);
        if (key == "MODEL") {
          const std::string bad = Md2Problem(data);
          if (!bad.empty()) problem("model " + value + " " + bad);
        } else if (!IsTga(data)) {
          problem("model skin " + value + " is no uncompressed TGA picture");
        }
      }
    }
  }

  // LIGHTDEF: every bound light is defined, every object an actor, every
  // frame a sprite frame of the WAD.
  {
    const std::vector<std::string> w = Words(LumpText("LIGHTDEF"));
    if (w.empty()) problem("LIGHTDEF is missing or empty");
    std::set<std::string> lights, bound;
    for (size_t i = 0; i + 1 < w.size(); i++) {
      const std::string key = Upper(w[i]), value = w[i + 1];
      if (key == "POINTLIGHT" || key == "FLICKERLIGHT" || key == "FLICKERLIGHT2" || key == "PULSELIGHT")
        lights.insert(Upper(value));
      else if (key == "OBJECT" && actors.count(Upper(value)) == 0)
        problem("LIGHTDEF binds lights to " + value + ", which is no actor of ACTORDEF");
      else if (key == "FRAME" && !spriteframe(value))
        problem("LIGHTDEF binds a light to frame " + value + ", which no sprite lump has");
      else if (key == "LIGHT")
        bound.insert(Upper(value));
    }
    if (bound.empty()) problem("LIGHTDEF binds no light to a frame");
    for (const std::string& l : bound)
      if (lights.count(l) == 0) problem("LIGHTDEF binds light " + l + ", which it does not define");
  }

  // Map scripts: a pack entry MAP.phscript names a map of the WAD.
  bool script = false;
  for (const std::string& e : entries) {
    const size_t dot = e.rfind(".PHSCRIPT");
    if (dot == std::string::npos || dot + 9 != e.size()) continue;
    script = true;
    if (W_CheckNumForName(e.substr(0, dot), uint32_t(0)) < 0)
      problem("the map script " + e + " names a map the WAD does not hold");
  }
  if (!script) problem("no pack entry holds a map script");
}
