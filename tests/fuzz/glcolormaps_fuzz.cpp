// Custom colormap lumps as the OpenGL program reads them: the light levels
// kept (grown to 32), the fog colour and density derived from the first.
#include <stdexcept>
#include <string>

#include "OPENGL/gl_colormaps.h"
#include "fuzz.h"

using zfuzz::bytes_t;

ZORV_FUZZ_TARGET(gl_customcolormaps) {
  // Levels are 256 bytes each, so the first two entries insert or overwrite a whole level at once,
  // which single-byte mutations would hardly manage.
  target.dictionary = {std::string(256, '\0'), std::string(256, '\x40'), std::string("\xFF", 1)};
  target.maxsize = 1 << 14;
  // The seeds hold 32, 16 and 2 levels, so the last two have to be grown to reach 32.
  target.seeds = [] {
    std::vector<bytes_t> s;
    s.push_back(zfuzz::Bytes(std::string(32 * 256, char(100))));
    s.push_back(zfuzz::Bytes(std::string(16 * 256, char(0))));
    std::string ramp;
    for (int i = 0; i < 256 * 2; i++) ramp += char(i * 7);
    s.push_back(zfuzz::Bytes(ramp));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    uint32_t palette[256];
    // The mask matters for entry 255 alone: 255 * 0x010203 is 0x10100FD, which is cut to 0x0100FD
    // to stay a 24-bit colour.
    for (uint32_t i = 0; i < 256; i++) palette[i] = (i * 0x010203u) & 0xFFFFFF;
    glcustomcolormap_t cm;
    std::string fault;
    if (!glh_ReadCustomColormap(data, int32_t(size), palette, 1, cm, fault)) {
      if (fault.empty()) throw std::runtime_error("refused without a reason");
      return;
    }
    zfuzz::Accepted();
    if (cm.levelcount < 32 || cm.colormap.size() != size_t(cm.levelcount) * 256)
      throw std::runtime_error("levels not grown to 32");
    // Written as a negated range so that a NaN fails too; the plain test "below 5 or above 11"
    // would let it through.
    if (!(cm.fogdensity >= 5.0f && cm.fogdensity <= 11.0f)) throw std::runtime_error("density out of range");
    for (float c : {cm.fogred, cm.foggreen, cm.fogblue})
      if (!(c >= 0.0f && c <= 1.0f)) throw std::runtime_error("fog colour out of range");
  };
}
