/*
 * Decodes the frames of a palette animation from a stream into a picture kept between calls. The
 * constructor reads the header, the palette and the page table; GetFrame then applies records in
 * order up to the wanted frame, since a record may change only part of the picture. Each record is
 * found through its large page, and the last page loaded stays buffered for the records that
 * follow.
 */
#include "game/anm_lib.h"

#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "game/anim_bytes.h"

namespace {

constexpr int32_t ANM_HEADERSIZE = 128;

bool ReadAt(TKStream* s, int32_t position, void* buffer, int32_t count) {
  if (s->Seek(position, sFromBeginning) != position) return false;
  return s->Read(buffer, count) == count;
}

}  // namespace

TANMFile::TANMFile(TKStream* stream, std::string name)
    : FStream(stream), FName(std::move(name)), FPicture(size_t(ANM_PIXELS), 0) {
  if (!FStream) return;
  FStart = FStream->Position();
  uint8_t header[ANM_HEADERSIZE];
  uint8_t palette[1024];
  uint8_t pages[ANM_MAXPAGES * 6];
  if (!ReadAt(FStream, 0, header, sizeof header) || !ReadAt(FStream, ANM_PALETTEOFFSET, palette, sizeof palette) ||
      !ReadAt(FStream, ANM_PAGESOFFSET, pages, sizeof pages)) {
    I_Warning("TANMFile.Create(): \"%s\" is too short for an animation\r\n", FName);
    return;
  }
  animbytes_t h(header, sizeof header);
  // The page count lies in bytes 6 and 7; the frame count is the low half of the four bytes after
  // it.
  h.at = 6;
  int32_t count = h.u16();
  FFrameCount = int32_t(h.u32() & 0xFFFF);
  if (count > ANM_MAXPAGES) {
    I_Warning("TANMFile.Create(): \"%s\" gives %d large pages, only %d are read\r\n", FName, count, ANM_MAXPAGES);
    count = ANM_MAXPAGES;
  }
  FPageCount = count;
  for (int32_t i = 0; i < 256; i++) {
    const uint8_t* e = palette + i * 4;
    // The first byte of an entry lands in bits 16 to 23 and the fourth in the top byte: 1, 2, 3, 0
    // becomes 0x00010203.
    FPalette[i] = uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
  }
  animbytes_t d(pages, sizeof pages);
  for (anmpage_t& p : FPages) {
    p.firstrecord = d.u16();
    p.records = d.u16();
    p.bytes = d.u16();
  }
}

// Puts the stream back where the constructor found it and does not delete it.
TANMFile::~TANMFile() {
  if (FStream) FStream->Seek(FStart, sFromBeginning);
}

void TANMFile::Damaged(int32_t frame, const char* what) {
  if (FReported) return;
  FReported = true;
  I_Warning("TANMFile.GetFrame(): Frame %d of \"%s\" is damaged (%s)\r\n", frame, FName, what);
}

bool TANMFile::LoadPageOf(int32_t r) {
  int32_t page = -1;
  for (int32_t p = 0; p < FPageCount; p++)
    if (FPages[p].firstrecord <= r && r < FPages[p].firstrecord + FPages[p].records) {
      page = p;
      break;
    }
  if (page < 0) return false;
  if (page == FPage) return true;
  // Cleared before reading, so that a failed load is not taken for a buffered page next time.
  FPage = -1;
  uint8_t head[8];
  if (!ReadAt(FStream, ANM_FIRSTPAGE + page * ANM_PAGESIZE, head, sizeof head)) return false;
  animbytes_t h(head, sizeof head);
  anmpage_t info;
  info.firstrecord = h.u16();
  info.records = h.u16();
  info.bytes = h.u16();
  // Two bytes of size for each record, then the record data.
  const int32_t need = info.records * 2 + info.bytes;
  // The page buffer holds one large page; a descriptor that asks for more
  // is refused.
  if (need > ANM_PAGESIZE) return false;
  if (FPageBuffer.empty()) FPageBuffer.resize(size_t(ANM_PAGESIZE));
  if (need > 0 && FStream->Read(FPageBuffer.data(), need) != need) return false;
  FPage = page;
  FPageInfo = info;
  FPageSize = need;
  return true;
}

bool TANMFile::DecodeRecord(int32_t r, int32_t frame) {
  if (!LoadPageOf(r)) {
    Damaged(frame, "no large page of the file holds its record");
    return false;
  }
  // The page's own header may disagree with the file's page table, so the index is checked again.
  const int32_t index = r - FPageInfo.firstrecord;
  if (index < 0 || index >= FPageInfo.records) {
    Damaged(frame, "its large page does not list its record");
    return false;
  }
  animbytes_t table(FPageBuffer.data(), size_t(FPageInfo.records) * 2);
  uint16_t offset = 0;
  // A record starts after the sizes of those before it: with three records of 100, 50 and 30
  // bytes, the last begins at 6 + 150 = 156.
  for (int32_t k = 0; k < index; k++) offset = uint16_t(offset + table.u16());
  const int32_t size = table.u16();
  const int32_t start = FPageInfo.records * 2 + offset;
  if (start + size > FPageSize) {
    Damaged(frame, "its record runs past its large page");
    return false;
  }
  // An empty record leaves the picture as the previous frame had it.
  if (size == 0) return true;
  animbytes_t rec(FPageBuffer.data() + start, size_t(size));
  rec.skip(1);
  const uint8_t extra = rec.u8();
  const uint16_t extrasize = rec.u16();
  // An odd size is rounded up to even, so 5 skips 6 bytes.
  if (extra) rec.skip((size_t(extrasize) + 1) & ~size_t(1));
  uint8_t* picture = FPicture.data();
  int32_t pos = 0;
  auto copy = [&](int32_t n) {
    const uint8_t* src = rec.take(size_t(n));
    if (!src || pos + n > ANM_PIXELS) return false;
    std::memcpy(picture + pos, src, size_t(n));
    pos += n;
    return true;
  };
  auto run = [&](int32_t n) {
    const uint8_t v = rec.u8();
    if (!rec.ok || pos + n > ANM_PIXELS) return false;
    std::memset(picture + pos, v, size_t(n));
    pos += n;
    return true;
  };
  auto skip = [&](int32_t n) {
    pos += n;
    return pos <= ANM_PIXELS;
  };
  // Codes 1 to 127 copy that many bytes, 0 repeats a byte by a count, and 129 to 255 skip pixels,
  // so 130 skips 2. Code 128 reads a 16-bit word: 0 ends the record, and its ranges skip, copy or
  // repeat, so 0xC005 repeats the next byte 5 times.
  for (;;) {
    const int32_t code = rec.u8();
    if (!rec.ok) {
      Damaged(frame, "its record ends without its end mark");
      return false;
    }
    bool ok = true;
    if (code > 0 && code < 128) {
      ok = copy(code);
    } else if (code == 0) {
      const int32_t count = rec.u8();
      ok = rec.ok && run(count);
    } else if (code > 128) {
      ok = skip(code - 128);
    } else {
      const int32_t w = rec.u16();
      if (!rec.ok) {
        ok = false;
      } else if (w == 0) {
        return true;
      } else if (w < 0x8000) {
        ok = skip(w);
      } else if (w < 0xC000) {
        ok = copy(w - 0x8000);
      } else {
        ok = run(w - 0xC000);
      }
    }
    if (!ok) {
      Damaged(frame, "its record runs outside its data or the 320x200 picture");
      return false;
    }
  }
}

bool TANMFile::GetFrame(int32_t n, uint8_t* dest) {
  if (n < 0 || n >= FFrameCount || !FStream) return false;
  FReported = false;
  int32_t first = 0;
  // With FContinue set, the frame after the last one needs just its own record, and the same frame
  // again needs none. Otherwise decoding starts at record 0.
  if (FContinue && FLastFrame >= 0 && n == FLastFrame + 1) first = n;
  if (FContinue && n == FLastFrame) first = n + 1;
  FLastFrame = n;
  for (int32_t r = first; r <= n; r++)
    if (!DecodeRecord(r, n)) {
      // Forgetting the last frame makes the next call start at record 0. The picture as far as it
      // was decoded is still handed out.
      FLastFrame = -1;
      break;
    }
  if (dest) std::memcpy(dest, FPicture.data(), size_t(ANM_PIXELS));
  return true;
}

int32_t ANM_GetFrameCount(const std::string& name) {
  if (name.empty() || !FileExists(name)) return 0;
  TFile f(name, fOpenRead);
  if (!f.IsOpen()) return 0;
  // Declared after the file, so its destructor can still seek in it.
  const TANMFile anm(&f, name);
  return anm.FrameCount();
}
