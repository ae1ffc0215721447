// The entry routines through which the game's data translation turns each
// track of its XMI music into a standard MIDI file in memory:
// XMI_Init, XMI_OpenFile, XMI_ExtractTrack (track, "mid", buffer, size),
// XMI_FreeBuffer once the lump is stored, XMI_ShutDown.
#pragma once

#include <cstdint>
#include <string>

class TXMICore;

// The name last given to XMI_OpenFile.
extern std::string LastFileName;

// Creates the converter (never shown) and makes it the current one; a
// converter made before is freed first.
TXMICore* XMI_Init();
// Loads a music file, its kind chosen by its extension (or its content).
bool XMI_OpenFile(const std::string& name);
// Reopens the last file, keeps only `track` and writes the song in the
// format the extension names into a new block; the caller releases it with
// XMI_FreeBuffer. On false buffer and size are not set.
bool XMI_ExtractTrack(int track, const std::string& extension, uint8_t*& buffer, uint32_t& size);
// Releases a block of XMI_ExtractTrack and clears the pointer. The size is
// accepted for callers that keep it, and not needed.
void XMI_FreeBuffer(uint8_t*& buffer, uint32_t size = 0);
// Frees the current converter.
void XMI_ShutDown();
// Stops the converter's playback or recording.
void XMI_StopPlayback();
// The current converter, nil outside XMI_Init .. XMI_ShutDown.
TXMICore* XMI_Current();
