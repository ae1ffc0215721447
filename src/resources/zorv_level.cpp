/*
 * Rewrites a map's binary lumps so that two sector types and one line special take another form.
 * ZORV_FixMap collects the five lumps that follow a map's marker, hands them to ZORV_FixMapLumps
 * and writes a new map only when that reports a change. The work is done by fixer_t on its own
 * copy, so a failure halfway leaves the caller's lumps as they were. Its Check has to come first,
 * because the later steps index records by the numbers found in the lumps without testing them
 * again.
 */
#include "resources/zorv_level.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Base/d_pelkor_memory.h"
#include "Base/i_io.h"
#include "resources/w_wadreader.h"
#include "resources/w_wadwriter.h"

namespace {

constexpr int32_t THINGSIZE = 10, LINESIZE = 14, SIDESIZE = 30, VERTEXSIZE = 4, SECTORSIZE = 26;
constexpr int32_t MAXINDEX = 32767;  // map records are numbered by signed 16-bit fields

// The cast through int16_t extends the sign: bytes FF FF read as -1, the number of a side that is
// not there. The caller must make sure that at + 1 lies inside the vector.
int32_t Get16(const std::vector<uint8_t>& v, size_t at) { return int16_t(uint16_t(v[at] | v[at + 1] << 8)); }
// Keeps the low 16 bits, so a value outside the field wraps without notice; Run tests the ranges
// before it stores heights or coordinates.
void Put16(std::vector<uint8_t>& v, size_t at, int32_t value) {
  v[at] = uint8_t(value);
  v[at + 1] = uint8_t(value >> 8);
}
void Append16(std::vector<uint8_t>& v, int32_t value) {
  v.push_back(uint8_t(value));
  v.push_back(uint8_t(value >> 8));
}
// Fills exactly eight bytes: a shorter name is padded with zeros, a longer one is cut. WALL3-22
// takes all eight and so has no closing zero.
void AppendName(std::vector<uint8_t>& v, std::string_view name) {
  for (size_t i = 0; i < 8; i++) v.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// The names of the texture records of a TEXTURE1/2 lump, in directory order
// (records outside the lump are passed over).
std::vector<std::string> TextureNames(const std::vector<uint8_t>& lump) {
  std::vector<std::string> names;
  if (lump.size() < 4) return names;
  // Widened to 64 bits so that ofs + 8 below cannot overflow for an offset near the 32-bit limit.
  const auto get32 = [&lump](size_t at) {
    return int64_t(int32_t(uint32_t(lump[at]) | uint32_t(lump[at + 1]) << 8 | uint32_t(lump[at + 2]) << 16 |
                           uint32_t(lump[at + 3]) << 24));
  };
  const int64_t count = get32(0);
  // The count comes from the lump itself, so the directory's real length bounds the loop too. A
  // count of 3 in a 12-byte lump reads the entries at 4 and 8 and stops, as the third would need
  // 16 bytes. A negative count gives no turns.
  for (int64_t i = 0; i < count && 4 + (i + 1) * 4 <= int64_t(lump.size()); i++) {
    const int64_t ofs = get32(size_t(4 + i * 4));
    if (ofs < 0 || ofs + 8 > int64_t(lump.size())) continue;
    std::string name;
    // A name of eight characters has no closing zero, hence the limit on k. Upper case lets the
    // result be compared directly with ZORV_CONTROLSIDETEXTURE.
    for (size_t k = 0; k < 8 && lump[size_t(ofs) + k] != 0; k++)
      name += char(std::toupper(static_cast<unsigned char>(lump[size_t(ofs) + k])));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Holds the lumps being edited. The record counts are worked out from the vector sizes at each
// call, so they grow with every append and the newest record is always count - 1.
struct fixer_t {
  std::string name;
  zorvmaplumps_t m;
  std::string sidetexture;

  int32_t Count(const std::vector<uint8_t>& v, int32_t size) const { return int32_t(v.size() / size_t(size)); }
  int32_t Vertices() const { return Count(m.vertexes, VERTEXSIZE); }
  int32_t Lines() const { return Count(m.linedefs, LINESIZE); }
  int32_t Sides() const { return Count(m.sidedefs, SIDESIZE); }
  int32_t Sectors() const { return Count(m.sectors, SECTORSIZE); }

  bool Fail(const std::string& what) const {
    I_Warning("ZORV_FixMap(): Map %s: %s, the map is left unchanged\r\n", name, what);
    return false;
  }

  // Record sizes are tested before references, since the loops below rely on whole records. The
  // limit of 32767 records also keeps every index within a signed 16-bit field.
  bool Check() const {
    const struct {
      const std::vector<uint8_t>* lump;
      const char* lumpname;
      int32_t size;
    } lumps[] = {{&m.things, "THINGS", THINGSIZE},
                 {&m.linedefs, "LINEDEFS", LINESIZE},
                 {&m.sidedefs, "SIDEDEFS", SIDESIZE},
                 {&m.vertexes, "VERTEXES", VERTEXSIZE},
                 {&m.sectors, "SECTORS", SECTORSIZE}};
    for (const auto& l : lumps) {
      if (l.lump->size() % size_t(l.size) != 0)
        return Fail(FormatText("%s holds %d bytes, not whole records of %d", l.lumpname, int32_t(l.lump->size()),
                               l.size));
      if (l.lump->size() / size_t(l.size) > size_t(MAXINDEX))
        return Fail(FormatText("%s holds more than %d records", l.lumpname, MAXINDEX));
    }
    for (int32_t i = 0; i < Lines(); i++) {
      const size_t at = size_t(i) * LINESIZE;
      const int32_t v1 = Get16(m.linedefs, at), v2 = Get16(m.linedefs, at + 2);
      const int32_t s1 = Get16(m.linedefs, at + 10), s2 = Get16(m.linedefs, at + 12);
      if (v1 < 0 || v1 >= Vertices() || v2 < 0 || v2 >= Vertices())
        return Fail(FormatText("line %d joins a vertex that does not exist", i));
      // -1 is accepted here as "no side"; a vertex number has no such value.
      if (s1 < -1 || s1 >= Sides() || s2 < -1 || s2 >= Sides())
        return Fail(FormatText("line %d has a side that does not exist", i));
    }
    for (int32_t i = 0; i < Sides(); i++)
      if (const int32_t s = Get16(m.sidedefs, size_t(i) * SIDESIZE + 28); s < 0 || s >= Sectors())
        return Fail(FormatText("side %d faces a sector that does not exist", i));
    return true;
  }

  // Returns the first vertex at that place, or appends one. The coordinates must fit signed 16
  // bits, otherwise the stored vertex would differ from the one asked for.
  int32_t FindOrAddVertex(int32_t x, int32_t y) {
    for (int32_t i = 0; i < Vertices(); i++)
      if (Get16(m.vertexes, size_t(i) * 4) == x && Get16(m.vertexes, size_t(i) * 4 + 2) == y) return i;
    Append16(m.vertexes, x);
    Append16(m.vertexes, y);
    return Vertices() - 1;
  }

  // A line between the same two vertices matches in either direction, so a found line may run from
  // v2 to v1.
  int32_t FindOrAddLine(int32_t v1, int32_t v2) {
    for (int32_t i = 0; i < Lines(); i++) {
      const int32_t a = Get16(m.linedefs, size_t(i) * LINESIZE), b = Get16(m.linedefs, size_t(i) * LINESIZE + 2);
      if ((a == v1 && b == v2) || (a == v2 && b == v1)) return i;
    }
    // The seven fields are both vertices, flags 256, special 0, tag 0 and two absent sides: 14
    // bytes, one whole record.
    for (int32_t v : {v1, v2, 256, 0, 0, -1, -1}) Append16(m.linedefs, v);
    return Lines() - 1;
  }

  // Offsets, three names and the sector make 2 + 2 + 24 + 2 = 30 bytes. The third name is the
  // middle texture.
  int32_t AddSide(int32_t sector) {
    Append16(m.sidedefs, 0);
    Append16(m.sidedefs, 0);
    AppendName(m.sidedefs, "-");
    AppendName(m.sidedefs, "-");
    AppendName(m.sidedefs, sidetexture);
    Append16(m.sidedefs, sector);
    return Sides() - 1;
  }

  // On false, m may already be partly rewritten and changed may be true, so the caller must drop
  // m.
  bool Run(bool& changed) {
    changed = false;
    if (!Check()) return false;
    for (int32_t i = 0; i < Lines(); i++)
      if (Get16(m.linedefs, size_t(i) * LINESIZE + 6) == 136) {
        Put16(m.linedefs, size_t(i) * LINESIZE + 6, 137);
        changed = true;
      }

    // Both starting values lie beyond any 16-bit coordinate. Without vertices they survive, and
    // the range test below refuses to place a control sector.
    int32_t minx = 100000, maxy = -100000;
    for (int32_t i = 0; i < Vertices(); i++) {
      minx = std::min(minx, Get16(m.vertexes, size_t(i) * 4));
      maxy = std::max(maxy, Get16(m.vertexes, size_t(i) * 4 + 2));
    }
    // Control sectors stand in a row above the highest vertex. With minx -512 and maxy 1024 the
    // first corner is (-448, 1280) and the next sector starts at x -416.
    int32_t x0 = minx + 64;
    const int32_t y0 = maxy + 256;

    // Taken before the loop, which appends sectors of its own that must not be visited.
    const int32_t sectorcount = Sectors();
    for (int32_t s = 0; s < sectorcount; s++) {
      const size_t at = size_t(s) * SECTORSIZE;
      const int32_t type = Get16(m.sectors, at + 22);
      if (type != 14 && type != 10) continue;
      if (x0 < -32768 || x0 + 16 > 32767 || y0 < -32768 || y0 + 16 > 32767)
        return Fail(FormatText("the control sector of sector %d would lie outside the map's coordinates", s));
      // One turn adds at most one sector and three vertices, lines and sides; testing first keeps
      // each new index storable.
      if (Sectors() + 1 > MAXINDEX || Vertices() + 3 > MAXINDEX || Lines() + 3 > MAXINDEX ||
          Sides() + 3 > MAXINDEX)
        return Fail("too many records for another control sector");

      // The control sector.
      const int32_t control = Sectors();
      const std::vector<uint8_t> sector(m.sectors.begin() + long(at), m.sectors.begin() + long(at) + SECTORSIZE);
      std::vector<uint8_t> cs(sector.begin(), sector.begin() + 4);  // floor and ceiling heights
      cs.insert(cs.end(), sector.begin() + 4, sector.begin() + 12);  // floor picture
      if (type == 14)
        cs.insert(cs.end(), sector.begin() + 4, sector.begin() + 12);
      else
        cs.insert(cs.end(), sector.begin() + 12, sector.begin() + 20);
      // For type 14 the control sector shows the floor picture on both planes and has light 0; for
      // type 10 it keeps the sector's own ceiling picture and light.
      Append16(cs, type == 14 ? 0 : Get16(sector, 20));
      Append16(cs, 0);
      Append16(cs, 0);
      // The insert may move the vector's storage, which is why the sector is addressed by the
      // offset at and not by a pointer.
      m.sectors.insert(m.sectors.end(), cs.begin(), cs.end());

      // A triangle with corners a, b, c in clockwise order, so its inside lies to the right of
      // each line, where the first side faces.
      const int32_t a = FindOrAddVertex(x0, y0), b = FindOrAddVertex(x0 + 16, y0 + 16),
                    c = FindOrAddVertex(x0 + 16, y0);
      const int32_t lines[3] = {FindOrAddLine(a, b), FindOrAddLine(b, c), FindOrAddLine(c, a)};
      // A new line's 256 becomes 0x1100, and all three lines get that value. The mask drops the
      // sign bits Get16 may have extended.
      const int32_t flags = (Get16(m.linedefs, size_t(lines[0]) * LINESIZE + 4) | 0x1000) & 0xFFFF;
      for (int32_t line : lines) {
        Put16(m.linedefs, size_t(line) * LINESIZE + 4, flags);
        Put16(m.linedefs, size_t(line) * LINESIZE + 10, AddSide(control));
      }
      x0 += 32;
      // Just the first of the three lines carries the special; its tag is copied from the sector,
      // which ties the two together.
      Put16(m.linedefs, size_t(lines[0]) * LINESIZE + 6, type == 14 ? 293 : 294);
      Put16(m.linedefs, size_t(lines[0]) * LINESIZE + 8, Get16(m.sectors, at + 24));

      // The control sector has already copied the old heights, so it keeps the former level while
      // the real sector moves: a type 14 floor at 0 goes to -40 and its control floor stays at 0.
      // The range is tested before storing because Put16 would wrap.
      const int32_t height = type == 14 ? Get16(m.sectors, at) - 40 : Get16(m.sectors, at + 2) + 4;
      if (height < -32768 || height > 32767)
        return Fail(FormatText("the new height of sector %d does not fit its field", s));
      if (type == 14)
        Put16(m.sectors, at, Get16(m.sectors, at) - 40);
      else
        Put16(m.sectors, at + 2, Get16(m.sectors, at + 2) + 4);
      changed = true;
    }
    return true;
  }
};

}  // namespace

bool ZORV_FixMapLumps(std::string_view mapname, zorvmaplumps_t& map, std::string_view sidetexture) {
  fixer_t fixer{std::string(mapname), map, std::string(sidetexture)};
  bool changed = false;
  if (!fixer.Run(changed) || !changed) return false;
  map = std::move(fixer.m);
  return true;
}

std::string ZORV_ControlSideTexture(TWadReader* reader) {
  if (reader == nullptr) return ZORV_CONTROLSIDETEXTURE;
  std::vector<std::string> first;
  for (const char* lumpname : {"TEXTURE1", "TEXTURE2"}) {
    const int32_t n = reader->EntryIndex(lumpname);
    std::vector<uint8_t> lump;
    if (n < 0 || !reader->ReadEntry(n, lump)) continue;
    const std::vector<std::string> names = TextureNames(lump);
    for (const std::string& t : names)
      if (t == ZORV_CONTROLSIDETEXTURE) return t;
    // Names from TEXTURE2 are searched for the wanted texture but never serve as the fallback.
    if (first.empty() && std::string_view(lumpname) == "TEXTURE1") first = names;
  }
  return first.empty() ? std::string(ZORV_CONTROLSIDETEXTURE) : first.front();
}

bool ZORV_FixMap(std::string_view mapname, TWadReader* reader, TWadWriter* writer, std::string_view sidetexture) {
  if (reader == nullptr) return false;
  const int32_t marker = reader->EntryIndex(mapname);
  if (marker < 0) return false;

  const char* const names[5] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"};
  zorvmaplumps_t map;
  std::vector<uint8_t>* lumps[5] = {&map.things, &map.linedefs, &map.sidedefs, &map.vertexes, &map.sectors};
  bool seen[5] = {};
  // Looks at no more than ten entries after the marker, and seen makes the first lump of each name
  // count.
  for (int32_t n = marker + 1; n <= marker + 10 && n < reader->NumEntries(); n++) {
    const std::string entry = reader->EntryName(n);
    for (int k = 0; k < 5; k++) {
      if (seen[k] || entry != names[k]) continue;
      seen[k] = true;
      void* buffer = nullptr;
      int32_t size = 0;
      if (!reader->ReadEntry(n, buffer, size)) {
        I_Warning("ZORV_FixMap(): Map %s: %s can not be read from %s, the map is left unchanged\r\n",
                  std::string(mapname), entry, reader->FileName());
        // True although nothing was written: the result tells that the map exists, not that it was
        // changed.
        return true;
      }
      if (buffer != nullptr && size > 0)
        lumps[k]->assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
      if (buffer != nullptr) MemFree(buffer, size);
    }
  }
  if (!ZORV_FixMapLumps(mapname, map, sidetexture) || writer == nullptr) return true;

  // A lump without bytes is written as a separator, which keeps its name and its place in the
  // map's order.
  const auto add = [writer](const char* name, const std::vector<uint8_t>& data) {
    if (data.empty())
      writer->AddSeparator(name);
    else
      writer->AddData(name, data.data(), int32_t(data.size()));
  };
  writer->AddSeparator(mapname);
  add("THINGS", map.things);
  add("LINEDEFS", map.linedefs);
  add("SIDEDEFS", map.sidedefs);
  add("VERTEXES", map.vertexes);
  for (const char* empty : {"SEGS", "SSECTORS", "NODES"}) writer->AddSeparator(empty);
  add("SECTORS", map.sectors);
  for (const char* empty : {"REJECT", "BLOCKMAP"}) writer->AddSeparator(empty);
  return true;
}
