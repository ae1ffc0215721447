// The OpenGL program's one table of OpenGL and GLU entry points.
//
// Every GL call of GLZorv3D goes through the table `gl`: write `gl.Begin(GL_QUADS)`
// where a GL program writes glBegin(GL_QUADS); the member is the GL name
// without its "gl" prefix (GLU entries keep theirs: `gl.gluPerspective`).
// Nothing in the program calls a GL library function directly, and the
// program does not link libGL: the table is filled by name at run time.
//
// Three back ends fill the table:
//  - the driver: GL_LoadEntryPoints(getter) with a resolver of names (the
//    platform layer's I_GLGetProcAddress in the program); it reports the
//    required names it could not find. Called once before the context is
//    current for the GL 1.1 and GLU entries and again once it is current
//    (GL_LoadExtensionEntryPoints) for the later and extension entries,
//    which may stay empty: test `gl.ActiveTextureARB != nullptr` and the like;
//  - the recorder: GL_UseRecorder(rec) sends every call to a glrecorder_t,
//    which keeps each call with its arguments and, for the calls tests look
//    at, the state they make: texture binds, uploads with the texture, level
//    and row range, Begin/End pairs, every vertex with the texture coordinate,
//    colour, texture and primitive in force, and Enable/Disable changes. It
//    answers queries (strings, limits, names of new textures and lists) from
//    its own fields, so the renderer can start on it with no context;
//  - the null driver: GL_UseNullDriver() makes every call do nothing but
//    hand out new texture and list names and the recorder's default limits;
//    for CPU benchmarks of the renderer.
//
// A test typically does:
//   glrecorder_t rec;
//   GL_UseRecorder(rec);
//   ... code under test ...
//   EXPECT_EQ(rec.Count("Begin"), rec.Count("End"));
//   EXPECT_EQ(rec.vertices[0].texture, name);
//   GL_UseNullDriver();   // or leave it: the next GL_UseRecorder replaces it
// The recorder must outlive its use; GL_UseNullDriver() or another back end
// detaches it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// X-list of the entry points: GLENTRY(kind, result, name, parameters).
// kind: core (GL 1.1, required), glu (GLU, required), ext (later versions or
// extensions, optional, resolved once the context is current).
#define ZORV_GL_ENTRIES(GLENTRY)                                                                   \
  GLENTRY(core, const GLubyte*, GetString, (GLenum name))                                         \
  GLENTRY(core, void, GetIntegerv, (GLenum pname, GLint * params))                                 \
  GLENTRY(core, void, GetFloatv, (GLenum pname, GLfloat * params))                                 \
  GLENTRY(core, void, GetBooleanv, (GLenum pname, GLboolean * params))                             \
  GLENTRY(core, GLenum, GetError, (void))                                                          \
  GLENTRY(core, void, Enable, (GLenum cap))                                                        \
  GLENTRY(core, void, Disable, (GLenum cap))                                                       \
  GLENTRY(core, GLboolean, IsEnabled, (GLenum cap))                                                \
  GLENTRY(core, void, Hint, (GLenum target, GLenum mode))                                          \
  GLENTRY(core, void, Finish, (void))                                                              \
  GLENTRY(core, void, Flush, (void))                                                               \
  GLENTRY(core, void, Clear, (GLbitfield mask))                                                    \
  GLENTRY(core, void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a))                \
  GLENTRY(core, void, ClearDepth, (GLclampd depth))                                                \
  GLENTRY(core, void, ClearStencil, (GLint s))                                                     \
  GLENTRY(core, void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))                 \
  GLENTRY(core, void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                  \
  GLENTRY(core, void, DrawBuffer, (GLenum mode))                                                   \
  GLENTRY(core, void, ReadBuffer, (GLenum mode))                                                   \
  GLENTRY(core, void, ReadPixels,                                                                  \
          (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)) \
  GLENTRY(core, void, PixelStorei, (GLenum pname, GLint param))                                    \
  GLENTRY(core, void, DrawPixels,                                                                  \
          (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels))       \
  GLENTRY(core, void, RasterPos2i, (GLint x, GLint y))                                             \
  GLENTRY(core, void, ShadeModel, (GLenum mode))                                                   \
  GLENTRY(core, void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                 \
  GLENTRY(core, void, AlphaFunc, (GLenum func, GLclampf ref))                                      \
  GLENTRY(core, void, DepthFunc, (GLenum func))                                                    \
  GLENTRY(core, void, DepthMask, (GLboolean flag))                                                 \
  GLENTRY(core, void, DepthRange, (GLclampd znear, GLclampd zfar))                                 \
  GLENTRY(core, void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))             \
  GLENTRY(core, void, StencilFunc, (GLenum func, GLint ref, GLuint mask))                          \
  GLENTRY(core, void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass))                        \
  GLENTRY(core, void, StencilMask, (GLuint mask))                                                  \
  GLENTRY(core, void, CullFace, (GLenum mode))                                                     \
  GLENTRY(core, void, FrontFace, (GLenum mode))                                                    \
  GLENTRY(core, void, PolygonMode, (GLenum face, GLenum mode))                                     \
  GLENTRY(core, void, PolygonOffset, (GLfloat factor, GLfloat units))                              \
  GLENTRY(core, void, LineWidth, (GLfloat width))                                                  \
  GLENTRY(core, void, PointSize, (GLfloat size))                                                   \
  GLENTRY(core, void, PushAttrib, (GLbitfield mask))                                               \
  GLENTRY(core, void, PopAttrib, (void))                                                           \
  GLENTRY(core, void, Fogi, (GLenum pname, GLint param))                                           \
  GLENTRY(core, void, Fogf, (GLenum pname, GLfloat param))                                         \
  GLENTRY(core, void, Fogfv, (GLenum pname, const GLfloat* params))                                \
  GLENTRY(core, void, MatrixMode, (GLenum mode))                                                   \
  GLENTRY(core, void, LoadIdentity, (void))                                                        \
  GLENTRY(core, void, LoadMatrixf, (const GLfloat* m))                                             \
  GLENTRY(core, void, MultMatrixf, (const GLfloat* m))                                             \
  GLENTRY(core, void, MultMatrixd, (const GLdouble* m))                                            \
  GLENTRY(core, void, PushMatrix, (void))                                                          \
  GLENTRY(core, void, PopMatrix, (void))                                                           \
  GLENTRY(core, void, Translatef, (GLfloat x, GLfloat y, GLfloat z))                               \
  GLENTRY(core, void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z))                   \
  GLENTRY(core, void, Scalef, (GLfloat x, GLfloat y, GLfloat z))                                   \
  GLENTRY(core, void, Ortho,                                                                       \
          (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble znear, GLdouble zfar)) \
  GLENTRY(core, void, Frustum,                                                                     \
          (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble znear, GLdouble zfar)) \
  GLENTRY(core, void, Begin, (GLenum mode))                                                        \
  GLENTRY(core, void, End, (void))                                                                 \
  GLENTRY(core, void, Vertex2f, (GLfloat x, GLfloat y))                                            \
  GLENTRY(core, void, Vertex2i, (GLint x, GLint y))                                                \
  GLENTRY(core, void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z))                                 \
  GLENTRY(core, void, Vertex3fv, (const GLfloat* v))                                               \
  GLENTRY(core, void, TexCoord2f, (GLfloat s, GLfloat t))                                          \
  GLENTRY(core, void, TexCoord2fv, (const GLfloat* v))                                             \
  GLENTRY(core, void, TexCoord3f, (GLfloat s, GLfloat t, GLfloat r))                               \
  GLENTRY(core, void, Normal3f, (GLfloat x, GLfloat y, GLfloat z))                                 \
  GLENTRY(core, void, Color3f, (GLfloat r, GLfloat g, GLfloat b))                                  \
  GLENTRY(core, void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                       \
  GLENTRY(core, void, Color4fv, (const GLfloat* v))                                                \
  GLENTRY(core, void, Color3ub, (GLubyte r, GLubyte g, GLubyte b))                                 \
  GLENTRY(core, void, Color4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a))                      \
  GLENTRY(core, void, GenTextures, (GLsizei n, GLuint * textures))                                 \
  GLENTRY(core, void, DeleteTextures, (GLsizei n, const GLuint* textures))                         \
  GLENTRY(core, void, BindTexture, (GLenum target, GLuint texture))                                \
  GLENTRY(core, GLboolean, IsTexture, (GLuint texture))                                            \
  GLENTRY(core, void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint * params)) \
  GLENTRY(core, void, TexImage2D,                                                                  \
          (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,        \
           GLint border, GLenum format, GLenum type, const GLvoid* pixels))                        \
  GLENTRY(core, void, TexSubImage2D,                                                               \
          (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, \
           GLenum format, GLenum type, const GLvoid* pixels))                                      \
  GLENTRY(core, void, CopyTexImage2D,                                                              \
          (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,     \
           GLsizei height, GLint border))                                                          \
  GLENTRY(core, void, CopyTexSubImage2D,                                                           \
          (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,             \
           GLsizei width, GLsizei height))                                                         \
  GLENTRY(core, void, TexParameteri, (GLenum target, GLenum pname, GLint param))                   \
  GLENTRY(core, void, TexParameterf, (GLenum target, GLenum pname, GLfloat param))                 \
  GLENTRY(core, void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat* params))        \
  GLENTRY(core, void, TexEnvi, (GLenum target, GLenum pname, GLint param))                         \
  GLENTRY(core, void, TexEnvf, (GLenum target, GLenum pname, GLfloat param))                       \
  GLENTRY(core, void, TexEnvfv, (GLenum target, GLenum pname, const GLfloat* params))              \
  GLENTRY(core, void, TexGeni, (GLenum coord, GLenum pname, GLint param))                          \
  GLENTRY(core, void, TexGenfv, (GLenum coord, GLenum pname, const GLfloat* params))               \
  GLENTRY(core, GLuint, GenLists, (GLsizei range))                                                 \
  GLENTRY(core, void, NewList, (GLuint list, GLenum mode))                                         \
  GLENTRY(core, void, EndList, (void))                                                             \
  GLENTRY(core, void, CallList, (GLuint list))                                                     \
  GLENTRY(core, void, DeleteLists, (GLuint list, GLsizei range))                                   \
  GLENTRY(core, GLboolean, IsList, (GLuint list))                                                  \
  GLENTRY(core, void, EnableClientState, (GLenum array))                                           \
  GLENTRY(core, void, DisableClientState, (GLenum array))                                          \
  GLENTRY(core, void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr)) \
  GLENTRY(core, void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr)) \
  GLENTRY(core, void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr))  \
  GLENTRY(core, void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                       \
  GLENTRY(core, void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)) \
  GLENTRY(glu, void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble znear, GLdouble zfar)) \
  GLENTRY(glu, GLint, gluBuild2DMipmaps,                                                           \
          (GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type, \
           const void* data))                                                                      \
  GLENTRY(ext, void, TexImage3D,                                                                   \
          (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,        \
           GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels))         \
  GLENTRY(ext, void, TexSubImage3D,                                                                \
          (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, \
           GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels))       \
  GLENTRY(ext, void, ActiveTextureARB, (GLenum texture))                                           \
  GLENTRY(ext, void, ClientActiveTextureARB, (GLenum texture))                                     \
  GLENTRY(ext, void, MultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t))                    \
  GLENTRY(ext, void, MultiTexCoord3fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r))         \
  GLENTRY(ext, void, BlendEquation, (GLenum mode))

struct glfunctions_t {
#define ZORV_GL_MEMBER(kind, result, name, params) result(APIENTRY* name) params = nullptr;
  ZORV_GL_ENTRIES(ZORV_GL_MEMBER)
#undef ZORV_GL_MEMBER
};

// The table every GL call goes through. Empty until a back end fills it.
extern glfunctions_t gl;

enum class glbackend_t : uint8_t { none, driver, recorder, null };
// Which back end filled the table.
glbackend_t GL_Backend();

// Resolves an entry point by its full name ("glBegin", "gluPerspective").
using glgetproc_t = void* (*)(const char* name);

// Fills the GL 1.1 and GLU entries from the driver; clears the rest. Returns
// the names of the required entries that were not found (empty: success);
// then the table is not usable and the caller stops.
std::vector<std::string> GL_LoadEntryPoints(glgetproc_t getproc);
// With the context current: the later-version and extension entries, each
// under its name or its other names (glTexImage3DEXT, glBlendEquationEXT and
// the like). Missing ones stay null.
void GL_LoadExtensionEntryPoints(glgetproc_t getproc);

// One recorded call: the entry's name as in the table and its arguments as
// numbers (pointers as their addresses, enumerations as their values).
struct glreccall_t {
  std::string_view name;
  std::vector<double> args;
};

// One vertex between Begin and End, with the state in force.
struct glrecvertex_t {
  float x = 0, y = 0, z = 0;
  float s = 0, t = 0, r = 0;            // current texture coordinate (unit 0)
  float color[4] = {1, 1, 1, 1};        // current colour
  GLuint texture = 0;                   // texture bound to GL_TEXTURE_2D on the active unit
  GLenum mode = 0;                      // primitive of the enclosing Begin
  int32_t primitive = 0;                // number of the enclosing Begin, 0 first
};

// One texture upload (TexImage2D/3D or TexSubImage2D/3D).
struct glrecupload_t {
  GLenum target = 0;
  GLuint texture = 0;   // bound to target at the upload
  GLint level = 0;
  bool sub = false;     // TexSubImage
  GLint xoffset = 0, yoffset = 0, zoffset = 0;
  GLsizei width = 0, height = 0, depth = 1;
  GLenum format = 0, type = 0;
  GLint internalformat = 0;  // TexImage only
  // The rows written: yoffset .. yoffset + height - 1.
  int32_t FirstRow() const { return yoffset; }
  int32_t LastRow() const { return yoffset + height - 1; }
};

struct glrecstate_t {
  GLenum cap = 0;
  bool on = false;
};

struct glrecorder_t {
  // Every call in order.
  std::vector<glreccall_t> calls;
  std::vector<glrecvertex_t> vertices;
  std::vector<glrecupload_t> uploads;
  std::vector<glrecstate_t> statechanges;  // Enable and Disable in order
  std::vector<GLuint> binds;               // textures bound, in order (any target)
  int32_t begins = 0, ends = 0;
  int32_t errors = 0;                      // Begin inside Begin, End without Begin, vertex outside

  // What the recorder answers.
  std::string vendor = "Zorv3D recorder";
  std::string renderer = "recording back end";
  std::string version = "1.4";
  std::string extensions = "GL_ARB_multitexture GL_EXT_texture3D GL_EXT_texture_filter_anisotropic";
  GLint maxtexturesize = 4096;
  GLint max3dtexturesize = 256;

  // Number of calls of one entry ("Begin", "gluPerspective").
  int32_t Count(std::string_view name) const;
  // Calls of one entry, in order.
  std::vector<const glreccall_t*> Calls(std::string_view name) const;
  bool IsEnabled(GLenum cap) const;
  GLuint BoundTexture(GLenum target = GL_TEXTURE_2D) const;
  // Forgets what was recorded; keeps the answers and the GL state.
  void Clear();

  // State the recorder follows (read by the entries).
  bool inbegin = false;
  GLenum mode = 0;
  float cur_tex[3] = {0, 0, 0};
  float cur_color[4] = {1, 1, 1, 1};
  GLenum activeunit = 0x84C0;  // GL_TEXTURE0
  std::vector<std::pair<GLenum, bool>> enabled;                 // cap, on
  std::vector<std::pair<std::pair<GLenum, GLenum>, GLuint>> bound;  // (unit, target) -> texture
  GLuint nexttexture = 1;
  GLuint nextlist = 1;
};

// Sends the table to rec.
void GL_UseRecorder(glrecorder_t& rec);
// Empty calls (new names for GenTextures and GenLists; the recorder's
// default answers for queries).
void GL_UseNullDriver();
