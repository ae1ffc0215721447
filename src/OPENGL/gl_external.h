// External images in the OpenGL program's textures: a picture of a wall
// texture, flat, patch or sprite is replaced by an image file of the same
// name (PNG, JPEG, TGA, PCX, BMP and the other kinds the image readers
// know) from the packs' TEXTURES folder; model skins are loaded as GL
// textures of their own. Main thread only, with the context current.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <string_view>

struct gltexture_t;
class TTexture;

// Replaces the record's picture (phase -1: the plain picture, else the
// flat's ripple phase) by the external image of the name; true when the
// texture has been uploaded from it. The record's sizes, offsets and kind
// stay those of the lump picture.
bool glh_UploadExternalReplacement(gltexture_t* record, std::string_view name, int32_t phase);
// The image of the name as a new GL texture (resampled to powers of two),
// left bound; 0 when no image is found.
GLuint glh_LoadExternalTextureByName(std::string_view name, bool applykeycolors, GLint wrap);

// The image's size at the record's used size: the magnification factor for
// an image height against the used height, doubled while below the ratio
// and the maximum size, halved while f x used size exceeds the maximum.
int32_t glh_ExternalMagnification(int32_t imageheight, int32_t usedwidth, int32_t usedheight, int32_t maxsize);

// Pixel operations on images (converted to 4 bytes a pixel, alpha in the
// high byte): every alpha set to the value; opaque with pure black made
// (1, 1, 1); key-coloured pixels cleared.
void TTexture_SetAlpha(TTexture& image, uint8_t value);
void TTexture_MakeOpaque(TTexture& image);
void TTexture_ClearKeyColors(TTexture& image);

// Forgets the names whose image could not be used (the free events).
void glh_ForgetExternalFailures();
