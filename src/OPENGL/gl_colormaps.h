// Custom colormaps of the OpenGL program: the lumps between C_START and
// C_END, each kept with its light rows and, in place of the software
// renderer's colour cube, a fog colour and density that the scene's fog uses
// for views inside a sector with that colormap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct glcustomcolormap_t {
  // The lump's light rows of 256 palette indexes, at least 32 (a shorter
  // lump's last row repeats); 0 bytes become the palette's nearest black.
  std::vector<uint8_t> colormap;
  int32_t levelcount = 0;
  int32_t lump = -1;
  std::string name;  // upper case
  float fogred = 0, foggreen = 0, fogblue = 0;  // normalised tint, 0..1
  float fogdensity = 0;                         // 5.0 to 11.0; 6.0 black
  uint32_t level0colors[256] = {};              // 0x00RRGGBB of row 0
  // The rows by light level and distance, and by light level and scale
  // (R_UpdateCustomColormapLightTables); builtwidth is the view width the
  // scale rows were made for, 0 before.
  const uint8_t* zlight[16][128] = {};
  const uint8_t* scalelight[16][48] = {};
  int32_t builtwidth = 0;
};

// The fog of a colormap from the colours of its first light row: each
// cell of a 32 x 32 x 32 grid of colours (8i, 8j, 8k) goes to its nearest
// row-0 colour; the averages of output / input per channel give the
// shares, and the density grows with every share below 1.
void glh_ColormapFog(const uint32_t level0colors[256], float& red, float& green, float& blue, float& density);

// One colormap from its lump's bytes; false (with the reason) for a lump
// of less than one light row.
bool glh_ReadCustomColormap(const uint8_t* bytes, int32_t size, const uint32_t palette[256], uint8_t nearestblack,
                            glcustomcolormap_t& out, std::string& fault);

namespace glbuild {

// Loads every custom colormap of the lump directory (a later lump of a
// name replaces the earlier one); a lump under 256 bytes is left out with
// a warning that names it.
void R_InitCustomColormaps();
void R_ShutDownCustomColormaps();
int32_t R_NumCustomColormaps();
const glcustomcolormap_t* R_GetCustomColormap(int32_t cm);
// The index of the colormap of that name (upper-cased, up to 8
// characters), -1 when none.
int32_t R_CustomColormapForName(std::string_view name);
// The name of colormap cm ("" outside the list).
std::string R_CustomColormapName(int32_t cm);
// Builds the distance and scale rows of the view's colormap (glviewcolormap)
// when they are missing or were made for another view width.
void R_UpdateCustomColormapLightTables();

}  // namespace glbuild

// The fog of colormap cm as red, green, blue and density; false outside the
// list.
bool glh_CustomColormapFog(int32_t cm, float fog[4]);

// The custom colormap of the frame's view (-1 none), chosen by the frame
// set-up; the scene's fog takes its colour and density.
extern int32_t glviewcolormap;
struct player_t;
namespace glbuild {
// The frame set-up's choice of glviewcolormap for the view player: the
// colormap of the height-transfer sector's part that holds the view height,
// "WATERMAP" in an under-water sector, none (-1) otherwise or for a number
// past the loaded colormaps.
void R_SelectViewColormap(player_t* player);
}  // namespace glbuild
// Registers the view's colormap fog with the scene, the colormaps' names
// and look-up with play and the texture names, and their light tables with
// the view set-up.
void GL_RegisterColormapFog();
