// Sound aliases: SNDINFO lumps and pack entries map logical sound names to
// lump names of at most eight characters. The sound table resolves every
// name it looks up through SC_SoundAlias.
#pragma once

#include <string>
#include <string_view>

// The text collected from all SNDINFO sources by the last pass.
extern std::string sndinfotext;

void SC_ParseSndInfoLumps();
// Adds the aliases of one SNDINFO text (normalised here) to soundaliases.
void SC_AddSndInfoText(std::string_view text);
// The lump name or number text a sound name stands for; "0" when there is
// none.
std::string SC_SoundAlias(const std::string& name);
std::string SC_NormalizeSoundText(std::string_view text);
