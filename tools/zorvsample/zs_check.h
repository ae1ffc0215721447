// The generator's check of its own output: the WAD read back through the
// engine's lump directory, every lump the engine looks up present (in its
// namespace where it needs one), every map's references sound, and every
// map loaded through the engine's map loader.
#pragma once

#include <string>
#include <vector>

// The lumps that must exist (outside the maps).
const std::vector<std::string>& ZS_RequiredLumps();
// The maps the sample holds.
const std::vector<std::string>& ZS_MapNames();

// Empty when the file is sound, else one line per problem, each naming the
// map, line, side, thing or lump at fault.
std::vector<std::string> ZS_CheckWad(const std::string& filename);

// The feature area's lumps, checked in the lump directory of the open file:
// PK3ENTRY's lumps exist, VOXELDEF's models read as voxel models, MODELDEF's
// states, models and skins exist and are sound, LIGHTDEF's lights, objects
// and frames exist, and a map script names a map of the WAD. Problems are
// appended.
void ZS_CheckShowcase(const std::string& filename, std::vector<std::string>& problems);
