// The software renderer's start-up and shut-down, the trigonometric table
// views it reads, and the console commands that no other renderer module
// owns.
#pragma once

#include <string>

#include "Base/m_fixed.h"
#include "renderer/r_rendercmds.h"

// Brings the renderer up: each step prints its progress line and runs, in a
// fixed order (later steps read what earlier ones built), then the
// renderer's console commands are registered. Steps whose modules are not
// part of the program yet are passed over.
void R_Init();
// Puts the renderer's texture, flat and point look-ups and its level
// routines into play's hook table (R_Init does it).
void R_RegisterPlayHooks();
// Takes the renderer down, its steps in their own order.
void R_ShutDown();
// Hands the game's frame display the renderer's view drawing, its
// interpolation ticker and the pending view-size change; the program calls it
// at start-up.
void R_InstallViewRenderer();
// Hands the textured automap the floor flats and light tables (called by
// R_InstallViewRenderer).
void R_InstallAutomapSource();

// The sine, cosine and tangent tables as the renderer reads them: finecosine
// is finesine moved by a quarter turn (2048 entries), precisecosine
// precisesine moved by 16384 entries. Set by R_InitTables.
extern const fixed_t* finesine;
extern const fixed_t* finecosine;
extern const fixed_t* finetangent;
extern const fixed_t* precisesine;
extern const fixed_t* precisecosine;
void R_InitTables();
// Does nothing; kept as a start-up step with its progress line.
void R_InitPointToAngle();


// The renderer's data: the textures, flats, sprite lumps and colormaps.
void R_InitData();
// Turns the voxel files named after sprite frames into sprite lumps, then
// measures the lumps between the sprite markers.
void R_InitSpriteLumps();
// Frees what R_InitData built; after a fatal error only what exists, and the
// sprite lump cache is left alone.
void R_FreeMemory();
