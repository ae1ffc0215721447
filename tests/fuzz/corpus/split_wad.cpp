// Seeds from a WAD: every lump goes to the corpus folder of the fuzz
// targets that read its kind (told by its name, its section markers and its
// first bytes), each map becomes a WAD of its own (renamed E1M1, with the
// flats its sectors name and the texture lists), and pairs of sprites are
// written in the sprite target's own layout.
//
//   zorv_fuzz_corpus WAD OUTDIR [MAXPERTARGET]
//
// Files are named <lump>.bin; equal contents are written once per target.
// Lumps over 1 MB are left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;

// Reads a whole WAD into a list of lumps and turns it into fuzz seeds. A first pass over the list
// tracks the current section and hands single lumps to targets chosen by section, name or first
// bytes, while it also collects flats, patches, sprites and the texture lists. Later passes
// combine lumps into larger seeds: maps and GL nodes as small WADs, then the end screen, the
// textures and pairs of sprites. Every seed goes through Corpus::Add, which drops duplicates,
// applies the limits and writes the file.
struct Lump {
  std::string name;
  bytes_t data;
};

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(bytes_t& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// The length comes from strlen, so a magic can't contain a zero byte. Data too short to hold it at
// the given offset does not match.
bool StartsWith(const bytes_t& d, const char* magic, size_t at = 0) {
  const size_t n = std::strlen(magic);
  return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
}

// Writes the 12-byte header, the lump bytes in order, then the directory. Lumps of 3 and 5 bytes
// land at 12 and 15 and the directory at 20. Names are cut to eight characters or padded with
// zeros.
bytes_t MakeWad(const std::vector<Lump>& lumps) {
  bytes_t out = {'P', 'W', 'A', 'D'};
  Put32(out, uint32_t(lumps.size()));
  Put32(out, 0);
  std::vector<uint32_t> at;
  for (const Lump& l : lumps) {
    at.push_back(uint32_t(out.size()));
    out.insert(out.end(), l.data.begin(), l.data.end());
  }
  const uint32_t dir = uint32_t(out.size());
  // The directory offset at byte 8 was written as 0 and can be filled in only now that the lump
  // data has its final size.
  for (int i = 0; i < 4; i++) out[8 + size_t(i)] = uint8_t(dir >> (8 * i));
  for (size_t i = 0; i < lumps.size(); i++) {
    Put32(out, at[i]);
    Put32(out, uint32_t(lumps[i].data.size()));
    char name[8] = {};
    std::memcpy(name, lumps[i].name.data(), std::min<size_t>(8, lumps[i].name.size()));
    out.insert(out.end(), name, name + 8);
  }
  return out;
}

class Corpus {
 public:
  Corpus(fs::path dir, size_t most) : dir_(std::move(dir)), most_(most) {}
  // The limit counts distinct contents per target, and once it is reached later lumps are dropped,
  // so the order of the calls decides which seeds are kept.
  void Add(const std::string& target, const std::string& name, const bytes_t& data) {
    if (data.empty() || data.size() > (1u << 20)) return;
    auto& seen = seen_[target];
    if (seen.size() >= most_) return;
    // Contents are compared by a 64-bit hash, xor then multiply for each byte, so the lumps
    // themselves need not be kept for comparison.
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : data) h = (h ^ c) * 1099511628211ull;
    if (!seen.insert(h).second) return;
    fs::create_directories(dir_ / target);
    // Lump names may hold characters that don't belong in a file name, such as a backslash or a
    // slash. Each is replaced by an underscore, so the file stays in its target's folder.
    std::string file;
    for (char c : name) file += (std::isalnum(uint8_t(c)) || c == '_' || c == '-') ? c : '_';
    std::ofstream(dir_ / target / (file + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    written_++;
  }
  size_t Written() const { return written_; }
  // A target counts from its first lump that passes the size check.
  size_t Targets() const { return seen_.size(); }

 private:
  fs::path dir_;
  size_t most_;
  std::map<std::string, std::set<uint64_t>> seen_;
  size_t written_ = 0;
};

const char* const kMapLumps[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                 "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};

bool IsMapLump(const std::string& n) {
  for (const char* m : kMapLumps)
    if (n == m) return true;
  return false;
}

// The caller must provide eight readable bytes, unless a zero ends the name earlier. Upper case
// lets the later comparisons with fixed names work for any spelling in the WAD.
std::string Name8(const uint8_t* p) {
  std::string s;
  for (int i = 0; i < 8 && p[i]; i++) s += char(std::toupper(p[i]));
  return s;
}

// The targets of a lump by its name alone.
const std::map<std::string, std::vector<std::string>>& ByName() {
  static const std::map<std::string, std::vector<std::string>> m = {
      {"ACTORDEF", {"actordef"}}, {"DECORATE", {"actordef"}}, {"DEHACKED", {"dehacked"}},
      {"SNDINFO", {"sndinfo"}},   {"ANMINFO", {"anminfo"}},   {"VOXELDEF", {"voxeldef"}},
      {"AUTOLOAD", {"autoload"}}, {"ANIMATED", {"animated"}}, {"ANIMDEFS", {"animdefs"}},
      {"MUSINFO", {"musinfo"}},   {"FLATINFO", {"flatinfo"}}, {"LIGHTDEF", {"lightdefs"}},
      {"GLDEFS", {"lightdefs"}},  {"OBITUARY", {"obituary"}}, {"SWITCHES", {"switches"}},
      {"TEXTMAP", {"udmf"}},      {"SCRIPTS", {"map_script"}}, {"COLORMAP", {"customcolormaps"}},
  };
  return m;
}

// The targets of a lump by its first bytes.
std::vector<std::string> ByContents(const bytes_t& d) {
  // RIFF is only a container, and the kind of its contents stands at byte 8.
  if (StartsWith(d, "RIFF") && StartsWith(d, "WAVE", 8)) return {"sound_wav", "sound_wavfile", "sound_wavchunks"};
  if (StartsWith(d, "RIFF") && StartsWith(d, "RMID", 8)) return {"midi_riff"};
  if (StartsWith(d, "OggS") || StartsWith(d, "fLaC") || StartsWith(d, ".snd") || StartsWith(d, "Creative Voice File"))
    return {"sound_sndfile"};
  if (StartsWith(d, "MUS\x1A")) return {"mus"};
  if (StartsWith(d, "MThd")) return {"midi", "midi_player", "midi_stream"};
  if (StartsWith(d, "FORM") && (StartsWith(d, "XDIR", 8) || StartsWith(d, "XMID", 8))) return {"xmi"};
  if (StartsWith(d, "SCRM", 44)) return {"s3m"};
  if (StartsWith(d, "Extended Module:")) return {"xm"};
  if (StartsWith(d, "IMPM")) return {"it"};
  // The tag sits behind 1080 bytes of other data, and the size test asks for at least one byte
  // after it.
  if (d.size() > 1084 && (StartsWith(d, "M.K.", 1080) || StartsWith(d, "M!K!", 1080))) return {"mod"};
  if (StartsWith(d, "\x89PNG")) return {"png"};
  if (StartsWith(d, "\xFF\xD8\xFF")) return {"jpeg"};
  if (StartsWith(d, "BM") && d.size() > 54) return {"bmp"};
  if (StartsWith(d, "DEMO")) return {"demos"};
  // This has to come before the sound test below: a lump of 65543 bytes that starts with its size
  // less four, 0x10003, has the first bytes 3 and 0 and would be taken for a sound.
  if (StartsWith(d, "Kvxl") || (d.size() > 28 && LE32(d.data()) + 4 == d.size())) return {};
  // Two bytes are a weak sign, so this test comes last, after all the longer signatures.
  if (d.size() >= 8 && d[0] == 3 && d[1] == 0) return {"sound_classic"};
  return {};
}

// A picture in the patch layout: width and height, then a column offset
// per column inside the lump.
bool LooksLikePatch(const bytes_t& d) {
  // Twelve bytes are the header and one column offset, the smallest table possible.
  if (d.size() < 12) return false;
  const uint32_t w = uint32_t(d[0] | d[1] << 8), h = uint32_t(d[2] | d[3] << 8);
  // Also makes sure that the whole offset table lies in the lump before the loop reads it.
  if (w == 0 || h == 0 || w > 4096 || h > 4096 || 8 + size_t(w) * 4 > d.size()) return false;
  for (uint32_t c = 0; c < w; c++) {
    const uint32_t at = LE32(d.data() + 8 + c * 4);
    // A column can't start inside the table: with a width of 64 the table ends at 8 + 256, so
    // offsets below 264 are refused. What the columns hold is not checked.
    if (at < 8 + w * 4 || at >= d.size()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zorv_fuzz_corpus WAD OUTDIR [MAXPERTARGET]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const bytes_t wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that can't be opened reads as empty and ends here too.
  if (wad.size() < 12 || (!StartsWith(wad, "IWAD") && !StartsWith(wad, "PWAD"))) {
    std::fprintf(stderr, "zorv_fuzz_corpus: %s is not a WAD file\n", argv[1]);
    return 1;
  }
  const uint32_t count = LE32(wad.data() + 4), ofs = LE32(wad.data() + 8);
  // The sum is done in 64 bits, since a count of 0x10000000 times 16 would wrap to 0 in 32 bits
  // and pass.
  if (ofs < 12 || uint64_t(ofs) + uint64_t(count) * 16 > wad.size()) {
    std::fprintf(stderr, "zorv_fuzz_corpus: the directory of %s lies outside the file\n", argv[1]);
    return 1;
  }
  std::vector<Lump> lumps;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* r = wad.data() + ofs + size_t(i) * 16;
    const uint32_t pos = LE32(r), size = LE32(r + 4);
    Lump l{Name8(r + 8), {}};
    // A lump that reaches outside the file stays in the list without data. The order of the names
    // is kept for the map search, and Corpus::Add ignores the empty bytes.
    if (uint64_t(pos) + size <= wad.size()) l.data.assign(wad.begin() + pos, wad.begin() + pos + size);
    lumps.push_back(std::move(l));
  }
  Corpus corpus(argv[2], argc > 3 ? size_t(std::stoul(argv[3])) : 16);

  std::map<std::string, bytes_t> flats;
  // These pointers, like those in patches and sprites, refer to elements of lumps, so that vector
  // must not grow or be reordered from here on. If a list occurs twice, the last one is used.
  const Lump* pnames = nullptr;
  const Lump* texture1 = nullptr;
  std::vector<const Lump*> patches, sprites;
  std::string section;  // "F", "P", "S", "C" (colour maps) or ""
  for (const Lump& l : lumps) {
    const std::string& n = l.name;
    if (n.size() >= 7 && n.substr(n.size() - 6) == "_START") {
      // Only the first letter counts, so FF_START opens the same section as F_START.
      section = std::string(1, n[0]);
      continue;
    }
    if (n.size() >= 5 && n.substr(n.size() - 4) == "_END") {
      // Every end marker closes the section, whatever its letter, so lumps after an inner end
      // marker belong to no section until the next start marker.
      section.clear();
      continue;
    }
    if (n == "PNAMES") pnames = &l;
    if (n == "TEXTURE1") texture1 = &l;
    if (section == "F") flats[n] = l.data;
    if (section == "P") patches.push_back(&l);
    if (section == "S") sprites.push_back(&l);
    if (section == "C") corpus.Add("customcolormaps", n, l.data);
    if (section == "P" || section == "S") corpus.Add("patch", n, l.data);
    if (auto it = ByName().find(n); it != ByName().end())
      for (const std::string& t : it->second) corpus.Add(t, n, l.data);
    if (n.rfind("DLG", 0) == 0) corpus.Add("dialogtext", n, l.data);
    // Outside the sections nothing marks a lump as a picture, so its layout decides. Map lumps are
    // left out because their plain numbers could pass the test by chance.
    if (section.empty() && !IsMapLump(n) && LooksLikePatch(l.data)) corpus.Add("patch", n, l.data);
    // Flats, map lumps and GL lumps have no signature of their own, and their first bytes could
    // match one by accident.
    if (section != "F" && !IsMapLump(n) && n.rfind("GL_", 0) != 0)
      for (const std::string& t : ByContents(l.data)) corpus.Add(t, n, l.data);
  }

  // Maps: the marker and its ten lumps, after the lists and the flats the
  // sectors name.
  for (size_t i = 0; i + 1 < lumps.size(); i++) {
    // A map's own name can be anything, so a map is recognised by the lump that follows its
    // marker.
    if (lumps[i + 1].name != "THINGS" && lumps[i + 1].name != "TEXTMAP") continue;
    std::vector<Lump> map;
    size_t k = i + 1;
    // Takes at most eleven lumps, room for the ten of a binary map and BEHAVIOR, and stops at the
    // first name that belongs to no map, such as the next marker.
    for (; k < lumps.size() && k <= i + 11 && (IsMapLump(lumps[k].name) || lumps[k].name == "TEXTMAP" ||
                                                  lumps[k].name == "ENDMAP" || lumps[k].name == "BEHAVIOR");
         k++)
      map.push_back(lumps[k]);
    std::set<std::string> used;
    for (const Lump& m : map)
      if (m.name == "SECTORS")
        for (size_t s = 0; s + 26 <= m.data.size(); s += 26) {
          used.insert(Name8(m.data.data() + s + 4));
          used.insert(Name8(m.data.data() + s + 12));
        }
    std::vector<Lump> wadlumps;
    if (pnames) wadlumps.push_back(*pnames);
    if (texture1) wadlumps.push_back(*texture1);
    wadlumps.push_back({"F_START", {}});
    // The set holds each flat once, however many sectors use it. Flats that this WAD doesn't
    // contain are left out.
    for (const std::string& f : used)
      if (flats.count(f)) wadlumps.push_back({f, flats[f]});
    wadlumps.push_back({"F_END", {}});
    wadlumps.push_back({"E1M1", {}});
    wadlumps.insert(wadlumps.end(), map.begin(), map.end());
    const bytes_t w = MakeWad(wadlumps);
    const bool udmf = !map.empty() && map[0].name == "TEXTMAP";
    // A map that starts with TEXTMAP goes only to the two targets wad and sample_check. The file
    // is named after the original marker, although the marker inside is E1M1.
    for (const char* t : {"binary_map", "map_specials", "wad", "sample_check"})
      if (!udmf || std::string(t) == "wad" || std::string(t) == "sample_check") corpus.Add(t, lumps[i].name, w);
  }

  // GL nodes: the marker and its lumps as a WAD of their own.
  for (size_t i = 0; i < lumps.size(); i++) {
    // A GL marker is an empty lump directly before GL_VERT, which tells it apart from the GL lumps
    // that carry data.
    if (lumps[i].name.rfind("GL_", 0) != 0 || !lumps[i].data.empty() || i + 1 >= lumps.size() ||
        lumps[i + 1].name != "GL_VERT")
      continue;
    std::vector<Lump> gl = {{"GL_E1M1", {}}};
    // At most five lumps are taken, and the first name without the GL_ prefix ends the group.
    for (size_t k = i + 1; k < lumps.size() && lumps[k].name.rfind("GL_", 0) == 0 && k <= i + 5; k++)
      gl.push_back(lumps[k]);
    corpus.Add("gwa", lumps[i].name, MakeWad(gl));
  }
  // The end screen: ENDTEXT, then the font the target reads after it.
  {
    const Lump* text = nullptr;
    const Lump* font = nullptr;
    for (const Lump& l : lumps) {
      if (l.name == "ENDTEXT") text = &l;
      if (l.name == "DOSFONT") font = &l;
    }
    if (text) {
      bytes_t e = text->data;
      // Pads a short text with zeros or cuts a long one, so the font begins at byte 4000 in every
      // case.
      e.resize(4000, 0);
      if (font) e.insert(e.end(), font->data.begin(), font->data.end());
      corpus.Add("endtext", text->name, e);
    }
  }
  // Textures: a 4-byte length, TEXTURE1, then the first patch.
  if (texture1 && !patches.empty()) {
    bytes_t t;
    // The length tells where TEXTURE1 ends and the patch begins, as nothing else separates them.
    Put32(t, uint32_t(texture1->data.size()));
    t.insert(t.end(), texture1->data.begin(), texture1->data.end());
    t.insert(t.end(), patches[0]->data.begin(), patches[0]->data.end());
    corpus.Add("textures", "TEXTURE1", t);
  }
  // Sprites: two lumps a seed, each a 4-byte length, an 8-byte name and
  // its bytes.
  // The target knows the sprite names PLAY and TROO: the pictures take
  // frames of them.
  for (size_t i = 0; i + 1 < sprites.size(); i += 2) {
    bytes_t s;
    for (const Lump* l : {sprites[i], sprites[i + 1]}) {
      Put32(s, uint32_t(l->data.size()));
      char name[8] = {};
      // The first lump of a pair becomes PLAYA0 and the second TROOA1. Six characters are copied,
      // and the last two bytes of the name stay zero.
      std::memcpy(name, l == sprites[i] ? "PLAYA0" : "TROOA1", 6);
      s.insert(s.end(), name, name + 8);
      s.insert(s.end(), l->data.begin(), l->data.end());
    }
    corpus.Add("sprites", sprites[i]->name, s);
  }
  std::printf("zorv_fuzz_corpus: %zu seeds for %zu targets from %zu lumps of %s\n", corpus.Written(),
              corpus.Targets(), lumps.size(), argv[1]);
  return 0;
}
