// The renderer's routines behind three routines of the screen layer
// (r_2dservices.h): the translucency table of an alpha, and the underwater
// view's tables and buffers that the screen-size change re-creates. Unset,
// the screen layer keeps its own translucency tables and no underwater
// state. The renderer sets them at its start-up.
#pragma once

#include <cstdint>

// Indexed source * 256 + destination, the source weighted by the alpha.
extern const uint8_t* (*r_transparency8hook)(int32_t alpha);
extern void (*r_underwaterinithook)();
extern void (*r_underwatershutdownhook)();
// The renderer's screen-sized state that a resolution change frees and
// makes again: the depth buffer, the fake 3D look, and the buffers of the
// 3D-floor and slope plane records. Unset, there is none.
extern void (*r_initdepthbufferhook)();
extern void (*r_shutdowndepthbufferhook)();
extern void (*r_initfake3dhook)();
extern void (*r_shutdownfake3dhook)();
extern void (*r_free3dfloorbuffershook)();
extern void (*r_freeslopeplanebuffershook)();
