/*
 * Moves bytes in and out of the buffer at one shared position; the number writers split values by
 * shifts, so that byte order does not depend on the machine, and pass the bytes to Write.
 */
#include "sound/converter/xmi_stream.h"

#include <cstring>

TXMIMemStream::TXMIMemStream(const uint8_t* bytes, size_t count) {
  if (bytes && count) data_.assign(bytes, bytes + count);
}

bool TXMIMemStream::ReadByte(uint8_t& b) {
  if (pos_ >= data_.size()) return false;
  b = data_[pos_++];
  return true;
}

size_t TXMIMemStream::Read(void* dest, size_t count) {
  size_t left = pos_ < data_.size() ? data_.size() - pos_ : 0;
  if (count > left) count = left;
  if (count) std::memcpy(dest, data_.data() + pos_, count);
  pos_ += count;
  return count;
}

void TXMIMemStream::Write(const void* src, size_t count) {
  if (!count) return;
  // Overwrites first, then grows: 4 bytes written at position 8 of a 10-byte buffer leave 12.
  // Growing can move the storage, so `src` must not point into this buffer.
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, src, count);
  pos_ += count;
}

void TXMIMemStream::WriteText(const char* text) { Write(text, std::strlen(text)); }

void TXMIMemStream::WriteU16BE(uint16_t v) {
  uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  Write(b, 2);
}

void TXMIMemStream::WriteU32BE(uint32_t v) {
  uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  Write(b, 4);
}

void TXMIMemStream::WriteU16LE(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TXMIMemStream::WriteU32LE(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}
