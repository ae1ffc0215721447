// FLATINFO: world sizes of flats. A flat given a size covers that many map
// units, one texel each, instead of the 64-unit tile; the size is kept as
// a size code in the flat's record.
#pragma once

#include <cstdint>
#include <string_view>

#include "renderer/r_texturelumps.h"

// Parses one FLATINFO text against the flat table.
void R_ParseFlatInfo(std::string_view text);
// Every FLATINFO lump, then the pack entries FLATINFO and FLATINFO.txt.
void R_ParseFlatInfoLumps();
// The lump size code 0..6 of a flat lump by its length (4096 << 2k bytes),
// 0 for other lengths and for flats whose size FLATINFO gives.
int32_t R_FlatSizeCodeOfLump(int32_t flat, int32_t length);
