// Scripted and recorded models: a model whose geometry is a list of
// recorded GL commands, each stamped with a model frame. The commands come
// from a model script (".PHMODEL", ".TXT"), whose GL procedures record
// instead of drawing, or from a recorded command file (".DMX"). Each frame
// is replayed once into a display list.
//
// Replaying is guarded, since the commands come from outside: a glBegin
// inside a glBegin, a vertex outside one, matrix calls between glBegin and
// glEnd, unknown primitive or matrix modes and pops without a push are
// skipped; a glBegin left open is closed and pushes left over are popped at
// the end of the frame, so a model leaves the GL state as it found it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "OPENGL/gl_hashlist.h"
#include "OPENGL/gl_modelbase.h"

// One recorded command: 24 bytes in ".DMX" files, little-endian.
struct modelcommand_t {
  int32_t type = 0;
  float params[4] = {0, 0, 0, 0};
  int32_t frame = 0;
};

enum : int32_t {
  MC_BEGIN, MC_END, MC_TEXCOORD2F, MC_VERTEX3F, MC_COLOR3F, MC_COLOR4F, MC_NORMAL3F, MC_MATRIXMODE,
  MC_PUSHMATRIX, MC_POPMATRIX, MC_TRANSLATEF, MC_ROTATEF, MC_LOADIDENTITY, MC_SCALEF, MC_SETFRAME, MC_CALLFRAME,
  NUMMODELCOMMANDS
};

// Commands one model may record (a script that records more is cut there).
inline constexpr int32_t MDL_MAXCOMMANDS = 1 << 22;
// Commands one frame's replay may issue, those of the frames it calls
// included: frames that call frames many times over would otherwise
// multiply into a display list without end. The rest of such a frame is
// left out, with a warning naming the model.
extern int32_t mdl_maxreplay;

class TPHModelLoader {
 public:
  static constexpr int32_t MAXDEPTH = 20;

  void NewCommand();
  void AddCommand(int32_t type, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);
  void Clear();
  // Runs a model script (recording into this loader); name is for messages.
  bool RunScript(const std::string& text, const std::string& name = "");
  // A ".DMX" file's bytes: replaces the commands recorded before. False,
  // with a warning naming the file, when the file is refused.
  bool LoadFromData(const std::string& data, const std::string& name);
  void RunFrame(int32_t frame);
  void ExecuteFrame(int32_t frame);
  void ExecuteFrame2D(int32_t frame, int32_t width, int32_t height);
  void BuildFrameList();

  int32_t Count() const { return int32_t(commands.size()); }
  const modelcommand_t& Command(int32_t i) const { return commands[size_t(i)]; }
  const TKHashNumberList& FrameList() const { return framelist; }
  int32_t currentframe = 0;

 private:
  void Replay(const modelcommand_t& c);
  void CloseReplay();
  void ExecuteFrame2DInner(int32_t frame, int32_t width, int32_t height, float& s, float& t);
  // The commands of one frame, in recorded order (built with the frame list).
  const std::vector<uint32_t>* FrameCommands(int32_t frame) const;
  // Counts one replayed command; false once the frame's replay is used up.
  bool Spend();
  // The warning, once a model, that a frame's replay was cut.
  void WarnIfCut(const char* routine, int32_t frame);

  std::vector<modelcommand_t> commands;
  std::unordered_map<int32_t, std::vector<uint32_t>> byframe;
  std::string modelname;
  bool overflowed = false;
  int32_t replayleft = 0;
  bool replaycut = false;
  bool replaywarned = false;
  int32_t depth = 0;
  TKNumberList visiting;
  TKHashNumberList framelist;
  // The replay's guards.
  bool inbegin = false;
  uint32_t matrixmode = 0x1700;  // GL_MODELVIEW
  int32_t pushes[3] = {0, 0, 0};  // modelview, projection, texture
};

// The loader the script procedures record into (the one running a script).
extern TPHModelLoader* currentloader;

class TPHModel : public TBaseModel {
 public:
  TPHModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
           float zscale, const std::vector<std::string>* framemerge);
  ~TPHModel() override;
  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawSimple(int32_t frame) override;
  void LoadFrom(const std::string& name);
  void DrawFrameIndex(int32_t position);

  int32_t FrameCount() const { return framecount; }
  TPHModelLoader& Loader() { return loader; }
  uint32_t DisplayList(int32_t position) const { return lists[size_t(position)]; }

 private:
  TPHModelLoader loader;
  int32_t framecount = 0;
  std::vector<uint32_t> lists;
  std::string filename;
  float offset[3], scale[3];
};

// The script procedures behind glBegin ... CallFrame of model scripts.
void MDLS_glBegin(uint32_t mode);
void MDLS_glEnd();
void MDLS_glTexCoord2f(float s, float t);
void MDLS_glVertex3f(float x, float y, float z);
void MDLS_glColor3f(float r, float g, float b);
void MDLS_glColor4f(float r, float g, float b, float a);
void MDLS_glNormal3f(float nx, float ny, float nz);
void MDLS_glMatrixMode(uint32_t mode);
void MDLS_glPushMatrix();
void MDLS_glPopMatrix();
void MDLS_glTranslatef(float x, float y, float z);
void MDLS_glRotatef(float a, float x, float y, float z);
void MDLS_glLoadIdentity();
void MDLS_glScalef(float x, float y, float z);
void MDLS_SetFrame(int32_t frame);
void MDLS_CallFrame(int32_t frame);
