/*
 * Checks M_CRC32OfBuffer against known inputs: a computed sum is eight lowercase hex digits, while
 * a null buffer or a length of zero or less gives the text DEADDEAD.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Base/m_crc32.h"

namespace {

TEST(CRC32, Texts) {
  const std::string check = "123456789";
  EXPECT_EQ("cbf43926", M_CRC32OfBuffer(check.data(), 9));
  EXPECT_EQ("e8b7be43", M_CRC32OfBuffer("a", 1));
  const unsigned char zero[4] = {0, 0, 0, 0};
  EXPECT_EQ("2144df1c", M_CRC32OfBuffer(zero, 4));
  EXPECT_EQ("0043f8bd", M_CRC32OfBuffer("ZORV79", 6));  // leading zero digits kept
  EXPECT_EQ("DEADDEAD", M_CRC32OfBuffer(check.data(), 0));
  EXPECT_EQ("DEADDEAD", M_CRC32OfBuffer(check.data(), -5));
  EXPECT_EQ("DEADDEAD", M_CRC32OfBuffer(nullptr, 9));
}

}  // namespace
