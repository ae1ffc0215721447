/*
 * Keeps a model as a flat list of GL commands, each stamped with a frame number, and replays the
 * commands of one frame to draw it. The commands come from a script, whose MDLS_ routines append
 * to the loader that currentloader points at, or from a recorded binary file. BuildFrameList then
 * derives the per-frame index and the sorted frame list; it must run after commands are added,
 * because replay finds them through that index. TPHModel sits on top and compiles each frame into
 * a display list at its first draw. Replay skips commands that are out of place, limits nesting
 * and total work, and closes what the model left open.
 */
#include "OPENGL/gl_phmodel.h"

#include <cmath>
#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_modelscript.h"

// Set only while RunScript works. It is a global because the script routines are plain functions
// with no parameter that could carry the loader; it does not own what it points at.
TPHModelLoader* currentloader = nullptr;

namespace {

// Reads four bytes, lowest first, whatever the machine's own byte order: 01 02 00 00 gives 1 + 2 *
// 256 = 513. The step through uint8_t prevents sign extension. The caller makes sure that pos + 3
// is inside the data.
int32_t ReadInt(const std::string& d, size_t pos) {
  return int32_t(uint32_t(uint8_t(d[pos])) | uint32_t(uint8_t(d[pos + 1])) << 8 |
                 uint32_t(uint8_t(d[pos + 2])) << 16 | uint32_t(uint8_t(d[pos + 3])) << 24);
}
float ReadFloat(const std::string& d, size_t pos) {
  const uint32_t u = uint32_t(ReadInt(d, pos));
  float f;
  // Copies the bit pattern; reading the integer through a float pointer would break the aliasing
  // rules.
  std::memcpy(&f, &u, 4);
  return f;
}

// Matrix stacks a model may push beyond what the scene holds: the scene
// keeps a few model-view levels of the guaranteed 32 and may hold one of
// the two projection and texture levels.
constexpr int32_t MAXPUSHES[3] = {24, 1, 1};

// The result indexes pushes and MAXPUSHES, and CloseReplay lists its modes in the same order, so
// the three have to change together. -1 means a mode that models may not select.
int32_t StackOf(uint32_t mode) {
  switch (mode) {
    case GL_MODELVIEW: return 0;
    case GL_PROJECTION: return 1;
    case GL_TEXTURE: return 2;
    default: return -1;
  }
}

// True means there is nothing to record into, so callers go on only when this gives false.
bool NoLoader(const char* routine) {
  if (currentloader) return false;
  PrintText(FormatText("%s(): No model loader available\r\n", routine));
  return true;
}

}  // namespace

// ---- the loader ---------------------------------------------------------------

void TPHModelLoader::NewCommand() {
  modelcommand_t c;
  // The frame is fixed at recording time, which is how SetFrame decides where the commands after
  // it belong.
  c.frame = currentframe;
  commands.push_back(c);
}

void TPHModelLoader::AddCommand(int32_t type, float p1, float p2, float p3, float p4) {
  // Past the limit a command is dropped and only the flag is set; RunScript then warns once, not
  // once per dropped command.
  if (int32_t(commands.size()) >= MDL_MAXCOMMANDS) {
    overflowed = true;
    return;
  }
  NewCommand();
  // The reference is taken after the push, as push_back may move the whole array.
  modelcommand_t& c = commands.back();
  c.type = type;
  c.params[0] = p1, c.params[1] = p2, c.params[2] = p3, c.params[3] = p4;
}

// Replay needs a limit apart from the recording one, because called frames multiply. If one frame
// calls another 1000 times and that one holds 1000 commands, 2000 recorded commands replay as 1000
// + 1000 * 1000 = 1001000.
int32_t mdl_maxreplay = MDL_MAXCOMMANDS;

void TPHModelLoader::Clear() {
  commands.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  commands.shrink_to_fit();
  byframe.clear();
  currentframe = 0;
  depth = 0;
  framelist.Clear();
}

bool TPHModelLoader::RunScript(const std::string& text, const std::string& name) {
  // Must be set before the script starts and is reset right after it, so that a later MDLS_ call
  // does not write into this loader. The commands already present are kept, which lets a merged
  // script add its frames to them.
  currentloader = this;
  overflowed = false;
  modelname = name;
  const bool ok = MDL_ExecuteScript(text, name);
  currentloader = nullptr;
  if (overflowed)
    I_Warning(FormatText("TPHModelLoader.RunScript(): Model %s records more than %d commands, the rest is left out\r\n",
                         name, MDL_MAXCOMMANDS));
  // Runs whatever the result was, so a script stopped halfway still has its recorded frames
  // indexed.
  BuildFrameList();
  return ok;
}

bool TPHModelLoader::LoadFromData(const std::string& d, const std::string& name) {
  auto refuse = [&](const std::string& what) {
    I_Warning(FormatText("TPHModelLoader.LoadFromStream(): Recorded model %s %s, nothing read from it\r\n", name, what));
    return false;
  };
  modelname = name;
  if (d.size() < 8) return refuse("is shorter than its header");
  const int32_t version = ReadInt(d, 0);
  if (version != 1) return refuse(FormatText("has version %d (1 expected)", version));
  const int32_t n = ReadInt(d, 4);
  if (n < 0) return refuse(FormatText("has a negative command count %d", n));
  // Checked before the allocation below, so a huge count cannot ask for memory the file does not
  // justify. The product is formed in 64 bits, as 24 times a large count would overflow 32. Two
  // commands need 8 + 48 = 56 bytes; extra bytes at the end are ignored.
  if (int64_t(n) * 24 > int64_t(d.size()) - 8)
    return refuse(FormatText("announces %d commands, more than its %d bytes hold", n, int32_t(d.size())));
  std::vector<modelcommand_t> read(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) {
    // A record is 24 bytes: the type at 0, four floats from 4 to 19, the frame at 20. Command 1
    // therefore starts at byte 32.
    const size_t at = 8 + size_t(i) * 24;
    modelcommand_t& c = read[size_t(i)];
    c.type = ReadInt(d, at);
    if (c.type < 0 || c.type >= NUMMODELCOMMANDS)
      return refuse(FormatText("has an unknown command %d at command %d", c.type, i));
    for (int k = 0; k < 4; k++) c.params[k] = ReadFloat(d, at + 4 + size_t(k) * 4);
    c.frame = ReadInt(d, at + 20);
  }
  // Taken over only after each record has passed, so a refused file leaves the loader's earlier
  // commands as they were.
  commands = std::move(read);
  BuildFrameList();
  return true;
}

void TPHModelLoader::BuildFrameList() {
  framelist.Clear();
  byframe.clear();
  for (size_t i = 0; i < commands.size(); i++) {
    const modelcommand_t& c = commands[i];
    // Indices are appended in ascending order, so a frame's commands replay in the order they were
    // recorded, even if the script switched frames in between.
    byframe[c.frame].push_back(uint32_t(i));
    if (framelist.IndexOf(c.frame) < 0) framelist.Add(c.frame);
    // A called frame gets a place in the list even when it has no commands of its own.
    if (c.type == MC_CALLFRAME) {
      const int32_t target = GL_RoundFrame(c.params[0]);
      if (framelist.IndexOf(target) < 0) framelist.Add(target);
    }
  }
  // Draw computes with positions in this list, which makes sense only while the frame numbers
  // ascend.
  framelist.Sort();
}

// Null when the frame has no commands. The pointer leads into byframe and is valid only until the
// index is rebuilt or cleared.
const std::vector<uint32_t>* TPHModelLoader::FrameCommands(int32_t frame) const {
  const auto it = byframe.find(frame);
  return it == byframe.end() ? nullptr : &it->second;
}

// Takes one command from the budget that a top-level replay shares with the frames it calls; a
// call costs one itself. Running out is only noted here and reported at the end by WarnIfCut.
bool TPHModelLoader::Spend() {
  if (replayleft > 0) {
    replayleft--;
    return true;
  }
  replaycut = true;
  return false;
}

void TPHModelLoader::RunFrame(int32_t frame) {
  depth = 0;
  visiting.Clear();
  inbegin = false;
  // Assumes that the model-view matrix is current on entry; DrawFrameIndex selects it before
  // calling.
  matrixmode = GL_MODELVIEW;
  pushes[0] = pushes[1] = pushes[2] = 0;
  replayleft = mdl_maxreplay;
  replaycut = false;
  ExecuteFrame(frame);
  CloseReplay();
  WarnIfCut("RunFrame", frame);
}

void TPHModelLoader::WarnIfCut(const char* routine, int32_t frame) {
  // One warning per loader, as RunFrame resets replaycut but not replaywarned.
  if (!replaycut || replaywarned) return;
  replaywarned = true;
  I_Warning(FormatText("TPHModelLoader.%s(): Model %s frame %d replays more than %d commands, the rest is left out\r\n",
                       routine, modelname, frame, mdl_maxreplay));
}

void TPHModelLoader::CloseReplay() {
  // Comes first, because GL accepts no matrix calls between glBegin and glEnd.
  if (inbegin) gl.End();
  inbegin = false;
  const uint32_t modes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
  for (int k = 0; k < 3; k++)
    if (pushes[k] > 0) {
      gl.MatrixMode(modes[k]);
      // Pops just the levels this replay pushed and left open, so each stack returns to the depth
      // the caller had.
      while (pushes[k] > 0) {
        gl.PopMatrix();
        pushes[k]--;
      }
      matrixmode = modes[k];
    }
  if (matrixmode != GL_MODELVIEW) gl.MatrixMode(GL_MODELVIEW);
  matrixmode = GL_MODELVIEW;
}

void TPHModelLoader::ExecuteFrame(int32_t frame) {
  if (depth >= MAXDEPTH) return;
  // A frame that is still being replayed is not entered again, so 1 calling 2 calling 1 ends
  // there. Calling a frame twice in a row works, since it leaves the list when it is done.
  if (visiting.IndexOf(frame) >= 0) return;
  visiting.Add(frame);
  depth++;
  if (const std::vector<uint32_t>* own = FrameCommands(frame))
    for (const uint32_t i : *own) {
      // Leaves the loop instead of returning, so that visiting and depth are still put back below.
      // The calling frames then find the budget empty too and stop as well.
      if (!Spend()) break;
      const modelcommand_t& c = commands[i];
      if (c.type == MC_CALLFRAME)
        ExecuteFrame(GL_RoundFrame(c.params[0]));
      else
        Replay(c);
    }
  visiting.Delete(visiting.IndexOf(frame));
  depth--;
}

// The first switch deals with commands that GL allows inside a primitive or that open and close
// one; what falls through it is a matrix command.
void TPHModelLoader::Replay(const modelcommand_t& c) {
  const float* p = c.params;
  switch (c.type) {
    case MC_BEGIN: {
      const int32_t mode = GL_RoundFrame(p[0]);
      // A second begin inside an open primitive is skipped, as is a mode outside GL_POINTS to
      // GL_POLYGON (0 to 9).
      if (inbegin || mode < GL_POINTS || mode > GL_POLYGON) return;
      gl.Begin(GLenum(mode));
      inbegin = true;
      return;
    }
    case MC_END:
      if (!inbegin) return;
      gl.End();
      inbegin = false;
      return;
    case MC_TEXCOORD2F: gl.TexCoord2f(p[0], p[1]); return;
    case MC_VERTEX3F:
      if (inbegin) gl.Vertex3f(p[0], p[1], p[2]);
      return;
    case MC_COLOR3F: gl.Color3f(p[0], p[1], p[2]); return;
    case MC_COLOR4F: gl.Color4f(p[0], p[1], p[2], p[3]); return;
    case MC_NORMAL3F: gl.Normal3f(p[0], p[1], p[2]); return;
    // Its work was done while recording, when it set the frame of the commands after it.
    case MC_SETFRAME: return;
    default: break;
  }
  // The matrix commands: not between glBegin and glEnd.
  if (inbegin) return;
  const int32_t stack = StackOf(matrixmode);
  switch (c.type) {
    case MC_MATRIXMODE: {
      const int32_t mode = GL_RoundFrame(p[0]);
      // The sign is tested before the cast, which would turn a negative number into a large
      // unsigned one.
      if (mode < 0 || StackOf(uint32_t(mode)) < 0) return;
      matrixmode = uint32_t(mode);
      gl.MatrixMode(matrixmode);
      return;
    }
    case MC_PUSHMATRIX:
      if (stack < 0 || pushes[stack] >= MAXPUSHES[stack]) return;
      gl.PushMatrix();
      pushes[stack]++;
      return;
    case MC_POPMATRIX:
      // Only levels pushed by this replay can be popped, so the one DrawFrameIndex pushed and
      // those of the scene stay in place.
      if (stack < 0 || pushes[stack] <= 0) return;
      gl.PopMatrix();
      pushes[stack]--;
      return;
    case MC_TRANSLATEF: gl.Translatef(p[0], p[1], p[2]); return;
    case MC_ROTATEF: gl.Rotatef(p[0], p[1], p[2], p[3]); return;
    case MC_LOADIDENTITY: gl.LoadIdentity(); return;
    case MC_SCALEF: gl.Scalef(p[0], p[1], p[2]); return;
    default: return;
  }
}

void TPHModelLoader::ExecuteFrame2D(int32_t frame, int32_t width, int32_t height) {
  depth = 0;
  visiting.Clear();
  inbegin = false;
  replayleft = mdl_maxreplay;
  replaycut = false;
  // The last texture coordinate is handed to called frames by reference, so a vertex there can use
  // one set by its caller, and the other way round.
  float s = 0, t = 0;
  ExecuteFrame2DInner(frame, width, height, s, t);
  // Matrix commands are not replayed in 2D, so an open primitive is all there is to close.
  if (inbegin) gl.End();
  inbegin = false;
  WarnIfCut("ExecuteFrame2D", frame);
}

void TPHModelLoader::ExecuteFrame2DInner(int32_t frame, int32_t width, int32_t height, float& s, float& t) {
  if (depth >= MAXDEPTH) return;
  if (visiting.IndexOf(frame) >= 0) return;
  visiting.Add(frame);
  depth++;
  const std::vector<uint32_t>* own = FrameCommands(frame);
  for (size_t k = 0; own && k < own->size(); k++) {
    if (!Spend()) break;
    const modelcommand_t& c = commands[(*own)[k]];
    switch (c.type) {
      case MC_BEGIN: {
        const int32_t mode = GL_RoundFrame(c.params[0]);
        if (inbegin || mode < GL_POINTS || mode > GL_POLYGON) break;
        gl.Begin(GLenum(mode));
        inbegin = true;
        break;
      }
      case MC_END:
        if (inbegin) gl.End();
        inbegin = false;
        break;
      case MC_TEXCOORD2F:
        s = c.params[0], t = c.params[1];
        break;
      case MC_VERTEX3F:
        // Draws the vertex at its texture coordinate and ignores its position in space. t runs
        // upward and the screen downward, hence the subtraction: with 256 by 128, s 0.5 and t 0.25
        // land at x 128 and y 128 - 32 = 96.
        if (inbegin) gl.Vertex2i(GL_RoundFrame(double(s) * width), GL_RoundFrame(height - double(height) * t));
        break;
      case MC_CALLFRAME: ExecuteFrame2DInner(GL_RoundFrame(c.params[0]), width, height, s, t); break;
      default: break;
    }
  }
  visiting.Delete(visiting.IndexOf(frame));
  depth--;
}

// ---- the model ------------------------------------------------------------------

TPHModel::TPHModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
                   float zscale, const std::vector<std::string>* framemerge)
    : filename(name),
      offset{xoffset / 128, yoffset / 128, zoffset / 128},
      scale{xscale / 128, yscale / 128, zscale / 128} {
  PrintText(FormatText("  Found external model %s\r\n", name));
  LoadFrom(name);
  if (framemerge)
    for (const std::string& f : *framemerge) LoadFrom(f);
  // Counted after all files are loaded, since merged ones can add frames. lists runs parallel to
  // the frame list, and 0 marks a frame not compiled yet.
  framecount = loader.FrameList().Count();
  lists.assign(size_t(framecount), 0);
}

TPHModel::~TPHModel() {
  // Frames that were not drawn have no list to delete. The function pointer is tested as well, as
  // it can be null when GL is not loaded.
  for (uint32_t l : lists)
    if (l != 0 && gl.DeleteLists) gl.DeleteLists(l, 1);
}

void TPHModel::LoadFrom(const std::string& name) {
  std::string data;
  if (!GL_ReadModelFile(name, data)) I_Error(FormatText("TPHModel.LoadFrom(): Can not find model %s!", name));
  const std::string ext = GL_ModelExtension(name);
  if (ext == ".PHMODEL" || ext == ".TXT") {
    // The lines, each ended by CR LF.
    std::string text;
    // The extra sixteenth leaves room for the CRs added to texts with bare LF line ends.
    text.reserve(data.size() + data.size() / 16);
    size_t start = 0;
    while (start < data.size()) {
      size_t end = data.find_first_of("\r\n", start);
      if (end == std::string::npos) end = data.size();
      text.append(data, start, end - start);
      text += "\r\n";
      // CR LF counts as one line end; without this skip the LF would produce an additional empty
      // line. A lone CR or LF also ends a line.
      if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') end++;
      start = end + 1;
    }
    loader.RunScript(text, name);
  } else if (ext == ".DMX") {
    loader.LoadFromData(data, name);
  } else {
    I_Error(FormatText("TPHModel.LoadFrom(): Invalid model type %s!", filename));
  }
}

// Takes a position in the sorted frame list, not a frame number.
void TPHModel::DrawFrameIndex(int32_t position) {
  if (position < 0 || position >= framecount) return;
  uint32_t& list = lists[size_t(position)];
  if (list != 0) {
    gl.CallList(list);
    return;
  }
  list = gl.GenLists(1);
  // Compiles and draws in one go, so the first draw is visible too. Later draws only call the
  // list, and the replay and its budget are not used again for this frame.
  gl.NewList(list, GL_COMPILE_AND_EXECUTE);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  // GL applies the later call to the vertex first, so the offset is added before scaling: with
  // scale 2 and offset 1, a coordinate 3 ends at (3 + 1) * 2 = 8.
  gl.Scalef(scale[0], scale[1], scale[2]);
  gl.Translatef(offset[0], offset[1], offset[2]);
  loader.RunFrame(loader.FrameList().Get(position));
  gl.PopMatrix();
  gl.EndList();
}

void TPHModel::DrawSimple(int32_t frame) {
  // A model with a single frame draws it for whatever frame is asked; one with more frames draws
  // nothing for an unknown number.
  const int32_t p = loader.FrameList().IndexOf(frame);
  if (p >= 0)
    DrawFrameIndex(p);
  else if (framecount == 1)
    DrawFrameIndex(0);
}

void TPHModel::Draw(int32_t frame1, int32_t frame2, float fraction) {
  // No second frame, or a fraction close to either end, draws one of the two frames directly.
  if (frame1 == frame2 || frame2 < 0 || fraction < 0.01f) {
    DrawSimple(frame1);
    return;
  }
  if (fraction > 0.999f) {
    DrawSimple(frame2);
    return;
  }
  const int32_t p1 = loader.FrameList().IndexOf(frame1);
  const int32_t p2 = loader.FrameList().IndexOf(frame2);
  // Vertices are not blended; a listed frame between the two is chosen by position. Positions 2
  // and 6 with fraction 0.25 give 0.75 * 2 + 0.25 * 6 = 3, so the fourth frame of the list is
  // drawn.
  if (p1 >= 0 && p2 >= 0)
    DrawFrameIndex(GL_RoundFrame((1.0 - double(fraction)) * p1 + double(fraction) * p2));
  else if (p1 >= 0)
    DrawFrameIndex(p1);
  else if (p2 >= 0)
    DrawFrameIndex(p2);
}

// ---- the script procedures ----------------------------------------------------

void MDLS_glBegin(uint32_t mode) {
  // Parameters are stored as floats, which hold whole numbers exactly up to 16777216, far above
  // the GL modes replay accepts.
  if (!NoLoader("MDLS_glBegin")) currentloader->AddCommand(MC_BEGIN, float(mode));
}
void MDLS_glEnd() {
  if (!NoLoader("MDLS_glEnd")) currentloader->AddCommand(MC_END);
}
void MDLS_glTexCoord2f(float s, float t) {
  if (!NoLoader("MDLS_glTexCoord2f")) currentloader->AddCommand(MC_TEXCOORD2F, s, t);
}
void MDLS_glVertex3f(float x, float y, float z) {
  if (!NoLoader("MDLS_glVertex3f")) currentloader->AddCommand(MC_VERTEX3F, x, y, z);
}
void MDLS_glColor3f(float r, float g, float b) {
  if (!NoLoader("MDLS_glColor3f")) currentloader->AddCommand(MC_COLOR3F, r, g, b);
}
void MDLS_glColor4f(float r, float g, float b, float a) {
  if (!NoLoader("MDLS_glColor4f")) currentloader->AddCommand(MC_COLOR4F, r, g, b, a);
}
void MDLS_glNormal3f(float nx, float ny, float nz) {
  if (!NoLoader("MDLS_glNormal3f")) currentloader->AddCommand(MC_NORMAL3F, nx, ny, nz);
}
void MDLS_glMatrixMode(uint32_t mode) {
  if (!NoLoader("MDLS_glMatrixMode")) currentloader->AddCommand(MC_MATRIXMODE, float(mode));
}
void MDLS_glPushMatrix() {
  if (!NoLoader("MDLS_glPushMatrix")) currentloader->AddCommand(MC_PUSHMATRIX);
}
void MDLS_glPopMatrix() {
  if (!NoLoader("MDLS_glPopMatrix")) currentloader->AddCommand(MC_POPMATRIX);
}
void MDLS_glTranslatef(float x, float y, float z) {
  if (!NoLoader("MDLS_glTranslatef")) currentloader->AddCommand(MC_TRANSLATEF, x, y, z);
}
void MDLS_glRotatef(float a, float x, float y, float z) {
  if (!NoLoader("MDLS_glRotatef")) currentloader->AddCommand(MC_ROTATEF, a, x, y, z);
}
void MDLS_glLoadIdentity() {
  if (!NoLoader("MDLS_glLoadIdentity")) currentloader->AddCommand(MC_LOADIDENTITY);
}
void MDLS_glScalef(float x, float y, float z) {
  if (!NoLoader("MDLS_glScalef")) currentloader->AddCommand(MC_SCALEF, x, y, z);
}
void MDLS_SetFrame(int32_t frame) {
  if (NoLoader("MDLS_SetFrame")) return;
  // Set before the command is added, so the command itself is filed under the new frame and puts
  // it in the frame list even if nothing else follows.
  currentloader->currentframe = frame;
  currentloader->AddCommand(MC_SETFRAME, float(frame));
}
void MDLS_CallFrame(int32_t frame) {
  // Only the number is recorded, and the frame is looked up at replay, so a script may call a
  // frame that it fills later.
  if (!NoLoader("MDLS_CallFrame")) currentloader->AddCommand(MC_CALLFRAME, float(frame));
}
