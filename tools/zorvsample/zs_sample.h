// The whole sample: every lump in WAD order, the maps built through the
// node builder, written to a file and checked.
#pragma once

#include <string>

#include "zs_content.h"

// Every lump of the sample; false with the error text when a map cannot be
// built.
bool ZS_BuildSample(const std::string& glbsp, const std::string& workdir, samplelumps_t& lumps, std::string& error);

// Writes the lumps as a PWAD; false when the file cannot be written.
bool ZS_SaveLumps(const samplelumps_t& lumps, const std::string& filename);

// Builds, writes and checks the WAD; false with the error text.
bool ZS_WriteSample(const std::string& filename, const std::string& glbsp, std::string& error);
