// AdLib instrument banks: BNK banks (beside ROL songs) and SND banks (beside
// AdLib MUS songs, also read as ".tim"), moved between a file and the
// song's property list. They log nothing: their callers report the outcome.
#pragma once

#include <string>

// True when the whole bank was read and every check passed; then its rows
// are set. False without touching any property.
bool XMI_LoadBNK(const std::string& name);
// False, writing nothing, when the list has no "BNK_Idx#0" row.
bool XMI_SaveBNK(const std::string& name);
bool XMI_LoadSND(const std::string& name);
// False, writing nothing, without both "SND_Name#0" and "SND_Data#0".
bool XMI_SaveSND(const std::string& name);

// The key of entry `n` of a numbered property: prefix + decimal number.
std::string XMI_Key(const char* prefix, size_t n);
// How many consecutive numbered rows of the prefix exist, from 0.
size_t XMI_CountRows(const char* prefix);
