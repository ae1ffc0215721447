/*
 * Resolves a loose data file's name to a path by testing places in a fixed order and taking the
 * first that exists, with the ZORV_DataFileSearch hook as the last resort.
 */
#include "resources/zorv_files.h"

#include <vector>

#include "Base/d_pelkor_helpers.h"

std::string zorvdatafolder;
datafilesearch_t ZORV_DataFileSearch = nullptr;

namespace {

std::string GeneralSearch(const std::string& name) {
  return ZORV_DataFileSearch != nullptr ? ZORV_DataFileSearch(name) : name;
}

std::vector<std::string> Candidates(std::string_view name, std::string_view folder) {
  std::string dir(folder);
  for (char& c : dir)
    if (c == '/') c = '\\';
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  const std::string file = GetFileName(name);
  std::vector<std::string> out{dir + file, dir + "INSTALL\\" + file};
  // Each parent: cut after every earlier separator, from the end towards
  // the start, while at least 3 characters remain.
  for (int i = int(dir.size()) - 1; i >= 0; i--)
    if (dir[size_t(i)] == '\\' && i + 1 >= 3) out.push_back(dir.substr(0, size_t(i) + 1) + file);
  return out;
}

}  // namespace

// An index past the end gives an empty string, so a caller can count up from 0 until it gets one.
std::string ZORV_FolderCandidates(std::string_view name, std::string_view folder, int index) {
  const auto c = Candidates(name, folder);
  return index >= 0 && size_t(index) < c.size() ? c[size_t(index)] : std::string();
}

std::string ZORV_FindFile(std::string_view name) {
  const std::string given(name);
  if (FileExists(given)) return given;
  const std::string file = GetFileName(given);
  if (!file.empty() && FileExists(file)) return file;
  if (zorvdatafolder.empty()) return GeneralSearch(given);
  for (const std::string& c : Candidates(given, zorvdatafolder))
    if (FileExists(c)) return c;
  return GeneralSearch(given);
}
