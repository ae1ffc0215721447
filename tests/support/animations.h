// Encoders of the two animation formats the engine plays, for fixtures and
// for the sample data set's generator (header only, no test framework):
// FLIC files (FLI and FLC) built from chunks or from 320 x 200 pictures,
// and large-page ANM files built from pictures as run-skip-dump deltas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

constexpr int ANIM_W = 320;
constexpr int ANIM_H = 200;
constexpr int ANIM_PIXELS = ANIM_W * ANIM_H;

using Picture = std::vector<uint8_t>;  // ANIM_PIXELS palette indexes
using Palette = std::vector<uint32_t>;  // 256 colours 0x00RRGGBB

// --- FLIC -----------------------------------------------------------------

// A chunk: 6-byte header (size including it, type) and the data. `size`
// other than 0 writes that size field instead of the real one.
inline Bytes FlicChunk(uint16_t type, const Bytes& data, uint32_t size = 0) {
  Bytes b;
  b.u32(size ? size : uint32_t(data.size() + 6)).u16(type).append(data);
  return b;
}

// A frame: 16-byte header (size including it, magic 0xF1FA, chunk count)
// and the chunks. `size` and `chunks` other than -1 are written instead of
// the real values.
inline Bytes FlicFrame(const std::vector<Bytes>& chunks, int64_t size = -1, int32_t count = -1) {
  Bytes body;
  for (const Bytes& c : chunks) body.append(c);
  Bytes b;
  b.u32(size >= 0 ? uint32_t(size) : uint32_t(body.size() + 16)).u16(0xF1FA);
  b.u16(uint16_t(count >= 0 ? count : int32_t(chunks.size()))).fill(8).append(body);
  return b;
}

// A file: 128-byte header (file size, magic, frame count, 320 x 200 x 8,
// and for FLC the first frame's offset 128 at 80) and the frames.
// `framecount` other than -1 is written instead of the number of frames.
inline Bytes FlicFile(uint16_t magic, const std::vector<Bytes>& frames, int32_t framecount = -1) {
  Bytes body;
  for (const Bytes& f : frames) body.append(f);
  Bytes b;
  b.u32(uint32_t(128 + body.size())).u16(magic);
  b.u16(uint16_t(framecount >= 0 ? framecount : int32_t(frames.size())));
  b.u16(ANIM_W).u16(ANIM_H).u16(8).u16(0).u32(magic == 0xAF11 ? 5 : 70).fill(80 - 20);
  b.u32(magic == 0xAF12 ? 128 : 0).fill(128 - 84).append(body);
  return b;
}

// COLOR_256 (or, with sixbit, COLOR_64) data of a whole palette: one packet.
inline Bytes FlicColorData(const Palette& pal, bool sixbit = false) {
  Bytes b;
  b.u16(1).u8(0).u8(0);
  for (int i = 0; i < 256; i++) {
    const uint32_t c = i < int(pal.size()) ? pal[size_t(i)] : 0;
    for (int shift : {16, 8, 0}) b.u8(sixbit ? uint8_t(((c >> shift) & 0xFF) >> 2) : uint8_t(c >> shift));
  }
  return b;
}

// BYTE_RUN data of a picture: every row as runs and literal packets.
inline Bytes FlicByteRunData(const Picture& pic) {
  Bytes b;
  for (int y = 0; y < ANIM_H; y++) {
    const uint8_t* row = pic.data() + y * ANIM_W;
    Bytes packets;
    int count = 0;
    int x = 0;
    while (x < ANIM_W) {
      int run = 1;
      while (x + run < ANIM_W && run < 127 && row[x + run] == row[x]) run++;
      if (run >= 3) {
        packets.u8(uint8_t(run)).u8(row[x]);
        x += run;
      } else {
        int lit = 0;
        while (x + lit < ANIM_W && lit < 127) {
          if (x + lit + 2 < ANIM_W && row[x + lit] == row[x + lit + 1] && row[x + lit] == row[x + lit + 2]) break;
          lit++;
        }
        packets.u8(uint8_t(-lit));
        for (int k = 0; k < lit; k++) packets.u8(row[x + k]);
        x += lit;
      }
      count++;
    }
    b.u8(uint8_t(count)).append(packets);
  }
  return b;
}

// The spans [x, x + n) of a row that differ between two pictures, with
// `grain` pixels to a unit (1 for bytes, 2 for words).
inline std::vector<std::pair<int, int>> ChangedSpans(const uint8_t* prev, const uint8_t* cur, int grain) {
  std::vector<std::pair<int, int>> spans;
  for (int x = 0; x < ANIM_W; x += grain) {
    bool diff = false;
    for (int k = 0; k < grain; k++) diff = diff || prev[x + k] != cur[x + k];
    if (!diff) continue;
    if (!spans.empty() && spans.back().first + spans.back().second == x)
      spans.back().second += grain;
    else
      spans.push_back({x, grain});
  }
  return spans;
}

// DELTA_FLC data from one picture to the next: changed rows as packets of
// words, unchanged rows skipped with skip words.
inline Bytes FlicDeltaFlcData(const Picture& prev, const Picture& cur) {
  Bytes lines;
  int count = 0, skipped = 0;
  for (int y = 0; y < ANIM_H; y++) {
    const auto spans = ChangedSpans(prev.data() + y * ANIM_W, cur.data() + y * ANIM_W, 2);
    if (spans.empty()) {
      skipped++;
      continue;
    }
    if (skipped) lines.u16(uint16_t(-skipped));
    skipped = 0;
    Bytes packets;
    int npackets = 0, x = 0;
    for (auto [start, length] : spans) {
      while (start - x > 255) {  // a long gap: copy one unchanged word to get across
        x += 254;
        packets.u8(254).u8(1).u8(cur[size_t(y * ANIM_W + x)]).u8(cur[size_t(y * ANIM_W + x + 1)]);
        x += 2;
        npackets++;
      }
      int at = start;
      int skip = start - x;
      while (at < start + length) {
        const int words = std::min(127, (start + length - at) / 2);
        packets.u8(uint8_t(skip)).u8(uint8_t(words));
        for (int k = 0; k < words * 2; k++) packets.u8(cur[size_t(y * ANIM_W + at + k)]);
        at += words * 2;
        skip = 0;
        npackets++;
      }
      x = at;
    }
    lines.u16(uint16_t(npackets)).append(packets);
    count++;
  }
  Bytes b;
  b.u16(uint16_t(count)).append(lines);
  return b;
}

// DELTA_FLI data: the rows from the first changed to the last changed, each
// as packets of bytes.
inline Bytes FlicDeltaFliData(const Picture& prev, const Picture& cur) {
  int first = -1, last = -1;
  for (int y = 0; y < ANIM_H; y++)
    if (!std::equal(prev.begin() + y * ANIM_W, prev.begin() + (y + 1) * ANIM_W, cur.begin() + y * ANIM_W)) {
      if (first < 0) first = y;
      last = y;
    }
  Bytes b;
  if (first < 0) return b.u16(0).u16(0);
  b.u16(uint16_t(first)).u16(uint16_t(last - first + 1));
  for (int y = first; y <= last; y++) {
    const auto spans = ChangedSpans(prev.data() + y * ANIM_W, cur.data() + y * ANIM_W, 1);
    Bytes packets;
    int npackets = 0, x = 0;
    for (auto [start, length] : spans) {
      while (start - x > 255) {
        x += 255;
        packets.u8(255).u8(1).u8(cur[size_t(y * ANIM_W + x)]);
        x += 1;
        npackets++;
      }
      int at = start, skip = start - x;
      while (at < start + length) {
        const int n = std::min(127, start + length - at);
        packets.u8(uint8_t(skip)).u8(uint8_t(n));
        for (int k = 0; k < n; k++) packets.u8(cur[size_t(y * ANIM_W + at + k)]);
        at += n;
        skip = 0;
        npackets++;
      }
      x = at;
    }
    b.u8(uint8_t(npackets)).append(packets);
  }
  return b;
}

// An FLC of the pictures: the first frame a palette and a BYTE_RUN, each
// later one a DELTA_FLC from the one before.
inline Bytes FlcFromPictures(const Palette& pal, const std::vector<Picture>& pictures) {
  std::vector<Bytes> frames;
  for (size_t i = 0; i < pictures.size(); i++) {
    if (i == 0)
      frames.push_back(FlicFrame({FlicChunk(4, FlicColorData(pal)), FlicChunk(15, FlicByteRunData(pictures[0]))}));
    else
      frames.push_back(FlicFrame({FlicChunk(7, FlicDeltaFlcData(pictures[i - 1], pictures[i]))}));
  }
  return FlicFile(0xAF12, frames);
}

// --- ANM ------------------------------------------------------------------

// A record from one picture to the next in the run-skip-dump encoding:
// 4 header bytes, then skips, copies and runs, ended by the word 0.
inline Bytes AnmDeltaRecord(const Picture& prev, const Picture& cur) {
  Bytes b;
  b.u8('B').u8(0).u16(0);
  int pos = 0;
  auto skip = [&](int n) {
    while (n > 0) {
      const int k = std::min(n, 0x7FFF);
      if (k < 128)
        b.u8(uint8_t(128 + k));
      else
        b.u8(0x80).u16(uint16_t(k));
      n -= k;
    }
  };
  while (pos < ANIM_PIXELS) {
    int same = 0;
    while (pos + same < ANIM_PIXELS && prev[size_t(pos + same)] == cur[size_t(pos + same)]) same++;
    if (pos + same == ANIM_PIXELS) break;
    skip(same);
    pos += same;
    int run = 1;
    while (pos + run < ANIM_PIXELS && run < 0x3FFF && cur[size_t(pos + run)] == cur[size_t(pos)]) run++;
    if (run >= 4) {
      if (run < 256)
        b.u8(0).u8(uint8_t(run)).u8(cur[size_t(pos)]);
      else
        b.u8(0x80).u16(uint16_t(0xC000 + run)).u8(cur[size_t(pos)]);
      pos += run;
      continue;
    }
    int lit = 0;
    while (pos + lit < ANIM_PIXELS && lit < 127 && prev[size_t(pos + lit)] != cur[size_t(pos + lit)]) lit++;
    if (lit == 0) lit = 1;
    b.u8(uint8_t(lit));
    for (int k = 0; k < lit; k++) b.u8(cur[size_t(pos + k)]);
    pos += lit;
  }
  return b.u8(0x80).u16(0);
}

// An ANM file of records, at most `perpage` records to a large page and as
// many as fit in its 65536 bytes. `pages` and `frames` other than -1 are
// written into the header instead of the real counts.
inline Bytes AnmFile(const Palette& pal, const std::vector<Bytes>& records, int perpage = 64, int32_t pages = -1,
                     int32_t frames = -1) {
  struct page_t {
    int first = 0, count = 0;
    size_t bytes = 0;
  };
  std::vector<page_t> layout;
  for (size_t r = 0; r < records.size(); r++) {
    const size_t size = records[r].size();
    if (layout.empty() || layout.back().count == perpage ||
        8 + 2 * size_t(layout.back().count + 1) + layout.back().bytes + size > 65536)
      layout.push_back({int(r), 0, 0});
    layout.back().count++;
    layout.back().bytes += size;
  }
  Bytes b;
  b.str("LPF ").u16(256).u16(uint16_t(pages >= 0 ? pages : int32_t(layout.size())));
  b.u32(uint32_t(frames >= 0 ? frames : int32_t(records.size()))).u16(ANIM_W).u16(ANIM_H);
  b.fill(128 - b.size());
  for (int i = 0; i < 256; i++) {
    const uint32_t c = i < int(pal.size()) ? pal[size_t(i)] : 0;
    b.u8(uint8_t(c >> 16)).u8(uint8_t(c >> 8)).u8(uint8_t(c)).u8(0);
  }
  for (size_t p = 0; p < 256; p++) {
    const page_t pg = p < layout.size() ? layout[p] : page_t();
    b.u16(uint16_t(pg.first)).u16(uint16_t(pg.count)).u16(uint16_t(pg.bytes));
  }
  b.fill(2816 - b.size());  // the first large page starts at 2816
  for (size_t p = 0; p < layout.size(); p++) {
    const page_t& pg = layout[p];
    Bytes page;
    page.u16(uint16_t(pg.first)).u16(uint16_t(pg.count)).u16(uint16_t(pg.bytes)).u16(0);
    for (int k = 0; k < pg.count; k++) page.u16(uint16_t(records[size_t(pg.first + k)].size()));
    for (int k = 0; k < pg.count; k++) page.append(records[size_t(pg.first + k)]);
    b.append(page);
    if (p + 1 < layout.size()) b.fill(65536 - page.size());
  }
  return b;
}

// An ANM of the pictures: the first record writes every pixel, each later
// one is the delta from the picture before.
inline Bytes AnmFromPictures(const Palette& pal, const std::vector<Picture>& pictures, int perpage = 64) {
  std::vector<Bytes> records;
  Picture prev = pictures.empty() ? Picture() : pictures[0];
  for (uint8_t& v : prev) v = uint8_t(~v);
  for (const Picture& p : pictures) {
    records.push_back(AnmDeltaRecord(prev, p));
    prev = p;
  }
  return AnmFile(pal, records, perpage);
}

}  // namespace testsupport
