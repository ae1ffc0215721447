// The FLI/FLC player: reads an animation in the FLIC formats (FLI, magic
// 0xAF11; FLC, magic 0xAF12) frame by frame into a 320 x 200 picture of
// palette indexes with a 256-colour palette, and hands out any frame as
// 320 x 200 32-bit pixels. The intro and the finale step it themselves.
//
// Frames are numbered from 1: the counter is the number of the frame last
// decoded. Damaged frames are reported (one warning naming the file and the
// frame) and decoded only as far as their data is sound; nothing is read or
// written outside the file's data or the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TFile;

constexpr int32_t FLI_WIDTH = 320;
constexpr int32_t FLI_HEIGHT = 200;
constexpr int32_t FLI_PIXELS = FLI_WIDTH * FLI_HEIGHT;

constexpr uint16_t FLI_MAGIC = 0xAF11;
constexpr uint16_t FLC_MAGIC = 0xAF12;

// Chunk types.
constexpr uint16_t FLI_COLOR256 = 4;
constexpr uint16_t FLI_DELTAFLC = 7;
constexpr uint16_t FLI_COLOR64 = 11;
constexpr uint16_t FLI_DELTAFLI = 12;
constexpr uint16_t FLI_BLACK = 13;
constexpr uint16_t FLI_BYTERUN = 15;
constexpr uint16_t FLI_COPY = 16;
constexpr uint16_t FLI_PSTAMP = 18;

class TFLIFile {
 public:
  TFLIFile();
  ~TFLIFile();
  TFLIFile(const TFLIFile&) = delete;
  TFLIFile& operator=(const TFLIFile&) = delete;

  // Closes any open file and opens this one; an empty name only resets the
  // count and the counter. A file that does not open gives a warning and
  // an empty player; a file with another magic gives an empty player too.
  // A good file has its first frame decoded (counter 1).
  void SetFliFile(const std::string& name);
  // Decodes the next frame; after the last one the file goes back to the
  // first frame and the counter to 1. Nothing without a file. A frame that
  // lies past the end of the file (a cut file) ends the animation: the
  // picture and the counter stay on the last whole frame, the frame count
  // becomes the counter + 1, and one warning names the file.
  void NextFrame();
  // Decodes `chunks` chunks from the frame data (the bytes after the
  // frame header).
  void DrawFrame(const uint8_t* data, int32_t size, int32_t chunks);
  // Frame n as FLI_PIXELS colours 0x00RRGGBB, top row first: true when the
  // player reached frame n (reopening the file for an earlier one).
  bool GetFrame(int32_t n, uint32_t* dest);

  const std::string& FileName() const { return FFileName; }
  const uint8_t* Picture() const { return FPicture.data(); }
  const uint32_t* Palette() const { return FPalette; }

  // Read directly by the callers.
  uint16_t framecount = 0;
  uint16_t framecounter = 0;

 private:
  void Close();
  // Reports the current frame as damaged, once per frame.
  void Damaged(const char* what);
  // The next frame lies past the end of the file.
  void EndAtCut();

  std::string FFileName;
  TFile* FFile = nullptr;
  std::vector<uint8_t> FPicture;
  uint32_t FPalette[256] = {};
  int32_t FFirstFrame = 0;
  // The frame being decoded (for warnings) and whether it was reported.
  int32_t FDecoding = 0;
  bool FReported = false;
  // Whether this file was reported as cut.
  bool FCutReported = false;
};
