// Small float vector helpers. Arithmetic runs in extended precision and the
// results are stored as 32-bit floats.
#pragma once

using vec2_t = float[2];
using vec3_t = float[3];

void Vec3CrossProduct(const float* a, const float* b, float* out);
// sqrt of the sum of squares, the sum rounded to 32 bits before the root.
float Vec3Length(const float* v);
// Scales v to length 1 when its length is above 0; returns the old length.
float Vec3Normalize(float* v);

float Vec2Dot(const float* a, const float* b);
// out = a - b.
void Vec2Subtract(const float* a, const float* b, float* out);
void Vec2Scale(const float* v, float s, float* out);
float Vec2Length(const float* v);
float Vec2Normalize(float* v);

// Reflects velocity on a line of direction linedir: with n the unit normal
// (-dy, dx), out = velocity - 2 (velocity . n) n, then scaled to the length
// of velocity so that the speed stays the same up to rounding.
void Vec2ReflectOnLine(const float* velocity, const float* linedir, float* out);
