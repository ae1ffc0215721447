/*
 * Makes a uniquely named folder under the system's temporary directory, hands out paths inside it
 * and deletes the tree in the destructor. A folder or file that cannot be made throws, while
 * cleanup and the existence check swallow their errors.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "zorvtest-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl then holds the real folder name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative, std::string_view bytes) const {
  std::string p = file(relative);
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // A failed open is caught here too, as the stream stays in its failed state.
  if (!f) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempDir::write(std::string_view relative, const std::vector<unsigned char>& bytes) const {
  return write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::mkdir(std::string_view relative) const {
  std::string p = file(relative);
  fs::create_directories(p);
  return p;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace testsupport
