// The animation players and the animation info list.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "fuzz.h"
#include "game/anm_info.h"
#include "game/anm_lib.h"
#include "game/flc_lib.h"
#include "support/animations.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Three fuzz targets drive the FLIC player, the ANM player and the parser of the animation info
// text. Each target sets a dictionary and seeds, and its run function plays one input and calls
// zfuzz::Accepted when at least one frame or entry came out of it. The two players share drawn
// pictures and a grey palette for their seeds. The FLIC target passes its input through a file in
// g_dir, so StartDir has to run before the first input and StopDir after the last, while the other
// two work from memory.
std::unique_ptr<testsupport::TempDir> g_dir;

void StartDir() { g_dir = std::make_unique<testsupport::TempDir>(); }
void StopDir() { g_dir.reset(); }

// Three small pictures: a gradient, then a block moving over it.
std::vector<testsupport::Picture> Pictures() {
  std::vector<testsupport::Picture> pics;
  for (int k = 0; k < 3; k++) {
    testsupport::Picture p(testsupport::ANIM_PIXELS, 0);
    // 2560 is eight rows of 320 pixels, so the value rises by one every eight rows.
    for (int i = 0; i < testsupport::ANIM_PIXELS; i++) p[size_t(i)] = uint8_t(i / 2560);
    // The block is 16 wide and moves 10 to the right per picture: columns 0 to 15, then 10 to 25.
    // Neighbouring pictures therefore differ in a small area only, which gives the delta frames
    // something to encode.
    for (int y = 20; y < 30; y++)
      for (int x = 10 * k; x < 10 * k + 16; x++) p[size_t(y * 320 + x)] = uint8_t(100 + k);
    pics.push_back(p);
  }
  return pics;
}

testsupport::Palette Colours() {
  testsupport::Palette pal(256);
  for (int i = 0; i < 256; i++) pal[size_t(i)] = uint32_t(i) * 0x010101u;
  return pal;
}

bytes_t Flat(const testsupport::Bytes& b) { return bytes_t(b.data.begin(), b.data.end()); }

}  // namespace

ZORV_FUZZ_TARGET(flic) {
  target.setup = StartDir;
  target.teardown = StopDir;
  // The lengths are given because some entries hold zero bytes, where a plain C string would end.
  target.dictionary = {std::string("\x11\xAF", 2), std::string("\x12\xAF", 2), std::string("\xFA\xF1", 2),
                       std::string("\xFE\xFF", 2), std::string("\x00\x80", 2), std::string("\x00\xFA\x00\x00", 4)};
  target.seeds = [] {
    using namespace testsupport;
    const auto pics = Pictures();
    // Built chunk by chunk to bring in chunk types 11, 15, 12, 13 and 18 and a frame with no chunk
    // at all.
    Bytes fli = FlicFile(0xAF11, {FlicFrame({FlicChunk(11, FlicColorData(Colours(), true)),
                                            FlicChunk(15, FlicByteRunData(pics[0]))}),
                                  FlicFrame({FlicChunk(12, FlicDeltaFliData(pics[0], pics[1]))}),
                                  FlicFrame({FlicChunk(13, Bytes()), FlicChunk(18, Bytes().fill(8))}), FlicFrame({})});
    return std::vector<bytes_t>{Flat(FlcFromPictures(Colours(), pics)), Flat(fli)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    const std::string path = g_dir->write("in.flc", std::vector<unsigned char>(data, data + size));
    TFLIFile player;
    player.SetFliFile(path);
    if (player.framecount > 0) zfuzz::Accepted();
    std::vector<uint32_t> out(FLI_PIXELS);
    // The frame count depends on the input, so the cap of 40 bounds the time of one run.
    const int32_t frames = player.framecount < 40 ? player.framecount : 40;
    for (int32_t k = 0; k < frames; k++) player.NextFrame();
    // After playing forward, this jumps to the middle and then the last played frame, 1 and 2 for
    // three frames. With a count of 0 the requests are for frames 0 and -1.
    player.GetFrame(frames / 2, out.data());
    player.GetFrame(frames - 1, out.data());
  };
}

ZORV_FUZZ_TARGET(anm) {
  target.maxsize = 1 << 17;
  target.dictionary = {"LPF ", std::string("\x80\x00\x00", 3), std::string("\x80\x00\xC0", 3),
                       std::string("\x80\xFF\x7F", 3), std::string("\xFF\xFF", 2)};
  target.seeds = [] {
    const auto pics = Pictures();
    return std::vector<bytes_t>{Flat(testsupport::AnmFromPictures(Colours(), pics)),
                                Flat(testsupport::AnmFromPictures(Colours(), pics, 1))};
  };
  target.run = [](const uint8_t* data, size_t size) {
    // The stream needs writable memory and the input is const. The copy is declared before the
    // stream and the player, so it is destroyed after them.
    std::vector<uint8_t> copy(data, data + size);
    TAttachableMemoryStream stream;
    stream.Attach(copy.data(), int32_t(copy.size()));
    TANMFile anm(&stream, "in.anm");
    if (anm.FrameCount() > 0) zfuzz::Accepted();
    std::vector<uint8_t> out(ANM_PIXELS);
    const int32_t frames = anm.FrameCount() < 40 ? anm.FrameCount() : 40;
    for (int32_t k = 0; k < frames; k++) anm.GetFrame(k, out.data());
    // Going back to the first frame after the last one exercises a backward seek.
    anm.GetFrame(0, out.data());
  };
}

ZORV_FUZZ_TARGET(anminfo) {
  target.dictionary = {"ANIMFILE", "MAXFRAME", "REPEATFRAME", "TIC", "0x7FFFFFFF", "-2147483648", "\"", "//", "/*"};
  target.seeds = [] {
    // The second seed holds a number too large for 32 bits, a quoted name and a comment.
    return std::vector<bytes_t>{
        zfuzz::Bytes("ANIMFILE PASS1.ANM\nMAXFRAME 40\nREPEATFRAME 20\nTIC 3\nANIMFILE TIME.ANM TIC 2\n"),
        zfuzz::Bytes("// comment\nANIMFILE \"CHAP2.ANM\" MAXFRAME 99999999999\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    ANM_InfoParseText(zfuzz::Text(data, size));
    if (ANM_InfoCount() > 0) zfuzz::Accepted();
    anminfo_t info;
    ANM_GetInfo("PASS1.ANM", info);
    // The info list is global state, so it is shut down at the end of each run, before the next
    // input is parsed.
    ANM_InfoShutDown();
  };
}
