// The end text screen: an ENDTEXT lump (the first 4000 bytes of the input)
// drawn with a DOSFONT lump (the next 16384 bytes, or none when the input
// is shorter), the blinking cells shown and hidden.
#include <vector>

#include "fuzz.h"
#include "game/e_enhekt.h"

using zfuzz::bytes_t;

ZORV_FUZZ_TARGET(endtext) {
  target.maxsize = ENDTEXT_SIZE + DOSFONT_SIZE + 64;
  target.seeds = [] {
    bytes_t cells(ENDTEXT_SIZE, 0);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = uint8_t(' ' + i % 95);
      cells[i + 1] = uint8_t(i * 7);
    }
    bytes_t withfont = cells;
    for (int i = 0; i < DOSFONT_SIZE; i++) withfont.push_back(uint8_t(i % 3 == 0));
    return std::vector<bytes_t>{cells, withfont, bytes_t(100, 0xFF)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    static std::vector<uint8_t> picture(size_t(ENDSCREEN_WIDTH) * ENDSCREEN_HEIGHT);
    static const std::vector<uint8_t> nofont(DOSFONT_SIZE, 0);
    uint8_t colors[16];
    for (int i = 0; i < 16; i++) colors[i] = uint8_t(i * 3);
    const uint8_t* text = size >= size_t(ENDTEXT_SIZE) ? data : nullptr;
    const uint8_t* font = size >= size_t(ENDTEXT_SIZE + DOSFONT_SIZE) ? data + ENDTEXT_SIZE : nofont.data();
    if (text) zfuzz::Accepted();
    for (bool blink : {true, false}) E_BuildPicture(picture.data(), text, font, colors, blink);
  };
}
