// A fresh temporary folder for one test, removed with everything in it when
// the object goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(std::string_view relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  std::string write(std::string_view relative, const std::vector<unsigned char>& bytes) const;
  // Creates a folder (and its parents) and returns its full path.
  std::string mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

// Whole-file helpers for assertions.
bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);

}  // namespace testsupport
