// Pictures drawn by the software 2D layer as they come from a lump (the
// console's and the heads-up display's font characters are drawn so), and
// MP3 music through the decoder onto the mixer.
#include <memory>
#include <thread>

#include "fuzz.h"
#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "platform/i_mp3.h"
#include "resources/screens_fixture.h"

using zfuzz::bytes_t;

namespace drawingfuzz {

std::unique_ptr<screentest::Screens> g_screens;

}  // namespace drawingfuzz

ZORV_FUZZ_TARGET(raw_patch) {
  target.seeds = [] {
    using screentest::Picture;
    std::vector<bytes_t> s;
    // A font character: 5 x 7 with two posts a column.
    s.push_back(Picture(5, 7, 0, 0, {{{0, {1, 2}}, {4, {3}}}, {{1, {4, 5, 6}}}, {}, {{0, {7}}, {2, {8, 9}}}, {{6, {10}}}}));
    // Offsets that reach past the screen's edges, and a tall post pair.
    s.push_back(Picture(3, 300, -200, 150, {{{0, {1}}, {254, {2}}, {128, {3}}}, {{10, {4}}}, {{0, {5, 6, 7, 8}}}}));
    return s;
  };
  target.dictionary = {std::string("\xFF", 1), std::string("\xFE", 1), std::string("\x80\x00", 2),
                       std::string("\xFF\x7F", 2), std::string("\x00\x80", 2), std::string("\xFF\xFF\xFF\x7F", 4)};
  target.setup = [] { drawingfuzz::g_screens = std::make_unique<screentest::Screens>(320, 200, true); };
  target.teardown = [] { drawingfuzz::g_screens.reset(); };
  target.run = [](const uint8_t* data, size_t size) {
    // The picture in a block of its own size, so that a read past it shows.
    const std::vector<uint8_t> pic(data, data + size);
    const patch_t* p = reinterpret_cast<const patch_t*>(pic.data());
    const int32_t n = int32_t(size);
    for (const int32_t xy : {0, 150, 318, -5}) {
      V_DrawPatch(xy, xy / 2, 1, false, p, n);
      V_DrawPatch(xy, xy / 2, 0, true, p, n);
      V_DrawPatchTranslucent(xy, xy / 3, 1, false, p, n);
    }
    V_DrawPatchZoomed(20, 20, 1, 0x20000, false, p, n);
    V_DrawPatchZoomed(20, 20, 1, 0x8000, true, p, n);
    zfuzz::Accepted();
  };
}

namespace drawingfuzz {

// MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz (417 bytes each) whose
// side information and data are zero: silence the decoder reads.
bytes_t SilentMp3(int frames, bool id3, uint8_t tagsize = 0) {
  bytes_t b;
  if (id3) {
    const uint8_t tag[10] = {'I', 'D', '3', 3, 0, 0, tagsize, 0, 0, 10};
    b.insert(b.end(), tag, tag + 10);
    b.insert(b.end(), 10, 0);
  }
  for (int f = 0; f < frames; f++) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    b.insert(b.end(), header, header + 4);
    b.insert(b.end(), 417 - 4, 0);
  }
  return b;
}

}  // namespace drawingfuzz

// The decoder runs on its own thread and fills the mixer's stream; the
// input plays to its end or for at most 64 mixed blocks.
ZORV_FUZZ_TARGET(mp3_music) {
  target.seeds = [] {
    // The last: an ID3v2 tag that claims 211 MB (a campaign finding: the
    // decoder set the claimed size aside).
    return std::vector<bytes_t>{drawingfuzz::SilentMp3(6, false), drawingfuzz::SilentMp3(3, true),
                                drawingfuzz::SilentMp3(3, true, 0x65)};
  };
  target.dictionary = {std::string("\xFF\xFB\x90\x64", 4), std::string("\xFF\xF3", 2), std::string("\xFF\xE2", 2),
                       "ID3", "TAG", "Xing", "Info", "LAME"};
  target.maxsize = 1 << 14;
  target.setup = [] { I_AudioStartOutput(audiooutput_t::manual); };
  target.teardown = [] { I_AudioStopOutput(); };
  target.run = [](const uint8_t* data, size_t size) {
    TMemoryAudioReader reader(data, size);
    TMp3Player p;
    if (!p.Open(&reader)) return;
    zfuzz::Accepted();
    if (!p.Play()) return;
    std::vector<int16_t> out(2 * 480);
    for (int b = 0; b < 64 && p.IsPlaying(); b++) {
      std::this_thread::yield();
      I_Mixer().Render(out.data(), 480);
    }
    p.Stop();
  };
}
