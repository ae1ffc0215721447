// What a program draws differently in the game's own screens (end screen,
// intermission, finale, status-bar palette, script overlay); set before the
// engine starts. A routine left null keeps the shared behaviour.
#pragma once

#include <cstdint>

struct screenvariant_t {
  // The end screen's 640 x 200 picture of palette indices, rendered or not
  // this call, shown in place of being drawn on screen 0; and what the
  // program made for it, freed at E_ShutDown.
  void (*endscreenpicture)(const uint8_t* picture) = nullptr;
  void (*endscreenshutdown)() = nullptr;
  // Intermission: palette index 0 of the intermission screen becomes the
  // colour nearest black before the copy to the frame.
  bool intermissionreplacezero = false;
  // Finale: clears the screen its pictures are drawn on; and the end
  // animation runs in the colour mode in force.
  void (*finaleclearscreen)() = nullptr;
  bool finalekeepscolourmode = false;
  // Status bar: sets palette `number` of PLAYPAL (its 768 bytes) in place of
  // the palette effect and I_SetPalette; `initial` for the level's first.
  void (*setpalette)(const uint8_t* palette, int32_t number, bool initial) = nullptr;
  // The script overlay draws in 32-bit colour, in every colour mode, onto
  // this screen of `pitch` pixels a row (null: none).
  uint32_t* (*overlayscreen32)(int32_t& pitch) = nullptr;
};
extern screenvariant_t screenvariant;
