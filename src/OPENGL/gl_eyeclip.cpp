#include "OPENGL/gl_eyeclip.h"

#include <algorithm>
#include <cmath>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"

namespace {

// depth = a x + b y + c z + d; points at cut and more are kept. Outside a
// frame there is no plane, and nothing is cut.
double pa = 0, pb = 0, pc = 0, pd = 1;
double cut = 0;

double Depth(const gleyevertex_t& v, float lift) { return pa * v.x + pb * (double(v.y) + lift) + pc * v.z + pd; }

void Emit(const gleyevertex_t& v) {
  gl.TexCoord2f(v.s, v.t);
  gl.Vertex3f(v.x, v.y, v.z);
}

gleyevertex_t Between(const gleyevertex_t& p, const gleyevertex_t& q, double f) {
  const auto mix = [f](float a, float b) { return float(a + f * (double(b) - a)); };
  return {mix(p.s, q.s), mix(p.t, q.t), mix(p.x, q.x), mix(p.y, q.y), mix(p.z, q.z)};
}

// The part of a convex polygon in front of the cut; out holds n + 1.
int32_t Cut(const gleyevertex_t* v, int32_t n, float lift, gleyevertex_t* out) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; i++) {
    const gleyevertex_t& p = v[i];
    const gleyevertex_t& q = v[(i + 1) % n];
    const double dp = Depth(p, lift) - cut, dq = Depth(q, lift) - cut;
    if (dp >= 0) out[m++] = p;
    if ((dp >= 0) != (dq >= 0)) out[m++] = Between(p, q, dp / (dp - dq));
  }
  return m;
}

bool AllBefore(const gleyevertex_t* v, int32_t n, float lift) {
  for (int32_t i = 0; i < n; i++)
    if (Depth(v[i], lift) < cut) return false;
  return true;
}

}  // namespace

void glh_SetEyePlane(const glcamera_t& camera, double nearclip) {
  // The modelview turns by the yaw about y, then by the pitch about x (the
  // roll about the view axis leaves the depth alone); the eye looks down
  // its -z.
  const double r = M_PI / 180;
  const double cp = std::cos(camera.pitch * r), sp = std::sin(camera.pitch * r);
  const double cy = std::cos(camera.yaw * r), sy = std::sin(camera.yaw * r);
  pa = cp * sy, pb = -sp, pc = -cp * cy;
  pd = -(pa * camera.x + pb * camera.y + pc * camera.z);
  cut = std::max(nearclip / 2, 1.0e-4);
}

void glh_ClearEyePlane() {
  pa = pb = pc = 0;
  pd = 1;
  cut = 0;
}

float glh_EyeDepth(float x, float y, float z) { return float(Depth({0, 0, x, y, z}, 0)); }

bool glh_BeforeEyeCut(float x, float y, float z) { return Depth({0, 0, x, y, z}, 0) >= cut; }

void glh_DrawEyeFan(const gleyevertex_t* v, int32_t n, float lift) {
  if (n < 3) return;
  if (AllBefore(v, n, lift)) {
    gl.Begin(GL_TRIANGLE_FAN);
    for (int32_t i = 0; i < n; i++) Emit(v[i]);
    gl.End();
    return;
  }
  // A long fan is cut in fans of at most MAXEYEFAN vertices that share its
  // first one.
  gleyevertex_t in[MAXEYEFAN], out[MAXEYEFAN + 1];
  in[0] = v[0];
  for (int32_t next = 1; next + 1 < n; next += MAXEYEFAN - 2) {
    const int32_t count = std::min(MAXEYEFAN - 1, n - next);
    std::copy(v + next, v + next + count, in + 1);
    const int32_t m = Cut(in, count + 1, lift, out);
    if (m < 3) continue;
    gl.Begin(GL_TRIANGLE_FAN);
    for (int32_t i = 0; i < m; i++) Emit(out[i]);
    gl.End();
  }
}

void glh_DrawEyeStrip(const gleyevertex_t* v, int32_t n, float lift) {
  if (n < 3) return;
  if (AllBefore(v, n, lift)) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int32_t i = 0; i < n; i++) Emit(v[i]);
    gl.End();
    return;
  }
  gl.Begin(GL_TRIANGLES);
  for (int32_t i = 0; i + 2 < n; i++) {
    const gleyevertex_t tri[3] = {v[i], v[i + 1], v[i + 2]};
    gleyevertex_t out[4];
    const int32_t m = Cut(tri, 3, lift, out);
    for (int32_t k = 1; k + 1 < m; k++) {
      Emit(out[0]);
      Emit(out[k]);
      Emit(out[k + 1]);
    }
  }
  gl.End();
}
