// zorvsample OUTPUT.wad GLBSP
// Writes the sample data set. GLBSP is the node builder's absolute path.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "zs_sample.h"

namespace {

// What the engine's code prints while the sample is built and checked (the
// lump directory's lines, warnings); shown only when the run fails.
std::string enginelog;

void KeepLog(std::string_view text) { enginelog.append(text); }

// A fatal error of the engine's code (a lump directory or map loader that
// refuses the written WAD) ends the build step with its message; the
// program has none of the game's shut-down to run.
void Fatal(const std::string& message) {
  std::fprintf(stderr, "%szorvsample: %s\n", enginelog.c_str(), message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvsample OUTPUT.wad GLBSP\n");
    return 2;
  }
  const std::string glbsp = argv[2];
  if (glbsp.empty() || glbsp[0] != '/') {
    std::fprintf(stderr, "zorvsample: the node builder glbsp was not found (install the glbsp package)\n");
    return 1;
  }
  std::string error;
  OutputHook = KeepLog;
  I_SetFatalErrorHook(Fatal);
  if (!ZS_WriteSample(argv[1], glbsp, error)) {
    std::fprintf(stderr, "%szorvsample: %s\n", enginelog.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
