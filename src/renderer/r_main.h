// The software renderer's start-up and shut-down.
#pragma once

// Brings the renderer up: each step prints its progress line and runs, in a
// fixed order (later steps read what earlier ones built). Steps whose
// modules are not part of the program yet are passed over.
void R_Init();
// Takes the renderer down, its steps in their own order.
void R_ShutDown();

// The renderer's data: for now the sprite lumps.
void R_InitData();
// Turns the voxel files named after sprite frames into sprite lumps, then
// creates the sprite lump cache.
void R_InitSpriteLumps();
// Frees what R_InitData built; after a fatal error the sprite lump cache is
// left alone.
void R_FreeMemory();
