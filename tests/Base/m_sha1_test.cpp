/*
 * Compares SHA-1 digests with known values, then checks that feeding data in pieces gives the same
 * digest as one call. Digests are raw 20-byte strings, turned into hex for comparison and readable
 * failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Base/m_sha1.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a negative char shifted right would index before the digit string.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(SHA1, KnownDigests) {
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(SHA1DigestOfBuffer("abc", 3)));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Hex(SHA1DigestOfBuffer("", 0)));
  // A null buffer counts as empty whatever length is passed, so the result is the digest of no
  // data.
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Hex(SHA1DigestOfBuffer(nullptr, 10)));
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 56 bytes
  EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            Hex(SHA1DigestOfBuffer(two.data(), int32_t(two.size()))));
  std::string million(1000000, 'a');
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f",
            Hex(SHA1DigestOfBuffer(million.data(), int32_t(million.size()))));
  EXPECT_EQ(20u, SHA1DigestOfBuffer("abc", 3).size());
}

// Pieces of every size around the 64-byte block and the 56-byte padding
// edge give the digest of the whole.
TEST(SHA1, PiecewiseEqualsWhole) {
  std::string data;
  for (int i = 0; i < 300; i++) data += char(i * 7 + 3);
  // Padding needs one marker byte and eight length bytes, so 55 bytes still fit one block while 56
  // spill into a second.
  for (size_t len : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
    const std::string whole = SHA1DigestOfBuffer(data.data(), int32_t(len));
    for (size_t piece : {1u, 13u, 64u}) {
      TSHA1 sha;
      // The last piece is cut to what remains, and length 0 calls Final without any Update.
      for (size_t at = 0; at < len; at += piece) sha.Update(data.data() + at, std::min(piece, len - at));
      EXPECT_EQ(Hex(whole), Hex(sha.Final())) << len << " in pieces of " << piece;
    }
  }
  TSHA1 again;  // Final starts the digest over
  again.Update("x", 1);
  again.Final();
  again.Update("abc", 3);
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(again.Final()));
}

}  // namespace
