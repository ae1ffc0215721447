/*
 * Feeds the buffer to zlib's crc32 and spells the 32-bit result as text, four bits at a time from
 * the top.
 */
#include "Base/m_crc32.h"

#include <zlib.h>

std::string M_CRC32OfBuffer(const void* buffer, int32_t length) {
  if (length <= 0 || buffer == nullptr) return "DEADDEAD";
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, static_cast<const Bytef*>(buffer), uInt(length));
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text(8, '0');
  const uint32_t v = uint32_t(crc);
  for (int k = 0; k < 8; k++) text[size_t(k)] = HEX[(v >> (28 - 4 * k)) & 15];
  return text;
}
