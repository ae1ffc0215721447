// The underwater view: a full-view wave distortion drawn over the finished
// view while the view player is under water, and the WATERMAP colormap that
// underwater sectors draw through.
#pragma once

#include <cstdint>

struct player_t;

// Hands the renderer's tables to the screen layer's R_InitUnderwater and
// R_ShutDownUnderwater (start-up, shut-down and screen-size changes): the
// tables and buffers for the screen size, and the WATERMAP colormap (fatal
// when missing).
void R_InstallUnderwater();
// The custom colormap of WATERMAP (-1 before R_InitUnderwater).
int32_t R_UnderwaterColormap();
void R_DrawUnderwaterEffect(player_t* player);

// For tests: the width, height and strength the tables were built for and
// their entries.
int32_t R_UnderwaterTableWidth();
int32_t R_UnderwaterTableHeight();
int32_t R_UnderwaterTableStrength();
const int32_t* R_UnderwaterXTable();
const int32_t* R_UnderwaterYTable();
