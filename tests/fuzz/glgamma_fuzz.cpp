// GLGAMMA texts: the input is one lump text read as the OpenGL program's
// light-value table. An accepted table must hold 1280 values in 0..1; a
// refused one must say why.
#include <cmath>
#include <stdexcept>
#include <string>

#include "OPENGL/gl_state.h"
#include "fuzz.h"

using zfuzz::bytes_t;

namespace {

std::string Table(float value, int32_t count, const char* separator) {
  std::string t;
  for (int32_t i = 0; i < count; i++) {
    t += std::to_string(value * float(i % 256) / 255.0f);
    t += (i % 256 == 255) ? "\n" : separator;
  }
  return t;
}

}  // namespace

ZORV_FUZZ_TARGET(glgamma) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(Table(1.0f, 1280, " ")), zfuzz::Bytes(Table(0.8f, 1280, ",")),
                                zfuzz::Bytes(Table(1.0f, 1279, " ")), zfuzz::Bytes("// a comment\n0.5 1 -0.25 x"),
                                zfuzz::Bytes("")};
  };
  target.dictionary = {"0.5", "1.0", "-1", "1e40", "nan", "inf", "//", "/*", "*/", "\"", ",", "\n"};
  target.run = [](const uint8_t* data, size_t size) {
    float table[5][256];
    std::string problem;
    if (!glh_ParseGammaText(zfuzz::Text(data, size), table, problem)) {
      if (problem.empty()) throw std::runtime_error("refused without a reason");
      return;
    }
    for (const auto& row : table)
      for (float v : row)
        if (!(v >= 0.0f && v <= 1.0f)) throw std::runtime_error("light value out of 0..1");
    zfuzz::Accepted();
  };
}
