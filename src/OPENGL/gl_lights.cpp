/*
 * Collects the lights of a frame in one growable array, sorts them by distance and draws them as
 * coronas; it also builds the falloff table and the texture made from it. Each added light gets a
 * key from glcamera at that moment, so the camera must be set before lights are added.
 * glh_DrawCoronas walks the array from its end and needs glh_SortLights to have run. Entries point
 * to light definitions or shadow records and do not copy them, so those must outlive the list. The
 * texture is built on first bind and kept until it is freed.
 */
#include "OPENGL/gl_lights.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_units.h"
#include "actordef/info_h.h"
#include "play/p_mobj_h.h"
#include "renderer/r_dynamiclights.h"

glvislight_t* glvislights = nullptr;
int32_t numglvislights = 0;

namespace {

int32_t glvislightcapacity = 0;
lightdef_t shadowlights[NUMSHADOWLIGHTS];
// The light texture's record, outside the texture manager's tables.
gltexture_t* lighttexture = nullptr;

// Grows the array by 32 entries when it is full; the first call allocates, since realloc of null
// acts as malloc. The array may move, so no pointer or reference into glvislights survives an
// append.
void Append(const lightdef_t* light, float key, float x, float y, float z) {
  if (numglvislights >= glvislightcapacity) {
    const int32_t grown = numglvislights + 32;
    auto* list = static_cast<glvislight_t*>(std::realloc(glvislights, sizeof(glvislight_t) * size_t(grown)));
    if (!list) I_Error("glh_AddVisibleLight(): out of memory for %d lights", grown);
    glvislights = list;
    glvislightcapacity = grown;
  }
  glvislights[numglvislights++] = glvislight_t{light, key, x, y, z};
}

// Squared distances sort in the same order as distances, so no square root is needed.
float CameraDistance2(float x, float y, float z) {
  const float dx = glcamera.x - x, dy = glcamera.y - y, dz = glcamera.z - z;
  return dx * dx + dy * dy + dz * dz;
}

bool SameLight(const glvislight_t& a, const glvislight_t& b) {
  return a.light == b.light && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Quicksort in place. The scans stop at keys equal to the pivot, which keeps them inside the
// range. The left part is sorted by recursion, the right part by the outer loop. Lights with equal
// keys may change places.
void SortRange(int32_t first, int32_t last) {
  while (first < last) {
    int32_t i = first, j = last;
    const float pivot = glvislights[(first + last) / 2].key;
    do {
      while (glvislights[i].key < pivot) i++;
      while (glvislights[j].key > pivot) j--;
      if (i <= j) {
        const glvislight_t t = glvislights[i];
        glvislights[i] = glvislights[j];
        glvislights[j] = t;
        i++;
        j--;
      }
    } while (i <= j);
    if (first < j) SortRange(first, j);
    first = i;
  }
}

}  // namespace

// Keeps the memory and its capacity, so the next frame refills the same array.
void glh_ClearVisibleLights() { numglvislights = 0; }

void glh_FreeVisibleLights() {
  std::free(glvislights);
  glvislights = nullptr;
  numglvislights = 0;
  glvislightcapacity = 0;
}

void glh_AddVisibleLight(const lightdef_t* light, float x, float y, float z) {
  Append(light, CameraDistance2(x, y, z), x, y, z);
}

// Each list entry pairs an owner type (x) with a light number (y). The light's offset is added
// along the GL axes and is not turned with the thing.
void glh_AddThingLights(const glsprite_t* sp) {
  const T2DNumberList* list = sp->lights;
  if (!list || !sp->mo) return;
  for (int32_t i = 0; i < list->Count(); i++) {
    const point2d_t pair = list->Get(i);
    // Lights bound without an owner ("object -1") light every thing of
    // the state, as in the software program.
    if (pair.x != sp->mo->type && pair.x != -1) continue;
    const lightdef_t* d = R_CalcDynamicLight(pair.y);
    if (!d) continue;
    glh_AddVisibleLight(d, sp->x + d->offset[0], sp->y + d->offset[1], sp->z + d->offset[2]);
  }
}

void glh_AddShadow(const glsprite_t* sp) {
  const mobj_t* mo = sp->mo;
  if (!mo) return;
  // The fixed-point radius becomes whole map units: 20 * FRACUNIT gives 20, which picks record 1,
  // 32 map units or 0.25 GL units in size. A thing without info gets the smallest record.
  const int32_t radius = mo->info ? mo->info->radius / FRACUNIT : 0;
  // The key measures to the sprite's own height while the stored position lies on the floor, so
  // the key is not the distance to the stored point.
  Append(glh_GetShadowLight(radius), CameraDistance2(sp->x, sp->y, sp->z), sp->x, GL_UnitsY(mo->floorz), sp->z);
}

void glh_SortLights() {
  if (numglvislights >= 1) SortRange(0, numglvislights - 1);
}

// Relies on the state set by glh_DrawCoronas. With additive blending the black rim adds nothing,
// so the disc fades from a fifth of the light's colour at the centre to no change at its edge.
void glh_DrawCorona(const glvislight_t& rec) {
  const float r = rec.light->size;
  gl.PushMatrix();
  gl.Translatef(rec.x, rec.y, rec.z);
  gl.Rotatef(glcamera.inverseyaw, 0, 1, 0);
  gl.Begin(GL_TRIANGLE_FAN);
  gl.Color4f(0.2f * rec.light->color[0], 0.2f * rec.light->color[1], 0.2f * rec.light->color[2], 0.1f);
  gl.Vertex3f(0, 0, 0.05f);
  gl.Color4f(0, 0, 0, 0.1f);
  // Seventeen points in steps of 22.5 degrees: the last, at 360 degrees, repeats the first and
  // closes the disc.
  for (int32_t i = 0; i <= 16; i++) {
    const double a = double(i) * 22.5 * M_PI / 180.0;
    gl.Vertex3f(float(r * std::cos(a)), float(r * std::sin(a)), 0.05f);
  }
  gl.End();
  gl.PopMatrix();
}

void glh_DrawCoronas() {
  if (!uselightboost || numglvislights == 0) return;
  gl.MatrixMode(GL_MODELVIEW);
  // Without depth writes a disc cannot hide what is drawn after it.
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_ALPHA_TEST);
  gl.BlendFunc(GL_ONE, GL_ONE);
  // Comparing with the last drawn light relies on the sort, which brings equal keys together. The
  // empty start value has a null light and so matches no real entry.
  glvislight_t last{};
  for (int32_t i = numglvislights - 1; i >= 0; i--) {
    const glvislight_t& rec = glvislights[i];
    if (SameLight(rec, last)) continue;
    glh_DrawCorona(rec);
    last = rec;
  }
  // Sets fixed values, not the ones found on entry: callers get this state back whatever they had
  // before.
  gl.DepthMask(GL_TRUE);
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_ALPHA_TEST);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- Shadow lights -------------------------------------------------------

void glh_InitShadowLights() {
  for (int32_t i = 0; i < NUMSHADOWLIGHTS; i++) {
    lightdef_t& s = shadowlights[i];
    s = lightdef_t{};
    s.size = s.size1 = s.size2 = float((i + 1) * 16) / 128.0f;
  }
}

void glh_ShutDownShadowLights() {}

// Clamping keeps the index valid for any radius: 40 gives record 2, and 300 gives 18, cut to 15.
const lightdef_t* glh_GetShadowLight(int32_t radius) {
  int32_t index = radius / 16;
  if (index < 0) index = 0;
  if (index > NUMSHADOWLIGHTS - 1) index = NUMSHADOWLIGHTS - 1;
  return &shadowlights[index];
}

// Tells by address, so a copy of a shadow record does not count as one.
bool glh_IsShadowLight(const lightdef_t* light) {
  return light >= &shadowlights[0] && light < &shadowlights[NUMSHADOWLIGHTS];
}

// ---- Light-boost table and light texture ---------------------------------

namespace glbuild {

int32_t* lightboosttable = nullptr;
int32_t lightboostfirstcolumn[GLLIGHTBOOSTSIZE];
int32_t lightboostcolumns[GLLIGHTBOOSTSIZE];

void R_InitLightBoostTable() {
  constexpr int32_t N = GLLIGHTBOOSTSIZE;
  // A rebuild reuses the memory and only rewrites the values, so the table's address stays the
  // same until shutdown.
  if (!lightboosttable) {
    lightboosttable = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * N * N));
    if (!lightboosttable) I_Error("R_InitLightBoostTable(): out of memory");
  }
  for (int32_t i = 0; i < N; i++) {
    lightboostfirstcolumn[i] = 0x7FFFFFFF;
    lightboostcolumns[i] = 0;
    for (int32_t j = 0; j < N; j++) {
      const double d = std::sqrt(double((i - 128) * (i - 128) + (j - 128) * (j - 128)));
      int32_t& e = lightboosttable[i * N + j];
      if (d > 128.0) {
        e = 0x10000;
        continue;
      }
      lightboostcolumns[i]++;
      if (j < lightboostfirstcolumn[i]) lightboostfirstcolumn[i] = j;
      // At distance 10, v is 20 and the entry is 235 * 192 + 0x10000 = 110656. Near the rim 2d can
      // round to 256, which is cut to zero brightness but still counts as a lit column.
      const int32_t v = int32_t(std::nearbyint(2.0 * d));
      e = (v > 255 ? 0 : 255 - v) * 192 + 0x10000;
    }
  }
}

void R_ShutDownLightBoost() {
  std::free(lightboosttable);
  lightboosttable = nullptr;
}

void Cmd_lightboostfactor(const std::string& parm, const std::string&) {
  R_LightBoostFactorCommand(parm, R_InitLightBoostTable);
}

void R_RegisterLightBoostCommand() { C_AddCmd("lightboostfactor", Cmd_lightboostfactor); }

void R_InitDynamicLights() {
  lightdefunitdivisor = 128.0f;
  R_ClearDynamicLightDefinitions();
  PrintText("SC_ParceDynamicLights: Parsing LIGHTDEF lumps.\r\n");
  R_LoadDynamicLightDefinitions();
}

// The visible lights point into the definitions, so both are released together.
void R_DynamicLightsDone() {
  R_FreeDynamicLightDefinitions();
  glh_FreeVisibleLights();
}

}  // namespace glbuild

void glh_BindLightTexture() {
  glh_ResetBoundTexture();
  if (lighttexture) {
    gl.BindTexture(GL_TEXTURE_2D, lighttexture->names[GLTEX_PLAIN]);
    return;
  }
  constexpr int32_t N = glbuild::GLLIGHTBOOSTSIZE;
  lighttexture = new gltexture_t();
  gltexture_t& r = *lighttexture;
  r.usedwidth = r.pow2width = r.realwidth = r.bufferwidth = N;
  r.usedheight = r.pow2height = r.realheight = r.bufferheight = N;
  r.buffersize = N * N * 4;
  r.heightfraction = 1.0f;
  r.kind = GLTEX_LIGHT;
  r.mipmap = glh_MipmapsOn() ? 1 : 0;
  gl.GenTextures(1, &r.names[GLTEX_PLAIN]);
  gl.BindTexture(GL_TEXTURE_2D, r.names[GLTEX_PLAIN]);
  // The table may not exist yet, or may have been freed, when the texture is first needed.
  if (!glbuild::lightboosttable) glbuild::R_InitLightBoostTable();
  auto* texels = static_cast<uint8_t*>(std::malloc(size_t(r.buffersize)));
  if (!texels) I_Error("glh_BindLightTexture(): out of memory");
  for (int32_t k = 0; k < N * N; k++) {
    // Takes bits 8 to 15, which drops the 0x10000 base: 110656 gives 176, the centre gives 191 and
    // entries outside the disc give 0. The same byte fills all four channels, so alpha follows
    // brightness.
    const uint8_t g = uint8_t((uint32_t(glbuild::lightboosttable[k]) >> 8) & 0xFF);
    std::memset(texels + size_t(k) * 4, g, 4);
  }
  const GLint filter = GLint(glh_TextureFilter());
  if (r.mipmap) {
    gl.gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(glh_texformat), N, N, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(glh_MipmapFilter()));
    if (gl_texture_filter_anisotropic) gl.TexParameterf(GL_TEXTURE_2D, 0x84FE /* max anisotropy */, 2.0f);
  } else {
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glh_texformat), N, N, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Without mipmap levels the minifying filter must not be a mipmap one, or GL treats the
    // texture as incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  }
  std::free(texels);
  gl.BindTexture(GL_TEXTURE_2D, r.names[GLTEX_PLAIN]);
}

void glh_SetLightTextureDraw(float red, float green, float blue) {
  glh_BindLightTexture();
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.AlphaFunc(GL_GEQUAL, 0.01f);
  gl.Color4f(red, green, blue, 0.5f);
}

void glh_FreeLightTexture() {
  if (!lighttexture) return;
  // The function pointer is tested because this can run when GL's entry points are not loaded; the
  // record is deleted either way.
  if (lighttexture->names[GLTEX_PLAIN] && gl.DeleteTextures) gl.DeleteTextures(1, &lighttexture->names[GLTEX_PLAIN]);
  delete lighttexture;
  lighttexture = nullptr;
}

GLuint glh_LightTextureName() { return lighttexture ? lighttexture->names[GLTEX_PLAIN] : 0; }
const gltexture_t* glh_LightTexture() { return lighttexture; }
