// The engine's own pack, Zorv3D.pk3: what the engine itself looks up by
// name whatever the game's data holds, made for the sample's palette.
#pragma once

#include <string>

#include "zs_content.h"

// The lumps of the pack's WAD: the flat that stands in for an unknown flat
// name, the patch that stands in for a missing texture patch, the eleven
// colour-range translation tables after CR_START, and the full-HD logo.
void ZS_AddSystemLumps(samplelumps_t& out);
// The pack's one member, the WAD of those lumps.
extern const char* const ZS_SYSTEMWAD;
// Writes the pack; false with the error text.
bool ZS_WriteSystemPack(const std::string& filename, std::string& error);
