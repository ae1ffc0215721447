/*
 * Assembles small S3M, MOD, MUS, XM and IT images field by field in a Bytes buffer. S3mFile and
 * ModFile turn a layout into a module; S3mTune and ModTune fill such a layout with a short melody
 * and pass it on. S3M pointers start as zeros and are patched once the position is known, while
 * the XM and IT tunes store sizes or offsets up front, so their fields must keep their widths and
 * order.
 */
#include "support/modules.h"

#include <cmath>

namespace testsupport {

namespace {

// S3M pointers count in units of 16 bytes, so whatever they name has to start on a multiple of 16.
void Pad16(Bytes& b) {
  while (b.size() % 16) b.u8(0);
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b.data.at(at) = uint8_t(v);
  b.data.at(at + 1) = uint8_t(v >> 8);
}

}  // namespace

Bytes S3mFile(const S3mLayout& layout) {
  Bytes b;
  const uint16_t instruments = uint16_t(layout.samples.size() + size_t(layout.extrainstruments));
  const uint16_t patterns = uint16_t(layout.patterns.size());
  b.fixed("TEST TUNE", 28).u8(0x1A).u8(16).u16(0);
  b.u16(uint16_t(layout.orders.size())).u16(instruments).u16(patterns);
  b.u16(0).u16(0x1320).u16(1).str("SCRM");
  b.u8(layout.globalvolume).u8(layout.speed).u8(layout.tempo).u8(layout.mastervolume);
  b.fill(12, 0);
  for (int i = 0; i < 32; i++) b.u8(i < int(layout.settings.size()) ? layout.settings[size_t(i)] : 255);
  for (uint8_t o : layout.orders) b.u8(o);
  const size_t instpointers = b.size();
  b.fill(2 * size_t(instruments), 0);
  const size_t patpointers = b.size();
  b.fill(2 * size_t(patterns), 0);
  std::vector<size_t> headers;
  for (uint16_t i = 0; i < instruments; i++) {
    Pad16(b);
    Put16(b, instpointers + 2 * i, uint16_t(b.size() / 16));
    headers.push_back(b.size());
    // Slots past the samples get type 0 and default fields; their data pointer stays zero, since
    // the last loop visits real samples only.
    const bool real = i < layout.samples.size();
    const S3mSample s = real ? layout.samples[i] : S3mSample{};
    b.u8(real ? s.type : 0).fixed("", 12).u8(0).u16(0);
    b.u32(uint32_t(s.data.size())).u32(s.loopbegin).u32(s.loopend);
    b.u8(s.volume).u8(0).u8(0).u8(s.loop ? 1 : 0).u32(s.c2speed);
    b.fill(12, 0).fixed("", 28).str("SCRS");
  }
  for (uint16_t p = 0; p < patterns; p++) {
    Pad16(b);
    Put16(b, patpointers + 2 * p, uint16_t(b.size() / 16));
    Bytes body;
    const auto& rows = layout.patterns[p];
    for (size_t r = 0; r < 64; r++) {
      if (r < rows.size()) {
        for (const S3mCell& c : rows[r]) {
          // The low five bits hold the channel, the high three say which fields follow. Note 0x30,
          // instrument 2 and volume 40 on channel 1 give 61 30 02 28. An instrument is written
          // only with a note, and a cell on channel 0 needs at least one field, because a zero
          // flag ends the row.
          uint8_t flag = c.channel & 0x1F;
          if (c.note != 255) flag |= 0x20;
          if (c.volume != 255) flag |= 0x40;
          if (c.command != 255) flag |= 0x80;
          body.u8(flag);
          if (flag & 0x20) body.u8(c.note).u8(c.instrument);
          if (flag & 0x40) body.u8(c.volume);
          if (flag & 0x80) body.u8(c.command).u8(c.info);
        }
      }
      // Rows the layout lacks still get their end byte, so an empty pattern packs to 64 zeros and
      // a stored length of 66, which counts the length word itself.
      body.u8(0);
    }
    b.u16(uint16_t(body.size() + 2)).append(body);
  }
  for (size_t i = 0; i < layout.samples.size(); i++) {
    Pad16(b);
    const uint32_t para = uint32_t(b.size() / 16);
    // The data pointer has 24 bits: the high byte goes to offset 13 of the instrument header, the
    // low word to 14.
    b.data.at(headers[i] + 13) = uint8_t(para >> 16);
    Put16(b, headers[i] + 14, uint16_t(para));
    for (uint8_t v : layout.samples[i].data) b.u8(v);
  }
  return b;
}

Bytes S3mTune() {
  S3mLayout layout;
  layout.orders = {0, 1, 255};
  S3mSample square, saw;
  for (int i = 0; i < 64; i++) square.data.push_back(i < 32 ? 200 : 56);
  for (int i = 0; i < 100; i++) saw.data.push_back(uint8_t(40 + i * 176 / 100));
  square.loop = saw.loop = true;
  square.loopend = 64;
  saw.loopend = 100;
  layout.samples = {square, saw};
  const uint8_t melody[8] = {0x40, 0x44, 0x47, 0x50, 0x47, 0x44, 0x42, 0x45};
  layout.patterns.assign(2, {});
  for (int p = 0; p < 2; p++) {
    layout.patterns[size_t(p)].assign(64, {});
    for (int r = 0; r < 64; r += 4) {
      S3mCell lead;
      // The second pattern starts one melody step later and an octave (0x10) lower: row 0 plays
      // 0x40 in the first, 0x34 in the second.
      lead.note = uint8_t(melody[size_t((r / 4 + p) % 8)] - (p ? 0x10 : 0));
      lead.instrument = 1;
      S3mCell bass;
      bass.channel = 1;
      bass.note = uint8_t(r % 16 == 0 ? 0x30 : 0x37);
      bass.instrument = 2;
      bass.volume = 40;
      layout.patterns[size_t(p)][size_t(r)] = {lead, bass};
    }
    // A volume slide and a vibrato now and then.
    layout.patterns[size_t(p)][2].push_back({0, 255, 0, 255, 4, 0x02});
    layout.patterns[size_t(p)][9].push_back({1, 255, 0, 255, 8, 0x44});
  }
  return S3mFile(layout);
}

Bytes ModFile(const ModLayout& layout) {
  Bytes b;
  b.fixed("test tune", 20);
  for (int n = 1; n <= 31; n++) {
    const bool real = size_t(n) <= layout.samples.size();
    const ModSample s = real ? layout.samples[size_t(n - 1)] : ModSample{};
    b.fixed("", 22);
    // With truelength false the word is lengthwords as given, so it can differ from the data
    // written.
    b.u16be(s.truelength ? uint16_t(s.data.size() / 2) : s.lengthwords);
    b.u8(s.finetune & 15).u8(s.volume).u16be(s.loopstartwords).u16be(real ? s.looplengthwords : 1);
  }
  b.u8(layout.songlength).u8(127);
  for (int i = 0; i < 128; i++) b.u8(i < int(layout.sequence.size()) ? layout.sequence[size_t(i)] : 0);
  b.fixed(layout.tag, 4);
  int highest = 0;
  // A MOD stores no pattern count; it follows from the highest of all 128 entries, those past
  // songlength too. Patterns the layout lacks are written as empty cells, and those above the
  // highest entry are left out.
  for (int i = 0; i < 128; i++) highest = std::max(highest, i < int(layout.sequence.size()) ? layout.sequence[size_t(i)] & 0x7F : 0);
  for (int p = 0; p <= highest; p++) {
    for (int c = 0; c < 64 * layout.channels; c++) {
      ModCell cell;
      if (size_t(p) < layout.patterns.size() && size_t(c) < layout.patterns[size_t(p)].size())
        cell = layout.patterns[size_t(p)][size_t(c)];
      // The instrument number is split: bit 4 shares the first byte with the top of the period,
      // the low nibble shares the third with the effect. Instrument 18, period 428, effect 10 and
      // parameter 2 give 11 AC 2A 02.
      b.u8(uint8_t((cell.instrument & 0x10) | ((cell.period >> 8) & 0x0F))).u8(uint8_t(cell.period));
      b.u8(uint8_t((cell.instrument & 0x0F) << 4 | (cell.effect & 0x0F))).u8(cell.parameter);
    }
  }
  for (const ModSample& s : layout.samples)
    for (int8_t v : s.data) b.u8(uint8_t(v));
  return b;
}

Bytes ModTune(int channels) {
  ModLayout layout;
  layout.channels = channels;
  layout.tag = channels == 4 ? "M.K." : channels < 10 ? std::to_string(channels) + "CHN" : std::to_string(channels) + "CH";
  layout.songlength = 2;
  layout.sequence = {0, 1};
  ModSample square, sine;
  for (int i = 0; i < 64; i++) square.data.push_back(int8_t(i < 32 ? 90 : -90));
  for (int i = 0; i < 128; i++) sine.data.push_back(int8_t(std::lrint(100 * std::sin(i * 2 * M_PI / 128))));
  square.looplengthwords = 32;
  sine.looplengthwords = 64;
  sine.volume = 48;
  layout.samples = {square, sine};
  const uint16_t periods[8] = {428, 381, 339, 320, 285, 320, 339, 381};
  layout.patterns.assign(2, std::vector<ModCell>(size_t(64 * channels)));
  for (int p = 0; p < 2; p++) {
    for (int r = 0; r < 64; r += 2) {
      for (int c = 0; c < channels; c++) {
        ModCell& cell = layout.patterns[size_t(p)][size_t(r * channels + c)];
        // Channel c plays every c + 2 steps of two rows: channel 0 on rows 0, 4, 8, channel 1 on
        // rows 4, 10, 16.
        if ((r / 2 + c) % (c + 2) != 0) continue;
        cell.period = uint16_t(periods[size_t((r / 2 + c + p) % 8)] << (c % 3 == 2 ? 1 : 0));
        cell.instrument = uint8_t(1 + c % 2);
      }
    }
    layout.patterns[size_t(p)][size_t(8 * channels)].effect = 10;   // volume slide down
    layout.patterns[size_t(p)][size_t(8 * channels)].parameter = 0x02;
    layout.patterns[size_t(p)][size_t(20 * channels + 1)].effect = 4;  // vibrato
    layout.patterns[size_t(p)][size_t(20 * channels + 1)].parameter = 0x46;
  }
  return ModFile(layout);
}

Bytes MusLump(const Bytes& score) {
  Bytes b;
  // The signature and six words take 16 bytes, which is the score offset stored in the second
  // word.
  b.str("MUS\x1A").u16(uint16_t(score.size())).u16(16).u16(1).u16(0).u16(1).u16(0);
  return b.append(score);
}

Bytes XmTune() {
  const int channels = 2, rows = 32;
  Bytes b;
  b.str("Extended Module: ").fixed("test tune", 20).u8(0x1A).fixed("zorv test", 20).u16(0x0104);
  // Header size, song length, restart, channels, patterns, instruments,
  // linear frequencies, speed and tempo, then the order table.
  b.u32(276).u16(2).u16(0).u16(channels).u16(1).u16(1).u16(1).u16(6).u16(125);
  // The header size 276 covers its own 4 bytes, eight words and this table, whose zeros play
  // pattern 0 at both song positions.
  b.fill(256, 0);
  // Pattern 0: a note on each channel every 4 rows (note 49 is C-4).
  Bytes cells;
  const uint8_t notes[8] = {49, 53, 56, 61, 56, 53, 51, 54};
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < channels; c++) {
      // XM rows have no end mark, so an empty cell still takes one byte, 0x80. Row 4 of channel 1
      // is 83 2C 01: note 44, instrument 1.
      if (r % 4 == 0)
        cells.u8(0x80 | 1 | 2).u8(uint8_t(notes[size_t((r / 4 + c * 3) % 8)] - 12 * c)).u8(1);
      else
        cells.u8(0x80);
    }
  }
  b.u32(9).u8(0).u16(rows).u16(uint16_t(cells.size())).append(cells);
  // One instrument: its header with the sample header size, an empty key
  // map and envelopes, then the sample header and the delta-coded data.
  b.u32(263).fixed("square", 22).u8(0).u16(1);
  // This line and the next complete the 263 bytes stored as the instrument header size; 40 is the
  // size of the sample header after it.
  b.u32(40).fill(96, 0).fill(48, 0).fill(48, 0);
  b.u8(0).u8(0).fill(6, 0).u8(0).u8(0).fill(4, 0).u16(0).fill(22, 0);
  const uint32_t length = 64;
  b.u32(length).u32(0).u32(length).u8(64).u8(0).u8(1).u8(128).u8(0).u8(0).fixed("square", 22);
  int8_t previous = 0;
  for (uint32_t i = 0; i < length; i++) {
    const int8_t v = int8_t(i < length / 2 ? 80 : -80);
    // Each byte is the change from the previous sample, modulo 256: 80, then 31 zeros, then 96 for
    // the step down to -80.
    b.u8(uint8_t(int8_t(v - previous)));
    previous = v;
  }
  return b;
}

Bytes ItTune() {
  const int rows = 16;
  // The packed pattern: a note with sample 1 on channels 1 and 2 every
  // four rows.
  Bytes cells;
  const uint8_t notes[4] = {60, 64, 67, 72};
  for (int r = 0; r < rows; r++) {
    // Bit 7 of the channel byte announces a mask byte, here for note and sample. Row 4 of channel
    // 2 is 82 03 34 01.
    if (r % 4 == 0)
      for (uint8_t c = 1; c <= 2; c++) cells.u8(uint8_t(c | 0x80)).u8(1 | 2).u8(uint8_t(notes[size_t(r / 4)] - 12 * (c - 1))).u8(1);
    cells.u8(0);
  }
  const uint32_t header = 0xC0, orders = 2;
  // The file header stores these offsets before the parts exist, so they must match the sizes
  // written below: with 48 bytes of cells they are 202, 282 and 338.
  const uint32_t sample = header + orders + 4 + 4, pattern = sample + 0x50, data = pattern + 8 + uint32_t(cells.size());
  Bytes b;
  b.str("IMPM").fixed("test tune", 26).u16(0x1004);
  // Orders, instruments, samples, patterns; tracker versions; flags
  // (stereo, linear slides), special; volumes, speed, tempo, separation,
  // pitch wheel depth; no message.
  b.u16(uint16_t(orders)).u16(0).u16(1).u16(1).u16(0x0214).u16(0x0200).u16(1 | 8).u16(0);
  b.u8(128).u8(48).u8(6).u8(125).u8(128).u8(0).u16(0).u32(0).u32(0);
  b.fill(64, 32).fill(64, 64);
  b.u8(0).u8(255);
  b.u32(sample).u32(pattern);
  // The sample header: looped, 8-bit signed, at C5 8363 Hz.
  const uint32_t length = 64;
  b.str("IMPS").fixed("square", 12).u8(0).u8(64).u8(1 | 16).u8(64).fixed("square", 26).u8(1).u8(32);
  b.u32(length).u32(0).u32(length).u32(8363).u32(0).u32(0).u32(data).u8(0).u8(0).u8(0).u8(0);
  b.u16(uint16_t(cells.size())).u16(rows).u32(0).append(cells);
  for (uint32_t i = 0; i < length; i++) b.u8(uint8_t(int8_t(i < length / 2 ? 80 : -80)));
  return b;
}

}  // namespace testsupport
