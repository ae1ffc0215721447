// The include preprocessor of definition texts: drops characters outside
// 7-bit ASCII, expands #include and #include_all with the texts of pack
// entries, nested to a fixed depth and never recursively, and recognises the
// directive that switches off the playback of the old games' demos.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Set by the VANILLA_DEMO_OFF directive; never cleared.
extern bool vanillademooff;

constexpr int32_t SC_MAXINCLUDEDEPTH = 32;
// The most text one call may produce; includes beyond it are dropped with a
// warning, so a fan-out of includes cannot exhaust memory.
constexpr size_t SC_MAXPREPROCESSSIZE = 64u * 1024u * 1024u;

// Where included texts come from: the text of the last entry of a name, or
// (all = true) the texts of every entry of that name joined with CR LF.
// Empty when there is none.
using sc_includereader_t = std::function<std::string(const std::string& name, bool all)>;
// Replaces the reader (an empty one restores the pack file system's).
void SC_SetIncludeReader(sc_includereader_t reader);

std::string SC_Preprocess(const std::string& text, bool listing);
