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
// The file to load; empty when the folder has no WAD file.
std::string D_FallbackWadFile();
// Whether the file has a WAD header whose directory lies inside it; else
// `fault` says what is wrong.
bool D_IsWadFile(const std::string& name, std::string& fault);
