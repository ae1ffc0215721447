// SHA-1 digests (FIPS 180-1), from which names of temporary files are built
// (through SafeFileNameText).
#pragma once

#include <cstdint>
#include <string>

// A running digest over bytes handed in piece by piece.
class TSHA1 {
 public:
  TSHA1() { Reset(); }
  void Reset();
  void Update(const void* data, size_t length);
  // The 20 digest bytes; the digest starts over afterwards.
  std::string Final();

 private:
  void Block(const uint8_t* block);
  uint32_t FState[5];
  uint64_t FLength;  // bytes so far
  uint8_t FBuffer[64];
  size_t FBuffered;
};

// The digest of the bytes as a text of its 20 raw bytes. A length of 0 or
// less is the digest of no bytes.
std::string SHA1DigestOfBuffer(const void* buffer, int32_t length);
