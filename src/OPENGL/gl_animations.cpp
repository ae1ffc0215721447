/*
 * Keeps two lookup tables that say which texture or flat number to draw in place of another. Play
 * writes them through the two hooks registered here, and the drawing code reads them through the
 * translation getters. The tables start empty and grow only as far as the highest number set.
 */
#include "OPENGL/gl_animations.h"

#include <vector>

#include "OPENGL/gl_data.h"
#include "play/p_rendererhooks.h"

namespace {

// By number; a number past the end is drawn as itself.
std::vector<int32_t> texturetranslation, flattranslation;

int32_t Shown(const std::vector<int32_t>& table, int32_t n) {
  return n >= 0 && size_t(n) < table.size() ? table[size_t(n)] : n;
}

// Numbers outside the table of names are ignored.
void Set(std::vector<int32_t>& table, int32_t n, int32_t shown, int32_t count) {
  if (n < 0 || n >= count || shown < 0 || shown >= count) return;
  while (table.size() <= size_t(n)) table.push_back(int32_t(table.size()));
  // The gap was filled with each number's own value: setting 5 in an empty table leaves 0 to 4
  // drawn as themselves.
  table[size_t(n)] = shown;
}

}  // namespace

void GL_RegisterPlayHooks() {
  rendererhooks_t hooks;
  hooks.R_SetTextureTranslation = [](int32_t texture, int32_t shown) {
    Set(texturetranslation, texture, shown, glbuild::numtextures > 0 ? glbuild::numtextures : P_DefaultTextureCount());
  };
  hooks.R_SetFlatTranslation = [](int32_t flat, int32_t shown) {
    Set(flattranslation, flat, shown, glbuild::numflats > 0 ? glbuild::numflats : P_DefaultFlatCount());
  };
  P_SetRendererHooks(hooks);
}

int32_t GL_TextureTranslation(int32_t texture) { return Shown(texturetranslation, texture); }
int32_t GL_FlatTranslation(int32_t flat) { return Shown(flattranslation, flat); }

void GL_ResetTranslations() {
  texturetranslation.clear();
  flattranslation.clear();
}
