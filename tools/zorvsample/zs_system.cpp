/*
 * Builds a small set of fallback-style graphics, colour tables and a logo as lumps, then packs
 * them into a WAD that is itself the single entry of a zip file. ZS_WriteSystemPack drives it: it
 * collects the lumps in memory, turns them into WAD bytes, deflates those and writes the result,
 * reporting failure through its return value and the error string.
 */
#include "zs_system.h"

#include <fstream>

#include "support/packs.h"
#include "zs_image.h"

const char* const ZS_SYSTEMWAD = "ZORV3D.WAD";

namespace {

// Squares of two colours: a surface nobody takes for a part of the level.
TSampleImage Checker(int32_t w, int32_t h, int32_t square) {
  TSampleImage img(w, h);
  // With squares of 8, pixel (8, 0) sums to 1 and is magenta, while (8, 8) sums to 2 and is grey.
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      img.Put(x, y, ((x / square + y / square) & 1) ? ZS_Shade(ZS_MAGENTA, 12) : ZS_Shade(ZS_GREY, 2));
  return img;
}

// The light (0 darkest .. 15 brightest) of a palette index: ramp 0 runs
// from black up, the other ramps from their brightest down.
int32_t LightOf(int32_t index) { return index < 16 ? index : 15 - (index & 15); }

}  // namespace

void ZS_AddSystemLumps(samplelumps_t& out) {
  ZS_AddLump(out, "-NO-FLAT", ZS_ImageToRaw(Checker(64, 64, 8)));
  ZS_AddLump(out, "NULLA0", ZS_ImageToPatch(Checker(16, 16, 8), 0, 0, true));
  // Each table draws every colour in one ramp at the colour's own light.
  struct range_t {
    const char* name;
    int32_t ramp;
  };
  // WAD lump names hold at most eight characters, hence the clipped CR_ORANG, CR_YELLO and
  // CR_VIOLE.
  constexpr range_t RANGES[] = {{"CR_GREY", ZS_GREY},   {"CR_RED", ZS_RED},     {"CR_ORANG", ZS_ORANGE},
                                {"CR_YELLO", ZS_YELLOW}, {"CR_GREEN", ZS_GREEN}, {"CR_CYAN", ZS_CYAN},
                                {"CR_BLUE", ZS_BLUE},   {"CR_VIOLE", ZS_VIOLET}, {"CR_BROWN", ZS_BROWN},
                                {"CR_TAN", ZS_TAN},     {"CR_STEEL", ZS_STEEL}};
  ZS_AddMarker(out, "CR_START");
  for (const range_t& r : RANGES) {
    std::vector<uint8_t> table(256);
    // Index 5 has light 5; index 20 lies in a descending ramp, so its light is 15 - 4 = 11.
    for (int32_t i = 0; i < 256; i++) table[size_t(i)] = ZS_Shade(r.ramp, LightOf(i));
    ZS_AddLump(out, r.name, table);
  }
  ZS_AddMarker(out, "CR_END");
  TSampleImage logo(200, 40);
  logo.Frame(0, 0, 200, 40, ZS_Shade(ZS_YELLOW, 15));
  logo.TextCentred(100, 4, "ZORV3D", 4, ZS_Shade(ZS_YELLOW, 13));
  ZS_AddLump(out, "FULLHD", ZS_ImageToPatch(logo, 0, 0));
}

bool ZS_WriteSystemPack(const std::string& filename, std::string& error) {
  samplelumps_t lumps;
  ZS_AddSystemLumps(lumps);
  testsupport::WadBuilder wad;
  for (const zorvlump_t& l : lumps) {
    // A lump without data goes in as a marker, which is how CR_START and CR_END arrive here.
    if (l.data.empty())
      wad.marker(l.name);
    else
      wad.lump(l.name, std::string_view(reinterpret_cast<const char*>(l.data.data()), l.data.size()));
  }
  const std::vector<unsigned char> wadbytes = wad.bytes();
  testsupport::ZipBuilder zip;
  zip.deflated(ZS_SYSTEMWAD, std::string_view(reinterpret_cast<const char*>(wadbytes.data()), wadbytes.size()));
  const std::vector<unsigned char> bytes = zip.bytes().data;
  std::ofstream f(filename, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open also ends up here, since writing to a failed stream does nothing and leaves it
  // failed.
  if (!f) {
    error = "could not write " + filename;
    return false;
  }
  return true;
}
