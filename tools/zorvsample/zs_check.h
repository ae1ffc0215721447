// The generator's check of its own output: the WAD read back through the
// engine's lump directory, every lump the engine looks up present (in its
// namespace where it needs one), and every map's references sound.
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
