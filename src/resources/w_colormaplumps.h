// The custom colormap lumps: every lump between "C_START" and "C_END" (names
// compared in upper case), in directory order, where a later lump of a name
// replaces the earlier one and takes its place at the end.
#pragma once

#include <cstdint>
#include <vector>

std::vector<int32_t> W_CustomColormapLumps();
