/*
 * Indexes the contents of PACK, WAD2, WAD3, zip and WAD files in one entry list and opens them as
 * read-only streams. PAddFile recognises a pack by its first bytes, and its helpers put the
 * entries into hash buckets keyed by file name. A TPakStream opened by name asks the shared
 * pakmanager, which tries the disk first and then the bucket from newest to oldest, so a later
 * pack overrides an earlier one. Names given before PAK_InitFileSystem wait in pendingfiles until
 * PAK_AddPendingFiles, or the next PAK_AddFile or PAK_AddDirectory with a manager, takes them.
 */
#include "resources/w_pak.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "resources/t_material.h"
#include "resources/t_pcx.h"
#include "resources/w_wad.h"
#include "resources/w_wadreader.h"
#include "resources/z_files.h"

TPakManager* pakmanager = nullptr;

namespace {

// The pack being added as it was named, for its messages (the index keeps
// names upper-cased).
std::string shownname;

}  // namespace

namespace {

// Names waiting for the manager.
TKStringList pendingfiles;

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// machine matters: 10 02 00 00 (hex) gives 528. The result is signed, so a top bit set in the file
// comes out negative and callers have to check for that.
int32_t LE32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Upper case, "/" to "\", runs of "\" collapsed.
std::string NormalizeEntryPath(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    c = c == '/' ? '\\' : UpperCaseChar(c);
    // Skipping a repeated separator makes "maps//e1m1.wad" and "MAPS\E1M1.WAD" the same path. A
    // single leading separator stays.
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return out;
}

// Accepts both separators, because it is also given names that were never normalized. A path
// ending in a separator yields an empty string.
std::string LastComponent(std::string_view path) {
  const size_t p = path.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// Entries are hashed by their cut name, so each lookup has to cut its name the same way before
// hashing, or it would search the wrong bucket.
std::string CutFileName(std::string s) {
  if (s.size() > size_t(PAKFILENAMELEN)) s.resize(PAKFILENAMELEN);
  return s;
}

bool HasExt(std::string_view name, std::string_view ext) {
  return UpperCaseText(GetFileExt(name)) == ext;
}

// A name from data with a ".." component never reaches the disk: such
// names stay inside the packs and the program's folders.
bool ClimbsFolders(std::string_view name) {
  size_t i = 0;
  // The bound includes name.size() so that an empty last component is handled like the others.
  // Only a whole component counts: "MAPS\..\X" climbs, "A..B" does not.
  while (i <= name.size()) {
    size_t j = name.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = name.size();
    if (name.substr(i, j - i) == "..") return true;
    i = j + 1;
  }
  return false;
}

// Succeeds only when all n bytes arrive, so callers never work on a half-filled buffer. Positions
// are 64-bit here but must fit the 32-bit file interface.
bool ReadAt(TFile& f, int64_t pos, void* buf, int32_t n) {
  if (pos < 0 || pos > INT32_MAX) return false;
  if (f.Seek(int32_t(pos), sFromBeginning) != int32_t(pos)) return false;
  return f.Read(buf, n) == n;
}

// The extension of an image by its first bytes (128, zero-padded), or empty.
std::string ImageExtension(TFile& f, int32_t position, int32_t size) {
  unsigned char h[128] = {};
  int32_t got = 0;
  if (f.Seek(position, sFromBeginning) == position) got = std::max<int32_t>(0, f.Read(h, 128));
  // The bytes 0, 0, 2, 0 mark an uncompressed true-colour TGA without a colour map. The zeroed
  // buffer cannot pass this test by itself, since the third byte has to be 2.
  if (h[0] == 0 && h[1] == 0 && h[2] == 2 && h[3] == 0) return ".TGA";
  if (h[1] == 'P' && h[2] == 'N' && h[3] == 'G') return ".PNG";
  if (h[0] == 'B' && h[1] == 'M') return ".BMP";
  if (std::memcmp(h + 6, "JFIF", 4) == 0) return ".JPG";
  // A PCX header fills all 128 bytes, so a shorter read is not tested for it. The patch format has
  // no signature, which is why its check of the data comes last, after the formats with
  // recognisable bytes.
  if (got == 128 && T_CheckPCXHeader(h)) return ".PCX";
  if (got >= 4 && size > 0 && T_CheckPatchData(&f, position, size)) return ".PATCH";
  return {};
}

}  // namespace

// Rotates the hash left by 7 bits and adds the next byte. For "AB": 65, then 65 * 128 + 66 = 8386.
// The hash is case-sensitive, so callers pass upper-cased names.
int32_t PAK_NameHash(std::string_view text) {
  uint32_t h = 0;
  for (unsigned char c : text) h = ((h << 7) | (h >> 25)) + c;
  return int32_t(h);
}

// ---------------------------------------------------------------------------
// TCompressorCache

TCompressorCache::TCompressorCache(TZipFile* zip, int32_t index) : FZip(zip), FIndex(index) {
  void* buf = nullptr;
  int32_t size = 0;
  if (zip != nullptr && zip->GetData(index, buf, size)) {
    FData = static_cast<unsigned char*>(buf);
    FSize = size;
    FValid = true;
  }
}

TCompressorCache::~TCompressorCache() {
  if (FData != nullptr) MemFree(FData, FSize);
}

int32_t TCompressorCache::Read(void* buffer, int32_t count) {
  // Clamps to what is left: with 10 bytes and the position at 8, a request for 5 returns 2. At the
  // end, or for a negative count, nothing is copied.
  int32_t n = std::min(count, FSize - FPosition);
  if (n <= 0) return 0;
  std::memcpy(buffer, FData + FPosition, size_t(n));
  FPosition += n;
  return n;
}

bool TCompressorCache::Seek(int32_t position) {
  // A position equal to the size is allowed and means the end; a refused seek leaves the position
  // as it was.
  if (position < 0 || position > FSize) return false;
  FPosition = position;
  return true;
}

// ---------------------------------------------------------------------------
// TPakManager

TPakManager::TPakManager() : FPakList(new TKStringList), FBuckets(PAKBUCKETS) {}

// The list holds a TZipFile as the object of each zip pack and owns it. Entries only borrow that
// pointer, so they must not be used after the manager is gone.
TPakManager::~TPakManager() {
  for (int32_t i = 0; i < FPakList->Count(); i++) delete static_cast<TZipFile*>(FPakList->GetObject(i));
  delete FPakList;
}

const pakentry_t* TPakManager::Entry(int32_t index) const {
  return index >= 0 && index < Count() ? &FEntries[size_t(index)] : nullptr;
}

int32_t TPakManager::BucketOf(int32_t hash) {
  // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
  const int64_t a = hash < 0 ? -int64_t(hash) : int64_t(hash);
  return int32_t(a % PAKBUCKETS);
}

std::vector<int32_t> TPakManager::BucketEntries(int32_t bucket) const {
  if (bucket < 0 || bucket >= PAKBUCKETS) return {};
  const auto& b = FBuckets[size_t(bucket)];
  // Buckets grow at the back, so the reversed copy lists the newest entry first. The Open
  // functions rely on this order to let later packs override earlier ones.
  return std::vector<int32_t>(b.rbegin(), b.rend());
}

void TPakManager::HashEntry(int32_t index) {
  FBuckets[size_t(BucketOf(FEntries[size_t(index)].hash))].push_back(index);
}

// Stores path and names in the normalized form that lookups compare against. For a zip member,
// position holds the member's index in the archive instead of a byte offset.
void TPakManager::AddEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size,
                           TZipFile* zip) {
  pakentry_t e;
  e.pakfile = UpperCaseText(pakname);
  e.path = NormalizeEntryPath(path);
  e.filename = CutFileName(LastComponent(e.path));
  e.position = position;
  e.size = size;
  e.hash = PAK_NameHash(e.filename);
  e.zip = zip;
  if (FEntries.size() == FEntries.capacity()) FEntries.reserve(FEntries.size() + 512);
  FEntries.push_back(std::move(e));
  // Has to follow the push_back, since HashEntry reads the hash from the stored entry. Buckets
  // hold indices, which stay valid when FEntries reallocates.
  HashEntry(Count() - 1);
}

void TPakManager::AddPackEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size) {
  AddEntry(pakname, path, position, size, nullptr);
}
void TPakManager::AddWad2Entry(std::string_view pakname, std::string_view path, int32_t position, int32_t size) {
  AddEntry(pakname, path, position, size, nullptr);
}
void TPakManager::AddZipEntry(std::string_view pakname, std::string_view path, int32_t index, TZipFile* zip) {
  // The size is passed as 0 because OpenEntry takes the real one from the unpacked data.
  AddEntry(pakname, path, index, 0, zip);
}
void TPakManager::AddLumpEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size) {
  AddEntry(pakname, path, position, size, nullptr);
}

// Duplicates are found by the upper-cased name, so two spellings that differ only in case count as
// one pack. The file is opened by the name as given, and the first bytes, not the extension,
// decide the format.
bool TPakManager::PAddFile(std::string_view givenname) {
  const std::string given(givenname);
  const std::string name = UpperCaseText(given);
  shownname = given;
  if (FPakList->IndexOf(name) >= 0) {
    I_Warning("TPakManager.PAddFile(): Trying to add twice file \"%s\"\r\n", given);
    return false;
  }
  TFile f(given, fOpenRead);
  if (!f.IsOpen()) {
    I_Warning("TPakManager.PAddFile(): Can not open file \"%s\"\r\n", given);
    return false;
  }
  unsigned char id[20] = {};
  const int32_t got = f.Read(id, 20);
  if (got < 4) {
    I_Warning("TPakManager.PAddFile(): Can read file \"%s\"\r\n", given);
    return false;
  }
  auto is = [&](const char* s) { return std::memcmp(id, s, 4) == 0; };
  const bool zip = id[0] == 'P' && id[1] == 'K' && id[2] == 3 && id[3] == 4;
  const bool wad = is("IWAD") || is("PWAD") || is("DWAD");
  if (!(is("PACK") || is("WAD2") || is("WAD3") || zip || wad)) {
    // Files with either of these two signatures are refused without a warning; other unknown kinds
    // are reported.
    if (!(std::memcmp(id, ZVDMAGIC_A, 4) == 0 || std::memcmp(id, ZVDMAGIC_B, 4) == 0))
      I_Warning("TPakManager.PAddFile(): Unknown file type \"%s\"\r\n", given);
    return false;
  }
  const int32_t listindex = FPakList->Add(name);
  std::vector<std::string> wads;
  bool ok;
  if (is("PACK")) {
    ok = AddPack(f, name, wads);
  } else if (is("WAD2") || is("WAD3")) {
    ok = AddWad2(f, name);
  } else if (zip) {
    auto* z = new TZipFile(given);
    // From here the list owns the archive, which stays open for as long as entries may need it.
    FPakList->PutObject(listindex, z);
    for (int32_t i = 0; i < z->FileCount(); i++) {
      const std::string m = z->GetFileName(i);
      AddZipEntry(name, m, i, z);
      if (HasExt(m, ".WAD")) wads.push_back(NormalizeEntryPath(m));
    }
    ok = true;
  } else {
    ok = AddWad(f, name);
  }
  if (!ok) return false;
  PrintText(FormatText(" adding %s\r\n", given));
  // WADs inside the pack are queued only after its directory was read successfully, so a pack that
  // fails queues none.
  for (const std::string& w : wads) W_QueueRuntimeLoad(w);
  return true;
}

// A PACK header gives the offset and the byte length of the directory. Each 64-byte record holds a
// name of up to 56 bytes, then position and size.
bool TPakManager::AddPack(TFile& f, const std::string& name, std::vector<std::string>& wads) {
  const int64_t filesize = f.Size();
  unsigned char h[12];
  if (!ReadAt(f, 0, h, 12)) return false;
  const int32_t ofs = LE32(h + 4), len = LE32(h + 8);
  // The sum is formed in 64 bits, as two large 32-bit values could wrap around and pass the test.
  if (ofs < 0 || len < 0 || int64_t(ofs) + len > filesize) {
    I_Warning("TPakManager.PAddFile(): Directory of \"%s\" lies outside the file\r\n", shownname);
    return false;
  }
  std::vector<unsigned char> dir(static_cast<size_t>(len));
  if (len > 0 && !ReadAt(f, ofs, dir.data(), len)) return false;
  // Only complete records are read: a directory of 130 bytes gives two entries and its last 2
  // bytes are ignored.
  for (int32_t i = 0; i + 64 <= len; i += 64) {
    const unsigned char* r = &dir[size_t(i)];
    std::string ename;
    for (int k = 0; k < 56 && r[k] != 0; k++) ename += UpperCaseChar(char(r[k]));
    int32_t pos = LE32(r + 56), size = LE32(r + 60);
    if (pos < 0 || size < 0 || int64_t(pos) + size > filesize) {
      I_Warning("TPakManager.PAddFile(): Entry \"%s\" of \"%s\" lies outside the file, read as empty\r\n", ename,
                shownname);
      // The entry keeps its name in the index but holds no data, so one bad record does not cost
      // the rest of the pack.
      pos = 0;
      size = 0;
    }
    if (ename.empty()) continue;
    AddPackEntry(name, ename, pos, size);
    if (HasExt(ename, ".WAD")) wads.push_back(NormalizeEntryPath(ename));
  }
  return true;
}

// The header gives a record count here, not a byte length. Of each 32-byte record the position is
// at 0, the size at 8 and the name, up to 16 bytes, at 16.
bool TPakManager::AddWad2(TFile& f, const std::string& name) {
  const int64_t filesize = f.Size();
  unsigned char h[12];
  if (!ReadAt(f, 0, h, 12)) return false;
  const int32_t count = LE32(h + 4), ofs = LE32(h + 8);
  if (count < 0 || ofs < 0 || int64_t(ofs) + int64_t(count) * 32 > filesize) {
    I_Warning("TPakManager.PAddFile(): Directory of \"%s\" lies outside the file\r\n", shownname);
    return false;
  }
  std::vector<unsigned char> dir(size_t(count) * 32);
  if (count > 0 && !ReadAt(f, ofs, dir.data(), count * 32)) return false;
  for (int32_t i = 0; i < count; i++) {
    const unsigned char* r = &dir[size_t(i) * 32];
    std::string ename;
    for (int k = 0; k < 16 && r[16 + k] != 0; k++) ename += UpperCaseChar(char(r[16 + k]));
    int32_t pos = LE32(r), size = LE32(r + 8);
    if (pos < 0 || size < 0 || int64_t(pos) + size > filesize) {
      I_Warning("TPakManager.PAddFile(): Entry \"%s\" of \"%s\" lies outside the file, read as empty\r\n", ename,
                shownname);
      pos = 0;
      size = 0;
    }
    if (ename.empty()) continue;
    AddWad2Entry(name, ename, pos, size);
  }
  return true;
}

// A WAD contributes only selected lumps: images between HI_START and HI_END, named by their
// detected extension, and lumps that a PK3ENTRY text maps to a path. One lump can be indexed both
// ways. WAD lumps chosen by neither route do not enter the index.
bool TPakManager::AddWad(TFile& f, const std::string& name) {
  const int64_t filesize = f.Size();
  unsigned char h[12];
  if (!ReadAt(f, 0, h, 12)) return false;
  const int32_t count = LE32(h + 4), ofs = LE32(h + 8);
  if (count < 0 || ofs < 0 || int64_t(ofs) + int64_t(count) * 16 > filesize) {
    I_Warning("TPakManager.PAddFile(): Directory of \"%s\" lies outside the file\r\n", shownname);
    return false;
  }
  std::vector<unsigned char> dir(size_t(count) * 16);
  if (count > 0 && !ReadAt(f, ofs, dir.data(), count * 16)) return false;
  struct lump_t {
    std::string name;
    int32_t pos, size;
    bool inside;
  };
  std::vector<lump_t> lumps(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const unsigned char* r = &dir[size_t(i) * 16];
    lump_t& l = lumps[size_t(i)];
    // A name of full length has no terminating zero, so the loop also stops at 8 characters.
    for (int k = 0; k < 8 && r[8 + k] != 0; k++) l.name += char(r[8 + k]);
    l.pos = LE32(r);
    l.size = LE32(r + 4);
    l.inside = l.pos >= 0 && l.size >= 0 && int64_t(l.pos) + l.size <= filesize;
  }

  std::string mapping;
  bool inhi = false;
  for (const lump_t& l : lumps) {
    const std::string up = UpperCaseText(l.name);
    if (up == "HI_START") {
      inhi = true;
      continue;
    }
    if (up == "HI_END") {
      inhi = false;
      continue;
    }
    if (!l.inside) {
      if (up == "PK3ENTRY" || inhi)
        I_Warning("TPakManager.PAddFile(): Lump %s of \"%s\" lies outside the file, skipped\r\n", l.name, shownname);
      continue;
    }
    if (up == "PK3ENTRY") {
      std::string text(size_t(l.size), '\0');
      if (l.size > 0 && !ReadAt(f, l.pos, text.data(), l.size)) continue;
      mapping += text;
      // Ends the last line of this lump, which would otherwise run into the first line of the next
      // PK3ENTRY.
      mapping += "\r\n";
    } else if (inhi) {
      const std::string ext = ImageExtension(f, l.pos, l.size);
      if (!ext.empty()) AddLumpEntry(name, up + ext, l.pos, l.size);
    }
  }

  // The mapping is applied after the whole directory was scanned, so a PK3ENTRY lump may name
  // lumps that stand before or after it.
  if (!mapping.empty()) {
    TKStringList raw, lines;
    raw.SetTextStr(mapping);
    for (int32_t i = 0; i < raw.Count(); i++) {
      std::string s = raw.Get(i);
      const size_t c = s.find("//");
      if (c != std::string::npos) s.resize(c);
      std::string t;
      for (char ch : s)
        if (ch != ' ' && ch != '\t') t += ch;
      if (!t.empty()) lines.Add(t);
    }
    if (lines.Count() > 0)
      for (const lump_t& l : lumps) {
        if (!l.inside || l.name.empty()) continue;
        const int32_t k = lines.IndexOfName(l.name);
        if (k < 0) continue;
        const std::string target = lines.GetValueAt(k);
        if (!target.empty()) AddLumpEntry(name, target, l.pos, l.size);
      }
  }
  return true;
}

// The masks are handled in this order, so between packs of one folder that hold the same path, a
// WAD wins over a PK4, that over a PK3 and that over a PAK.
void TPakManager::AddFolder(std::string_view folder) {
  const std::string dir(folder);
  for (const char* mask : {"*.PAK", "*.PK3", "*.PK4", "*.WAD"}) {
    std::unique_ptr<TKStringList> files(FindAllMatches(dir + "\\" + mask));
    for (int32_t i = 0; i < files->Count(); i++) {
      const std::string path = dir + "\\" + files->Get(i);
      if (FileExists(path)) PAddFile(path);
    }
  }
}

// Names that climb folders are accepted only when their origin is PAKNAME_USER, so r.origin must
// be set before the call. On success r owns the new TFile, and entry -1 marks a plain file whose
// size is not limited by an index entry.
bool TPakManager::OpenDisk(const std::string& name, pakreader_t& r) {
  if (name.empty() || (r.origin != PAKNAME_USER && ClimbsFolders(name)) || !FileExists(name)) return false;
  auto* f = new TFile(name, fOpenRead);
  if (!f->IsOpen()) {
    delete f;
    return false;
  }
  r.entry = -1;
  r.file = f;
  r.start = 0;
  r.size = f->Size();
  return true;
}

// Fills r only on success. A zip member is unpacked into a cache of its own; other entries open
// the pack file again, so each stream has its own file position.
bool TPakManager::OpenEntry(int32_t index, pakreader_t& r) {
  const pakentry_t* e = Entry(index);
  if (e == nullptr) return false;
  if (e->zip != nullptr) {
    auto* c = new TCompressorCache(e->zip, e->position);
    if (!c->Valid()) {
      delete c;
      return false;
    }
    r.entry = index;
    r.cache = c;
    r.start = 0;
    r.size = c->Size();
    return true;
  }
  auto* f = new TFile(e->pakfile, fOpenRead);
  if (!f->IsOpen() || f->Seek(e->position, sFromBeginning) != e->position) {
    delete f;
    return false;
  }
  r.entry = index;
  r.file = f;
  r.start = e->position;
  r.size = e->size;
  return true;
}

// Needs the complete path as stored in the index, apart from case. Comparing hashes first spares
// most string comparisons within the bucket.
bool TPakManager::OpenByPath(std::string_view name, pakreader_t& r) {
  if (OpenDisk(std::string(name), r)) return true;
  const std::string up = UpperCaseText(name);
  const int32_t hash = PAK_NameHash(CutFileName(LastComponent(up)));
  for (int32_t i : BucketEntries(BucketOf(hash))) {
    const pakentry_t& e = FEntries[size_t(i)];
    if (e.hash == hash && e.path == up) return OpenEntry(i, r);
  }
  return false;
}

// Ignores any folder in the name once the disk has been tried: the newest entry with the same file
// name wins, wherever it lies.
bool TPakManager::OpenByName(std::string_view name, pakreader_t& r) {
  if (OpenDisk(std::string(name), r)) return true;
  const std::string f = UpperCaseText(LastComponent(name));
  for (int32_t i : BucketEntries(BucketOf(PAK_NameHash(CutFileName(f)))))
    if (FEntries[size_t(i)].filename == f) return OpenEntry(i, r);
  return false;
}

bool TPakManager::OpenByFileName(std::string_view name, pakreader_t& r) {
  std::string n;
  for (char c : name) {
    c = c == '/' ? '\\' : c;
    if (c == '\\' && !n.empty() && n.back() == '\\') continue;
    n += c;
  }
  // A native absolute path ("/home/...") is looked for on disk as it is;
  // inside the packs every name counts from the pack's root.
  const std::string native = !name.empty() && name[0] == '/' ? TrimText(n) : std::string();
  if (!n.empty() && n[0] == '\\') n.erase(0, 1);
  if (!n.empty() && n[0] == '\\') return false;
  n = TrimText(n);
  if (n.empty()) return false;
  if (OpenDisk(native.empty() ? n : native, r)) return true;
  const std::string f = UpperCaseText(LastComponent(n));
  if (f.empty()) return false;
  // The leading separator makes the comparison stop at a component border: "\B.TXT" ends
  // "DATA\B.TXT" but not "DATA\AB.TXT". Only the last component is compared, so folders in the
  // wanted name do not narrow the search.
  const std::string tail = "\\" + f;
  for (int32_t i : BucketEntries(BucketOf(PAK_NameHash(CutFileName(f))))) {
    const std::string& p = FEntries[size_t(i)].path;
    if (p == f || (p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0))
      return OpenEntry(i, r);
  }
  return false;
}

// Ranks the entries with the wanted file name and opens the lowest rank. With folders "TEXTURES\"
// and "FLATS\", FLATS\WALL.PNG gets 1 as an exact match, while MOD\TEXTURES\WALL.PNG only contains
// a folder and gets 2 + 0 = 2.
bool TPakManager::OpenPreferFolders(std::string_view name, const TKStringList* folders, pakreader_t& r) {
  if (OpenDisk(std::string(name), r)) return true;
  const std::string f = UpperCaseText(LastComponent(name));
  const int32_t nf = folders ? folders->Count() : 0;
  int32_t best = -1, bestrank = INT32_MAX;
  for (int32_t i : BucketEntries(BucketOf(PAK_NameHash(CutFileName(f))))) {
    const pakentry_t& e = FEntries[size_t(i)];
    if (e.filename != f) continue;
    // One below the starting bestrank, so an entry outside all folders is still taken when nothing
    // better exists.
    int32_t rank = 2147483646;
    for (int32_t k = 0; k < nf; k++)
      if (folders->Strings(k) + f == e.path) {
        rank = k;
        break;
      }
    if (rank == 2147483646)
      for (int32_t k = 0; k < nf; k++)
        if (e.path.find(folders->Strings(k)) != std::string::npos) {
          rank = nf + k;
          break;
        }
    if (rank < bestrank) {  // newest first, so ties keep the newest
      bestrank = rank;
      best = i;
    }
  }
  if (best >= 0 && OpenEntry(best, r)) return true;
  // Also reached when no file name matched. Stored file names are cut to PAKFILENAMELEN, so a
  // longer name can only be found here, where whole paths are compared.
  return OpenInFoldersScan(name, folders, r);
}

bool TPakManager::OpenInFoldersScan(std::string_view name, const TKStringList* folders, pakreader_t& r) {
  const std::string n = NormalizeEntryPath(name);
  if (n.empty()) return false;
  const std::string tail = n[0] == '\\' ? n : "\\" + n;
  const int32_t nf = folders ? folders->Count() : 0;
  int32_t best = -1, bestrank = INT32_MAX;
  // Every entry whose path ends with the name has the name's last
  // component as its file name, so its bucket holds them all, newest first.
  for (int32_t i : BucketEntries(BucketOf(PAK_NameHash(CutFileName(LastComponent(n)))))) {
    const std::string& p = FEntries[size_t(i)].path;
    if (!(p == n || (p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0)))
      continue;
    // Rank nf, one past the last folder, stands for an entry in none of them; it is used only if
    // no listed folder matches.
    int32_t rank = nf;
    for (int32_t k = 0; k < nf; k++)
      if (p.find(folders->Strings(k)) != std::string::npos) {
        rank = k;
        break;
      }
    if (rank < bestrank) {
      bestrank = rank;
      best = i;
    }
  }
  return best >= 0 && OpenEntry(best, r);
}

// ---------------------------------------------------------------------------
// TPakStream

TPakStream::TPakStream(std::string_view name, std::string_view folder, std::string_view folders, int mode,
                       paknameorigin_t origin) {
  // The folder list must exist before Open, which hands it to OpenPreferFolders in mode 2.
  FFolders = PAK_GetFolderList(folders);
  Open(name, folder, mode, origin);
}

TPakStream* TPakStream::CreateWithFolders(std::string_view name, std::string_view folder,
                                          const TKStringList* folderlist, int mode) {
  auto* s = new TPakStream;
  s->FFolders = new TKStringList;
  // The strings are copied, so the caller keeps its own list and may free it at once.
  if (folderlist != nullptr) s->FFolders->AddStrings(*folderlist);
  s->Open(name, folder, mode);
  return s;
}

// Opens exactly this entry, even one that a newer entry of the same name hides from lookups. A
// stream is returned in every case; the caller owns it and checks IOResult before reading.
TPakStream* TPakStream::CreateByIndex(int32_t index) {
  auto* s = new TPakStream;
  s->FFolders = new TKStringList;
  s->FFound = pakmanager != nullptr && pakmanager->OpenEntry(index, s->FReader);
  s->FIOResult = s->FFound ? 0 : 1;
  return s;
}

// Mode 0 looks for a full path, 1 for a file name and 2 for a file name with preferred folders;
// other values go straight to the fallback. A given folder is tried first except in mode 0, where
// it becomes the last resort.
void TPakStream::Open(std::string_view name, std::string_view folder, int mode, paknameorigin_t origin) {
  FMode = mode;
  FReader.origin = origin;
  TPakManager* m = pakmanager;
  if (m == nullptr) {
    // Without the index only plain files can be found.
    TPakManager none;
    m = &none;
    FFound = m->OpenByFileName(name, FReader);
    FIOResult = FFound ? 0 : 1;
    return;
  }
  const std::string joined = std::string(folder) + "\\" + std::string(name);
  bool step1 = false;
  if (!folder.empty() && mode != 0) {
    step1 = true;
    FFound = m->OpenByFileName(joined, FReader);
  } else if (mode == 0) {
    FFound = m->OpenByPath(name, FReader);
  } else if (mode == 1) {
    FFound = m->OpenByName(name, FReader);
  } else if (mode == 2) {
    FFound = m->OpenPreferFolders(name, FFolders, FReader);
  }
  if (!FFound) FFound = m->OpenByFileName(name, FReader);
  // step1 keeps the joined name from being looked up a second time.
  if (!FFound && !step1 && !folder.empty()) FFound = m->OpenByFileName(joined, FReader);
  FIOResult = FFound ? 0 : 1;
}

// A reader has either a cache or a file, and deleting the null one does nothing.
TPakStream::~TPakStream() {
  delete FReader.cache;
  delete FReader.file;
  delete FFolders;
}

int32_t TPakStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (FReader.cache != nullptr) return FReader.cache->Read(buffer, count);
  if (FReader.file == nullptr) {
    FIOResult++;
    return 0;
  }
  if (OnBeginIO) OnBeginIO();
  int32_t n = count;
  // The pack file goes on after the entry, so the count is cut to the entry's end: at position 90
  // of 100, a request for 20 reads 10. Plain files end by themselves.
  if (FReader.entry >= 0) n = std::min(count, FReader.size - Position());
  int32_t got = n > 0 ? FReader.file->Read(buffer, n) : 0;
  if (got < 0) {
    FIOResult++;
    got = 0;
  } else if (FReader.file->IOResult() != 0) {
    FIOResult++;
  }
  if (OnEndIO) OnEndIO();
  return got;
}

int32_t TPakStream::Write(const void*, int32_t) {
  I_Warning("TPakStream::Write(): Pak managment is read-only\r\n");
  FIOResult++;
  return 0;
}

int32_t TPakStream::Seek(int32_t offset, uint16_t origin) {
  const int32_t size = Size();
  int64_t target;
  // The target is computed in 64 bits and checked before use. For the end origin the offset counts
  // backwards: 10 in a stream of 100 bytes means position 90.
  if (origin == sFromBeginning)
    target = offset;
  else if (origin == sFromCurrent)
    target = int64_t(Position()) + offset;
  else
    target = int64_t(size) - offset;
  if (FReader.cache != nullptr) {
    if (target < 0 || target > INT32_MAX || !FReader.cache->Seek(int32_t(target))) FIOResult++;
    return FReader.cache->Position();
  }
  if (FReader.file == nullptr) {
    FIOResult++;
    return 0;
  }
  // An entry must not be left, as the bytes beyond it belong to other data. A refused seek counts
  // an error and returns the unchanged position.
  if (target < 0 || (FReader.entry >= 0 && target > size) || target > INT32_MAX) {
    FIOResult++;
    return Position();
  }
  // Positions are relative to the entry: with a start of 528, target 10 is byte 538 of the pack
  // file.
  const int32_t abs = FReader.start + int32_t(target);
  if (FReader.file->Seek(abs, sFromBeginning) != abs) FIOResult++;
  return Position();
}

int32_t TPakStream::Size() {
  if (FReader.cache != nullptr) return FReader.cache->Size();
  if (FReader.file == nullptr) return 0;
  if (FReader.entry >= 0) return FReader.size;
  const int32_t s = FReader.file->Size();
  return s < 0 ? 0 : s;
}

int32_t TPakStream::Position() {
  if (FReader.cache != nullptr) return FReader.cache->Position();
  if (FReader.file == nullptr) return 0;
  return FReader.file->Position() - FReader.start;
}

// ---------------------------------------------------------------------------
// The unit's routines

void PAK_InitFileSystem() {
  if (pakmanager == nullptr) pakmanager = new TPakManager;
}

void PAK_ShutDown() {
  delete pakmanager;
  // Later lookups test this pointer, and streams opened without a manager find plain files only.
  pakmanager = nullptr;
}

void PAK_AddPendingFiles() {
  if (pakmanager == nullptr) return;
  // Copied first: adding a pack may queue further names.
  std::vector<std::string> names;
  for (int32_t i = 0; i < pendingfiles.Count(); i++) names.push_back(pendingfiles.Get(i));
  // Emptied before the first pack is added, so a nested call cannot add the same names again.
  pendingfiles.Clear();
  for (const std::string& n : names) {
    if (DirExists(n))
      pakmanager->AddFolder(n);
    else
      pakmanager->PAddFile(n);
  }
}

// False can also mean that the name was only queued. For a folder the result is true whatever it
// holds, since AddFolder reports nothing back.
bool PAK_AddFile(std::string_view name) {
  if (pakmanager == nullptr) {
    pendingfiles.Add(name);
    return false;
  }
  // Waiting names go first, so that this newer pack overrides them and not the reverse.
  PAK_AddPendingFiles();
  if (DirExists(name)) {
    PAK_AddDirectory(name);
    return true;
  }
  return pakmanager->PAddFile(name);
}

void PAK_AddDirectory(std::string_view folder) {
  if (pakmanager == nullptr) {
    pendingfiles.Add(folder);
    return;
  }
  PAK_AddPendingFiles();
  // Trailing separators are removed because AddFolder appends its own, but a lone "/" is kept.
  std::string f(folder);
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  PrintText(FormatText(" adding directory %s\r\n", std::string(folder)));
  pakmanager->AddFolder(f);
}

namespace {
const TKStringList* pakgamedirectories = nullptr;
}  // namespace

// Only the pointer is stored, so the list must outlive its use here.
void PAK_SetGameDirectories(const TKStringList* folders) { pakgamedirectories = folders; }
const TKStringList* PAK_GameDirectories() { return pakgamedirectories; }

// Splits at blanks and commas: "Textures, flats" gives "TEXTURES\" and "FLATS\". Upper case and
// the final separator are what the comparisons with index paths expect. The caller owns the list.
TKStringList* PAK_GetFolderList(std::string_view text) {
  auto* list = new TKStringList;
  std::string cur;
  auto flush = [&]() {
    std::string t = TrimText(cur);
    cur.clear();
    if (t.empty()) return;
    if (t.back() != '\\') t += '\\';
    list->Add(t);
  };
  for (char c : text) {
    if (c == ' ' || c == ',')
      flush();
    else
      cur += UpperCaseChar(c);
  }
  flush();
  return list;
}

TKNumberList* PAK_GetEntriesByName(std::string_view name) {
  auto* list = new TKNumberList;
  if (pakmanager == nullptr) return list;
  const std::string f = UpperCaseText(LastComponent(name));
  auto ids = pakmanager->BucketEntries(TPakManager::BucketOf(PAK_NameHash(CutFileName(f))));
  // Walks the newest-first copy backwards, so the list runs from the oldest entry to the newest.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (pakmanager->Entry(*it)->filename == f) list->Add(*it);
  return list;
}

// Passes on the text of each readable entry of this name, oldest first, and returns how many there
// were. The indices are collected beforehand, so entries that a callback adds are not visited.
int32_t PAK_ForEachEntryText(std::string_view name, const std::function<void(const std::string&)>& callback) {
  std::unique_ptr<TKNumberList> ids(PAK_GetEntriesByName(name));
  int32_t n = 0;
  for (int32_t i = 0; i < ids->Count(); i++) {
    std::unique_ptr<TPakStream> s(TPakStream::CreateByIndex(ids->Get(i)));
    if (s->IOResult() != 0) continue;
    TKStringList lines;
    lines.LoadFromStream(s.get());
    const pakentry_t* e = pakmanager->Entry(ids->Get(i));
    TTextSource source(e ? "entry " + e->path + " of " + e->pakfile : std::string());
    callback(lines.GetTextStr());
    n++;
  }
  return n;
}

// Goes through the index in the order of adding, so a path held by several packs is reported once
// for each.
int32_t PAK_ForEachEntryName(const std::function<void(const std::string&)>& callback) {
  if (pakmanager == nullptr) return 0;
  for (int32_t i = 0; i < pakmanager->Count(); i++) callback(pakmanager->Entry(i)->path);
  return pakmanager->Count();
}

std::string PAK_GetLastEntryText(std::string_view name) {
  std::unique_ptr<TKNumberList> ids(PAK_GetEntriesByName(name));
  // Starts at the newest entry and falls back to an older one if it cannot be opened. An empty
  // result can mean an empty text as well as no entry.
  for (int32_t i = ids->Count() - 1; i >= 0; i--) {
    std::unique_ptr<TPakStream> s(TPakStream::CreateByIndex(ids->Get(i)));
    if (s->IOResult() != 0) continue;
    TKStringList lines;
    lines.LoadFromStream(s.get());
    return lines.GetTextStr();
  }
  return {};
}

std::string PAK_JoinEntryTexts(std::string_view name) {
  std::string out;
  // The added line break keeps the last line of one text apart from the first line of the next.
  PAK_ForEachEntryText(name, [&](const std::string& t) { out += t + "\r\n"; });
  return out;
}
