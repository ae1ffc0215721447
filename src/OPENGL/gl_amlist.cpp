/*
 * Collects automap shapes in one array and later replays them through the gl function table. Each
 * glh_AddAutomap function takes a fresh slot from Append, which grows the array when needed, and
 * fills in the fields its kind uses. glh_DrawAutomapLines then switches on the kind, with flats
 * and patches going through the optional callbacks in glautomapservices. Drawing resets the count
 * but keeps the memory, which glh_FreeAutomapLines releases.
 */
#include "OPENGL/gl_amlist.h"

#include "Base/d_pelkor_memory.h"
#include "OPENGL/gl_api.h"
#include "Base/m_defaults.h"
#include "play/p_level.h"
#include "play/p_tick.h"

glautomaplist_t glautomaplist;
glautomapservices_t glautomapservices;

namespace {

// 64 map units in 16.16 fixed point: 64 * 65536 = 4194304.
constexpr float TEXUNIT = 4194304.0f;

// The reference holds only until the next Append, since growing may move the array.
glautomapitem_t& Append() {
  glh_GrowAutomapLines();
  glautomapitem_t& it = glautomaplist.items[glautomaplist.count++];
  // Slots are reused after each draw, so old values must be wiped; the adders set only the fields
  // they need.
  it = glautomapitem_t{};
  return it;
}

void SetColor(glautomapitem_t& it, uint32_t color) {
  it.red = float((color >> 16) & 255) / 255.0f;
  it.green = float((color >> 8) & 255) / 255.0f;
  it.blue = float(color & 255) / 255.0f;
}

void PopTextureMatrix() {
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
}

void DrawTriangle(const glautomapitem_t& it) {
  gl.Enable(GL_TEXTURE_2D);
  gl.Color4f(it.red, it.green, it.blue, 1);
  float k = 1;
  if (glautomapservices.bindflat) {
    // The ripple phase runs from 0 to 31 with the level time; -1 asks for no ripple.
    const bool ripple = it.sector && (it.sector->flags & SF_RIPPLEFLOOR);
    k = glautomapservices.bindflat(it.lump, it.flat, ripple ? leveltime % 32 : -1);
  } else {
    gl.Disable(GL_TEXTURE_2D);
  }
  const bool offset = it.sector && (it.sector->floor_xoffs != 0 || it.sector->floor_yoffs != 0);
  if (offset) {
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    // Floor offsets are 16.16 like the map coordinates: 32 units are 2097152, or half a texture
    // before the scale k.
    gl.Translatef(float(it.sector->floor_xoffs) * k / TEXUNIT, float(it.sector->floor_yoffs) * k / TEXUNIT, 0);
  }
  if (it.rotated) {
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    // Turns the texture about the sector's origin: OpenGL applies the last call first, so the
    // origin is moved to zero, the turn made and the origin moved back. Its y is negated because t
    // is stored negated. The floor offset, pushed earlier, takes effect after the turn.
    gl.Translatef(it.originx * k, -it.originy * k, 0);
    gl.Rotatef(it.angle, 0, 0, 1);
    gl.Translatef(-it.originx * k, it.originy * k, 0);
  }
  gl.Begin(GL_TRIANGLES);
  gl.TexCoord2f(it.s1 * k, it.t1 * k);
  gl.Vertex2i(it.x1, it.y1);
  gl.TexCoord2f(it.s2 * k, it.t2 * k);
  gl.Vertex2i(it.x2, it.y2);
  gl.TexCoord2f(it.s3 * k, it.t3 * k);
  gl.Vertex2i(it.x3, it.y3);
  gl.End();
  // The offset and the rotation each pushed a matrix of their own, so each needs its own pop to
  // keep the stack level.
  if (it.rotated) PopTextureMatrix();
  if (offset) PopTextureMatrix();
  gl.Disable(GL_TEXTURE_2D);
}

}  // namespace

// Forgets the array without freeing it, so call this before first use or after
// glh_FreeAutomapLines.
void glh_InitAutomapLines() {
  glautomaplist.items = nullptr;
  glautomaplist.count = 0;
  glautomaplist.capacity = 0;
}

void glh_FreeAutomapLines() {
  if (glautomaplist.items)
    MemFree(glautomaplist.items, glautomaplist.capacity * int32_t(sizeof(glautomapitem_t)));
  glautomaplist.items = nullptr;
  glautomaplist.count = 0;
  glautomaplist.capacity = 0;
}

void glh_GrowAutomapLines() {
  if (glautomaplist.count < glautomaplist.capacity) return;
  const int32_t size = int32_t(sizeof(glautomapitem_t));
  // The old size must come from the capacity, not the count. Capacity goes 0, 64, 128 and so on.
  MemRealloc(glautomaplist.items, glautomaplist.capacity * size, (glautomaplist.capacity + GLAM_GROWBY) * size);
  glautomaplist.capacity += GLAM_GROWBY;
}

void glh_AddAutomapRect(int32_t width, int32_t height, uint32_t color) {
  glautomapitem_t& it = Append();
  // x1 and y1 keep their default of 0, so the rectangle starts at the window's origin.
  it.kind = GLAM_RECT;
  it.x2 = width;
  it.y2 = height;
  SetColor(it, color);
}

void glh_AddAutomapLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  glautomapitem_t& it = Append();
  it.kind = GLAM_LINE;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  SetColor(it, color);
}

void glh_AddAutomapPatch(int32_t x, int32_t y, const void* patch, int32_t lump) {
  glautomapitem_t& it = Append();
  it.kind = GLAM_PATCH;
  it.x1 = x;
  it.y1 = y;
  it.patch = patch;
  it.lump = lump;
}

void glh_AddAutomapTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t mx1,
                            int32_t my1, int32_t mx2, int32_t my2, int32_t mx3, int32_t my3, sector_t* sector,
                            int32_t lump, uint32_t color) {
  glautomapitem_t& it = Append();
  it.kind = GLAM_TRIANGLE;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  it.x3 = x3;
  it.y3 = y3;
  // Map y grows upwards while t runs the other way: a y of 64 map units becomes t = -1.
  it.t1 = -float(my1) / TEXUNIT;
  it.s1 = float(mx1) / TEXUNIT;
  it.t2 = -float(my2) / TEXUNIT;
  it.s2 = float(mx2) / TEXUNIT;
  it.t3 = -float(my3) / TEXUNIT;
  it.s3 = float(mx3) / TEXUNIT;
  SetColor(it, color);
  it.lump = lump;
  it.sector = sector;
  // Without a sector the triangle keeps flat 0 and gets neither offset, rotation nor ripple.
  if (!sector) return;
  it.flat = sector->floorpic;
  it.rotated = sector->floorangle != 0;
  if (it.rotated) {
    // The full 32-bit range is one turn, so 0x40000000 comes out as about 90 degrees.
    it.angle = float(double(sector->floorangle) / 4294967295.0 * 360.0);
    it.originx = float(sector->flooranglex) / TEXUNIT;
    it.originy = float(sector->floorangley) / TEXUNIT;
  }
}

void glh_DrawAutomapLines() {
  gl.Disable(GL_TEXTURE_2D);
  // Triangles bind flats of their own through the texture manager; patches
  // go through the 2D layer.
  for (int32_t i = 0; i < glautomaplist.count; i++) {
    const glautomapitem_t& it = glautomaplist.items[i];
    switch (it.kind) {
      case GLAM_RECT:
        gl.Color4f(it.red, it.green, it.blue, 1);
        gl.Begin(GL_QUADS);
        gl.Vertex2i(it.x1, it.y1);
        gl.Vertex2i(it.x2, it.y1);
        gl.Vertex2i(it.x2, it.y2);
        gl.Vertex2i(it.x1, it.y2);
        gl.End();
        break;
      case GLAM_LINE:
        gl.Color4f(it.red, it.green, it.blue, 1);
        gl.Begin(GL_LINES);
        gl.Vertex2i(it.x1, it.y1);
        gl.Vertex2i(it.x2, it.y2);
        gl.End();
        break;
      case GLAM_PATCH:
        gl.Enable(GL_TEXTURE_2D);
        // White leaves the patch's own colours unchanged. The scales stretch a 320 by 200 layout
        // to the window, so a width of 640 gives 2.
        gl.Color4f(1, 1, 1, 1);
        if (glautomapservices.drawpatch && it.patch)
          glautomapservices.drawpatch(it.x1, it.y1, it.patch, it.lump, float(gl_screenwidth) / 320.0f,
                                      float(gl_screenheight) / 200.0f);
        gl.Disable(GL_TEXTURE_2D);
        break;
      case GLAM_TRIANGLE: DrawTriangle(it); break;
      default: break;
    }
  }
  // Texturing is left on for the drawing that follows, and the emptied array keeps its capacity
  // for the next frame.
  gl.Enable(GL_TEXTURE_2D);
  glautomaplist.count = 0;
}
