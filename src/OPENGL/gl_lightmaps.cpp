/*
 * Keeps a 3D grid of light and shadow sums around the camera and shows it as a 3D texture on
 * texture unit 1. glh_BeginLightmap binds the texture and calls glh_UpdateLightmap, which, once
 * per tic after the texture exists, moves the grid, returns the boxes of the last update to grey,
 * sums the visible lights and uploads their boxes. The list of boxes links the updates: it tells
 * the next one what to clear. Sums may be split over worker threads by z range. glh_EndLightmap
 * has to follow each glh_BeginLightmap, since it pops the texture matrix pushed there.
 */
#include "OPENGL/gl_lightmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/mt_utils.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "play/p_3dfloors.h"
#include "play/p_level.h"
#include "play/p_rendererhooks.h"
#include "play/p_tick.h"
#include "renderer/r_dynamiclights.h"

float gllightmaporigin[3] = {-16.0f, -4.0f, -16.0f};
gllightcell_t* gllightgrid = nullptr;

namespace {

constexpr int32_t GRIDCELLS = LIGHTMAPX * LIGHTMAPY * LIGHTMAPZ;
constexpr int32_t BUFFERSIZE = GRIDCELLS * 4;
// Wider than the 1/8 spacing of the cells, so a tiny light still reaches a sample.
constexpr float MINSIZE = 0.2165125f;
constexpr float shadowbase[8] = {128, 112, 96, 80, 64, 48, 32, 16};

int32_t lastupdatetic = -1;
GLuint texture = 0;
bool created = false;
uint8_t* buffer = nullptr;
// Bytes of buffer the next update has to fill with grey: the size of the largest box it will
// clear.
int32_t resetsize = BUFFERSIZE;
// Boxes touched by the last sum, used once to upload them and again in the next update to clear
// them.
std::vector<gllightbox_t> boxes;

// Cells along z are adjacent, which lets a z run be cleared with one fill; (1, 2, 3) is 16384 +
// 512 + 3 = 16899.
size_t CellIndex(int32_t x, int32_t y, int32_t z) { return size_t(x) * 16384 + size_t(y) * 256 + size_t(z); }

void Allocate() {
  if (gllightgrid) return;
  gllightgrid = new gllightcell_t[GRIDCELLS]();
  buffer = static_cast<uint8_t*>(std::malloc(BUFFERSIZE));
  if (!buffer) I_Error("glh_InitLightmaps(): out of memory for the lightmap");
  boxes.clear();
  boxes.reserve(32);
  boxes.push_back({0, LIGHTMAPX - 1, 0, LIGHTMAPY - 1, 0, LIGHTMAPZ - 1, LIGHTMAPX, LIGHTMAPY, LIGHTMAPZ});
  resetsize = BUFFERSIZE;
}

// One scene unit is 128 map units, so 128 * 65536 = 8388608 turns it into 16.16, with x negated
// and y and z swapped. Both limits are widened by 4 map units, so a floor at 0 gives -0.03125.
// Without a sector the limits are so far out that nothing is cut.
void DefaultHeights(float lx, float ly, float lz, float& floor, float& ceiling) {
  const auto fixedof = [](double v) {
    return fixed_t(std::clamp(std::nearbyint(v * 8388608.0), -2147483648.0, 2147483647.0));
  };
  const fixed_t x = fixedof(-double(lx)), y = fixedof(double(lz)), z = fixedof(double(ly));
  const subsector_t* ss = numsectors > 0 ? rendererhooks.R_PointInSubsector(x, y) : nullptr;
  if (!ss || !ss->sector) {
    floor = -1e30f, ceiling = 1e30f;
    return;
  }
  floor = float(P_3dFloorHeightInSector(ss->sector, x, y, z)) / 8388608.0f - 4.0f / 128.0f;
  ceiling = float(P_3dCeilingHeightInSector(ss->sector, x, y, z)) / 8388608.0f + 4.0f / 128.0f;
}

// One light to sum: its box, values and radii.
struct pendinglight_t {
  gllightbox_t box;
  float lx, ly, lz;
  float r2, inner;
  float red, green, blue;
  bool dark;
};
std::vector<pendinglight_t> pending;

// The cells of z range z0..z1 of every pending light, in list order.
void SumRange(int32_t zfrom, int32_t zto) {
  // Jobs with separate z ranges never write the same cell, so no locking is needed, and list order
  // within a cell keeps the floating-point sums the same however the work is split.
  const float* o = gllightmaporigin;
  for (const pendinglight_t& p : pending) {
    const int32_t z0 = std::max(p.box.z0, zfrom), z1 = std::min(p.box.z1, zto);
    for (int32_t z = z0; z <= z1; z++) {
      const float cz = o[2] + float(z) * 16.0f / 128.0f;
      const float dz2 = (p.lz - cz) * (p.lz - cz);
      if (dz2 > p.r2) continue;
      for (int32_t y = p.box.y0; y <= p.box.y1; y++) {
        const float cy = o[1] + float(y) * 16.0f / 128.0f;
        const float dyz2 = (p.ly - cy) * (p.ly - cy) + dz2;
        if (dyz2 > p.r2) continue;
        for (int32_t x = p.box.x0; x <= p.box.x1; x++) {
          const float cx = o[0] + float(x) * 16.0f / 128.0f;
          const float d2 = (p.lx - cx) * (p.lx - cx) + dyz2;
          if (d2 > p.r2) continue;
          gllightcell_t& c = gllightgrid[CellIndex(x, y, z)];
          const bool inner = d2 <= p.inner;
          if (p.dark) {
            c.shadows += inner ? 2 : 1;
          } else {
            const float f = inner ? 1.0f : 0.5f;
            c.r += p.red * f;
            c.g += p.green * f;
            c.b += p.blue * f;
            c.lights++;
          }
        }
      }
    }
  }
}

int32_t SumJob(void* parm) {
  const auto* it = static_cast<const mt_iterator_t*>(parm);
  // The ranges meet without gap or overlap: 256 layers over 3 jobs give 0..84, 85..169 and
  // 170..255.
  const int32_t from = LIGHTMAPZ * it->idx / it->numidxs, to = LIGHTMAPZ * (it->idx + 1) / it->numidxs - 1;
  SumRange(from, to);
  return 0;
}

void Upload(const gllightbox_t& b) {
  if (!gl.TexSubImage3D) return;
  gl.TexSubImage3D(GL_TEXTURE_3D, 0, b.x0, b.y0, b.z0, b.width, b.height, b.depth, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
}

bool InExtent(float v, float origin, float cells) { return v >= origin && v <= origin + cells / 8.0f; }

}  // namespace

void (*glh_LightmapHeights)(float lx, float ly, float lz, float& floor, float& ceiling) = DefaultHeights;

int32_t glh_LightmapCell(float c, float origin) {
  // Far outside the grid (an open sky, no level) the cell is only clamped.
  const float v = (c - origin) * 8.0f;
  // Eight cells to a unit: -15 from origin -16 is cell 8. The bounds keep the float in range for
  // the conversion, and NaN takes the low one; the result can lie outside the grid, so callers
  // clamp it.
  return v >= 1e9f ? 1000000000 : (v <= -1e9f || std::isnan(v) ? -1000000000 : int32_t(v));
}

uint8_t glh_LightmapByte(float v) {
  if (!(v > 0.5f)) return 0;
  if (v >= 254.5f) return 255;
  return uint8_t(std::nearbyint(v));
}

void glh_LightmapTexel(const gllightcell_t& c, uint8_t out[4]) {
  if (c.lights == 0 && c.shadows == 0) {
    out[0] = out[1] = out[2] = out[3] = 128;
    return;
  }
  // A red sum of 1 without shadow gives 127 + 128 = 255; with two shadow counts the base is 96 and
  // the result 223. Counts above 7 share the darkest base.
  const float base = c.shadows == 0 ? 128.0f : shadowbase[std::min(c.shadows, 7)];
  out[0] = glh_LightmapByte(c.r * 127.0f + base);
  out[1] = glh_LightmapByte(c.g * 127.0f + base);
  out[2] = glh_LightmapByte(c.b * 127.0f + base);
  out[3] = 128;
}

void glh_InitLightmaps() {
  lastupdatetic = -1;
  created = false;
  texture = 0;
  gllightmaporigin[0] = -16.0f, gllightmaporigin[1] = -4.0f, gllightmaporigin[2] = -16.0f;
  boxes.clear();
  boxes.push_back({0, LIGHTMAPX - 1, 0, LIGHTMAPY - 1, 0, LIGHTMAPZ - 1, LIGHTMAPX, LIGHTMAPY, LIGHTMAPZ});
  resetsize = BUFFERSIZE;
  C_AddCmd("vox_exportlightmap", Cmd_vox_exportlightmap);
}

void glh_ShutDownLightmaps() {
  delete[] gllightgrid;
  gllightgrid = nullptr;
  std::free(buffer);
  buffer = nullptr;
  boxes.clear();
  boxes.shrink_to_fit();
  pending.clear();
  pending.shrink_to_fit();
  if (texture && gl.DeleteTextures) gl.DeleteTextures(1, &texture);
  texture = 0;
  created = false;
  lastupdatetic = -1;
}

// Forgets the texture name without deleting it, unlike glh_ShutDownLightmaps, and clears the grid
// so that it matches the all-grey image the next update creates.
void glh_ResetLightmapTexture() {
  texture = 0;
  created = false;
  lastupdatetic = -1;
  if (gllightgrid) {
    std::fill(gllightgrid, gllightgrid + GRIDCELLS, gllightcell_t{});
    boxes.assign(1, {0, LIGHTMAPX - 1, 0, LIGHTMAPY - 1, 0, LIGHTMAPZ - 1, LIGHTMAPX, LIGHTMAPY, LIGHTMAPZ});
    resetsize = BUFFERSIZE;
  }
}

void glh_BeginLightmap() {
  if (!gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.Enable(GL_TEXTURE_3D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0x8570 /* GL_COMBINE_ARB */);
  // The doubling makes grey 128 neutral: 2 * 128 / 255 is about 1, so brighter cells lighten the
  // surface and darker ones dim it.
  gl.TexEnvi(GL_TEXTURE_ENV, 0x8573 /* GL_RGB_SCALE_ARB */, 2);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (!texture) gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_3D, texture);
  gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_3D, 0x8072 /* GL_TEXTURE_WRAP_R */, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  static const GLfloat splane[4] = {1.0f / 32, 0, 0, 0}, tplane[4] = {0, 1.0f / 8, 0, 0},
                       rplane[4] = {0, 0, 1.0f / 32, 0};
  gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGenfv(GL_S, GL_OBJECT_PLANE, splane);
  gl.TexGenfv(GL_T, GL_OBJECT_PLANE, tplane);
  gl.TexGenfv(GL_R, GL_OBJECT_PLANE, rplane);
  gl.Enable(GL_TEXTURE_GEN_S);
  gl.Enable(GL_TEXTURE_GEN_T);
  gl.Enable(GL_TEXTURE_GEN_R);
  if (!created) {
    gl.TexParameteri(GL_TEXTURE_3D, 0x813C /* GL_TEXTURE_BASE_LEVEL */, 0);
    gl.TexParameteri(GL_TEXTURE_3D, 0x813D /* GL_TEXTURE_MAX_LEVEL */, 0);
  }
  // Needs unit 1 active and the texture bound, as the uploads go to the bound texture. It also has
  // to run before the source is chosen and the matrix is set, because it changes the boxes and the
  // origin.
  glh_UpdateLightmap();
  // A grid without a light holds the neutral grey in every cell: the
  // constant of that grey in place of the texture gives each fragment the
  // same colour without its lookup in the grid.
  const GLint source = glh_LightmapNeutral() ? GL_CONSTANT : GL_TEXTURE;
  if (source == GL_CONSTANT) {
    // The grid's texels are 128 in red, green and blue; it has no alpha.
    static const GLfloat neutral[4] = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, neutral);
  }
  gl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, source);
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  // Puts the grid's origin at texture coordinate 0: with origin -16, position 0 lands at 16 / 32 =
  // 0.5.
  gl.Translatef(-gllightmaporigin[0] / 32, -gllightmaporigin[1] / 8, -gllightmaporigin[2] / 32);
  gl.MatrixMode(GL_MODELVIEW);
  gl.ActiveTextureARB(GL_TEXTURE0);
  gl.Enable(GL_TEXTURE_2D);
}

void glh_EndLightmap() {
  if (!gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.Disable(GL_TEXTURE_GEN_S);
  gl.Disable(GL_TEXTURE_GEN_T);
  gl.Disable(GL_TEXTURE_GEN_R);
  gl.Disable(GL_TEXTURE_3D);
  gl.ActiveTextureARB(GL_TEXTURE0);
  gl.Enable(GL_TEXTURE_2D);
}

// Turns off only the texture lookup and leaves generation, matrix and environment as they are, so
// glh_ResumeLightmap needs just the one enable. For use between glh_BeginLightmap and
// glh_EndLightmap.
void glh_SuspendLightmap() {
  if (!gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.Disable(GL_TEXTURE_3D);
  gl.ActiveTextureARB(GL_TEXTURE0);
}

void glh_ResumeLightmap() {
  if (!gl.ActiveTextureARB) return;
  gl.ActiveTextureARB(GL_TEXTURE1);
  gl.Enable(GL_TEXTURE_3D);
  gl.ActiveTextureARB(GL_TEXTURE0);
}

void glh_MoveLightmap() {
  float* o = gllightmaporigin;
  const float c[3] = {glcamera.x - 16, glcamera.y - 4, glcamera.z - 16};
  // Moves by whole cells, so the samples stay on fixed world positions as the camera moves: a
  // distance of 0.3 is 2.4 cells, cut to 2, and moves the origin 0.25.
  for (int i = 0; i < 3; i++) o[i] = o[i] + float(int32_t((c[i] - o[i]) * 8.0f)) * 16.0f / 128.0f;
  if (glcamera.pitch >= 25)
    o[1] -= 3;
  else if (glcamera.pitch <= -25)
    o[1] += 3;
  // Pushes the grid ahead of the view: at yaw 0 it runs from about 31 units in front of the camera
  // to 1 behind. The shifts are whole cells as well.
  const float yaw = glcamera.yaw;
  if (yaw >= -45 && yaw <= 45)
    o[2] -= 15;
  else if (yaw > 45 && yaw <= 135)
    o[0] += 15;
  else if (yaw > 135 && yaw <= 225)
    o[2] += 15;
  else
    o[0] -= 15;
}

// Adds onto what the grid already holds, so the old boxes have to be cleared first, as
// glh_UpdateLightmap does. Lights are taken last to first, and boxes gets one entry for each light
// kept.
void glh_SumLightmap(const glvislight_t* lights, int32_t count, bool threaded) {
  Allocate();
  pending.clear();
  boxes.clear();
  const float* o = gllightmaporigin;
  glvislight_t last{};
  for (int32_t i = count - 1; i >= 0; i--) {
    const glvislight_t& e = lights[i];
    if (e.light == last.light && e.x == last.x && e.y == last.y && e.z == last.z) continue;
    last = e;
    if (!e.light) continue;
    // Tested on the light's centre: one just outside the grid is left out even if its radius
    // reaches in.
    if (!InExtent(e.x, o[0], 255) || !InExtent(e.y, o[1], 63) || !InExtent(e.z, o[2], 255)) continue;
    const lightdef_t& L = *e.light;
    const bool dark = glh_IsShadowLight(&L);
    pendinglight_t p{};
    p.lx = e.x, p.ly = e.y, p.lz = e.z;
    const float r = std::max(L.size, MINSIZE);
    p.r2 = r * r;
    // A squared distance: full strength reaches to about 0.936 of the radius, and the shell beyond
    // gets half.
    p.inner = p.r2 / 1.141421356f;
    p.red = L.color[0], p.green = L.color[1], p.blue = L.color[2];
    p.dark = dark;
    gllightbox_t& b = p.box;
    b.x0 = std::clamp(glh_LightmapCell(e.x - r, o[0]), 0, LIGHTMAPX - 1);
    b.x1 = std::clamp(glh_LightmapCell(e.x + r, o[0]), 0, LIGHTMAPX - 1);
    b.z0 = std::clamp(glh_LightmapCell(e.z - r, o[2]), 0, LIGHTMAPZ - 1);
    b.z1 = std::clamp(glh_LightmapCell(e.z + r, o[2]), 0, LIGHTMAPZ - 1);
    float ylo = e.y - r, yhi = e.y + r, floor = 0, ceiling = 0;
    glh_LightmapHeights(e.x, e.y, e.z, floor, ceiling);
    if (dark) {
      ylo = floor;
      // A shadow runs from the floor up to half a radius above its source. The inner max keeps the
      // clamp's bounds in order when the ceiling is below the floor.
      yhi = std::clamp(yhi - r / 2, floor, std::max(floor, ceiling));
    } else {
      ylo = std::clamp(ylo, floor, std::max(floor, ceiling));
      yhi = std::clamp(yhi, floor, std::max(floor, ceiling));
    }
    b.y0 = std::clamp(glh_LightmapCell(ylo, o[1]), 0, LIGHTMAPY - 1);
    b.y1 = std::clamp(glh_LightmapCell(yhi, o[1]), 0, LIGHTMAPY - 1);
    b.width = b.x1 - b.x0 + 1;
    b.height = b.y1 - b.y0 + 1;
    b.depth = b.z1 - b.z0 + 1;
    if (b.width <= 0 || b.height <= 0 || b.depth <= 0) continue;
    resetsize = std::max(resetsize, b.width * b.height * b.depth * 4);
    pending.push_back(p);
    boxes.push_back(b);
  }
  if (threaded && MT_PoolActive() && pending.size() > 1)
    MT_Iterate(SumJob, nullptr, 0);
  else
    SumRange(0, LIGHTMAPZ - 1);
}

int32_t glh_NumLightmapBoxes() { return int32_t(boxes.size()); }

bool glh_LightmapNeutral() {
  // The last update reset the boxes of the one before and sent none.
  return created && boxes.empty();
}
const gllightbox_t& glh_LightmapBox(int32_t i) { return boxes[size_t(i)]; }

void glh_UpdateLightmap() {
  if (created && leveltime == lastupdatetic) return;
  lastupdatetic = leveltime;
  Allocate();
  glh_MoveLightmap();
  std::memset(buffer, 128, size_t(resetsize));
  if (created) {
    for (int32_t i = int32_t(boxes.size()) - 1; i >= 0; i--) {
      const gllightbox_t& b = boxes[size_t(i)];
      for (int32_t x = b.x0; x <= b.x1; x++)
        for (int32_t y = b.y0; y <= b.y1; y++)
          std::fill(gllightgrid + CellIndex(x, y, b.z0), gllightgrid + CellIndex(x, y, b.z1) + 1, gllightcell_t{});
      Upload(b);
    }
  } else {
    if (gl.TexImage3D)
      gl.TexImage3D(GL_TEXTURE_3D, 0, 3, LIGHTMAPX, LIGHTMAPY, LIGHTMAPZ, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    created = true;
  }
  resetsize = 0;
  glh_SumLightmap(glvislights, numglvislights, usemultithread);
  for (int32_t i = int32_t(boxes.size()) - 1; i >= 0; i--) {
    const gllightbox_t& b = boxes[size_t(i)];
    uint8_t* out = buffer;
    // Overlapping boxes are uploaded more than once but agree, because the texels come from
    // finished sums. The loops run x fastest, as the upload expects, though the grid itself is
    // stored z fastest.
    for (int32_t z = b.z0; z <= b.z1; z++)
      for (int32_t y = b.y0; y <= b.y1; y++)
        for (int32_t x = b.x0; x <= b.x1; x++, out += 4) glh_LightmapTexel(gllightgrid[CellIndex(x, y, z)], out);
    Upload(b);
  }
}

namespace {

int32_t Channel(float v) { return std::clamp(int32_t(std::nearbyint(double(v) * 256.0)), 0, 255); }

// Refuses separators, colons and any name with ".." in it, so "a..b" is turned down as well.
bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
    return false;
  return name != "." && name != ".." && name.find("..") == std::string::npos;
}

}  // namespace

// Writes a header of 256, then one line per x and y with the cells along z. Shadow counts are not
// part of it.
bool glh_ExportLightmap(const std::string& name) {
  if (!PlainName(name)) {
    I_Warning("vox_exportlightmap: %s is not a file name inside the data folder, nothing written\r\n", name);
    return false;
  }
  std::string text = "256\r\n";
  text.reserve(65536 * 12);
  std::string line;
  for (int32_t a = 0; a < 256; a++) {
    for (int32_t b = 0; b < 256; b++) {
      // Cube position (255 - a, 255 - b, c): only y = 255 - b below 64
      // holds grid cells.
      const int32_t x = 255 - a, y = 255 - b;
      line.clear();
      int32_t zeros = 0;
      bool started = false;
      for (int32_t c = 0; c < 256; c++) {
        int32_t v = 0;
        if (gllightgrid && y < LIGHTMAPY) {
          const gllightcell_t& cell = gllightgrid[CellIndex(x, y, c)];
          v = Channel(cell.r) + Channel(cell.g) * 256 + Channel(cell.b) * 65536;
        }
        if (!started && v == 0) {
          // Only leading zeros are folded: cells 0, 0, 5, 0 start the line with skip 2, then 5 and
          // 0.
          zeros++;
          continue;
        }
        started = true;
        line += ' ';
        line += std::to_string(v);
      }
      if (!started)
        text += "skip 256";
      else if (zeros > 0)
        text += "skip " + std::to_string(zeros) + " " + line;
      else
        text += line;
      text += "\r\n";
    }
  }
  const std::string path = M_WritableFileName(name);
  std::string reason;
  if (!M_ReplaceFile(path, text.data(), int32_t(text.size()), reason)) {
    I_Warning("vox_exportlightmap: Can not write %s: %s\r\n", path, reason);
    return false;
  }
  return true;
}

void Cmd_vox_exportlightmap(const std::string& parm1, const std::string&) {
  const std::string name = TrimText(parm1);
  if (name.empty()) {
    PrintText("Please specify the output filename\r\n");
    return;
  }
  glh_ExportLightmap(name);
}
