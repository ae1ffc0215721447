/*
 * Reads and writes little-endian values independently of the machine's byte order, loads and saves
 * whole files, and splits file names. The reader's fetches test the remaining length first; a
 * short one clears the Ok() flag, which stays cleared, and leaves the position at the end, so that
 * parsers can read on and get zeros. The patch functions fill in header fields whose values are
 * known only after later parts have been written.
 */
#include "sound/converter/xmi_bytes.h"

#include <cmath>

#include "Base/d_pelkor_streams.h"
#include "sound/converter/xmi_stream.h"

// Only marks the failure; the number readers move the position to the end themselves.
bool XMIByteReader::Take(size_t count) {
  if (count <= Remaining()) return true;
  ok_ = false;
  return false;
}

uint8_t XMIByteReader::U8() {
  if (!Take(1)) {
    pos_ = size_;
    return 0;
  }
  return data_[pos_++];
}

uint16_t XMIByteReader::U16() {
  // A value cut off by the end is dropped whole: with one byte left the result is 0, not that
  // byte.
  if (!Take(2)) {
    pos_ = size_;
    return 0;
  }
  uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t XMIByteReader::U24() {
  if (!Take(3)) {
    pos_ = size_;
    return 0;
  }
  uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) | (uint32_t(data_[pos_ + 2]) << 16);
  pos_ += 3;
  return v;
}

uint32_t XMIByteReader::U32() {
  if (!Take(4)) {
    pos_ = size_;
    return 0;
  }
  // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) | (uint32_t(data_[pos_ + 2]) << 16) |
               (uint32_t(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

float XMIByteReader::F32() {
  if (!Take(4)) {
    pos_ = size_;
    return 0.0f;
  }
  float f = XMI_F32FromLE(data_ + pos_);
  pos_ += 4;
  return f;
}

std::vector<uint8_t> XMIByteReader::Bytes(size_t count) {
  // Unlike the number readers, this keeps what is there: 9 bytes asked with 4 left give those 4
  // and five zeros, and Ok() turns false.
  std::vector<uint8_t> out(count, 0);
  size_t n = count < Remaining() ? count : Remaining();
  if (n) std::memcpy(out.data(), data_ + pos_, n);
  if (n < count) ok_ = false;
  pos_ += n;
  return out;
}

std::string XMIByteReader::Text(size_t width) {
  // The whole width is consumed even if the text ends early, so the next field starts in the right
  // place. Without a zero, all bytes belong to the text.
  std::vector<uint8_t> b = Bytes(width);
  std::string t;
  for (uint8_t c : b) {
    if (!c) break;
    t += char(c);
  }
  return t;
}

// A `keep` smaller than `width` guarantees a closing zero; equal values let the text fill the
// field.
void XMI_WriteTextField(TXMIMemStream& s, const std::string& text, size_t keep, size_t width) {
  std::vector<uint8_t> field(width, 0);
  size_t n = text.size() < keep ? text.size() : keep;
  if (n > width) n = width;
  if (n) std::memcpy(field.data(), text.data(), n);
  s.Write(field.data(), field.size());
}

float XMI_F32FromLE(const uint8_t* b) {
  uint32_t bits = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  float f;
  // Copying the bits avoids the aliasing and alignment trouble of a pointer cast.
  std::memcpy(&f, &bits, 4);
  return f;
}

void XMI_F32ToLE(float value, uint8_t* b) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; i++) b[i] = uint8_t(bits >> (8 * i));
}

void XMI_WriteF32LE(TXMIMemStream& s, float value) {
  uint8_t b[4];
  XMI_F32ToLE(value, b);
  s.Write(b, 4);
}

void XMI_PatchU16LE(TXMIMemStream& s, size_t offset, uint16_t value) {
  std::vector<uint8_t>& b = s.Bytes();
  // A patch never extends the stream: a field that is not wholly inside the written bytes is left
  // alone, without notice.
  if (offset + 2 > b.size()) return;
  b[offset] = uint8_t(value);
  b[offset + 1] = uint8_t(value >> 8);
}

void XMI_PatchU32LE(TXMIMemStream& s, size_t offset, uint32_t value) {
  std::vector<uint8_t>& b = s.Bytes();
  if (offset + 4 > b.size()) return;
  for (int i = 0; i < 4; i++) b[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

bool XMI_LoadWholeFile(const std::string& name, std::vector<uint8_t>& out, size_t limit) {
  TFile f(name, fOpenRead);
  if (!f.IsOpen()) return false;
  int32_t size = f.Size();
  if (size < 0 || size_t(size) > limit) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Reading into a local buffer leaves `out` untouched on failure. An empty file is a success with
  // no bytes.
  if (size > 0 && f.Read(bytes.data(), size) != size) return false;
  out = std::move(bytes);
  return true;
}

bool XMI_SaveWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The write call takes a 32-bit signed length; larger data is refused before the file is
  // created.
  if (bytes.size() > size_t(INT32_MAX)) return false;
  TFile f(name, fCreate);
  if (!f.IsOpen()) return false;
  return bytes.empty() || f.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

namespace {
size_t LastSeparator(const std::string& name) { return name.find_last_of("/\\:"); }
}  // namespace

std::string XMI_ChangeFileExt(const std::string& name, const std::string& ext) {
  size_t sep = LastSeparator(name);
  size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder: "a.b/tune" with ".snd" gives
  // "a.b/tune.snd".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name + ext;
  return name.substr(0, dot) + ext;
}

std::string XMI_ExtractFilePath(const std::string& name) {
  size_t sep = LastSeparator(name);
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}

std::string XMI_ExtractFileName(const std::string& name) {
  size_t sep = LastSeparator(name);
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

int64_t XMI_Round(double value) {
  // Values out of range (from damaged files) saturate instead of wrapping.
  const double r = std::nearbyint(value);
  // Only NaN differs from itself. It and the huge values must be caught before the cast, which is
  // undefined for them; 9.2e18 lies just below 2^63.
  if (!(r == r)) return 0;
  if (r >= 9.2e18) return INT64_MAX;
  if (r <= -9.2e18) return INT64_MIN;
  return int64_t(r);
}
