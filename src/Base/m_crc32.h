// CRC-32 texts: the 8-digit checksum by which editions of the game's data
// file are told apart and generated map files are named.
#pragma once

#include <cstdint>
#include <string>

// The standard reflected CRC-32 (polynomial 0xEDB88320, start 0xFFFFFFFF,
// final complement) of the bytes as 8 lower-case hexadecimal digits, most
// significant first ("123456789" gives "cbf43926"). A length of 0 or less,
// or no buffer, gives "DEADDEAD".
std::string M_CRC32OfBuffer(const void* buffer, int32_t length);
