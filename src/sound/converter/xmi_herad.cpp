// HERAD music files, plain or packed with HSQ or SQX: a header of up to 21
// track offsets, loop and speed words, optional parameters, MIDI-like
// track data and 40-byte instrument records.
#include <cmath>

#include "sound/converter/xmi_herad.h"

#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

// The slot count fixes the header layout: one word for the instrument offset, 21 track offsets and
// four words for loop and speed make 2 + 42 + 8 = 52 bytes.
constexpr size_t kHeradSlots = 21;
constexpr size_t kHeradInstSize = 40;
// Packed HERAD data never needs more than this; a damaged stream that would
// expand beyond it is refused.
constexpr size_t kUnpackLimit = size_t(16) << 20;

// Bits least significant first out of 16-bit little-endian words, with
// whole bytes and words read from the same stream between them.
class PackedReader {
 public:
  // Keeps a reference to the input, so the vector must outlive the reader and stay unchanged while
  // it is used. The unpackers replace `file` only after their last read.
  PackedReader(const std::vector<uint8_t>& in, size_t pos) : in_(in), pos_(pos) {}
  bool Ok() const { return ok_; }
  // A new word is fetched when a bit is asked for and none are left, not when the last one is used
  // up. Bytes read between those two moments therefore come before the word in the stream, and an
  // earlier refill would misplace them.
  int Bit() {
    if (left_ == 0) {
      bits_ = Word();
      left_ = 16;
    }
    int b = bits_ & 1;
    bits_ >>= 1;
    left_--;
    return b;
  }
  // Past the end this returns 0 and clears `ok_`, which is not set again. Callers can decode a
  // whole token and check Ok() once afterwards.
  uint8_t Byte() {
    if (pos_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return in_[pos_++];
  }
  uint16_t Word() {
    uint16_t lo = Byte();
    return uint16_t(lo | (Byte() << 8));
  }

 private:
  const std::vector<uint8_t>& in_;
  size_t pos_;
  uint16_t bits_ = 0;
  int left_ = 0;
  bool ok_ = true;
};

// Appends `count` bytes copied from `offset` before the output's current
// end; a source before the start of the output adds nothing.
void CopyBack(std::vector<uint8_t>& out, int64_t offset, size_t count, size_t limit) {
  const int64_t start = int64_t(out.size());
  for (size_t k = 0; k < count && out.size() < limit; k++) {
    const int64_t src = start + offset + int64_t(k);
    if (src >= 0 && src < int64_t(out.size())) out.push_back(out[size_t(src)]);
  }
}

}  // namespace

// The six header bytes hold the unpacked size, a zero, the packed size, which must equal the file
// size, and a last byte that brings the sum to 0xAB modulo 256. For 00 01 00 80 00 the sum is
// 0x81, so the sixth byte must be 0x2A.
bool HSQ_Detect(const std::vector<uint8_t>& file) {
  if (file.size() < 6 || file[2] != 0) return false;
  if (size_t(file[3] | (file[4] << 8)) != file.size()) return false;
  unsigned sum = 0;
  for (int i = 0; i < 6; i++) sum += file[size_t(i)];
  return (sum & 0xFF) == 0xAB;
}

// Bytes 2 to 4 give the meaning of the three bit codes and byte 5 a shift count, whose range
// SQX_Unpack relies on. A plain song cannot match, because its byte 2 is the low half of the first
// track offset, 50 or 82.
bool SQX_Detect(const std::vector<uint8_t>& file) {
  return file.size() >= 6 && file[2] <= 2 && file[3] <= 2 && file[4] <= 2 && file[5] >= 1 && file[5] <= 15;
}

// Expects a file that passed HSQ_Detect, since the header is read without a size check. `file` is
// replaced only on success.
bool HSQ_Unpack(std::vector<uint8_t>& file, std::string& error) {
  const size_t size = size_t(file[0] | (file[1] << 8));
  std::vector<uint8_t> out;
  out.reserve(size);
  PackedReader r(file, 6);
  while (out.size() < size) {
    // A 1 bit means a literal byte, 01 a long copy described by a word, and 00 a short copy with
    // two length bits and an offset byte.
    if (r.Bit()) {
      out.push_back(r.Byte());
    } else if (r.Bit()) {
      const uint16_t w = r.Word();
      // The upper 13 bits give a distance from -8192 to -1 and the low three bits a length. The
      // word 0xFFF9 yields offset 8191 - 8192 = -1 and count 1, which copies 3 bytes.
      const int64_t offset = int64_t(w >> 3) - 8192;
      size_t count = w & 7;
      // A zero length means that the real one follows as a byte, and a zero there is the end
      // marker.
      if (count == 0) {
        count = r.Byte();
        if (count == 0) break;
      }
      CopyBack(out, offset, count + 2, size);
    } else {
      // The first bit is the high one, so the two reads must stay in separate statements. The
      // lengths are 2 to 5 bytes.
      size_t count = size_t(r.Bit()) * 2;
      count += size_t(r.Bit());
      const int64_t offset = int64_t(r.Byte()) - 256;
      CopyBack(out, offset, count + 2, size);
    }
    if (!r.Ok()) {
      error = "[-] Error: HSQ data ends before the unpacked size is reached.";
      return false;
    }
  }
  // Byte() also returns 0 when the input runs out, which looks like the end marker and leaves the
  // loop before the check inside it. This second check tells the two apart.
  if (!r.Ok()) {
    error = "[-] Error: HSQ data ends before the unpacked size is reached.";
    return false;
  }
  file = std::move(out);
  return true;
}

// Expects a file that passed SQX_Detect. No unpacked size is used, so decoding runs until the end
// marker, an input error or the size limit.
bool SQX_Unpack(std::vector<uint8_t>& file, std::string& error) {
  const uint8_t kinds[3] = {file[2], file[3], file[4]};
  const int n = file[5];
  // Joins two masks: the top n bits, which make the offset negative, and the low n bits, which
  // select the length. For n = 3 it is 0xE007.
  const uint16_t mask = uint16_t((0xFFFFu << (16 - n)) | ((1u << n) - 1));
  std::vector<uint8_t> out;
  out.reserve(65528);
  PackedReader r(file, 6);
  for (;;) {
    uint8_t kind;
    // The codes 0, 10 and 11 pick an entry of `kinds`, so the header decides which action gets the
    // shortest code. Kind 0 is a literal, 1 a short copy and 2 a long copy.
    if (r.Bit() == 0) kind = kinds[0];
    else kind = r.Bit() == 0 ? kinds[1] : kinds[2];
    if (kind == 0) {
      out.push_back(r.Byte());
    } else if (kind == 1) {
      size_t count = size_t(r.Bit()) * 2;
      count += size_t(r.Bit());
      const int64_t offset = int64_t(r.Byte()) - 256;
      CopyBack(out, offset, count + 2, kUnpackLimit);
    } else if (kind == 2) {
      const uint16_t w = r.Word();
      const uint32_t shifted = uint32_t(int32_t(int16_t(w))) >> n;
      // With n = 3 the word 0x0009 shifts to 1, and setting the top bits gives 0xE001, which is
      // -8191 as a signed value. The low three bits leave a count of 1, so 3 bytes are copied.
      const int16_t offset = int16_t(uint16_t((shifted & 0xFFFF) | (mask & 0xFF00)));
      size_t count = w & (mask & 0x00FF);
      if (count == 0) {
        count = r.Byte();
        // Ok() is tested here because a read past the end also gives 0. Without it a cut-off
        // stream would count as properly finished.
        if (count == 0 && r.Ok()) break;
      }
      CopyBack(out, offset, count + 2, kUnpackLimit);
    }
    if (!r.Ok()) {
      error = "[-] Error: SQX data ends before its end marker.";
      return false;
    }
    if (out.size() >= kUnpackLimit) {
      error = "[-] Error: SQX data expands beyond " + std::to_string(kUnpackLimit) + " bytes.";
      return false;
    }
  }
  file = std::move(out);
  return true;
}

// The track must already exist, and HERAD_V2, HERAD_TmpIdx and the instrument properties must be
// set first, because they decide the event layout and the channel. Reading stops at the end of the
// data, at an incomplete event or at a status of 0xF0 and above.
void TXMICore::ParseHERADEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  const bool instruments = SongProperties.IndexOf("HERAD_Inst#0") >= 0;
  uint8_t v2 = 0, c = 0;
  XMI_GetPropByte("HERAD_V2", v2);
  XMI_GetPropByte("HERAD_TmpIdx", c);
  // Songs with instruments take the channel from the track number, skipping channel 9, which
  // General MIDI reserves for percussion. Track 8 stays on 8, track 9 moves to 10 and track 15
  // wraps to 0.
  if (c >= 9) c = uint8_t((c + 1) & 15);
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  while (!s.AtEnd()) {
    int err;
    const uint64_t delta = XMI_ReadVarLen(s, err);
    if (err == XMI_READ_OVERFLOW) {
      AddToLog("[-] Error: Ticks count overflow at offset " + std::to_string(s.Position()) + ".");
      continue;
    }
    if (err == XMI_READ_END) {
      AddToLog("[-] Error: Incomplete event (end of track reached).");
      return;
    }
    // The event is added before its status is read, so it stays in the list with its ticks even if
    // the rest is missing or wrong. `ev` remains valid because nothing else is added during this
    // pass.
    evs.emplace_back();
    Command& ev = evs.back();
    ev.Ticks = delta;
    uint8_t st;
    if (!s.ReadByte(st)) {
      AddToLog("[-] Error: Incomplete event (end of track reached).");
      return;
    }
    if (!(st & 0x80)) {
      AddToLog("[-] Error: Status byte expected at offset " + std::to_string(s.Position()) + ".");
      continue;
    }
    if (instruments && st < 0xF0) st = uint8_t((st & 0xF0) | c);
    ev.Status = st;
    bool complete = true;
    // Reads one parameter into `field`. After the first failure further calls do nothing, so a
    // cut-off event is logged once. With `test` set, values above 127 are logged and lowered to
    // 127.
    auto data = [&](uint8_t& field, bool test) {
      uint8_t b;
      if (!complete || !s.ReadByte(b)) {
        if (complete) AddToLog("[-] Error: Incomplete event (end of track reached).");
        complete = false;
        return;
      }
      if (test && b > 127) {
        AddToLog("[-] Error: Parameter greater than 127 at offset " + std::to_string(s.Position()) + ".");
        b = 127;
      }
      field = b;
    };
    const uint8_t hi = st & 0xF0;
    if (hi == 0x80) {
      data(ev.Data1, true);
      // Version 2 stores no release velocity. Reading one would swallow the first byte of the next
      // delta time.
      if (!v2) data(ev.Data2, true);
    } else if (hi == 0x90 || hi == 0xA0 || hi == 0xB0) {
      data(ev.Data1, true);
      data(ev.Data2, true);
    } else if (hi == 0xC0 || hi == 0xD0) {
      data(ev.Data1, true);
    } else if (hi == 0xE0) {
      if (instruments) {
        // Songs with instruments store the bend as one byte, kept as the high part. 0x40
        // contributes 64 * 128 = 8192, the MIDI centre position.
        data(ev.Data2, false);
      } else {
        data(ev.Data1, true);
        data(ev.Data2, true);
      }
      ev.Value = ev.Data1 + uint64_t(ev.Data2) * 128;
    } else {
      // A status of 0xF0 or above ends the track and is stored as a MIDI end-of-track event. Value
      // keeps the number of bytes left after it, which WriteHERADEvents uses to write the padding
      // again.
      ev.Status = 0xFF;
      ev.Data1 = 0x2F;
      ev.Value = s.Size() - s.Position();
      return;
    }
    if (!complete) return;
  }
}

bool TXMICore::ReadHERAD(TXMIMemStream& s) {
  AddToLog("[*] Reading Cryo HERAD music file...");
  std::vector<uint8_t>& file = s.Bytes();
  if (file.size() < 52) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  std::string error;
  if (HSQ_Detect(file)) {
    AddToLog("[*] Decompressing HSQ data...");
    if (!HSQ_Unpack(file, error)) {
      AddToLog(error);
      return false;
    }
    XMI_SetPropStr("HERAD_Compression", "HSQ");
  } else if (SQX_Detect(file)) {
    AddToLog("[*] Decompressing SQX data...");
    if (!SQX_Unpack(file, error)) {
      AddToLog(error);
      return false;
    }
    XMI_SetPropStr("HERAD_Compression", "SQX");
  }
  // Unpacking swaps the stream's bytes in place, so the position is reset to match the new
  // contents.
  s.Seek(0);
  const size_t size = file.size();
  XMIByteReader r(file);
  const uint16_t instOffset = r.U16();
  // An offset equal to the file size is accepted and means a song without instrument records.
  if (instOffset == 0 || instOffset > size || !r.Ok()) {
    AddToLog("[-] Error: Incorrect offset / file size.");
    return false;
  }
  uint16_t slots[kHeradSlots] = {};
  size_t used = 0;
  bool extended = false, ended = false;
  // All 21 slots are read even after a zero, which leaves the reader at the loop words. Zero
  // closes the list, and a later nonzero entry is refused.
  for (size_t k = 0; k < kHeradSlots; k++) {
    slots[k] = r.U16();
    if (slots[k] == 0) {
      ended = true;
    } else if (ended) {
      AddToLog("[-] Error: Unexpected track offset after last track.");
      return false;
    } else if (slots[k] < 50 || (extended && slots[k] < 82) || slots[k] >= size) {
      AddToLog("[-] Error: Wrong track offset.");
      return false;
    }
    if (k == 0) {
      // Stored offsets count from byte 2. 50 therefore means byte 52, right after the header, and
      // 82 means byte 84, after 32 extra parameter bytes. A zero first slot fails here too, so a
      // song has at least one track.
      if (slots[0] != 50 && slots[0] != 82) {
        AddToLog("[-] Error: Wrong first track offset.");
        return false;
      }
      extended = slots[0] == 82;
    }
    if (!ended) used = k + 1;
  }
  if (extended && size < 84) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  XMI_SetPropInt("HERAD_LoopStart", r.U16());
  XMI_SetPropInt("HERAD_LoopEnd", r.U16());
  XMI_SetPropInt("HERAD_LoopCount", r.U16());
  const uint16_t speedWord = r.U16();
  // The high byte is the whole part and the low byte counts 256ths: 0x0180 is 1.5.
  const float speed = float(speedWord >> 8) + float(speedWord & 0xFF) / 256.0f;
  XMI_SetPropFloat("HERAD_Speed", speed);
  XMI_SetPropInt("InitTempo", XMI_Round(double(speed) * 500000.0 * 48.0 / 203.0));
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", 24);
  if (extended) XMI_SetPropBytes("HERAD_Params", r.Bytes(32));

  // The offset check above keeps this subtraction from wrapping. A trailing piece shorter than 40
  // bytes is ignored.
  const size_t records = (size - instOffset) / kHeradInstSize;
  // The song counts as version 2 only if it has records and none starts with a zero byte. This
  // must be settled before the tracks are parsed.
  bool v2 = records > 0;
  r.Seek(instOffset);
  for (size_t i = 0; i < records; i++) {
    std::vector<uint8_t> rec = r.Bytes(kHeradInstSize);
    if (rec[0] == 0) v2 = false;
    XMI_SetPropBytes(XMI_Key("HERAD_Inst#", i), rec);
  }
  XMI_SetPropInt("HERAD_V2", v2 ? 1 : 0);
  XMI_SetPropInt("MIDIType", records > 0 ? 1 : 0);

  Tracks.clear();
  for (size_t k = 0; k < used; k++) {
    AddToLog("[*] Reading track at offset " + std::to_string(slots[k]) + ".");
    Tracks.emplace_back();
    const int64_t start = int64_t(slots[k]) + 2;
    // A track ends where the next begins, and the last one at the instrument offset, which counts
    // from byte 0 and so gets no added 2. Slots 50 and 150 make the first track bytes 52 to 151.
    int64_t end = (k + 1 < used) ? int64_t(slots[k + 1]) + 2 : int64_t(instOffset);
    if (end < start) {
      AddToLog("[*] Warning: Track " + std::to_string(k) + " has a negative length and is read as empty.");
      end = start;
    }
    if (end > int64_t(size)) {
      AddToLog("[*] Warning: Track " + std::to_string(k) + " reaches past the end of the file and is cut.");
      end = int64_t(size);
    }
    const int64_t from = start < int64_t(size) ? start : int64_t(size);
    TXMIMemStream data(file.data() + from, size_t(end > from ? end - from : 0));
    XMI_SetPropInt("HERAD_TmpIdx", int64_t(k));
    ParseHERADEvents(data, int(k));
    AddToLog("[+] " + std::to_string(Tracks[k].Commands.size()) + " events found.");
  }
  // The index only passes the track number to ParseHERADEvents and must not remain among the
  // song's properties.
  XMI_DeleteProp("HERAD_TmpIdx");
  if (Tracks.size() > 1) XMI_SetPropInt("MIDIType", 1);
  LogReadSummary("[*] Information:");
  return true;
}

// Needs the same properties as ParseHERADEvents. Bend events are changed on the way: their data
// bytes are recomputed from Value.
void TXMICore::WriteHERADEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  const bool instruments = SongProperties.IndexOf("HERAD_Inst#0") >= 0;
  uint8_t v2 = 0;
  int32_t idx = 0;
  XMI_GetPropByte("HERAD_V2", v2);
  XMI_GetPropInt("HERAD_TmpIdx", idx);
  for (Command& ev : Tracks[size_t(track)].Commands) {
    XMI_WriteVarLen(s, ev.Ticks);
    const uint8_t st = ev.Status, hi = st & 0xF0;
    // With instruments the channel comes from the track number on reading, so tracks after the
    // first are written with a zero channel nibble.
    s.WriteByte(instruments && st < 0xF0 && idx > 0 ? hi : st);
    if (hi == 0x80) {
      s.WriteByte(ev.Data1);
      if (!v2) s.WriteByte(ev.Data2);
    } else if (hi == 0x90 || hi == 0xA0 || hi == 0xB0) {
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (hi == 0xC0 || hi == 0xD0) {
      s.WriteByte(ev.Data1);
    } else if (hi == 0xE0) {
      if (instruments) {
        ev.Data1 = 0;
        // Reverses the reading step: 8192 >> 7 gives 64. The low seven bits have no place in the
        // one-byte form and are dropped.
        ev.Data2 = uint8_t(ev.Value >> 7);
        s.WriteByte(ev.Data2);
      } else {
        ev.Data1 = uint8_t(ev.Value & 0x7F);
        ev.Data2 = uint8_t((ev.Value >> 7) & 0x7F);
        s.WriteByte(ev.Data1);
        s.WriteByte(ev.Data2);
      }
    } else if (st >= 0xF0) {
      // Repeats the closing byte as often as Value says. A track that ended in three 0xFF bytes
      // was read with Value 2, so one status and two repeats restore it.
      for (uint64_t i = 0; i < (ev.Value & 0xFF); i++) s.WriteByte(st);
    }
  }
}

// Expects an empty stream, because the offsets are taken from its size.
bool TXMICore::WriteHERAD(TXMIMemStream& s) {
  AddToLog("[*] Writing Cryo HERAD music file...");
  // Reserves the instrument offset and 21 track slots, to be patched once positions are known.
  // Unused slots stay zero, which ReadHERAD takes as the end of the list.
  for (int i = 0; i < 22; i++) s.WriteU16LE(0);
  for (const char* key : {"HERAD_LoopStart", "HERAD_LoopEnd", "HERAD_LoopCount"}) {
    uint16_t w;
    s.WriteU16LE(XMI_GetPropWord(key, w) ? w : 0);
  }
  double speed;
  if (!XMI_GetPropFloat("HERAD_Speed", speed) || !std::isfinite(speed)) speed = 1.0;
  const double whole = std::floor(speed), frac = speed - std::trunc(speed);
  const uint32_t speedWord = (uint32_t(int64_t(whole)) << 8) | (uint32_t(int64_t(std::floor(frac * 256))) & 0xFF);
  s.WriteU16LE(uint16_t(speedWord));
  if (SongProperties.IndexOf("HERAD_Params") >= 0) {
    std::vector<uint8_t> params(32, 0);
    XMI_GetPropBytes("HERAD_Params", params);
    s.Write(params.data(), params.size());
  }
  // Clears the temporary track index too, so a failed write leaves none behind in the properties.
  auto tooLarge = [&]() {
    XMI_DeleteProp("HERAD_TmpIdx");
    AddToLog("[-] Error: Song does not fit the 16-bit offsets of the format.");
    return false;
  };
  const size_t count = Tracks.size() < kHeradSlots ? Tracks.size() : kHeradSlots;
  for (size_t k = 0; k < count; k++) {
    AddToLog("[*] Writing track " + std::to_string(k) + "...");
    if (s.Size() - 2 > 0xFFFF) return tooLarge();
    XMI_PatchU16LE(s, 2 + 2 * k, uint16_t(s.Size() - 2));
    XMI_SetPropInt("HERAD_TmpIdx", int64_t(k));
    TXMIMemStream data;
    WriteHERADEvents(data, int(k));
    s.Write(data.Bytes().data(), data.Size());
    AddToLog("[+] Wrote " + std::to_string(data.Size()) + " bytes.");
  }
  for (size_t k = count; k < Tracks.size(); k++)
    AddToLog("[*] Warning: Track " + std::to_string(k) + " left out: the format holds 21 tracks.");
  XMI_DeleteProp("HERAD_TmpIdx");
  // Only the start of the instrument records has to fit in 16 bits; the records themselves may
  // reach beyond it.
  if (s.Size() > 0xFFFF) return tooLarge();
  XMI_PatchU16LE(s, 0, uint16_t(s.Size()));
  // Records are numbered without gaps, and the first missing number ends the list.
  for (size_t i = 0; SongProperties.IndexOf(XMI_Key("HERAD_Inst#", i)) >= 0; i++) {
    std::vector<uint8_t> rec(kHeradInstSize, 0);
    XMI_GetPropBytes(XMI_Key("HERAD_Inst#", i), rec);
    s.Write(rec.data(), rec.size());
  }
  s.Seek(s.Size());
  return true;
}

// --- Raw MIDI and System Exclusive data ----------------------------------

namespace {
// Raw data carries no header, so timing is set to 96 ticks per quarter note and 500000
// microseconds per quarter, which is 120 beats per minute.
void SetRawDefaults() {
  XMI_SetPropInt("MIDIType", 1);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", 96);
  XMI_SetPropInt("InitTempo", 500000);
}
}  // namespace

bool TXMICore::ReadRaw(TXMIMemStream& s) {
  AddToLog("[*] Reading raw MIDI data...");
  // The single track is created first because the parsers refuse an index that does not exist. For
  // a BaseKind other than "mid" it stays empty.
  Tracks.assign(1, Chunk{});
  s.Seek(0);
  if (BaseKind == "mid") ParseMIDIEvents(s, 0);
  AddToLog("[+] " + std::to_string(Tracks[0].Commands.size()) + " events found.");
  SetRawDefaults();
  LogReadSummary("[*] Default settings:");
  return true;
}

// Bytes outside a message are skipped. F0 01 02 F7 becomes status 0xF0 with data 01 02 F7 and
// length 3, so the closing byte is part of the data.
void TXMICore::ParseSysExEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  uint8_t b;
  while (s.ReadByte(b)) {
    if (b != 0xF0) continue;
    evs.emplace_back();
    Command& ev = evs.back();
    ev.Status = 0xF0;
    do {
      // If the data ends inside a message, a closing 0xF7 is supplied, which also ends the loop.
      if (!s.ReadByte(b)) b = 0xF7;
      ev.Data.push_back(b);
    } while (b != 0xF7);
    ev.Length = ev.Data.size();
  }
}

bool TXMICore::ReadSysEx(TXMIMemStream& s) {
  AddToLog("[*] Reading System Exclusive data...");
  Tracks.assign(1, Chunk{});
  s.Seek(0);
  ParseSysExEvents(s, 0);
  AddToLog("[+] " + std::to_string(Tracks[0].Commands.size()) + " events found.");
  SetRawDefaults();
  LogReadSummary("[*] Default settings:");
  return true;
}

bool TXMICore::WriteRaw(TXMIMemStream& s) {
  AddToLog("[*] Writing raw MIDI data...");
  if (BaseKind == "mid") WriteMIDIEvents(s, TrkCh.ItemIndex);
  AddToLog("[+] Wrote " + std::to_string(s.Size()) + " bytes.");
  return true;
}

void TXMICore::WriteSysExEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  for (const Command& ev : Tracks[size_t(track)].Commands) {
    if (ev.Status != 0xF0) continue;
    s.WriteByte(0xF0);
    // Length may differ from the stored data, so the smaller of the two is written to stay inside
    // the buffer.
    const size_t n = ev.Length < ev.Data.size() ? size_t(ev.Length) : ev.Data.size();
    s.Write(ev.Data.data(), n);
    // Adds the closing byte when the data lacks it. Testing n == 0 first avoids indexing before
    // the start, and an empty message becomes F0 F7.
    if (n == 0 || ev.Data[n - 1] != 0xF7) s.WriteByte(0xF7);
  }
}

bool TXMICore::WriteSysEx(TXMIMemStream& s) {
  AddToLog("[*] Writing System Exclusive data...");
  WriteSysExEvents(s, TrkCh.ItemIndex);
  AddToLog("[+] Wrote " + std::to_string(s.Size()) + " bytes.");
  return true;
}

// --- Conversions of HERAD songs --------------------------------------------

void TXMICore::ConvertHERADToMIDI() {
  AddToLog("[*] Converting Cryo HERAD to Standard MIDI...");
  ApplyInitTempo();
  AddToLog("[+] Done.");
}

// Changes the instrument records and the version flag but not the events; the flag later makes
// WriteHERADEvents omit release velocities.
void TXMICore::ConvertHERADToV2() {
  uint8_t v2 = 0;
  if (XMI_GetPropByte("HERAD_V2", v2) && v2 != 0) return;
  AddToLog("[*] Converting Cryo HERAD to version 2...");
  for (size_t k = 0; SongProperties.IndexOf(XMI_Key("HERAD_Inst#", k)) >= 0; k++) {
    std::string rec;
    XMI_GetPropStr(XMI_Key("HERAD_Inst#", k), rec);
    // The property is text with its values separated by spaces, so "0 " matches a first value of
    // zero but not "10 ". Setting it to 1 matters because ReadHERAD takes a zero first byte in a
    // single record as a sign that the song is not version 2.
    if (rec.compare(0, 2, "0 ") == 0) {
      rec[0] = '1';
      XMI_SetPropStr(XMI_Key("HERAD_Inst#", k), rec);
    }
  }
  XMI_SetPropInt("HERAD_V2", 1);
  AddToLog("[+] Done.");
}
