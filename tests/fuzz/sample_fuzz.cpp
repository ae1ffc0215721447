// The sample generator's check of a written WAD: each input is written to a
// file and checked; a damaged file must give problem lines, never a fault.
#include <memory>

#include "fuzz.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "zs_check.h"
#include "zs_maps.h"
#include "zs_nodes.h"

using zfuzz::bytes_t;

namespace {

std::unique_ptr<testsupport::TempDir> g_dir;

std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A WAD with one texture, one flat and a map of one room, without nodes.
bytes_t SmallSample() {
  zsmapdef_t m;
  m.name = "E1M1";
  m.rows = {"####", "#aa#", "#aa#", "####"};
  zssector_t a;
  a.key = 'a';
  a.floorpic = a.ceilingpic = "FL";
  a.wall = "W";
  m.sectors = {a};
  m.things = {{1, 1, 1, 0, 7}, {2, 2, 3004, 90, 7}};
  zsmaplumps_t lumps;
  std::string error;
  ZS_BuildMapLumps(m, lumps, error);
  const auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  std::string texture1 = U32(1) + U32(8) + std::string("W\0\0\0\0\0\0\0", 8) + U32(0) + std::string("\x40\0\x40\0", 4) +
                         U32(0) + std::string("\1\0", 2) + std::string(10, '\0');
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'))
      .lump("PNAMES", U32(1) + std::string("W\0\0\0\0\0\0\0", 8))
      .lump("TEXTURE1", texture1)
      .marker("P_START")
      .lump("W", std::string(12, '\0'))
      .marker("P_END")
      .marker("F_START")
      .lump("FL", std::string(4096, 'f'))
      .marker("F_END")
      .marker("E1M1")
      .lump("THINGS", text(lumps.things))
      .lump("LINEDEFS", text(lumps.linedefs))
      .lump("SIDEDEFS", text(lumps.sidedefs))
      .lump("VERTEXES", text(lumps.vertexes))
      .lump("SEGS", std::string(12, 's'))
      .lump("SSECTORS", std::string(4, 'x'))
      .lump("NODES", std::string(28, 'n'))
      .lump("SECTORS", text(lumps.sectors))
      .lump("REJECT", "")
      .lump("BLOCKMAP", text(ZS_BuildBlockmap(lumps.vertexes, lumps.linedefs)));
  return zfuzz::Bytes(w.bytes());
}

}  // namespace

ZORV_FUZZ_TARGET(sample_check) {
  target.setup = [] { g_dir = std::make_unique<testsupport::TempDir>(); };
  target.teardown = [] { g_dir.reset(); };
  target.dictionary = {"PWAD", "E1M1", "LINEDEFS", "TEXTURE1", "PNAMES", "F_START", "P_END"};
  target.seeds = [] { return std::vector<bytes_t>{SmallSample()}; };
  target.run = [](const uint8_t* data, size_t size) {
    const std::string path = g_dir->write("in.wad", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> problems = ZS_CheckWad(path);
    // Read as a WAD: the checks of its lumps ran.
    if (problems.empty() || problems[0].find("not a readable WAD") == std::string::npos) zfuzz::Accepted();
  };
}
