// The WAD fallback of the start-up, when no data file gives a palette: the
// program folder's WAD files in the order they are tried (the sample data
// set by its name first, then the others by name without regard to case),
// and the first of them that is a WAD file (others are skipped with a
// warning naming their fault).
#pragma once

#include <string>
#include <vector>

constexpr const char* ZORV_SAMPLE_WAD = "zorvsample.wad";

std::vector<std::string> D_FallbackWadOrder(const std::vector<std::string>& names);
// The file to load, none of the files `named` (the command line's); empty
// when the folder has no other WAD file.
std::string D_FallbackWadFile(const std::vector<std::string>& named = {});
// Whether the file has a WAD header whose directory lies inside it; else
// `fault` says what is wrong.
bool D_IsWadFile(const std::string& name, std::string& fault);
// Whether the file is a WAD to play on its own, not an add-on for one: an
// IWAD, or a PWAD that holds a palette and a colour map (PLAYPAL and
// COLORMAP).
bool D_WadIsBase(const std::string& name);
