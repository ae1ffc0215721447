// Finds the game's loose data files (palettes, fonts, music, sounds) beside
// the game's data file.
#pragma once

#include <string>
#include <string_view>

// The folder of the game's data file; empty until the start-up finds it.
extern std::string zorvdatafolder;

// The general data-file search of the start-up; until the start-up sets
// it, the name is returned unchanged.
using datafilesearch_t = std::string (*)(const std::string& name);
extern datafilesearch_t ZORV_DataFileSearch;

// The name as given, its file name in the current folder, then the data
// folder, its INSTALL\ subfolder and each parent folder; else the general
// search decides. Always returns a name; callers test that it exists.
std::string ZORV_FindFile(std::string_view name);
// The names ZORV_FindFile tries in the data folder and its parents, in
// order (without the first two tries and the general search).
std::string ZORV_FolderCandidates(std::string_view name, std::string_view folder, int index);
