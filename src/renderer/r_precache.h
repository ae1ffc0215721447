// The level-time routines of the renderer: loading the flats, textures and
// sprites a new level uses into the lump cache, and forgetting the
// renderer's buffers that lived in the last level's blocks.
#pragma once

// After the map is loaded and its things spawned: prints what it caches.
void R_PrecacheLevel();
// When a level starts, after the level's blocks are freed: no renderer
// structure points into them afterwards.
void R_ResetLevelCaches();
