/*
 * Walks a single level of IFF or RIFF chunks in a memory buffer and records where the data of each
 * one lies. To go a level deeper, a caller passes a container's DataOffset and DataSize back into
 * IFF_ReadChunks. The find and count routines work on the finished list alone, so the buffer is
 * not needed for them.
 */
#include "sound/converter/xmi_iff.h"

namespace {

bool IsContainer(const std::string& kind, const std::string& id) {
  if (kind == "RIFF" || kind == "ORIFF") return id == "RIFF" || id == "LIST";
  if (id == "PROP" || id == "FORM" || id == "CAT " || id == "LIST") return true;
  // Numbered group ids such as FOR1 or LIS9 are containers too; the digit 0 is not accepted.
  if (id.size() == 4 && id[3] >= '1' && id[3] <= '9') {
    std::string stem = id.substr(0, 3);
    return stem == "FOR" || stem == "CAT" || stem == "LIS";
  }
  return false;
}

}  // namespace

bool IFF_IsChunkID(const std::string& text) {
  if (text.size() != 4) return false;
  for (unsigned char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

int IFF_ReadChunks(const std::string& kind, const uint8_t* buffer, size_t bufferSize,
                   uint32_t offset, uint32_t size, IFFNodes& nodes) {
  nodes.clear();
  const bool little = kind == "RIFF" || kind == "ORIFF";
  const bool big = kind == "IFF" || kind == "OIFF";
  if (!little && !big) return 0;
  const bool pad = kind == "IFF" || kind == "RIFF";

  // Positions are 64-bit: a declared size near 4 GiB moves the position past
  // the area and ends the walk instead of wrapping back into it.
  uint64_t p = 0;
  // Zeros past the end make a cut-off id fail IFF_IsChunkID, which ends the walk.
  auto byteAt = [&](uint64_t at) -> uint8_t {
    if (at >= size) return 0;
    uint64_t abs = uint64_t(offset) + at;
    if (!buffer || abs >= bufferSize) return 0;
    return buffer[abs];
  };
  auto read4 = [&](uint8_t b[4]) {
    for (int i = 0; i < 4; i++) b[i] = byteAt(p++);
  };

  while (p < size) {
    uint8_t b[4];
    read4(b);
    std::string id(reinterpret_cast<char*>(b), 4);
    if (!IFF_IsChunkID(id)) break;
    read4(b);
    uint32_t n = little ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                        : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
    TChunk c;
    // Both read4 calls advance p by four even past the end, so p - 8 is the header's start.
    c.Offset = int32_t(uint64_t(offset) + p - 8);
    c.ID = id;
    // A container of fewer than 4 bytes has no room for a form type and is listed as plain data;
    // the test also keeps n - 4 from wrapping.
    if (n > 3 && IsContainer(kind, id)) {
      read4(b);
      c.FormType.assign(reinterpret_cast<char*>(b), 4);
      c.DataOffset = int32_t(uint64_t(offset) + p);
      c.DataSize = n - 4;
      p += n - 4;
    } else {
      c.DataOffset = int32_t(uint64_t(offset) + p);
      c.DataSize = n;
      p += n;
      // With padding, 5 data bytes after a header at 0 put the next header at 14 instead of 13.
      if (pad && (n & 1)) p++;
    }
    nodes.push_back(std::move(c));
  }
  return int(nodes.size());
}

int IFF_FindChunks(const IFFNodes& nodes, const std::string& id, const std::string& formType,
                   IFFNodes& found) {
  found.clear();
  for (const TChunk& c : nodes)
    if (c.ID == id && (formType.empty() || c.FormType == formType)) found.push_back(c);
  return int(found.size());
}

int IFF_CountChunks(const IFFNodes& nodes, const std::string& id, const std::string& formType) {
  int n = 0;
  for (const TChunk& c : nodes)
    if (c.ID == id && (formType.empty() || c.FormType == formType)) n++;
  return n;
}
