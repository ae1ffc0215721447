// zorvsample OUTPUT.wad GLBSP
// Writes the sample data set. GLBSP is the node builder's absolute path.
#include <cstdio>
#include <string>

#include "zs_sample.h"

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
  if (!ZS_WriteSample(argv[1], glbsp, error)) {
    std::fprintf(stderr, "zorvsample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
