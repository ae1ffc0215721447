// Chunk lists of IFF and RIFF files held in memory: one level at a time,
// with lookup and counting by id and form type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TChunk {
  int32_t Offset = 0;       // the chunk's 8-byte header, from the buffer start
  std::string ID;           // 4 characters
  std::string FormType;     // containers only
  int32_t DataOffset = 0;   // from the buffer start (after the form type)
  uint32_t DataSize = 0;    // containers: size less the 4 bytes of form type
};

using IFFNodes = std::vector<TChunk>;

// Lists the chunks of the area `size` bytes long that begins `offset` bytes
// into the buffer. Kinds: "IFF", "OIFF" (big-endian sizes), "RIFF", "ORIFF"
// (little-endian); the "O" kinds add no pad byte after odd-sized data.
// Bytes outside the area, or outside the buffer of `bufferSize` bytes, read
// as zero. A chunk's data may still reach past the area: users check that.
// Returns the number of chunks; `nodes` holds exactly those.
int IFF_ReadChunks(const std::string& kind, const uint8_t* buffer, size_t bufferSize,
                   uint32_t offset, uint32_t size, IFFNodes& nodes);

// Copies the entries with this id (and form type, unless it is empty).
int IFF_FindChunks(const IFFNodes& nodes, const std::string& id, const std::string& formType,
                   IFFNodes& found);
int IFF_CountChunks(const IFFNodes& nodes, const std::string& id, const std::string& formType);

// Exactly 4 characters, each 32..126.
bool IFF_IsChunkID(const std::string& text);
