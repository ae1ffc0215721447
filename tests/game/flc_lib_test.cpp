// The FLI/FLC player on files built in code: each chunk kind, frame
// numbering and reopening, and damaged files.
#include "game/flc_lib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/animations.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::Bytes;
using testsupport::FlicChunk;
using testsupport::FlicFile;
using testsupport::FlicFrame;
using testsupport::Picture;

namespace {

// A whole picture of one palette index. Filling each frame with its own value makes a single pixel
// enough to tell which COPY chunk was decoded last.
Picture Solid(uint8_t v) { return Picture(size_t(FLI_PIXELS), v); }

// A COPY chunk holds the pixels plainly, one byte each, so the payload is the picture itself with
// nothing packed.
Bytes CopyChunk(const Picture& p) {
  Bytes d;
  d.data.assign(p.begin(), p.end());
  return FlicChunk(FLI_COPY, d);
}

// The callback appends the payload only; FlicChunk() adds the 6-byte header with the size, which
// counts the header too. Four payload bytes thus give a chunk size of 10.
Bytes Chunk(uint16_t type, const std::function<void(Bytes&)>& fill) {
  Bytes d;
  fill(d);
  return FlicChunk(type, d);
}

// BYTE_RUN data whose first row is `row0` and every other row has no
// packets.
Bytes ByteRunFirstRow(const std::function<void(Bytes&)>& row0) {
  return Chunk(FLI_BYTERUN, [&](Bytes& d) {
    row0(d);
    // One packet count of 0 for each of the rows 1 to 199. Without these bytes the data would end
    // before the last row, which is damage of its own and would hide what the first row is meant
    // to show.
    d.fill(199, 0);
  });
}

// Counts how often a text appears. The search goes on one character after each hit, so overlapping
// hits count as well.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Gives each test a folder of its own and catches what the player prints. Write() uses the same
// file name each time, so a test that loops over cases replaces the animation of the case before.
class FlcPlayer : public ::testing::Test {
 protected:
  std::string Write(const Bytes& file) { return dir.write("anim.flc", file.data); }
  testsupport::TempDir dir;
  PrintCapture capture;
};

// One decoding case: the chunks are put on a picture of all 7s, so each pixel that is still 7
// afterwards was left alone by them.
struct chunkcase_t {
  const char* name;
  std::vector<Bytes> chunks;  // of the second frame; the first is a COPY of all 7s
  std::function<void(const uint8_t* picture, const uint32_t* palette)> check;
};

TEST_F(FlcPlayer, EachChunkKindDecodes) {
  const std::vector<chunkcase_t> cases = {
      {"COLOR_256 packets skip entries and count 0 means 256",
       {Chunk(FLI_COLOR256,
              [](Bytes& d) {
                // The data starts with the number of packets. Each packet is a skip, a count and
                // then that many red, green and blue triples; the skip is counted from the entry
                // after the last one written.
                d.u16(2).u8(2).u8(1).u8(0x12).u8(0x34).u8(0x56);  // entry 2
                d.u8(3).u8(1).u8(255).u8(0).u8(1);                // entry 3 + 3 = 6
              })},
       [](const uint8_t*, const uint32_t* pal) {
         EXPECT_EQ(pal[2], 0x123456u);
         EXPECT_EQ(pal[6], 0xFF0001u);
         // Entry 3 was only skipped over and no chunk before set a palette, so it is still 0.
         EXPECT_EQ(pal[3], 0u);
       }},
      {"COLOR_64 components are multiplied by 4, 63 giving 252",
       {Chunk(FLI_COLOR64, [](Bytes& d) { d.u16(1).u8(0).u8(1).u8(63).u8(1).u8(0x40 | 2); })},
       [](const uint8_t*, const uint32_t* pal) { EXPECT_EQ(pal[0], 0xFC0408u); }},
      {"BYTE_RUN with a short packet count leaves the rest of the row",
       {ByteRunFirstRow([](Bytes& d) { d.u8(3).u8(4).u8(3).u8(uint8_t(-2)).u8(1).u8(2).u8(0).u8(99); })},
       [](const uint8_t* pic, const uint32_t*) {
         // Three packets: 4 repeats the 3 four times, -2 copies the two bytes 1 and 2, and a count
         // of 0 writes nothing but still uses up its value byte 99. That makes six pixels, so x 6
         // and 7 keep the 7. Were the 99 not used up, it would be taken as the packet count of row
         // 1.
         const std::vector<uint8_t> want = {3, 3, 3, 3, 1, 2, 7, 7};
         EXPECT_EQ(std::vector<uint8_t>(pic, pic + 8), want);
         EXPECT_EQ(pic[319], 7);
         EXPECT_EQ(pic[320], 7);
       }},
      {"DELTA_FLI copies and repeats from its first row on",
       {Chunk(FLI_DELTAFLI,
              [](Bytes& d) {
                // First row 5, then two rows. The sign of a count means the reverse of BYTE_RUN:
                // here a positive count copies bytes and a negative one repeats a byte.
                d.u16(5).u16(2);
                d.u8(1).u8(4).u8(2).u8(1).u8(2);           // row 5: x 4, copy 1 2
                // The run of three ends at x 3, and the next skip of 10 counts from there, which
                // gives x 13.
                d.u8(2).u8(0).u8(uint8_t(-3)).u8(9).u8(10).u8(1).u8(8);  // row 6: 9 9 9, x 13: 8
              })},
       [](const uint8_t* pic, const uint32_t*) {
         EXPECT_EQ(pic[5 * 320 + 3], 7);
         EXPECT_EQ(pic[5 * 320 + 4], 1);
         EXPECT_EQ(pic[5 * 320 + 5], 2);
         EXPECT_EQ(pic[6 * 320 + 0], 9);
         EXPECT_EQ(pic[6 * 320 + 2], 9);
         EXPECT_EQ(pic[6 * 320 + 3], 7);
         EXPECT_EQ(pic[6 * 320 + 13], 8);
         EXPECT_EQ(pic[4 * 320 + 4], 7);
       }},
      {"DELTA_FLC: 0xFFFE skips two rows, 0x8000 | v sets the last pixel, words copy and repeat",
       {Chunk(FLI_DELTAFLC,
              [](Bytes& d) {
                // The count of 2 covers only the rows with packets; the skip word and the
                // last-pixel word in front of them are not counted.
                d.u16(2);
                // 0xFFFE is -2 as a signed word, so rows 0 and 1 stay as they are. 0x8000 | 42
                // carries the pixel value in its low byte. In the packet the skip is in pixels but
                // the count is in words, so a count of 1 copies the two bytes 5 and 6.
                d.u16(0xFFFE).u16(0x8000 | 42).u16(1).u8(2).u8(1).u8(5).u8(6);  // row 2: x 2, words 5 6
                // A count of -2 repeats one word twice, giving four pixels.
                d.u16(1).u8(0).u8(uint8_t(-2)).u8(1).u8(2);                       // row 3: 1 2 1 2
              })},
       [](const uint8_t* pic, const uint32_t*) {
         EXPECT_EQ(pic[0 * 320 + 2], 7);
         EXPECT_EQ(pic[2 * 320 + 319], 42);
         EXPECT_EQ(pic[2 * 320 + 2], 5);
         EXPECT_EQ(pic[2 * 320 + 3], 6);
         EXPECT_EQ(pic[2 * 320 + 4], 7);
         const std::vector<uint8_t> want = {1, 2, 1, 2, 7};
         EXPECT_EQ(std::vector<uint8_t>(pic + 3 * 320, pic + 3 * 320 + 5), want);
         // The last-pixel word belongs to row 2 alone and does not carry over to the next row.
         EXPECT_EQ(pic[3 * 320 + 319], 7);
       }},
      {"BLACK clears every pixel",
       {FlicChunk(FLI_BLACK, Bytes())},
       [](const uint8_t* pic, const uint32_t*) {
         EXPECT_EQ(pic[0], 0);
         EXPECT_EQ(pic[FLI_PIXELS - 1], 0);
       }},
      {"COPY replaces the picture row by row",
       {CopyChunk([] {
         Picture p = Solid(3);
         // The first pixel of the second row. A picture of one value would look right even if the
         // rows were read from the wrong place.
         p[320] = 4;
         return p;
       }())},
       [](const uint8_t* pic, const uint32_t*) {
         EXPECT_EQ(pic[0], 3);
         EXPECT_EQ(pic[320], 4);
       }},
      {"PSTAMP is ignored",
       {Chunk(FLI_PSTAMP, [](Bytes& d) { d.fill(40, 1); })},
       [](const uint8_t* pic, const uint32_t*) { EXPECT_EQ(pic[0], 7); }},
  };
  for (const chunkcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    // The header claims three frames although the file holds two. With a count of 2 the step to
    // the second frame would reach the count, and the counter would wrap to 1 instead of showing
    // 2.
    const std::string path = Write(FlicFile(FLC_MAGIC, {FlicFrame({CopyChunk(Solid(7))}), FlicFrame(c.chunks)}, 3));
    TFLIFile player;
    player.SetFliFile(path);
    // Opening the file already decodes its first frame, so one NextFrame() is enough to reach the
    // chunks of the case.
    ASSERT_EQ(player.framecounter, 1);
    player.NextFrame();
    EXPECT_EQ(player.framecounter, 2);
    c.check(player.Picture(), player.Palette());
    EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
  }
}

TEST_F(FlcPlayer, FliFilesStartRightAfterTheHeader) {
  // One packet that skips five entries and sets entry 5 to 1, 2, 3. The picture is all 5s, so its
  // colour can only come from that entry.
  const Bytes pal = Chunk(FLI_COLOR256, [](Bytes& d) { d.u16(1).u8(5).u8(1).u8(1).u8(2).u8(3); });
  const std::string path = Write(FlicFile(FLI_MAGIC, {FlicFrame({pal, CopyChunk(Solid(5))})}, 2));
  TFLIFile player;
  player.SetFliFile(path);
  EXPECT_EQ(player.framecount, 2);
  std::vector<uint32_t> out(FLI_PIXELS);
  // Frame 1 is the current one after opening. GetFrame() writes colours, not indexes: each pixel 5
  // comes out as 0x010203.
  ASSERT_TRUE(player.GetFrame(1, out.data()));
  EXPECT_EQ(out[0], 0x010203u);
  EXPECT_EQ(out[FLI_PIXELS - 1], 0x010203u);
}

TEST_F(FlcPlayer, UnknownChunksAndOversizedChunkSizesAreReportedAndDecodingGoesOn) {
  const Bytes unknown = Chunk(99, [](Bytes& d) { d.fill(4, 0); });
  Bytes big = FlicChunk(FLI_BLACK, Bytes());
  // The low 16 bits keep the true size 6 and the high 16 bits become 1. The warning prints that
  // high part, and decoding goes on with the low part.
  big.patch32(0, 0x00010006);
  const std::string path =
      Write(FlicFile(FLC_MAGIC, {FlicFrame({CopyChunk(Solid(7))}), FlicFrame({unknown, big, CopyChunk(Solid(2))})}));
  TFLIFile player;
  player.SetFliFile(path);
  // Drops what opening the file printed, so the log below belongs to the second frame alone.
  capture.take();
  player.NextFrame();
  const std::string log = capture.take();
  EXPECT_NE(log.find("I_Warning: TFLIFile.DrawFrame(): Invalide Chunk type \"99\" (Size=10)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("I_Warning: TFLIFile.DrawFrame(): Chunk Size trop grand: 1"), std::string::npos) << log;
  // The COPY comes after both odd chunks, so its 2 shows that each of them was stepped over by the
  // right length.
  EXPECT_EQ(player.Picture()[0], 2);
}

TEST_F(FlcPlayer, FramesCountFromOneAndAnEarlierFrameReopensTheFile) {
  // Frame k is all k; a header size of 16 with no chunks only advances.
  std::vector<Bytes> frames;
  for (uint8_t k = 1; k <= 4; k++) frames.push_back(FlicFrame({CopyChunk(Solid(k))}));
  frames.push_back(FlicFrame({}));
  const std::string path = Write(FlicFile(FLC_MAGIC, frames));
  TFLIFile player;
  player.SetFliFile(path);
  EXPECT_EQ(player.framecount, 5);
  EXPECT_EQ(player.framecounter, 1);
  std::vector<uint32_t> out(FLI_PIXELS);
  // The frames that can be asked for run from 1 to the count - 1. With a count of 5 both 0 and 5
  // are refused, and the picture stays at frame 1.
  EXPECT_FALSE(player.GetFrame(0, out.data()));
  EXPECT_FALSE(player.GetFrame(5, out.data()));
  ASSERT_TRUE(player.GetFrame(3, out.data()));
  EXPECT_EQ(player.Picture()[100], 3);
  // Frames can only be decoded forwards, as a delta builds on the picture before it. Going from 3
  // back to 2 therefore means starting again at the first frame.
  ASSERT_TRUE(player.GetFrame(2, out.data()));
  EXPECT_EQ(player.framecounter, 2);
  EXPECT_EQ(player.Picture()[100], 2);
  ASSERT_TRUE(player.GetFrame(4, out.data()));
  EXPECT_EQ(player.Picture()[100], 4);
  // The empty frame keeps the picture; it is the count's last, so the file
  // goes back to its first frame and the counter to 1.
  player.NextFrame();
  EXPECT_EQ(player.framecounter, 1);
  EXPECT_EQ(player.Picture()[100], 4);
  // After the wrap the counter is 1 while the file stands before its first frame. The next step
  // decodes frame 1 and counts to 2, so from here on the number is one ahead of the picture.
  player.NextFrame();
  EXPECT_EQ(player.framecounter, 2);
  EXPECT_EQ(player.Picture()[100], 1);
  EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
}

TEST_F(FlcPlayer, MissingFilesAndOtherMagicsGiveAnEmptyPlayer) {
  Bytes wrong = FlicFile(FLC_MAGIC, {FlicFrame({CopyChunk(Solid(7))})});
  // The magic follows the 32-bit file size, low byte first, so byte 4 is its low half. The rest of
  // the file stays whole, and the magic alone decides.
  wrong.data[4] = 0x34;
  const std::string badmagic = Write(wrong);
  struct emptycase_t {
    std::string name, warning;
  };
  const std::vector<emptycase_t> cases = {
      {dir.file("none.flc"), "I_Warning: TFLIFile.SetFliFile(): Can not open file \"" + dir.file("none.flc") + "\""},
      {badmagic, "I_Warning: TFLIFile.SetFliFile(): \"" + badmagic + "\" is not a FLI or FLC file"},
      {dir.write("short.flc", "\x11\xAF"), "is not a FLI or FLC file"},
  };
  for (const emptycase_t& c : cases) {
    SCOPED_TRACE(c.name);
    TFLIFile player;
    player.SetFliFile(c.name);
    EXPECT_NE(capture.take().find(c.warning), std::string::npos);
    EXPECT_EQ(player.framecount, 0);
    EXPECT_EQ(player.framecounter, 0);
    EXPECT_TRUE(player.FileName().empty());
    player.NextFrame();
    EXPECT_EQ(player.framecounter, 0);
    // Filled with 1 so that a 0 afterwards shows that GetFrame() really wrote the empty picture.
    std::vector<uint32_t> out(size_t(FLI_PIXELS), 1);
    EXPECT_TRUE(player.GetFrame(0, out.data())) << "frame 0 of an empty player is the picture as it is";
    EXPECT_EQ(out[0], 0u);
    EXPECT_FALSE(player.GetFrame(-1, out.data()));
    EXPECT_FALSE(player.GetFrame(1, out.data()));
  }
}

// Unlike chunkcase_t this holds a whole frame with its header, since some cases damage the frame
// header and not a chunk.
struct badcase_t {
  const char* name;
  Bytes frame;  // the second frame
};

TEST_F(FlcPlayer, DamagedFramesAreReportedOnceAndNothingLeavesTheBuffers) {
  Bytes chunkpast = FlicChunk(FLI_BLACK, Bytes());
  // The chunk is only its 6-byte header but claims 500 bytes, far more than the frame around it
  // holds.
  chunkpast.patch32(0, 500);
  // Each case goes just over one limit. Three runs of 127 make 381 pixels in a row of 320;
  // DELTA_FLI from row 199 with two rows needs row 200, one past the last; a skip of 255 and a run
  // of 100 end at x 355; in DELTA_FLC a skip of 200 rows lands on row 200, and 250 pixels plus 40
  // words end at x 330.
  const std::vector<badcase_t> cases = {
      {"BYTE_RUN run past the row",
       FlicFrame({ByteRunFirstRow([](Bytes& d) { d.u8(3).u8(127).u8(1).u8(127).u8(1).u8(127).u8(1); })})},
      {"BYTE_RUN literal past the row",
       FlicFrame({ByteRunFirstRow([](Bytes& d) {
         d.u8(3);
         // The first two literals end at x 127 and x 254; only the third would cross x 320. The
         // bytes are all there, so it is the row that is too short and not the data.
         for (int k = 0; k < 3; k++) d.u8(uint8_t(-127)).fill(127, 1);
       })})},
      {"BYTE_RUN data ends before the last row", FlicFrame({Chunk(FLI_BYTERUN, [](Bytes& d) { d.fill(50, 0); })})},
      {"DELTA_FLI rows past the picture",
       FlicFrame({Chunk(FLI_DELTAFLI, [](Bytes& d) { d.u16(199).u16(2).u8(1).u8(0).u8(1).u8(5).u8(1).u8(0).u8(1).u8(5); })})},
      {"DELTA_FLI packet past the row",
       FlicFrame({Chunk(FLI_DELTAFLI, [](Bytes& d) { d.u16(0).u16(1).u8(1).u8(255).u8(uint8_t(-100)).u8(5); })})},
      {"DELTA_FLC skip past the last row",
       FlicFrame({Chunk(FLI_DELTAFLC, [](Bytes& d) { d.u16(1).u16(uint16_t(-250)).u16(1).u8(0).u8(1).u8(5).u8(5); })})},
      {"DELTA_FLC last pixel past the last row",
       FlicFrame({Chunk(FLI_DELTAFLC, [](Bytes& d) { d.u16(1).u16(uint16_t(-200)).u16(0x8000 | 3).u16(0); })})},
      {"DELTA_FLC packet of count 0",
       FlicFrame({Chunk(FLI_DELTAFLC, [](Bytes& d) { d.u16(1).u16(1).u8(0).u8(0); })})},
      {"DELTA_FLC words past the row",
       FlicFrame({Chunk(FLI_DELTAFLC, [](Bytes& d) { d.u16(1).u16(1).u8(250).u8(uint8_t(-40)).u8(1).u8(2); })})},
      {"COLOR_256 packet past entry 255",
       FlicFrame({Chunk(FLI_COLOR256, [](Bytes& d) { d.u16(1).u8(255).u8(2).fill(6, 9); })})},
      {"COLOR_64 data ends inside a colour",
       FlicFrame({Chunk(FLI_COLOR64, [](Bytes& d) { d.u16(1).u8(0).u8(3).fill(4, 9); })})},
      {"COPY shorter than the picture", FlicFrame({Chunk(FLI_COPY, [](Bytes& d) { d.fill(1000, 3); })})},
      {"chunk size past the frame", FlicFrame({chunkpast})},
      {"chunk header past the frame", FlicFrame({Chunk(FLI_BLACK, [](Bytes&) {})}, -1, 2)},
      {"frame size below 16", FlicFrame({CopyChunk(Solid(3))}, 8)},
  };
  for (const badcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(FlicFile(FLC_MAGIC, {FlicFrame({CopyChunk(Solid(7))}), c.frame}, 3));
    TFLIFile player;
    player.SetFliFile(path);
    // Opening the file is not part of the case; only the step onto the damaged frame is to be
    // counted.
    capture.take();
    player.NextFrame();
    const std::string log = capture.take();
    // A frame that is given up prints one line, however much of its data is left unread.
    EXPECT_EQ(Occurrences(log, "I_Warning"), 1) << log;
    EXPECT_EQ(Occurrences(log, "TFLIFile.DrawFrame(): Frame 2 of \"" + path + "\" is damaged"), 1) << log;
    EXPECT_EQ(player.framecounter, 2) << "the frame still counts";
  }
}

// A cut file (a download that stopped) whose header still claims 65,535
// frames: the first frame that lies past the end of the file ends the
// animation on the last whole one, with one warning, as a caller that
// steps to the frame count - 1 (the intro) sees it.
TEST_F(FlcPlayer, AFramePastTheEndOfACutFileEndsTheAnimationWithOneWarning) {
  // Copies the first n bytes and leaves the sizes written in them as they were, as a stopped
  // download would. n must not be larger than the data.
  const auto cut = [](const Bytes& b, size_t n) {
    Bytes c;
    c.data.assign(b.data.begin(), b.data.begin() + long(n));
    return c;
  };
  // The 16 bytes of a frame header, which still claims a full picture behind it.
  const Bytes header = cut(FlicFrame({CopyChunk(Solid(9))}), 16);
  // The frame header, the 6-byte chunk header and 1,000 of the pixels, so the file ends in the
  // middle of the picture.
  const Bytes cutdata = cut(FlicFrame({CopyChunk(Solid(9))}), 16 + 6 + 1000);
  const struct {
    const char* name;
    std::vector<Bytes> frames;  // all whole but a cut last one
    int32_t whole;              // the whole frames
  } cases[] = {
      {"nothing after the third frame",
       {FlicFrame({CopyChunk(Solid(1))}), FlicFrame({CopyChunk(Solid(2))}), FlicFrame({CopyChunk(Solid(3))})},
       3},
      {"a frame header cut short",
       {FlicFrame({CopyChunk(Solid(1))}), FlicFrame({CopyChunk(Solid(2))}), cut(header, 9)},
       2},
      {"a frame header without its data", {FlicFrame({CopyChunk(Solid(1))}), header}, 1},
      {"a frame cut inside its data",
       {FlicFrame({CopyChunk(Solid(1))}), FlicFrame({CopyChunk(Solid(2))}), FlicFrame({CopyChunk(Solid(3))}), cutdata},
       3},
      {"the first frame cut", {cutdata}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(FlicFile(FLC_MAGIC, c.frames, 65535));
    // Taken before opening and not after it: when the first frame is cut, SetFliFile() itself
    // meets the end and prints the one warning.
    capture.take();
    TFLIFile player;
    player.SetFliFile(path);
    // Stepped as the intro steps it, with a bound far below the header's
    // count.
    int32_t steps = 0;
    // Meeting the end lowers framecount to the whole frames + 1, which makes this condition false.
    // With three whole frames the count becomes 4 and the loop stops at 3 < 3.
    while (player.framecounter < player.framecount - 1 && steps < 100) {
      player.NextFrame();
      steps++;
    }
    const std::string log = capture.take();
    EXPECT_LT(steps, 100) << "the animation did not end";
    EXPECT_EQ(player.framecounter, c.whole);
    EXPECT_EQ(player.framecount, c.whole + 1);
    EXPECT_EQ(Occurrences(log, "I_Warning"), 1) << log;
    EXPECT_EQ(Occurrences(log, "\"" + path + "\" ends inside frame " + std::to_string(c.whole + 1)), 1) << log;
    // A file that ends early is told apart from a frame whose data is wrong; only the first
    // message may appear.
    EXPECT_EQ(log.find("is damaged"), std::string::npos) << log;
    // The last whole frame stays the picture, and asking for it again
    // neither reopens nor warns.
    std::vector<uint32_t> out(size_t(FLI_PIXELS), 0xDEAD);
    // With no whole frame there is no picture to compare.
    if (c.whole > 0) {
      EXPECT_TRUE(player.GetFrame(c.whole, out.data()));
      EXPECT_EQ(player.Picture()[0], c.whole);
      EXPECT_EQ(player.Picture()[FLI_PIXELS - 1], c.whole);
    }
    // A whole animation would wrap to its start here; a cut one stays on its last frame.
    player.NextFrame();
    EXPECT_EQ(player.framecounter, c.whole);
    EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
    // Asked at once for a frame past the cut, a fresh player stops there.
    TFLIFile fresh;
    fresh.SetFliFile(path);
    // 50 lies inside the count the header claims, so it is the end of the file that stops the
    // search and not the range check.
    EXPECT_FALSE(fresh.GetFrame(50, out.data()));
    EXPECT_EQ(fresh.framecounter, c.whole);
    EXPECT_EQ(fresh.framecount, c.whole + 1);
    if (c.whole > 1) {
      EXPECT_TRUE(fresh.GetFrame(1, out.data()));  // back through the file again
      EXPECT_EQ(fresh.Picture()[0], 1);
    }
    // The one warning comes from the search for frame 50. Going back to frame 1 adds none.
    EXPECT_EQ(Occurrences(capture.take(), "I_Warning"), 1);
  }
}

}  // namespace
