// WAD files and the game's data container (the lump directory), and every
// kind of pack (the pack file system): each input is written to a file,
// loaded, and every entry read whole.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "fuzz.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/packs.h"
#include "support/tempdir.h"

using testsupport::LumpList;
using zfuzz::bytes_t;

namespace {

// Writes each input into a temporary directory and reads it back through one of two global
// systems. LoadWad opens it as a lump directory and LoadPack as a pack; the targets differ in
// their seeds, their dictionary and the file name they pass. Both helpers shut their system down
// through a local Close object, so the next input starts without the previous one's entries.
// StartDir has to run first, as both write through g_dir.
std::unique_ptr<testsupport::TempDir> g_dir;

void StartDir() { g_dir = std::make_unique<testsupport::TempDir>(); }
void StopDir() { g_dir.reset(); }

void LoadWad(const uint8_t* data, size_t size, const char* filename) {
  TKStringList list;
  list.Add(g_dir->write(filename, std::string_view(reinterpret_cast<const char*>(data), size)));
  struct Close {
    TKStringList& l;
    // Runs on every way out of LoadWad. Close is declared after the list and so is destroyed
    // before it, while the streams can still be reached; the directory is shut down before they
    // are deleted.
    ~Close() {
      W_ShutDown();
      for (int32_t i = 0; i < l.Count(); i++) delete static_cast<TKStream*>(l.GetObject(i));
    }
  } close{list};
  if (W_InitMultipleFiles(&list) > 0) zfuzz::Accepted();
  for (int32_t i = 0; i < W_NumLumps(); i++) {
    // A negative length is taken as 0, and the extra byte gives even an empty lump a real buffer:
    // lengths of -5 and 0 both allocate one byte.
    std::vector<uint8_t> lump(size_t(std::max(W_LumpLength(i), 0)) + 1);
    W_ReadLump(i, lump.data());
  }
}

void LoadPack(const uint8_t* data, size_t size, const char* filename) {
  const std::string path = g_dir->write(filename, std::string_view(reinterpret_cast<const char*>(data), size));
  PAK_InitFileSystem();
  struct Close {
    ~Close() { PAK_ShutDown(); }
  } close;
  if (PAK_AddFile(path)) zfuzz::Accepted();
  // The callback does nothing; the call is made for the number of entries it returns.
  const int32_t n = PAK_ForEachEntryName([](const std::string&) {});
  for (int32_t i = 0; i < n; i++) {
    std::unique_ptr<TPakStream> s(TPakStream::CreateByIndex(i));
    // An entry that cannot be opened is skipped and the rest are still read.
    if (s->IOResult() != 0) continue;
    std::vector<uint8_t> buf(4096);
    const int32_t size = s->Size();
    // An entry of 10000 bytes takes reads of 4096, 4096 and 1808. The size comes from the input
    // and may promise more than the data holds, so a read of 0 or less stops the loop, and so does
    // the cap of 65536 reads.
    for (int32_t got = 0, k = 0; got < size && k < 1 << 16; k++) {
      const int32_t r = s->Read(buf.data(), int32_t(buf.size()));
      if (r <= 0) break;
      got += r;
    }
  }
}

// Shared by the wad and zvd_container seeds. The S_START and S_END markers are empty lumps, so the
// zero length is covered from the start.
const LumpList kLumps = {
    {"PLAYPAL", std::string(48, '\x10')},     {"S_START", ""}, {"TROOA1", "abcdefgh"}, {"S_END", ""}, {"MAP01", "map"},
    {"DEHACKED", "Thing 1\nHit points = 5\n"}};

}  // namespace

ZORV_FUZZ_TARGET(wad) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.dictionary = {"IWAD", "PWAD", "DWAD", "S_START", "F_END", "PLAYPAL"};
  target.seeds = [] {
    std::vector<bytes_t> s;
    s.push_back(zfuzz::Bytes(testsupport::RawWad("PWAD", kLumps).data));
    s.push_back(zfuzz::Bytes(testsupport::RawWad("IWAD", {{"A", "a"}, {"B", ""}}).data));
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", "xyz").marker("F_START").lump("FLAT1", std::string(64, 'f')).marker("F_END");
    s.push_back(zfuzz::Bytes(w.bytes()));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) { LoadWad(data, size, "in.wad"); };
}

ZORV_FUZZ_TARGET(zvd_container) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.seeds = [] {
    std::vector<bytes_t> s;
    s.push_back(zfuzz::Bytes(testsupport::ZvdContainer(1, 0x33, kLumps).data));
    s.push_back(zfuzz::Bytes(testsupport::ZvdContainer(2, 0xC4, {{"MAP01", "m2"}, {"E", ""}}).data));
    return s;
  };
  // Takes the same path as the wad target; only the file's extension differs.
  target.run = [](const uint8_t* data, size_t size) { LoadWad(data, size, "in.zvd"); };
}

ZORV_FUZZ_TARGET(pack_zip) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.dictionary = {std::string("PK\3\4", 4), std::string("PK\1\2", 4), std::string("PK\5\6", 4),
                       std::string("PK\7\x08", 4)};
  target.seeds = [] {
    std::vector<bytes_t> s;
    testsupport::ZipBuilder z;
    z.deflated("DEHACKED", std::string(3000, 'x') + "Thing 1\n").stored("textures/a.png", "abc");
    z.member({"sounds/dsx.wav", "RIFFdata", 8, true, false});
    z.member({"secret.txt", "enc", 0, false, true});
    s.push_back(zfuzz::Bytes(z.bytes().data));
    testsupport::ZipBuilder loose;
    // With no central directory, the entries can be found only through their local headers.
    loose.centralDirectory(false).deflated("SNDINFO", "a/b DSX\n").stored("x.wad", "PWAD\0\0\0\0\x0c\0\0\0");
    s.push_back(zfuzz::Bytes(loose.bytes().data));
    testsupport::ZipBuilder other;
    other.member({"odd", "data", 12, false, false}).deflated("dir/", "");
    s.push_back(zfuzz::Bytes(other.bytes().data));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) { LoadPack(data, size, "in.pk3"); };
}

ZORV_FUZZ_TARGET(pack_pak) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.seeds = [] {
    // The empty progs.dat gives the read loop an entry of size 0, for which it makes no read.
    return std::vector<bytes_t>{
        zfuzz::Bytes(testsupport::PakFile({{"maps/e1m1.bsp", "bsp"}, {"a.wad", "PWAD"}, {"progs.dat", ""}}).data)};
  };
  target.run = [](const uint8_t* data, size_t size) { LoadPack(data, size, "in.pak"); };
}

ZORV_FUZZ_TARGET(pack_wad2) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::Wad2File("WAD2", {{"WALL1", "0123"}, {"SKY", ""}}).data),
                                zfuzz::Bytes(testsupport::Wad2File("WAD3", {{"TEX", "texdata"}}).data)};
  };
  target.run = [](const uint8_t* data, size_t size) { LoadPack(data, size, "in.wad2"); };
}

// Here a WAD is opened as a pack through PAK_AddFile, not as a lump directory as in the wad
// target.
ZORV_FUZZ_TARGET(pack_wad) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.dictionary = {"PK3ENTRY", "HI_START", "HI_END"};
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes(testsupport::RawWad("PWAD", {{"PK3ENTRY", "TEXT1=textures/a.txt\nT2 = b/c.png\n"},
                                                  {"TEXT1", "hello"},
                                                  {"HI_START", ""},
                                                  {"WALL", "png"},
                                                  {"HI_END", ""}})
                         .data)};
  };
  target.run = [](const uint8_t* data, size_t size) { LoadPack(data, size, "in.wad"); };
}
