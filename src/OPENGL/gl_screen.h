// The OpenGL program's 2D screen and its 2D layer in GL.
//
// The shared 2D routines (menus, console, status bar, heads-up texts,
// full-screen pictures) draw into screen 0, which here is the 32-bit 2D
// screen: 1024 pixels wide (512 when the window is narrower) in the window's
// proportions, whatever the window's size. Its alpha byte says how a pixel
// covers the 3D scene: 255 opaque, 128 half-transparent, 0 transparent
// (colour 0 of the palette is transparent). Window pixels and 2D-screen
// pixels are two coordinate spaces (V_WindowToScreenX/Y).
//
// The 2D layer in GL: the projection switches around the frame's layers and
// the program's only buffer swap (glh_FinishFrame).
#pragma once

#include <cstdint>
#include <string_view>

// The 2D screen of a window: width 1024 for windows at least 1024 wide, else
// 512; the height in the window's proportions (rounded, halves to even) when
// the window is wider than high, else the width.
struct gl2dsize_t {
  int32_t width, height;
  bool operator==(const gl2dsize_t&) const = default;
};
gl2dsize_t V_2DScreenSize(int32_t windowwidth, int32_t windowheight);

// Window pixels to 2D-screen pixels (rounded, halves to even).
int32_t V_WindowToScreenX(int32_t x);
int32_t V_WindowToScreenY(int32_t y);

// Makes the shared 2D routines draw into the 2D screen: its size for
// V_Init, the alpha rules and the view window's placement. Called once at
// the program's start.
void GL_Register2DScreen();
// The 2D screen's renderer hooks (the disk icon, the erase from screen 1,
// the view border), added to the renderer's at the graphics step.
void GL_RegisterScreenHooks();
// Points screen 0 at the 2D screen block (after it is allocated or
// re-allocated by the window layer).
void GL_AttachScreen();

// The window column of each view column (the view window's x plus the
// column), set with the view window.
extern int32_t glviewcolumnofs[4096];
// R_InitViewWindow: the 3D view's place in window pixels: centred across,
// and, when narrower than the window, centred in the rows above the status
// bar (169 of 200).
void GL_InitViewWindow(int32_t width, int32_t height);
// R_FillViewWindow: the view window's part of the 2D screen in one colour
// of the 2D colour table, opaque (-norender).
void GL_FillViewWindow(int32_t color);
// R_VideoErase: 2D screen pixels offset.. from screen 1 through the colour
// table (screen 1 is all colour 0 here: the erase leaves them transparent).
void GL_VideoErase(int32_t offset, int32_t count);
// V_FillRun: screen 0 gets `count` pixels of the presentation colour (alpha
// 0: transparent), other screens `count` bytes of the index.
void V_FillRun(int32_t screen, int32_t offset, int32_t count, int32_t color);
// R_DrawDiskBusy: the disk icon on the 2D screen at the top right, and the
// rows of the 320x200 layout it covers (its height + 3; 0 when not drawn).
void GL_DrawDiskBusy();
extern int32_t gl_diskiconrows;
// Forgets the disk icon's lump (a new lump directory).
void GL_ResetDiskBusy();
// R_BuildViewBorder: the border flat around a view narrower than the
// window, drawn in GL (glh_DrawBackFlat).
void GL_BuildViewBorder();

// The 2D layer in GL.
// An orthographic projection of the viewport with the origin at the bottom
// left; the three matrices pushed, and popped again by glh_End2D.
void glh_Begin2D();
void glh_End2D();
// Window pixels with the origin at the top left, no depth test.
void glh_Reset2D();
// glh_Reset2D, glFinish (unless gl_no_glfinish_hack), glFlush and the
// buffer swap: the program's only one.
void glh_FinishFrame();
// The flat of the name over the window above the status bar.
void glh_DrawBackFlat(std::string_view name);
// A picture lump at a window position: flag 1 the position and size are in
// the 320x200 layout, 2 mirrored, 4 the given colour variant (else 11), 8 the
// lump stays cached. Scales grow the picture about its centre.
void glh_DrawPatchGL(float x, float y, int32_t lump, float yscale, float xscale, int32_t flags, int32_t variant);

// What the 2D layer needs of the texture manager, registered by it: a flat
// set up without mipmaps and bound plain, and a picture lump set up and
// bound in a colour variant, each with its sizes; false when there is none.
struct gl2dpicture_t {
  float realwidth = 0, realheight = 0;  // the picture's own size
  float usedu = 1, usedv = 1;           // used part of the power-of-two texture
  float leftoffset = 0, topoffset = 0;
};
struct gl2dtextures_t {
  bool (*bindflat)(int32_t lump, gl2dpicture_t& picture) = nullptr;
  bool (*bindpatch)(int32_t lump, bool releasepatch, int32_t variant, gl2dpicture_t& picture) = nullptr;
};
extern gl2dtextures_t gl2dtextures;
