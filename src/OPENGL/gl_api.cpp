/*
 * Fills the global table of OpenGL function pointers from one of three sources: a driver's lookup
 * function, a recorder that logs calls and imitates some state, or a null driver that does
 * nothing. The macro list ZORV_GL_ENTRIES produces the index enum, the name table and each filling
 * loop, which keeps them in step. For a driver, GL_LoadEntryPoints comes first, because it clears
 * the extension slots that GL_LoadExtensionEntryPoints then fills. Calls made through gl reach
 * whichever source was installed last.
 */
#include "OPENGL/gl_api.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

glfunctions_t gl;

namespace {

glbackend_t backend = glbackend_t::none;
// Borrowed from the caller of GL_UseRecorder, who must keep it alive while the recorder's entries
// are installed.
glrecorder_t* recorder = nullptr;

enum class entrykind_t { core, glu, ext };
// These short names let the kind column of the entry list be used as it stands.
constexpr entrykind_t core = entrykind_t::core, glu = entrykind_t::glu, ext = entrykind_t::ext;

enum entryindex_t : size_t {
// Each entry's place in the list becomes its index, so entries[e_Begin] describes gl.Begin.
#define ZORV_GL_INDEX(kind, result, name, params) e_##name,
  ZORV_GL_ENTRIES(ZORV_GL_INDEX)
#undef ZORV_GL_INDEX
  e_count
};

struct entryinfo_t {
  entrykind_t kind;
  const char* name;  // the table's member name
};

constexpr entryinfo_t entries[] = {
#define ZORV_GL_INFO(kind, result, name, params) {kind, #name},
    ZORV_GL_ENTRIES(ZORV_GL_INFO)
#undef ZORV_GL_INFO
};

// The library name of an entry: "gl" + member, GLU entries as they stand.
std::string FullName(const entryinfo_t& e) {
  // Begin becomes glBegin, while gluBuild2DMipmaps already carries its full name.
  return e.kind == glu ? std::string(e.name) : "gl" + std::string(e.name);
}

// Other names an extension entry goes by.
std::vector<std::string> OtherNames(std::string_view member) {
  // The same function may be exported under an extension name or under its later core name, so
  // ResolveExtension tries these after the member's own name.
  if (member == "TexImage3D") return {"glTexImage3DEXT"};
  if (member == "TexSubImage3D") return {"glTexSubImage3DEXT"};
  if (member == "ActiveTextureARB") return {"glActiveTexture"};
  if (member == "ClientActiveTextureARB") return {"glClientActiveTexture"};
  if (member == "MultiTexCoord2fARB") return {"glMultiTexCoord2f"};
  if (member == "MultiTexCoord3fARB") return {"glMultiTexCoord3f"};
  if (member == "BlendEquation") return {"glBlendEquationEXT"};
  return {};
}

template <typename T>
double ArgValue(T v) {
  // Arguments of different types are logged in one list of doubles. A pointer is stored as its
  // address, not as the data it points to.
  if constexpr (std::is_pointer_v<T>) {
    return double(reinterpret_cast<uintptr_t>(v));
  } else {
    return double(v);
  }
}

// ---- The recorder's entries ----

void Record(size_t index, std::vector<double> args) {
  recorder->calls.push_back({entries[index].name, std::move(args)});
}

// Generic entry: records the call; results are zero.
template <size_t I, typename F>
struct recentry;
// Takes the function pointer type apart so that Call has exactly the signature the slot expects.
// The index is a template argument because a plain function pointer has no room to carry it.
template <size_t I, typename R, typename... A>
struct recentry<I, R(APIENTRY*)(A...)> {
  static R APIENTRY Call(A... a) {
    Record(I, {ArgValue(a)...});
    // Entries that return nothing skip this; the others give a zero of their own type.
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// Generic null entry: nothing.
template <typename F>
struct nullentry;
// Depends on the type alone, so entries with the same signature share one function.
template <typename R, typename... A>
struct nullentry<R(APIENTRY*)(A...)> {
  static R APIENTRY Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

glrecorder_t& Rec() { return *recorder; }

void SetEnabled(GLenum cap, bool on) {
  auto& list = Rec().enabled;
  auto it = std::find_if(list.begin(), list.end(), [cap](const auto& p) { return p.first == cap; });
  if (it == list.end()) {
    list.push_back({cap, on});
  } else {
    it->second = on;
  }
  // The enabled list holds one current value per capability, whereas this log gets a line for each
  // call, even one that changes nothing.
  Rec().statechanges.push_back({cap, on});
}

void AddVertex(float x, float y, float z) {
  glrecorder_t& r = Rec();
  // A vertex outside Begin and End is counted as an error but still stored.
  if (!r.inbegin) r.errors++;
  glrecvertex_t v;
  v.x = x;
  v.y = y;
  v.z = z;
  // As in OpenGL's immediate mode, a vertex takes the coordinates and colour current at that
  // moment, so those must be set before it.
  v.s = r.cur_tex[0];
  v.t = r.cur_tex[1];
  v.r = r.cur_tex[2];
  std::copy(r.cur_color, r.cur_color + 4, v.color);
  v.texture = r.BoundTexture(GL_TEXTURE_2D);
  v.mode = r.mode;
  // Begin has already raised the counter, so the first primitive is number 0.
  v.primitive = r.begins - 1;
  r.vertices.push_back(v);
}

void SetColor(float cr, float cg, float cb, float ca) {
  float* c = Rec().cur_color;
  c[0] = cr;
  c[1] = cg;
  c[2] = cb;
  c[3] = ca;
}

void SetTex(float s, float t, float r) {
  float* c = Rec().cur_tex;
  c[0] = s;
  c[1] = t;
  c[2] = r;
}

const std::string& StringAnswer(GLenum name) {
  // The function returns a reference, so the fallback string must outlive the call.
  static const std::string empty;
  switch (name) {
    case GL_VENDOR: return Rec().vendor;
    case GL_RENDERER: return Rec().renderer;
    case GL_VERSION: return Rec().version;
    case GL_EXTENSIONS: return Rec().extensions;
    default: return empty;
  }
}

// Integer limits and state, shared by the recorder and the null driver.
bool IntegerAnswer(GLenum pname, GLint* out, GLint maxtex, GLint max3d) {
  switch (pname) {
    case GL_MAX_TEXTURE_SIZE: *out = maxtex; return true;
    case GL_MAX_3D_TEXTURE_SIZE: *out = max3d; return true;
    case GL_MAX_TEXTURE_UNITS_ARB: *out = 4; return true;
    default: return false;
  }
}

void Upload(GLenum target, GLint level, bool sub, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
            GLenum format, GLenum type, GLint internalformat) {
  glrecupload_t u;
  u.target = target;
  // Ties the upload to the texture bound on the active unit. The pixels are not kept, only the
  // shape and format of the call.
  u.texture = Rec().BoundTexture(target);
  u.level = level;
  u.sub = sub;
  u.xoffset = x;
  u.yoffset = y;
  u.zoffset = z;
  u.width = w;
  u.height = h;
  u.depth = d;
  u.format = format;
  u.type = type;
  u.internalformat = internalformat;
  Rec().uploads.push_back(u);
}

// Entries whose recording keeps state: each records the call through the
// generic entry first, then does its part.
#define REC(name) recentry<e_##name, decltype(glfunctions_t::name)>::Call

void FillRecorder() {
// Each slot first gets the generic entry; the assignments below then replace those that need state
// or an answer. In the reverse order the loop would overwrite them.
#define ZORV_GL_REC(kind, result, name, params) gl.name = REC(name);
  ZORV_GL_ENTRIES(ZORV_GL_REC)
#undef ZORV_GL_REC

  gl.GetString = [](GLenum name) -> const GLubyte* {
    REC(GetString)(name);
    // The pointer leads into the recorder's own string and holds until that string changes or the
    // recorder goes away.
    return reinterpret_cast<const GLubyte*>(StringAnswer(name).c_str());
  };
  gl.GetIntegerv = [](GLenum pname, GLint* params) {
    REC(GetIntegerv)(pname, params);
    if (IntegerAnswer(pname, params, Rec().maxtexturesize, Rec().max3dtexturesize)) return;
    if (pname == GL_TEXTURE_BINDING_2D) {
      *params = GLint(Rec().BoundTexture(GL_TEXTURE_2D));
      return;
    }
    *params = 0;
  };
  gl.GetFloatv = [](GLenum pname, GLfloat* params) {
    REC(GetFloatv)(pname, params);
    *params = 0;
  };
  // Treats whatever name is asked for as a capability and answers from the enabled list.
  gl.GetBooleanv = [](GLenum pname, GLboolean* params) {
    REC(GetBooleanv)(pname, params);
    *params = Rec().IsEnabled(pname) ? GL_TRUE : GL_FALSE;
  };
  gl.Enable = [](GLenum cap) {
    REC(Enable)(cap);
    SetEnabled(cap, true);
  };
  gl.Disable = [](GLenum cap) {
    REC(Disable)(cap);
    SetEnabled(cap, false);
  };
  gl.IsEnabled = [](GLenum cap) -> GLboolean {
    REC(IsEnabled)(cap);
    return Rec().IsEnabled(cap) ? GL_TRUE : GL_FALSE;
  };
  gl.Begin = [](GLenum mode) {
    REC(Begin)(mode);
    glrecorder_t& r = Rec();
    // A Begin inside another counts as an error, yet it still starts a new primitive.
    if (r.inbegin) r.errors++;
    r.inbegin = true;
    r.mode = mode;
    r.begins++;
  };
  gl.End = []() {
    REC(End)();
    glrecorder_t& r = Rec();
    if (!r.inbegin) r.errors++;
    r.inbegin = false;
    r.ends++;
  };
  gl.Vertex2f = [](GLfloat x, GLfloat y) {
    REC(Vertex2f)(x, y);
    AddVertex(x, y, 0);
  };
  gl.Vertex2i = [](GLint x, GLint y) {
    REC(Vertex2i)(x, y);
    AddVertex(float(x), float(y), 0);
  };
  gl.Vertex3f = [](GLfloat x, GLfloat y, GLfloat z) {
    REC(Vertex3f)(x, y, z);
    AddVertex(x, y, z);
  };
  gl.Vertex3fv = [](const GLfloat* v) {
    // The call log holds only the address; the coordinates themselves are found in the vertex
    // list.
    REC(Vertex3fv)(v);
    AddVertex(v[0], v[1], v[2]);
  };
  gl.TexCoord2f = [](GLfloat s, GLfloat t) {
    REC(TexCoord2f)(s, t);
    SetTex(s, t, 0);
  };
  gl.TexCoord2fv = [](const GLfloat* v) {
    REC(TexCoord2fv)(v);
    SetTex(v[0], v[1], 0);
  };
  gl.TexCoord3f = [](GLfloat s, GLfloat t, GLfloat r) {
    REC(TexCoord3f)(s, t, r);
    SetTex(s, t, r);
  };
  gl.MultiTexCoord2fARB = [](GLenum unit, GLfloat s, GLfloat t) {
    REC(MultiTexCoord2fARB)(unit, s, t);
    // Only unit 0 feeds the coordinates stored with vertices; other units show up just in the call
    // log.
    if (unit == GL_TEXTURE0_ARB) SetTex(s, t, 0);
  };
  gl.MultiTexCoord3fARB = [](GLenum unit, GLfloat s, GLfloat t, GLfloat r) {
    REC(MultiTexCoord3fARB)(unit, s, t, r);
    if (unit == GL_TEXTURE0_ARB) SetTex(s, t, r);
  };
  gl.Color3f = [](GLfloat cr, GLfloat cg, GLfloat cb) {
    REC(Color3f)(cr, cg, cb);
    SetColor(cr, cg, cb, 1);
  };
  gl.Color4f = [](GLfloat cr, GLfloat cg, GLfloat cb, GLfloat ca) {
    REC(Color4f)(cr, cg, cb, ca);
    SetColor(cr, cg, cb, ca);
  };
  gl.Color4fv = [](const GLfloat* v) {
    REC(Color4fv)(v);
    SetColor(v[0], v[1], v[2], v[3]);
  };
  gl.Color3ub = [](GLubyte cr, GLubyte cg, GLubyte cb) {
    REC(Color3ub)(cr, cg, cb);
    // Bytes are scaled so that 255 becomes 1.0; 51 becomes 0.2.
    SetColor(cr / 255.0f, cg / 255.0f, cb / 255.0f, 1);
  };
  gl.Color4ub = [](GLubyte cr, GLubyte cg, GLubyte cb, GLubyte ca) {
    REC(Color4ub)(cr, cg, cb, ca);
    SetColor(cr / 255.0f, cg / 255.0f, cb / 255.0f, ca / 255.0f);
  };
  gl.GenTextures = [](GLsizei n, GLuint* textures) {
    REC(GenTextures)(n, textures);
    // Numbers come from a rising counter, so no two generated textures share one.
    for (GLsizei i = 0; i < n; i++) textures[i] = Rec().nexttexture++;
  };
  gl.IsTexture = [](GLuint texture) -> GLboolean {
    REC(IsTexture)(texture);
    // Any nonzero number below the counter counts as a texture, whether or not it was ever bound.
    return texture != 0 && texture < Rec().nexttexture ? GL_TRUE : GL_FALSE;
  };
  gl.BindTexture = [](GLenum target, GLuint texture) {
    REC(BindTexture)(target, texture);
    glrecorder_t& r = Rec();
    r.binds.push_back(texture);
    // Bindings are kept per pair of unit and target, so binding on unit 1 leaves unit 0's texture
    // in place.
    const auto key = std::make_pair(r.activeunit, target);
    auto it = std::find_if(r.bound.begin(), r.bound.end(), [&](const auto& p) { return p.first == key; });
    if (it == r.bound.end()) {
      r.bound.push_back({key, texture});
    } else {
      it->second = texture;
    }
  };
  gl.ActiveTextureARB = [](GLenum unit) {
    REC(ActiveTextureARB)(unit);
    Rec().activeunit = unit;
  };
  gl.TexImage2D = [](GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    REC(TexImage2D)(target, level, internalformat, width, height, border, format, type, pixels);
    Upload(target, level, false, 0, 0, 0, width, height, 1, format, type, internalformat);
  };
  gl.TexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const GLvoid* pixels) {
    REC(TexSubImage2D)(target, level, x, y, width, height, format, type, pixels);
    // A partial upload names no internal format, so 0 is stored; sub tells the two sorts apart.
    Upload(target, level, true, x, y, 0, width, height, 1, format, type, 0);
  };
  gl.TexImage3D = [](GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                     GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    REC(TexImage3D)(target, level, internalformat, width, height, depth, border, format, type, pixels);
    Upload(target, level, false, 0, 0, 0, width, height, depth, format, type, internalformat);
  };
  gl.TexSubImage3D = [](GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                        GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels) {
    REC(TexSubImage3D)(target, level, x, y, z, width, height, depth, format, type, pixels);
    Upload(target, level, true, x, y, z, width, height, depth, format, type, 0);
  };
  gl.gluBuild2DMipmaps = [](GLenum target, GLint components, GLint width, GLint height, GLenum format,
                            GLenum type, const void* data) -> GLint {
    REC(gluBuild2DMipmaps)(target, components, width, height, format, type, data);
    // Logged as a single upload at level 0, with no entries for the smaller levels, and components
    // stored as the internal format.
    Upload(target, 0, false, 0, 0, 0, width, height, 1, format, type, components);
    // Zero is GLU's code for success.
    return 0;
  };
  gl.GenLists = [](GLsizei range) -> GLuint {
    REC(GenLists)(range);
    const GLuint first = Rec().nextlist;
    // Reserves a run of numbers: with the counter at 5, a range of 3 returns 5 and leaves 8.
    Rec().nextlist += GLuint(range);
    return first;
  };
  gl.IsList = [](GLuint list) -> GLboolean {
    REC(IsList)(list);
    return list != 0 && list < Rec().nextlist ? GL_TRUE : GL_FALSE;
  };
}

#undef REC

// Starts at 1 because OpenGL keeps 0 for no texture and no list. The counters run on when the null
// driver is installed again.
GLuint nulltexture = 1, nulllist = 1;

void FillNull() {
#define ZORV_GL_NULL(kind, result, name, params) gl.name = &nullentry<decltype(glfunctions_t::name)>::Call;
  ZORV_GL_ENTRIES(ZORV_GL_NULL)
#undef ZORV_GL_NULL
  gl.GetString = [](GLenum name) -> const GLubyte* {
    // A default recorder supplies the same answers as recording does without changes; being
    // static, its strings stay valid for the caller.
    static const glrecorder_t answers;
    const char* s = "";
    if (name == GL_VENDOR) s = answers.vendor.c_str();
    if (name == GL_RENDERER) s = answers.renderer.c_str();
    if (name == GL_VERSION) s = answers.version.c_str();
    if (name == GL_EXTENSIONS) s = answers.extensions.c_str();
    return reinterpret_cast<const GLubyte*>(s);
  };
  gl.GetIntegerv = [](GLenum pname, GLint* params) {
    static const glrecorder_t answers;
    if (!IntegerAnswer(pname, params, answers.maxtexturesize, answers.max3dtexturesize)) *params = 0;
  };
  gl.GetFloatv = [](GLenum, GLfloat* params) { *params = 0; };
  gl.GetBooleanv = [](GLenum, GLboolean* params) { *params = GL_FALSE; };
  gl.GenTextures = [](GLsizei n, GLuint* textures) {
    // Names must still be distinct and nonzero, since callers may use them to tell textures apart.
    for (GLsizei i = 0; i < n; i++) textures[i] = nulltexture++;
  };
  gl.GenLists = [](GLsizei range) -> GLuint {
    const GLuint first = nulllist;
    nulllist += GLuint(range);
    return first;
  };
}


template <typename F>
void Resolve(F& slot, const entryinfo_t& e, glgetproc_t getproc, std::vector<std::string>& missing) {
  // Clearing first removes any pointer left from the recorder, the null driver or an earlier load.
  // Extension slots stay null and are not reported as missing.
  slot = nullptr;
  if (e.kind == ext) return;
  const std::string name = FullName(e);
  slot = reinterpret_cast<F>(getproc ? getproc(name.c_str()) : nullptr);
  if (!slot) missing.push_back(name);
}

template <typename F>
void ResolveExtension(F& slot, const entryinfo_t& e, glgetproc_t getproc) {
  if (e.kind != ext) return;
  void* p = getproc(FullName(e).c_str());
  // The member's own name was tried first; the loop stops at the first name that is found. If none
  // is, the slot becomes null, so callers must test an extension entry before using it.
  for (const std::string& other : OtherNames(e.name)) {
    if (p) break;
    p = getproc(other.c_str());
  }
  slot = reinterpret_cast<F>(p);
}

}  // namespace

glbackend_t GL_Backend() { return backend; }

// Returns the library names of core and GLU entries that were not found; a single one leaves the
// backend at none. A null getproc makes all of those entries missing.
std::vector<std::string> GL_LoadEntryPoints(glgetproc_t getproc) {
  recorder = nullptr;
  std::vector<std::string> missing;
#define ZORV_GL_LOAD(kind, result, name, params) Resolve(gl.name, entries[e_##name], getproc, missing);
  ZORV_GL_ENTRIES(ZORV_GL_LOAD)
#undef ZORV_GL_LOAD
  backend = missing.empty() ? glbackend_t::driver : glbackend_t::none;
  return missing;
}

void GL_LoadExtensionEntryPoints(glgetproc_t getproc) {
  // Without a lookup function the extension slots keep what they hold. The backend is not changed
  // here in either case.
  if (!getproc) return;
#define ZORV_GL_LOADEXT(kind, result, name, params) ResolveExtension(gl.name, entries[e_##name], getproc);
  ZORV_GL_ENTRIES(ZORV_GL_LOADEXT)
#undef ZORV_GL_LOADEXT
}

void GL_UseRecorder(glrecorder_t& rec) {
  // The pointer must be set before any entry runs, since the recording functions write through it
  // unchecked.
  recorder = &rec;
  FillRecorder();
  backend = glbackend_t::recorder;
}

void GL_UseNullDriver() {
  // Nothing in the null entries touches a recorder, so the caller may destroy its own after this.
  recorder = nullptr;
  FillNull();
  backend = glbackend_t::null;
}

int32_t glrecorder_t::Count(std::string_view name) const {
  // Names are compared without the library prefix: ask for "Begin", not "glBegin".
  return int32_t(std::count_if(calls.begin(), calls.end(), [&](const glreccall_t& c) { return c.name == name; }));
}

std::vector<const glreccall_t*> glrecorder_t::Calls(std::string_view name) const {
  std::vector<const glreccall_t*> out;
  for (const glreccall_t& c : calls) {
    // The results point into calls, so they are good only until another call is recorded or Clear
    // runs.
    if (c.name == name) out.push_back(&c);
  }
  return out;
}

bool glrecorder_t::IsEnabled(GLenum cap) const {
  for (const auto& [c, on] : enabled) {
    // SetEnabled keeps one entry per capability, so the first match is the current state.
    if (c == cap) return on;
  }
  // GL's defaults: everything off but dithering.
  return cap == GL_DITHER;
}

GLuint glrecorder_t::BoundTexture(GLenum target) const {
  for (const auto& [key, texture] : bound) {
    // Looks only at the active unit; a pair that was never bound gives 0, as in OpenGL.
    if (key.first == activeunit && key.second == target) return texture;
  }
  return 0;
}

void glrecorder_t::Clear() {
  // Empties the logs but keeps the imitated state: capabilities, bindings, current colour and
  // coordinates, and the number counters.
  calls.clear();
  vertices.clear();
  uploads.clear();
  statechanges.clear();
  binds.clear();
  // Primitive numbers start from 0 again, so clear between an End and the next Begin; vertices
  // added in an open primitive would be numbered -1.
  begins = ends = errors = 0;
}
