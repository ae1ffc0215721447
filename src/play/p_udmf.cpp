/*
 * Converts a UDMF text map into the binary map lumps and adds them to the running game as a PWAD.
 * P_TranslateUDMFMap drives it: it reads the TEXTMAP lump, has LoadFromString parse it, writes the
 * result through SaveWADToFile and loads that file. The parser first rewrites the text with
 * PrepareText, then appends one fixed-size entry per block to the byte array of its kind and
 * patches fields in place as keys arrive. A number out of range stops the parse and leaves its
 * message in the fault string, while odd syntax only gives a warning.
 */
#include "play/p_udmf.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_crc32.h"
#include "Base/sc_engine.h"
#include "platform/i_path.h"
#include "resources/w_wad.h"

namespace {

// The ranges a value must fit: a signed 16-bit field, an unsigned one, or
// one that the binary format reads either way (numbers, specials, tags).
enum range_t { R_SIGNED, R_UNSIGNED, R_EITHER };

// R_EITHER spans both readings because they share bit patterns: -1 and 65535 are both stored as FF
// FF.
bool Fits(int64_t v, range_t r) {
  switch (r) {
    case R_SIGNED: return v >= -32768 && v <= 32767;
    case R_UNSIGNED: return v >= 0 && v <= 65535;
    default: return v >= -32768 && v <= 65535;
  }
}

// Overwrites two bytes, low byte first, so the entry must already have been resized to hold them.
// Example: 160 becomes A0 00.
void Put16(std::vector<uint8_t>& out, size_t at, int64_t v) {
  out[at] = uint8_t(v & 0xFF);
  out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// Fills all eight bytes, with zeros after a short name; a name of eight characters has no
// terminator.
void PutName(std::vector<uint8_t>& out, size_t at, const std::string& name) {
  for (size_t i = 0; i < 8; i++) out[at + i] = i < name.size() ? uint8_t(name[i]) : 0;
}

// Unlike Put16 this appends. The cast to unsigned keeps the shifts well defined for a negative
// value.
void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t((uint32_t(v) >> (8 * i)) & 0xFF));
}

// Reads the values of one block. It holds references to the scanner and to the manager's fault
// string, so it must not outlive either; index counts from 0 within the block's kind.
struct reader_t {
  TScriptEngine& sc;
  std::string& fault;
  const char* block;
  int32_t index;

  bool Bad() const { return !fault.empty(); }

  // A number key rounded (floats ties to even) and checked against the
  // field's range; false when it does not fit.
  bool Number(const std::string& key, bool isfloat, range_t range, int64_t& out) {
    int64_t v;
    if (isfloat) {
      // A missing number is not a fault: out stays untouched and the result is true, which the
      // caller detects by its own start value.
      if (!sc.MustGetFloat()) return true;
      const double f = std::nearbyint(double(sc.FloatNumber));
      // Written as a negated test so that NaN fails too, and made before the cast, which is
      // undefined for a double too large for the integer.
      if (!(f >= -2147483648.0 && f <= 2147483647.0)) {
        fault = FormatText("%s %d: %s = %s out of range", std::string(block), index, key, std::string(sc.Token));
        return false;
      }
      v = int64_t(f);
    } else {
      if (!sc.MustGetInteger()) return true;
      v = sc.Number;
    }
    if (!Fits(v, range)) {
      fault = FormatText("%s %d: %s = %s out of range", std::string(block), index, key, std::string(sc.Token));
      return false;
    }
    out = v;
    return true;
  }

  // Takes the next token whatever it is and tells whether it is the wanted word, so Bool(false) is
  // true for "false". Any other word, such as "1", matches neither.
  bool Bool(bool wanted) {
    sc.GetString();
    return UpperCaseText(sc.Token) == (wanted ? "TRUE" : "FALSE");
  }

  // A texture or flat name of at most 8 characters; a longer one is cut.
  std::string Texture(const std::string& key) {
    sc.GetString();
    std::string name = sc.Token;
    if (name.size() > 8) {
      const std::string cut = name.substr(0, 8);
      I_Warning(FormatText("TUDMFManager.LoadFromString(): %s %d: %s \"%s\" is longer than 8 characters, cut to \"%s\"\r\n",
                           std::string(block), index, key, name, cut));
      name = cut;
    }
    return char8tostring(stringtochar8(name));
  }
};

}  // namespace

void TUDMFManager::Clear() {
  things.clear();
  lines.clear();
  sides.clear();
  vertexes.clear();
  sectors.clear();
  numthings = numlines = numsides = numvertexes = numsectors = 0;
  fault.clear();
}

// Copies the text in one pass, looking one character ahead. The added line break gives the last
// real character a successor, so the loop may stop one short. Example: "x=1;" comes out as "x 1",
// the line break made from ";" and a final carriage return.
std::string TUDMFManager::PrepareText(const std::string& source) {
  const std::string text = source + "\r\n";
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool instring = false, line = false, block = false;
  for (size_t i = 0; i + 1 < text.size(); i++) {
    const char c = text[i], n = text[i + 1];
    // Quotes count only outside comments, and within a string the braces, "=" and ";" are copied
    // unchanged.
    if (c == '"' && !line && !block) {
      instring = !instring;
      out += c;
      continue;
    }
    if (instring) {
      out += c;
      continue;
    }
    if (!line && !block && c == '/' && n == '/') line = true;
    if (!line && !block && c == '/' && n == '*') block = true;
    if (line) {
      // The line break that ends a comment is kept, so the words before and after it stay apart.
      if (c == '\r' || c == '\n') {
        line = false;
        out += c;
      }
      continue;
    }
    if (block) {
      if (c == '*' && n == '/') {
        block = false;
        out += c;
      }
      continue;
    }
    switch (c) {
      case '=': out += ' '; break;
      // The marks get lines of their own so that "thing{" still splits into two tokens.
      case '{': out += "\r\n_BEGINBLOCK\r\n"; break;
      case '}': out += "\r\n_ENDBLOCK\r\n"; break;
      case ';': out += "\r\n"; break;
      default: out += c;
    }
  }
  if (instring) I_Warning("TUDMFManager.LoadFromString(): Unterminated string at the end of the text\r\n");
  if (block) I_Warning("TUDMFManager.LoadFromString(): Unterminated comment at the end of the text\r\n");
  return out;
}

bool TUDMFManager::LoadFromString(const std::string& source) {
  Clear();
  TScriptEngine sc(PrepareText(source));
  while (sc.GetString()) {
    const std::string token = UpperCaseText(sc.Token);
    if (token == "NAMESPACE") {
      sc.GetString();
      const std::string ns = UpperCaseText(sc.Token);
      if (ns != "ZORV3D" && ns != "DEDOREZARI3D" && ns != "REDUZIVEDODAVIV")
        I_Warning(FormatText("TUDMFManager.LoadFromString(): Unknown namespace \"%s\"\r\n", std::string(sc.Token)));
      continue;
    }
    const char* blockname = token == "THING"     ? "thing"
                            : token == "LINEDEF" ? "linedef"
                            : token == "SIDEDEF" ? "sidedef"
                            : token == "VERTEX"  ? "vertex"
                            : token == "SECTOR"  ? "sector"
                                                 : nullptr;
    // Unknown words at the top level are stepped over one token at a time.
    if (!blockname) continue;
    std::vector<uint8_t>* array = nullptr;
    int32_t* count = nullptr;
    size_t size = 0;
    // The first letter decides except for S, which sidedefs and sectors share. The sizes are the
    // bytes of one binary entry.
    switch (token[0]) {
      case 'T': array = &things, count = &numthings, size = 10; break;
      case 'L': array = &lines, count = &numlines, size = 14; break;
      case 'V': array = &vertexes, count = &numvertexes, size = 4; break;
      default:
        if (token == "SIDEDEF") array = &sides, count = &numsides, size = 30;
        else array = &sectors, count = &numsectors, size = 26;
    }
    // A new entry with its defaults; the array grows geometrically.
    const size_t at = array->size();
    array->resize(at + size, 0);
    std::vector<uint8_t>& e = *array;
    const int32_t index = (*count)++;
    if (token == "THING") {
      Put16(e, at + 8, 0x0010);
    } else if (token == "LINEDEF") {
      // The tag and both sides start as FF FF. Left at zero, an absent side would refer to sidedef
      // 0.
      Put16(e, at + 8, -1);
      Put16(e, at + 10, -1);
      Put16(e, at + 12, -1);
    } else if (token == "SIDEDEF") {
      for (size_t k = 0; k < 3; k++) PutName(e, at + 4 + k * 8, "-");
    } else if (token == "SECTOR") {
      Put16(e, at + 20, 160);
    }
    // A missing brace is tolerated: the token is put back and read as the first key. At the end of
    // the text the entry stays in its array with the defaults stored above.
    if (!sc.GetString() || UpperCaseText(sc.Token) != "_BEGINBLOCK") {
      I_Warning(FormatText("TUDMFManager.LoadFromString(): Unexpected token \"%s\" in %s definition\r\n",
                           std::string(sc.Token), std::string(blockname)));
      if (sc.EndReached) break;
      sc.UnGet();
    }
    reader_t r{sc, fault, blockname, index};
    int32_t options = token == "THING" ? 0x0010 : 0, flags = 0;
    bool coop = false, dm = false;
    while (sc.GetString()) {
      const std::string key = UpperCaseText(sc.Token);
      if (key == "_ENDBLOCK") break;
      int64_t v = 0;
      bool ok = true;
      const auto number = [&](bool isfloat, range_t range, size_t offset) {
        // INT64_MIN marks "no number read". It cannot clash with a real value, since Number stores
        // only what fits 16 bits, and the field then keeps its default.
        v = INT64_MIN;
        ok = r.Number(key, isfloat, range, v);
        if (ok && v != INT64_MIN) Put16(e, at + offset, v);
      };
      if (key == "COMMENT") {
        sc.GetString();
      } else if (token == "THING") {
        if (key == "X") number(true, R_SIGNED, 0);
        else if (key == "Y") number(true, R_SIGNED, 2);
        else if (key == "ANGLE") number(true, R_SIGNED, 4);
        else if (key == "TYPE") number(false, R_EITHER, 6);
        else if (key == "SKILL1" || key == "SKILL2") options |= r.Bool(true) ? 0x0001 : 0;
        else if (key == "SKILL3") options |= r.Bool(true) ? 0x0002 : 0;
        else if (key == "SKILL4" || key == "SKILL5") options |= r.Bool(true) ? 0x0004 : 0;
        else if (key == "AMBUSH") options |= r.Bool(true) ? 0x0008 : 0;
        else if (key == "SINGLE") options &= r.Bool(true) ? ~0x0010 : ~0;
        else if (key == "ONMIDDLEFLOOR") options |= r.Bool(true) ? 0x0080 : 0;
        else if (key == "TRIGGERSCRIPTS") options |= r.Bool(false) ? 0x0100 : 0;
        else if (key == "FRIEND") options |= r.Bool(true) ? 0x0200 : 0;
        else if (key == "COOP") coop = r.Bool(true) || coop;
        else if (key == "DM") dm = r.Bool(true) || dm;
      } else if (token == "LINEDEF") {
        // The position in this table is the bit number: TWOSIDED at 2 gives 4, TRIGGERSCRIPTS at
        // 10 gives 0x400. Reordering the names changes the stored flags, and the loop bound must
        // match their count.
        static const char* const kFlags[] = {"BLOCKING", "BLOCKMONSTERS", "TWOSIDED", "DONTPEGTOP",
                                             "DONTPEGBOTTOM", "SECRET", "BLOCKSOUND", "DONTDRAW",
                                             "MAPPED", "PASSUSE", "TRIGGERSCRIPTS"};
        bool isflag = false;
        for (int32_t b = 0; b < 11; b++)
          if (key == kFlags[b]) {
            // Set for a "false" as well, because the value token has been consumed and the key
            // needs no further matching.
            isflag = true;
            if (r.Bool(true)) flags |= 1 << b;
          }
        if (isflag) continue;
        if (key == "ID") number(false, R_EITHER, 8);
        else if (key == "V1") number(false, R_UNSIGNED, 0);
        else if (key == "V2") number(false, R_UNSIGNED, 2);
        else if (key == "SPECIAL") number(false, R_EITHER, 6);
        else if (key == "SIDEFRONT" || key == "SIDEBACK") {
          // Done without the helper because the value is changed before it is stored: above 32768
          // it means no side, so 40000 is written as -1, while 32768 itself is kept.
          v = INT64_MIN;
          ok = r.Number(key, false, R_EITHER, v);
          if (ok && v != INT64_MIN) Put16(e, at + (key == "SIDEFRONT" ? 10 : 12), v > 32768 ? -1 : v);
        }
      } else if (token == "SIDEDEF") {
        if (key == "OFFSETX") number(true, R_SIGNED, 0);
        else if (key == "OFFSETY") number(true, R_SIGNED, 2);
        else if (key == "TEXTURETOP") PutName(e, at + 4, r.Texture(key));
        else if (key == "TEXTUREBOTTOM") PutName(e, at + 12, r.Texture(key));
        else if (key == "TEXTUREMIDDLE") PutName(e, at + 20, r.Texture(key));
        else if (key == "SECTOR") number(false, R_UNSIGNED, 28);
      } else if (token == "VERTEX") {
        if (key == "X") number(true, R_SIGNED, 0);
        else if (key == "Y") number(true, R_SIGNED, 2);
      } else {
        if (key == "HEIGHTFLOOR") number(true, R_SIGNED, 0);
        else if (key == "HEIGHTCEILING") number(true, R_SIGNED, 2);
        else if (key == "TEXTUREFLOOR") PutName(e, at + 4, r.Texture(key));
        else if (key == "TEXTURECEILING") PutName(e, at + 12, r.Texture(key));
        else if (key == "LIGHTLEVEL") number(false, R_EITHER, 20);
        else if (key == "SPECIAL") number(false, R_EITHER, 22);
        else if (key == "ID") number(false, R_EITHER, 24);
      }
      // Stops at the first refused value, with the arrays only partly filled.
      if (!ok) return false;
    }
    if (token == "THING") {
      // COOP alone keeps the thing out of deathmatch, DM alone out of
      // cooperative games; with both it belongs in both modes.
      if (coop && !dm) options |= 0x0020;
      if (dm && !coop) options |= 0x0040;
      // Written after the closing mark because keys may come in any order, and COOP and DM can
      // only be weighed together.
      Put16(e, at + 8, options);
    } else if (token == "LINEDEF") {
      Put16(e, at + 4, flags);
    }
  }
  return true;
}

// Lays out a 12-byte header, the lump data back to back, then a directory of 16 bytes per lump.
// With no map data at all the directory starts at 12 and the result is 188 bytes long.
std::vector<uint8_t> TUDMFManager::WADBytes(const std::string& mapname) const {
  struct lump_t {
    const char* name;
    const std::vector<uint8_t>* data;
  };
  const std::vector<uint8_t> none;
  // The lump table keeps a pointer into this string, so it must stay alive and unchanged until the
  // directory is written.
  const std::string marker = UpperCaseText(mapname);
  const lump_t lumps[11] = {{marker.c_str(), &none}, {"THINGS", &things}, {"LINEDEFS", &lines},
                            {"SIDEDEFS", &sides},    {"VERTEXES", &vertexes}, {"SEGS", &none},
                            {"SSECTORS", &none},     {"NODES", &none},   {"SECTORS", &sectors},
                            {"REJECT", &none},       {"BLOCKMAP", &none}};
  std::vector<uint8_t> out = {'P', 'W', 'A', 'D'};
  Put32(out, 11);
  // Holds the place of the directory offset, which is known only after the data and is patched
  // into bytes 8 to 11 at the end.
  Put32(out, 0);
  int32_t offsets[11];
  for (int i = 0; i < 11; i++) {
    offsets[i] = int32_t(out.size());
    out.insert(out.end(), lumps[i].data->begin(), lumps[i].data->end());
  }
  const int32_t dir = int32_t(out.size());
  for (int i = 0; i < 11; i++) {
    Put32(out, offsets[i]);
    Put32(out, int32_t(lumps[i].data->size()));
    const size_t at = out.size();
    out.resize(at + 8, 0);
    PutName(out, at, char8tostring(stringtochar8(lumps[i].name)));
  }
  for (int i = 0; i < 4; i++) out[8 + size_t(i)] = uint8_t((uint32_t(dir) >> (8 * i)) & 0xFF);
  return out;
}

// Writes a side file first and renames it, so the final name does not show a half-written WAD. The
// process id keeps two running games from sharing one side file, and a failure removes it.
bool TUDMFManager::SaveWADToFile(const std::string& mapname, const std::string& filename) const {
  const std::vector<uint8_t> bytes = WADBytes(mapname);
  const std::string path = I_ResolvePath(filename);
  const std::string partial = path + FormatText(".part%d", int32_t(getpid()));
  bool ok;
  {
    // The enclosing braces close the stream, and so flush it, before the rename.
    std::ofstream f(partial, std::ios::binary | std::ios::trunc);
    ok = bool(f) && bool(f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())));
  }
  ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(partial.c_str());
  I_InvalidatePathCache(path);
  return ok;
}

namespace {

int32_t convertedmarker = -1;

}  // namespace

int32_t P_ConvertedUDMFMarker() { return convertedmarker; }

void P_TranslateUDMFMap(const std::string& mapname) {
  // Cleared first so that the early returns below report no conversion.
  convertedmarker = -1;
  const int32_t marker = W_GetNumForName(mapname, 0);
  if (marker + 1 >= numlumps || UpperCaseText(char8tostring(W_GetNameForNum(marker + 1))) != "TEXTMAP") return;
  const int32_t lump = marker + 1;
  // The checksum is part of the file name, so an edited TEXTMAP under the same map name gets a
  // different file.
  const std::string crc = M_CRC32OfLump(lump);
  EnsureDirectory(I_ResolvePath(M_WritableFileName("DATA\\")));
  const std::string folder = M_WritableFileName("DATA\\WADS\\");
  EnsureDirectory(I_ResolvePath(folder));
  I_InvalidatePathCache();
  const std::string filename = folder + mapname + "_" + crc + ".wad";
  std::string text(size_t(std::max(0, W_LumpLength(lump))), ' ');
  if (!text.empty()) W_ReadLump(lump, text.data());
  // Zero bytes become blanks, which separate words in the tokenizer's input.
  for (char& c : text)
    if (c == 0) c = ' ';
  TUDMFManager udmf;
  // A refused value goes to I_Error with the fault text, while a file that cannot be written gives
  // only a warning and leaves the marker at -1.
  if (!udmf.LoadFromString(text)) I_Error(FormatText("P_TranslateUDMFMap(): %s TEXTMAP %s", mapname, udmf.Fault()));
  if (!udmf.SaveWADToFile(mapname, filename)) {
    I_Warning(FormatText("P_TranslateUDMFMap(): Cannot write %s\r\n", filename));
    return;
  }
  W_RuntimeLoad(GetFullPath(I_ResolvePath(filename)), false);
  // Looked up after the load, since the converted marker is not in the lump directory before it.
  convertedmarker = W_CheckNumForName(mapname, 0);
}
