// Byte-level helpers of the converter's AdLib-era formats: a little-endian
// reader over a file image that never reads past its end (a short read
// gives zeros and marks the reader as failed), fixed-width text fields, and
// whole-file loading and saving.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TXMIMemStream;

class XMIByteReader {
 public:
  XMIByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit XMIByteReader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool AtEnd() const { return pos_ >= size_; }
  // False once any read went past the end of the data.
  bool Ok() const { return ok_; }
  void Seek(size_t position) { pos_ = position < size_ ? position : size_; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U24();
  uint32_t U32();
  float F32();
  // `count` bytes; the part past the end of the data is zero.
  std::vector<uint8_t> Bytes(size_t count);
  // A zero-padded text field of `width` bytes, read up to its first zero.
  std::string Text(size_t width);

 private:
  bool Take(size_t count);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The text cut to `keep` characters in a zero-filled field of `width` bytes.
void XMI_WriteTextField(TXMIMemStream& s, const std::string& text, size_t keep, size_t width);
void XMI_WriteF32LE(TXMIMemStream& s, float value);
void XMI_PatchU16LE(TXMIMemStream& s, size_t offset, uint16_t value);
void XMI_PatchU32LE(TXMIMemStream& s, size_t offset, uint32_t value);
float XMI_F32FromLE(const uint8_t* bytes);
void XMI_F32ToLE(float value, uint8_t* bytes);

// Reads a whole file through the path resolver; false when it cannot be read
// or holds more than `limit` bytes.
bool XMI_LoadWholeFile(const std::string& name, std::vector<uint8_t>& out, size_t limit = size_t(256) << 20);
// Writes the bytes as the whole file; false on any failure.
bool XMI_SaveWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);

// File-name pieces in the converter's sense: the extension replaced (or
// added), and the folder with its trailing separator.
std::string XMI_ChangeFileExt(const std::string& name, const std::string& ext);
std::string XMI_ExtractFilePath(const std::string& name);
std::string XMI_ExtractFileName(const std::string& name);

// Halves-to-even rounding, as every scaled tick and tempo value is rounded.
int64_t XMI_Round(double value);
