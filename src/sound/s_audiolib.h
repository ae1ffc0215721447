// Sound files beyond WAV and the classic lump: whatever the sound-file
// library reads (Ogg Vorbis, FLAC, VOC, AU, SND ...) becomes a 16-bit PCM
// WAV image in memory, read through the library's virtual I/O over the
// engine's own streams. And the pack sound WAD: silent placeholder lumps
// under the names of the packs' sound files that have no lump, so that the
// tables, SNDINFO and precaching find them; the real sound comes from the
// file when it plays.
#pragma once

#include <cstdint>
#include <string>

#include <sndfile.h>

class TKStream;

// Output of one conversion at the most; a larger source counts as unreadable.
constexpr int64_t AUDIOLIB_MAXOUTPUT = 64 * 1024 * 1024;
// The placeholder lump: a silent classic sound lump of 150 bytes.
constexpr int32_t PK3SOUND_PLACEHOLDERSIZE = 150;

// The five callbacks over a TKStream* held in the user-data variable.
void Audiolib_InitVirtualIO(SF_VIRTUAL_IO& table);

// The sound's external file (Ogg, FLAC, VOC, AU, SND, with or without the
// DS prefix) converted to a WAV image; false and nil when none is found or
// none converts.
bool Audiolib_SearchSoundPAK(const std::string& name, TKStream*& out, bool normalise);
// The sound bytes converted to a WAV image in a new zone block (tag 2, owned
// by *data); false with nil and 0 when they do not convert.
bool Audiolib_ConvertBufferToWav(const void* bytes, int32_t size, void** data, bool normalise, int32_t& newsize);
// Copies every frame of the reader to the 16-bit writer; the frames written.
int64_t Audiolib_ConvertToPCM16(SNDFILE* reader, SNDFILE* writer, const SF_INFO& info, bool normalise,
                                int32_t subtype);
// A sound name that may become part of a file name: letters, digits, "_"
// and "-" only.
bool Audiolib_IsSafeSoundName(const std::string& name);

void W_InitPK3Sounds();
void W_CollectPK3Sound(const std::string& entryname);
// The placeholder lump's bytes.
std::string W_PK3SoundPlaceholder();
// The file of the pack sound WAD written at start-up ("" when none).
extern std::string pk3soundswad;
