// The current contents of the tables as one patch that reproduces them, as
// semicolon-separated tables of types, states and sprites, as actor and
// weapon definition texts and as the list of state owners; with the console
// commands that print and save them.
#pragma once

#include <cstdint>
#include <string>

class TKStringList;

// New lists, one entry per line; the caller frees them.
TKStringList* DEH_SettingsText();
TKStringList* DEH_MobjInfoCSV();
TKStringList* DEH_StatesCSV();
TKStringList* DEH_SpritesCSV();

std::string DEH_ActordefText();
std::string DEH_WeapondefText();
std::string DEH_StateOwnersText();
// "S_STATE_" and n above the built-in states, else the built-in name.
std::string DEH_StateCSVName(int32_t n);

// The file name a save command writes: the extension added to a name
// without '.', the writable-file rule applied. Empty (after a warning) for a
// name that would leave the program's folders: absolute, or climbing with
// "..".
std::string DEH_SafeOutputName(const std::string& name, const std::string& extension);

// The print and save commands of the settings patch and the tables.
void DEH_AddSettingsCommands();
// The print and save commands of the actor, weapon and state owner texts.
void SC_AddDefinitionCommands();
