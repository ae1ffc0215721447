// FLATINFO texts and custom colormap lumps. flatinfo: the input is one
// FLATINFO lump read against the fixture's flats. customcolormaps: the
// input is one lump between the colormap markers, loaded with its light
// tables built and every row of them read.
#include <memory>
#include <stdexcept>

#include "fuzz.h"
#include "fuzz_fixture.h"
#include "renderer/r_colormap.h"
#include "renderer/r_customcolormaps.h"
#include "renderer/r_data.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Both targets put the input in place of one lump in the renderer fixture, start a lump directory
// from it and run the matching loader. Setup creates g_dir before g_env, which is built on it, and
// Teardown releases them in reverse. Setup also compares the cached lumps with the fixture's once,
// for the two lump names changed here. A result out of range throws an exception that the driver
// counts as a fault.
std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<testsupport::LumpEnv> g_env;

void Setup() {
  g_dir = std::make_unique<testsupport::TempDir>();
  g_env = std::make_unique<testsupport::LumpEnv>(*g_dir);
  zfuzz::CheckFixtureLumpsWith({{"FLATINFO", "F"}, {"WATERMAP", "W"}});
}

void Teardown() {
  g_env.reset();
  g_dir.reset();
}

}  // namespace

ZORV_FUZZ_TARGET(flatinfo) {
  target.setup = Setup;
  target.teardown = Teardown;
  target.dictionary = {"FLAT", "SIZE", "FLOOR1", "F_SKY1", "128", "4096", "\r\n", "\"", "//", "/*", "*/", "{", "}"};
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes("FLAT FLOOR1 SIZE 256\r\nflat f_sky1 size 4096\r\n"),
                                zfuzz::Bytes("FLAT NOSUCH SIZE 128 FLAT FLOOR1 FLAT F_SKY1 SIZE\r\n"),
                                zfuzz::Bytes("SIZE 99999999999 FLAT \"FLOOR1\" SIZE -128 // end\r\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace testsupport;
    g_env->Start(zfuzz::FixtureLumpsWith({{"FLATINFO", std::string(reinterpret_cast<const char*>(data), size)}}));
    // Declared before R_InitFlats so that the flats are freed even when loading throws.
    struct Free {
      ~Free() { R_FreeFlats(); }
    } free;
    R_InitFlats();
    zfuzz::Accepted();
    for (int32_t f = 0; f < numflats; f++)
      if (flats[size_t(f)]->sizecode < 0 || flats[size_t(f)]->sizecode > 6) throw std::runtime_error("size code out of range");
  };
}

ZORV_FUZZ_TARGET(customcolormaps) {
  target.setup = Setup;
  target.teardown = Teardown;
  target.seeds = [] {
    std::vector<bytes_t> s;
    // The row counts lie on both sides of the 33 that the run asks for: 32 is one short, 33 is
    // exact. The 100-byte seed does not fill even one row of 256.
    for (int rows : {0, 1, 4, 32, 33, 40}) s.push_back(zfuzz::Bytes(testsupport::LightMapLump(rows)));
    s.push_back(zfuzz::Bytes(std::string(100, '\7')));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace testsupport;
    g_env->Start(zfuzz::FixtureLumpsWith({{"WATERMAP", std::string(reinterpret_cast<const char*>(data), size)}}));
    struct Free {
      ~Free() {
        R_ShutDownCustomColormaps();
        R_FreeColormaps();
      }
    } free;
    R_InitColormaps();
    R_InitCustomColormaps();
    zfuzz::Accepted();
    const int32_t cm = R_CustomColormapForName("WATERMAP");
    const customcolormap_t* m = R_GetCustomColormap(cm);
    // Holds for short lumps too: 33 rows are 8448 bytes, and the read of data below reaches index
    // 8447, the last of them.
    if (!m || m->datalength < 33 * 256) throw std::runtime_error("colormap shorter than its light rows");
    R_SetActiveCustomColormap(cm);
    R_UpdateCustomColormapLightTables();
    // Reading entry 255 of each row touches its far end, where a short row would show. The
    // volatile sink keeps the compiler from dropping the reads.
    unsigned sum = 0;
    for (int i = 0; i < LIGHTLEVELS; i++)
      for (int j = 0; j < MAXLIGHTZ; j++) sum += m->zlight[i][j][255];
    sum += m->data[32 * 256 + 255];
    volatile unsigned sink = sum;
    (void)sink;
    // Deselects the colormap before the guard above shuts the tables down.
    R_SetActiveCustomColormap(-1);
  };
}
