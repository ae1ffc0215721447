/*
 * Computes SHA-1 digests over bytes handed in piece by piece. Update runs full 64-byte blocks
 * through Block and keeps the remainder in FBuffer, so the digest doesn't depend on how the input
 * was cut up. Final pads through Update as well, then calls Reset, which leaves the object ready
 * for new input.
 */
#include "Base/m_sha1.h"

#include <algorithm>
#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

void TSHA1::Reset() {
  FState[0] = 0x67452301;
  FState[1] = 0xEFCDAB89;
  FState[2] = 0x98BADCFE;
  FState[3] = 0x10325476;
  FState[4] = 0xC3D2E1F0;
  FLength = 0;
  FBuffered = 0;
}

void TSHA1::Block(const uint8_t* block) {
  uint32_t w[80];
  // Words are put together high byte first, whatever the byte order of the machine.
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
           uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
  for (int t = 16; t < 80; t++) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
  for (int t = 0; t < 80; t++) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
  FState[4] += e;
}

void TSHA1::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  FLength += length;
  if (FBuffered > 0) {
    size_t take = std::min(length, sizeof(FBuffer) - FBuffered);
    std::memcpy(FBuffer + FBuffered, p, take);
    FBuffered += take;
    p += take;
    length -= take;
    // Still short of a full block: the bytes wait for the next call.
    if (FBuffered < sizeof(FBuffer)) return;
    Block(FBuffer);
    FBuffered = 0;
  }
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length > 0) {
    std::memcpy(FBuffer, p, length);
    FBuffered = length;
  }
}

std::string TSHA1::Final() {
  // Taken before the padding, since Update adds the padding bytes to FLength too.
  const uint64_t bits = FLength * 8;
  uint8_t pad[72] = {0x80};
  // Pads to 8 bytes short of a block end. With 3 bytes buffered padlen is 53, and 3 + 53 + 8 = 64;
  // with 56 buffered it is 64, and the 72 bytes fill pad exactly.
  size_t padlen = (FBuffered < 56 ? 56 : 120) - FBuffered;
  for (int k = 0; k < 8; k++) pad[padlen + size_t(k)] = uint8_t(bits >> (56 - 8 * k));
  Update(pad, padlen + 8);
  std::string digest(20, '\0');
  for (int k = 0; k < 20; k++) digest[size_t(k)] = char(uint8_t(FState[k / 4] >> (24 - 8 * (k % 4))));
  Reset();
  return digest;
}

std::string SHA1DigestOfBuffer(const void* buffer, int32_t length) {
  TSHA1 sha;
  if (buffer != nullptr && length > 0) sha.Update(buffer, size_t(length));
  return sha.Final();
}
