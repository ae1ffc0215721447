/*
 * Vector helpers on plain float arrays: each computes in long double and rounds to float at fixed
 * points, so regrouping an expression can change the last bits of a result. The normalizing
 * functions work in place and return the old length.
 */
#include "Base/m_vectors.h"

#include <cmath>

using ext = long double;

void Vec3CrossProduct(const float* a, const float* b, float* out) {
  // Held in locals until all three are done, so out may be a or b.
  const float x = float(ext(a[1]) * b[2] - ext(a[2]) * b[1]);
  const float y = float(ext(a[2]) * b[0] - ext(a[0]) * b[2]);
  const float z = float(ext(a[0]) * b[1] - ext(a[1]) * b[0]);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float Vec3Length(const float* v) {
  const float sum = float(ext(v[0]) * v[0] + ext(v[1]) * v[1] + ext(v[2]) * v[2]);
  return float(std::sqrt(ext(sum)));
}

float Vec3Normalize(float* v) {
  const float len = Vec3Length(v);
  // A zero vector stays as it is, which avoids dividing by zero.
  if (len > 0) {
    const float ilen = float(1 / ext(len));
    for (int i = 0; i < 3; i++) v[i] = float(ext(v[i]) * ilen);
  }
  return len;
}

float Vec2Dot(const float* a, const float* b) {
  return float(ext(a[0]) * b[0] + ext(a[1]) * b[1]);
}

void Vec2Subtract(const float* a, const float* b, float* out) {
  out[0] = float(ext(a[0]) - b[0]);
  out[1] = float(ext(a[1]) - b[1]);
}

void Vec2Scale(const float* v, float s, float* out) {
  out[0] = float(ext(v[0]) * s);
  out[1] = float(ext(v[1]) * s);
}

float Vec2Length(const float* v) {
  const float sum = float(ext(v[0]) * v[0] + ext(v[1]) * v[1]);
  return float(std::sqrt(ext(sum)));
}

float Vec2Normalize(float* v) {
  const float len = Vec2Length(v);
  if (len > 0) {
    const float ilen = float(1 / ext(len));
    v[0] = float(ext(v[0]) * ilen);
    v[1] = float(ext(v[1]) * ilen);
  }
  return len;
}

void Vec2ReflectOnLine(const float* velocity, const float* linedir, float* out) {
  float n[2] = {-linedir[1], linedir[0]};
  // For line (1, 0) n is (0, 1); velocity (3, -4) gives d2 = -8 and r = (3, 4), which keeps the
  // speed of 5.
  Vec2Normalize(n);
  const float speed = Vec2Length(velocity);
  const float d2 = float(2 * ext(Vec2Dot(velocity, n)));
  float r[2] = {float(ext(velocity[0]) - ext(d2) * n[0]),
                float(ext(velocity[1]) - ext(d2) * n[1])};
  Vec2Normalize(r);
  Vec2Scale(r, speed, out);
}
