// The depth buffer: one 32-bit depth key (larger is nearer, 0 nothing) per
// screen pixel, written by the 3D-floor planes of a frame; sprite, voxel,
// masked and 3D-floor side columns are drawn only where they are not
// behind it. Only frames with 3D floors use it; it is cleared on a thread
// of its own between frames.
#pragma once

#include <cstdint>

#include "renderer/r_draw.h"

// On from the first 3D-floor plane of a frame to the end of the masked pass.
extern bool depthbufferactive;

// The buffer and its clear thread for the screen size (behind the screen
// layer's R_InitDepthBuffer and R_ShutDownDepthBuffer); the shut-down joins
// the clear thread first.
void R_DepthBufferInit();
void R_DepthBufferShutDown();
// Puts both behind the screen layer's routines.
void R_InstallDepthBuffer();
// The first 3D-floor plane of a frame switches the buffer on (no effect
// when it is on already).
void R_DepthBufferStart();
void R_DepthBufferSetupFrame();
// Writes a span's key (immediately, or deferred in threaded frames).
extern void (*depthspanwriter)(int32_t y, int32_t x1, int32_t x2, uint32_t key);
// The depth key of a plane span on row y at plane height `height`.
uint32_t R_PlaneSpanDepthKey(fixed_t height, int32_t y);
// Fills the deferred spans on the worker pool.
void R_DepthBufferFlush();
// The end of the masked pass: switches off and starts the background clear.
void R_DepthBufferEndFrame();
// Waits for the background clear.
void R_DepthBufferWait();

// The current column (dc_x, dc_yl..dc_yh) through a drawer only in the
// runs of rows where it is not behind the buffer, writing its key there
// (not in the no-write forms). Without a key, the key of dc_iscale. The
// wide forms do the same for dc_x .. dc_x + dc_batchcount - 1.
void R_DepthClipColumn(drawfunc_t drawer);
void R_DepthClipColumnKey(drawfunc_t drawer, uint32_t key);
void R_DepthClipColumnNoWrite(drawfunc_t drawer);
void R_DepthClipColumnKeyNoWrite(drawfunc_t drawer, uint32_t key);
void R_DepthClipColumns(drawfunc_t drawer, uint32_t key);
void R_DepthClipColumnsNoWrite(drawfunc_t drawer, uint32_t key);

uint32_t R_DepthBufferAt(int32_t x, int32_t y);
