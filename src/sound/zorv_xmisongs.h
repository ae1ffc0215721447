// The game-data translation's music step: the XMI converter reads the
// game's music file song by song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/zorv_xlat_wad.h"

// Song `track` of the XMI file at `path` as a standard MIDI file: a
// converter of its own for each song.
xmisong_t ZORV_ReadXmiSong(const std::string& path, int32_t track, std::vector<uint8_t>& midi);
// Fills in the translation's music converter (zorvxmisongreader).
void ZORV_InstallXmiSongReader();
