// The ANM player: reads animations in the large-page animation format
// (.ANM) from a stream and decodes any frame into a 320 x 200 picture of
// palette indexes. Each frame is a run-skip-dump delta over the previous
// picture; a request decodes from the first record up to the frame asked
// for, so pixels that no record writes keep what the last decoding left.
// Damaged records are reported (one warning naming the file and the frame)
// and decoded only as far as they are sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TKStream;

constexpr int32_t ANM_PIXELS = 320 * 200;
constexpr int32_t ANM_MAXPAGES = 256;
constexpr int32_t ANM_PAGESIZE = 65536;
// Where the palette, the page descriptors and the first page start.
constexpr int32_t ANM_PALETTEOFFSET = 128;
constexpr int32_t ANM_PAGESOFFSET = 1152;
constexpr int32_t ANM_FIRSTPAGE = 2816;

struct anmpage_t {
  uint16_t firstrecord = 0;
  uint16_t records = 0;
  uint16_t bytes = 0;
};

class TANMFile {
 public:
  // The stream stays the caller's; `name` only names the file in warnings.
  explicit TANMFile(TKStream* stream, std::string name = "");
  ~TANMFile();
  TANMFile(const TANMFile&) = delete;
  TANMFile& operator=(const TANMFile&) = delete;

  int32_t FrameCount() const { return FFrameCount; }
  int32_t PageCount() const { return FPageCount; }
  // Decodes frame n into the picture and copies its ANM_PIXELS bytes to
  // dest; false (picture unchanged) when n is not a frame of the file.
  bool GetFrame(int32_t n, uint8_t* dest);
  // Whether a request for the frame after the last one decodes only that
  // frame's record instead of every record from the first; the pixels are
  // the same either way.
  void SetContinue(bool on) { FContinue = on; }

  const uint32_t* Palette() const { return FPalette; }
  const uint8_t* Picture() const { return FPicture.data(); }

 private:
  // Loads the page holding record r; false when none does.
  bool LoadPageOf(int32_t r);
  // Applies record r to the picture for the request of a frame; false
  // when the record is damaged.
  bool DecodeRecord(int32_t r, int32_t frame);
  void Damaged(int32_t frame, const char* what);

  TKStream* FStream;
  std::string FName;
  int32_t FStart = 0;
  int32_t FFrameCount = 0;
  int32_t FPageCount = 0;
  uint32_t FPalette[256] = {};
  anmpage_t FPages[ANM_MAXPAGES];
  std::vector<uint8_t> FPageBuffer;
  int32_t FPageSize = 0;
  int32_t FPage = -1;
  anmpage_t FPageInfo;
  std::vector<uint8_t> FPicture;
  // The frame the picture holds after a whole decoding (-1 for none).
  int32_t FLastFrame = -1;
  bool FContinue = true;
  bool FReported = false;
};

// 0 for an empty name or a file that does not exist, else the file's frame
// count.
int32_t ANM_GetFrameCount(const std::string& name);
