// What the game flow asks of the scripts. The scripting layer fills it in at
// start-up (PS_InstallGameHooks); an entry left empty does what the scripts
// do while none are loaded: nothing, an empty saved state, and a saved state
// that does not load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct gamescripthooks_t {
  // The script manager's start-up and shut-down, and the compilation of
  // every script (PS_Init, PS_ShutDown, PS_CompileAllScripts).
  void (*init)() = nullptr;
  void (*shutdown)() = nullptr;
  void (*compileall)() = nullptr;
  // Forgets the events the map's script linked (a new game, a new map).
  void (*clearevents)() = nullptr;
  // The map script's state in saved games (PS_SaveScriptsToBytes,
  // PS_LoadScriptsFromBytes).
  std::vector<uint8_t> (*savebytes)() = nullptr;
  bool (*loadbytes)(const uint8_t* data, size_t size) = nullptr;
};
extern gamescripthooks_t gamescripthooks;
