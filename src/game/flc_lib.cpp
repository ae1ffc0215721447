/*
 * Decodes an animation in which a frame may store only what changed, so the picture and palette
 * carry over from one frame to the next and frames must be decoded in order. SetFliFile checks the
 * header, finds the first frame and decodes it through NextFrame. NextFrame reads one whole frame
 * into memory, and DrawFrame hands its chunks to the decoders, which change the shared picture or
 * palette in place. A decoder returns false on damage and leaves what it wrote so far. GetFrame
 * steps forward from the current frame, or opens the file again to go back.
 */
#include "game/flc_lib.h"

#include <algorithm>
#include <cstring>

#include "Base/d_pelkor_math.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "game/anim_bytes.h"

namespace {

constexpr int32_t FLI_HEADERREAD = 88;
constexpr int32_t FLI_FIRSTFRAME = 128;
constexpr int32_t FLI_FRAMEHEADER = 16;

bool Color(animbytes_t& c, uint32_t* palette, bool sixbit) {
  const int32_t packets = c.u16();
  int32_t index = 0;
  for (int32_t p = 0; p < packets && c.ok; p++) {
    // The skip counts from the entry after the last one written: skip 2 with count 3 sets entries
    // 2 to 4, and a following skip of 1 goes on at entry 6.
    index += c.u8();
    int32_t n = c.u8();
    if (n == 0) n = 256;
    for (int32_t k = 0; k < n; k++) {
      if (index > 255) return false;  // past the last palette entry
      uint32_t r = c.u8(), g = c.u8(), b = c.u8();
      if (!c.ok) return false;
      // Six-bit parts are scaled by 4, so the brightest value, 63, becomes 252 and not 255.
      if (sixbit) {
        r = (r & 63) << 2;
        g = (g & 63) << 2;
        b = (b & 63) << 2;
      }
      palette[index++] = r << 16 | g << 8 | b;
    }
  }
  return c.ok;
}

bool ByteRun(animbytes_t& c, uint8_t* picture) {
  for (int32_t y = 0; y < FLI_HEIGHT; y++) {
    uint8_t* row = picture + y * FLI_WIDTH;
    const int32_t packets = c.u8();
    int32_t x = 0;
    for (int32_t p = 0; p < packets; p++) {
      // The sign works the other way round from the delta rows: n > 0 repeats one byte, n < 0
      // copies -n bytes. As n is negative there, x - n moves right: x = 10 and n = -3 give 13.
      const int32_t n = c.s8();
      if (n > 0) {
        const uint8_t v = c.u8();
        if (!c.ok || x + n > FLI_WIDTH) return false;
        std::memset(row + x, v, size_t(n));
        x += n;
      } else if (n < 0) {
        const uint8_t* src = c.take(size_t(-n));
        if (!src || x - n > FLI_WIDTH) return false;
        std::memcpy(row + x, src, size_t(-n));
        x -= n;
      } else {
        c.u8();
      }
      if (!c.ok) return false;
    }
    if (!c.ok) return false;
  }
  return true;
}

// The packets of one delta row: a column skip added to x, then a signed
// count of units (a byte in DELTA_FLI, a word in DELTA_FLC): n > 0 copies
// the next n units, n < 0 writes the next unit -n times. A count of 0 does
// nothing in DELTA_FLI and is damage in DELTA_FLC.
bool DeltaPackets(animbytes_t& c, uint8_t* row, int32_t packets, int32_t unit, bool zerodamaged) {
  int32_t x = 0;
  for (int32_t p = 0; p < packets; p++) {
    // The skip is in pixels even when a unit is two bytes. It may carry x past the row, as the
    // limit is tested before each write: with unit 2 and x = 300, n = 10 ends at 320 and passes, n
    // = 11 is refused.
    x += c.u8();
    const int32_t n = c.s8();
    if (n > 0) {
      const uint8_t* src = c.take(size_t(n * unit));
      if (!src || x + n * unit > FLI_WIDTH) return false;
      std::memcpy(row + x, src, size_t(n * unit));
      x += n * unit;
    } else if (n < 0) {
      const uint8_t* src = c.take(size_t(unit));
      if (!src || x - n * unit > FLI_WIDTH) return false;
      for (int32_t k = 0; k < -n; k++, x += unit) std::memcpy(row + x, src, size_t(unit));
    } else if (zerodamaged) {
      return false;
    }
    if (!c.ok) return false;
  }
  return true;
}

bool DeltaFli(animbytes_t& c, uint8_t* picture) {
  int32_t y = c.u16();
  const int32_t lines = c.u16();
  for (int32_t l = 0; l < lines && c.ok; l++, y++) {
    const int32_t packets = c.u8();
    // Only a row that has packets needs to lie in the picture; empty rows below the last one do no
    // harm.
    if (packets > 0 && y >= FLI_HEIGHT) return false;
    if (packets > 0 && !DeltaPackets(c, picture + y * FLI_WIDTH, packets, 1, false)) return false;
  }
  return c.ok;
}

bool DeltaFlc(animbytes_t& c, uint8_t* picture) {
  const int32_t lines = c.u16();
  int32_t y = 0;
  for (int32_t l = 0; l < lines && c.ok; l++, y++) {
    int32_t packets = 0;
    for (;;) {
      // Words with the top bit set are handled until one without it gives the packet count. Rows
      // skipped this way are not counted in lines.
      const uint16_t w = c.u16();
      if (!c.ok) return false;
      if (!(w & 0x8000)) {
        packets = w;
        break;
      }
      if ((w & 0xC000) == 0xC000) {
        // With both top bits set, int16_t(w) lies between -16384 and -1, so y can only grow and
        // needs no test against 0: 0xFFFD is -3 and moves down 3 rows.
        y -= int16_t(w);  // a negative count of rows to skip
      } else {
        if (y >= FLI_HEIGHT) return false;
        // The low byte sets the last pixel of the row, and the row goes on: 0x8005 puts 5 in
        // column 319, then the next word is read.
        picture[y * FLI_WIDTH + FLI_WIDTH - 1] = uint8_t(w);
      }
    }
    if (packets > 0 && y >= FLI_HEIGHT) return false;
    if (packets > 0 && !DeltaPackets(c, picture + y * FLI_WIDTH, packets, 2, true)) return false;
  }
  return c.ok;
}

}  // namespace

TFLIFile::TFLIFile() : FPicture(size_t(FLI_PIXELS), 0) {}

TFLIFile::~TFLIFile() { Close(); }

void TFLIFile::Close() {
  delete FFile;
  FFile = nullptr;
}

void TFLIFile::Damaged(const char* what) {
  if (FReported) return;
  FReported = true;
  I_Warning("TFLIFile.DrawFrame(): Frame %d of \"%s\" is damaged (%s)\r\n", FDecoding, FFileName, what);
}

void TFLIFile::EndAtCut() {
  const int32_t last = framecounter;
  if (!FCutReported)
    I_Warning(
        "TFLIFile.NextFrame(): \"%s\" ends inside frame %d of the %d its header gives; the animation ends "
        "at frame %d\r\n",
        FFileName, last + 1, int32_t(framecount), last);
  FCutReported = true;
  // The counter stays on the last whole frame, which is now the last but
  // one: the callers end the animation there.
  framecount = uint16_t(last + 1);
}

void TFLIFile::SetFliFile(const std::string& name) {
  Close();
  framecount = 0;
  framecounter = 0;
  // A file opened again (to go back to an earlier frame) is not reported
  // as cut twice.
  if (name != FFileName) FCutReported = false;
  FFileName.clear();
  if (name.empty()) return;
  FFile = new TFile(name, fOpenRead);
  if (!FFile->IsOpen()) {
    I_Warning("TFLIFile.SetFliFile(): Can not open file \"%s\"\r\n", name);
    Close();
    return;
  }
  uint8_t header[FLI_HEADERREAD] = {};
  const int32_t got = FFile->Read(header, FLI_HEADERREAD);
  animbytes_t h(header, size_t(std::max(got, 0)));
  h.skip(4);
  const uint16_t magic = h.u16();
  const uint16_t frames = h.u16();
  h.at = 80;
  const uint32_t flcfirst = h.u32();
  if (!h.ok || (magic != FLI_MAGIC && magic != FLC_MAGIC)) {
    I_Warning("TFLIFile.SetFliFile(): \"%s\" is not a FLI or FLC file\r\n", name);
    Close();
    return;
  }
  FFileName = name;
  framecount = frames;
  // A FLI file has its first frame at a fixed place, while a FLC header gives the offset at byte
  // 80. That offset is limited to what the signed Seek argument can hold.
  FFirstFrame = magic == FLI_MAGIC ? FLI_FIRSTFRAME : int32_t(std::min<uint32_t>(flcfirst, 0x7FFFFFFF));
  FFile->Seek(FFirstFrame, sFromBeginning);
  NextFrame();
}

void TFLIFile::NextFrame() {
  if (FFileName.empty() || !FFile) return;
  FDecoding = framecounter + 1;
  FReported = false;
  uint8_t header[FLI_FRAMEHEADER];
  if (FFile->Read(header, FLI_FRAMEHEADER) != FLI_FRAMEHEADER) {
    EndAtCut();
    return;
  }
  animbytes_t h(header, sizeof header);
  // Only the low 16 bits of the size count, and they include the 16 header bytes: a size of 100
  // leaves 84 bytes to read.
  const int32_t size = int32_t(h.u32() & 0xFFFF);
  h.skip(2);
  const int32_t chunks = h.u16();
  // A frame with such a size is passed over: the picture stays as it was, but the counter still
  // moves on.
  if (size < FLI_FRAMEHEADER) {
    Damaged("its size is below 16");
  } else {
    std::vector<uint8_t> data(size_t(size - FLI_FRAMEHEADER));
    const int32_t want = size - FLI_FRAMEHEADER;
    if (want > 0 && FFile->Read(data.data(), want) != want) {
      EndAtCut();
      return;
    }
    DrawFrame(data.data(), want, chunks);
  }
  framecounter++;
  // With a count of 10, decoding the tenth frame turns the counter from 10 to 1, so GetFrame
  // accepts numbers up to 9 only.
  if (framecounter == framecount) {
    FFile->Seek(FFirstFrame, sFromBeginning);
    framecounter = 1;
  }
}

void TFLIFile::DrawFrame(const uint8_t* data, int32_t size, int32_t chunks) {
  animbytes_t frame(data, size_t(std::max(size, 0)));
  uint8_t* picture = FPicture.data();
  for (int32_t i = 0; i < chunks; i++) {
    const size_t start = frame.at;
    if (!frame.has(6)) {
      Damaged("a chunk header lies past the end of the frame");
      return;
    }
    const uint32_t rawsize = frame.u32();
    const uint16_t type = frame.u16();
    if (rawsize >> 16) I_Warning("TFLIFile.DrawFrame(): Chunk Size trop grand: %d\r\n", int32_t(rawsize >> 16));
    const size_t length = rawsize & 0xFFFF;
    // A length below 6 would make length - 6 wrap to a huge size. Comparing with frame.size -
    // start keeps the chunk inside the frame.
    if (length < 6 || length > frame.size - start) {
      Damaged("a chunk size lies outside the frame");
      return;
    }
    // Each decoder gets a reader over its own chunk, so a bad count can not run on into the next
    // one.
    animbytes_t c(data + start + 6, length - 6);
    bool ok = true;
    switch (type) {
      case FLI_COLOR256: ok = Color(c, FPalette, false); break;
      case FLI_COLOR64: ok = Color(c, FPalette, true); break;
      case FLI_BYTERUN: ok = ByteRun(c, picture); break;
      case FLI_DELTAFLI: ok = DeltaFli(c, picture); break;
      case FLI_DELTAFLC: ok = DeltaFlc(c, picture); break;
      case FLI_BLACK: std::memset(picture, 0, size_t(FLI_PIXELS)); break;
      case FLI_COPY: {
        const size_t n = std::min(c.left(), size_t(FLI_PIXELS));
        std::memcpy(picture, c.data, n);
        // A short copy chunk still draws the pixels it has, then counts as damaged.
        ok = n == size_t(FLI_PIXELS);
        break;
      }
      case FLI_PSTAMP: break;
      default:
        I_Warning("TFLIFile.DrawFrame(): Invalide Chunk type \"%d\" (Size=%d)\r\n", int32_t(type), int32_t(length));
        break;
    }
    if (!ok) {
      Damaged(FormatText("chunk type %d runs outside its data, the picture or the palette", int32_t(type)).c_str());
    }
    // The next chunk is found from the stored length, not from where the decoder stopped, so
    // unread bytes or a damaged chunk do not shift the rest.
    frame.at = start + length;
  }
}

bool TFLIFile::GetFrame(int32_t n, uint32_t* dest) {
  if (!IsIntegerInRange(n, 0, int32_t(framecount) - 1)) return false;
  // A cut file can end before frame n (the frame count then drops).
  const auto stepto = [this, n] {
    while (framecounter < n && n < int32_t(framecount) && !FFileName.empty()) NextFrame();
  };
  stepto();
  if (framecounter != n) {
    // SetFliFile takes a reference and clears FFileName, so passing the member itself would empty
    // the name before the file is opened.
    const std::string name = FFileName;
    SetFliFile(name);
    // Going from frame 20 back to 5, the first stepto does nothing; reopening sets the counter to
    // 1 and four more steps reach 5.
    stepto();
  }
  if (framecounter != n) return false;
  // With a null dest the player only moves to frame n.
  if (dest)
    for (int32_t i = 0; i < FLI_PIXELS; i++) dest[i] = FPalette[FPicture[size_t(i)]];
  return true;
}
