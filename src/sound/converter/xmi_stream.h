// The converter's memory stream: a growable byte buffer with a read and
// write position. Every read is bounded by the bytes held; reading at the
// end gives nothing and reports it, so no reader of the converter can run
// past the data it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TXMIMemStream {
 public:
  TXMIMemStream() = default;
  explicit TXMIMemStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  TXMIMemStream(const uint8_t* bytes, size_t count);

  size_t Size() const { return data_.size(); }
  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  // Moves the position; a position past the end is clamped to the end.
  void Seek(size_t position) { pos_ = position < data_.size() ? position : data_.size(); }
  // Steps the position back by up to `count` bytes.
  void StepBack(size_t count = 1) { pos_ = count < pos_ ? pos_ - count : 0; }

  // One byte; false at the end (the byte is then left unchanged).
  bool ReadByte(uint8_t& b);
  // Up to `count` bytes; returns the number copied.
  size_t Read(void* dest, size_t count);

  // Writes at the position, overwriting and then growing the buffer.
  void Write(const void* src, size_t count);
  void WriteByte(uint8_t b) { Write(&b, 1); }
  void WriteText(const char* text);  // the characters, no terminator
  void WriteU16BE(uint16_t v);
  void WriteU32BE(uint32_t v);
  void WriteU16LE(uint16_t v);
  void WriteU32LE(uint32_t v);

  const std::vector<uint8_t>& Bytes() const { return data_; }
  std::vector<uint8_t>& Bytes() { return data_; }
  void Clear() { data_.clear(); pos_ = 0; }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};
