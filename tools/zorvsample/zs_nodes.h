// The node builder step: each map's lumps go through the installed glbsp
// program, which adds the segs, subsectors and nodes (normal and GL), the
// reject table and the block map.
#pragma once

#include <string>
#include <vector>

#include "zs_content.h"
#include "zs_maps.h"

// The lumps of one complete map: its marker, the ten binary lumps in their
// fixed order, then the GL lumps. `workdir` takes the builder's files;
// `glbsp` is the program's absolute path. False with an error text that
// names the map and what failed.
bool ZS_BuildNodes(const std::string& mapname, const zsmaplumps_t& map, const std::string& glbsp,
                   const std::string& workdir, samplelumps_t& out, std::string& error);

// The ten binary lumps of a map, in the order that follows its marker.
extern const char* const ZS_MAPLUMPS[10];
