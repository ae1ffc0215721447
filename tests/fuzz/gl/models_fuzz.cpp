// The OpenGL program's model loaders: MD2 files, recorded model files
// (".DMX"), model scripts and MODELDEF texts. Whatever a loader accepts must
// replay on the recording back end with every glBegin closed, every push
// popped and no call out of place.
#include <algorithm>
#include <stdexcept>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_md2.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_modelscript.h"
#include "OPENGL/gl_phmodel.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "fuzz.h"
#include "support/models.h"

using zfuzz::bytes_t;

namespace {

void CheckBalanced(const glrecorder_t& rec) {
  if (rec.begins != rec.ends) throw std::logic_error("a glBegin left open");
  if (rec.Count("PushMatrix") != rec.Count("PopMatrix")) throw std::logic_error("pushes and pops differ");
  if (rec.errors != 0) throw std::logic_error("a call out of place");
}

// Replays the first frames of a model, each on a recorder of its own. The
// replay budget of a frame is lowered for the campaign (it bounds what one
// frame may issue, not how), so that an input stays fast.
void ReplayAll(TPHModelLoader& l) {
  const int32_t frames = std::min(l.FrameList().Count(), 64);
  for (int32_t i = 0; i < frames; i++) {
    glrecorder_t rec;
    GL_UseRecorder(rec);
    l.RunFrame(l.FrameList().Get(i));
    GL_UseNullDriver();
    CheckBalanced(rec);
  }
}

const char* kScript =
    "model cube;\r\nvar i: integer;\r\nbegin\r\n  for i := 0 to 3 do begin\r\n    SetFrame(i);\r\n"
    "    glPushMatrix; glRotatef(i * 90, 0, 1, 0);\r\n    glBegin(GL_QUADS);\r\n    glTexCoord2f(0, 0); "
    "glVertex3f(0, 0, 0);\r\n    glVertex3f(1, 0, 0); glVertex3f(1, 1, 0); glVertex3f(0, 1, 0);\r\n    glEnd;\r\n"
    "    glPopMatrix;\r\n    if i > 0 then CallFrame(i - 1);\r\n  end;\r\nend.\r\n";

std::vector<testsupport::DmxCommand> Commands() {
  std::vector<testsupport::DmxCommand> c;
  for (int32_t t : {0, 3, 3, 3, 1, 8, 10, 9, 15, 7, 11, 13, 12, 2, 4, 5, 6, 14}) {
    testsupport::DmxCommand d;
    d.type = t;
    d.p[0] = t == 0 ? 4.0f : t == 7 ? 5888.0f : 1.0f;
    d.frame = t % 3;
    c.push_back(d);
  }
  return c;
}

}  // namespace

ZORV_FUZZ_TARGET(model_md2) {
  target.seeds = [] {
    testsupport::Md2Spec two = testsupport::Md2Triangle({"STAND01", "STAND02", "RUN1"});
    two.triangles.push_back({2, 1, 0, 2, 1, 0});
    // No frames, and a vertex count that no frame bounds (a fuzz finding).
    testsupport::Md2Spec noframes = testsupport::Md2Triangle({});
    noframes.numverts = 0xFFFFFF;
    // Many frames of many triangles: every count fits the file, their
    // product does not fit the decoded limit (a campaign finding). The
    // small one is just inside the limit.
    testsupport::Md2Spec wide;
    wide.texcoords = {{0, 0}};
    wide.triangles.assign(2000, {0, 0, 0, 0, 0, 0});
    wide.frames.assign(2000, testsupport::Md2Frame{"F", {{0, 0, 0}}});
    testsupport::Md2Spec inside = wide;
    inside.frames.resize(20);
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::Md2File(testsupport::Md2Triangle({"A0", "A1"}))),
                                zfuzz::Bytes(testsupport::Md2File(two)), zfuzz::Bytes(testsupport::Md2File(noframes)),
                                zfuzz::Bytes(testsupport::Md2File(wide)), zfuzz::Bytes(testsupport::Md2File(inside))};
  };
  target.dictionary = {"IDP2", std::string("\x08\0\0\0", 4)};
  target.maxsize = 1 << 18;
  // A limit that a campaign input reaches and that keeps an input fast.
  target.setup = [] { gl_maxmodelmegabytes = 4; };
  target.teardown = [] { gl_maxmodelmegabytes = 256; };
  target.run = [](const uint8_t* data, size_t size) {
    TMD2Model m("FUZZ.MD2", zfuzz::Text(data, size), 0, 0, 0, 1, 1, 1);
    glrecorder_t rec;
    GL_UseRecorder(rec);
    // The frames at both ends and past them: a model of many frames draws
    // the same way each.
    for (int32_t f = -1; f <= m.FrameCount(); f = f == 8 ? std::max(f + 1, m.FrameCount() - 8) : f + 1) {
      m.Draw(f, f + 1, 0.5f);
      m.DrawSimple(f);
    }
    GL_UseNullDriver();
    CheckBalanced(rec);
    zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(model_dmx) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::DmxFile(Commands())),
                                zfuzz::Bytes(testsupport::DmxFile({}, 1))};
  };
  target.setup = [] { mdl_maxreplay = 20000; };
  target.run = [](const uint8_t* data, size_t size) {
    TPHModelLoader l;
    if (!l.LoadFromData(zfuzz::Text(data, size), "FUZZ.DMX")) return;
    ReplayAll(l);
    zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(model_script) {
  target.seeds = [] {
    // The cube's frames, each calling the one below it, in an endless loop:
    // a campaign finding (frames multiplied into a display list without end).
    std::string fanout = kScript;
    fanout.replace(fanout.find("  for i"), 2, "while true do   ");
    return std::vector<bytes_t>{zfuzz::Bytes(kScript), zfuzz::Bytes(fanout)};
  };
  target.dictionary = {"glBegin(", "glEnd;", "glPushMatrix;", "glPopMatrix;", "SetFrame(", "CallFrame(",
                       "while true do ", "begin", "end;", "GL_TRIANGLES", "glMatrixMode(GL_PROJECTION);"};
  target.maxsize = 4096;
  target.setup = [] {
    mdl_maxscriptsteps = 20000;
    mdl_maxreplay = 20000;
  };
  target.run = [](const uint8_t* data, size_t size) {
    TPHModelLoader l;
    if (!l.RunScript(zfuzz::Text(data, size), "FUZZ.TXT")) return;
    ReplayAll(l);
    zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(model_modeldef) {
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("MODELDEF a.md2 OFFSET 2 SCALE 2 YSCALE 1 FRAMEMERGE b.md2\n"
                     "STATE S_PLAY MODEL a.md2 TEXTURE skin FRAME 3 FRAME2 4 TRANSPARENCY 0.5\n"
                     "STATE S_PLAY_RUN1 { FRAME 1 }\n"),
        zfuzz::Bytes("STATE S_PLAY TEXTURE t FRAME 1\nMODELDEF x.dll PROC Draw\n")};
  };
  target.dictionary = {"MODELDEF", "STATE", "MODEL", "FRAME", "FRAME2", "TEXTURE", "SCALE", "OFFSET",
                       "FRAMEMERGE", "PROC", "TRANSPARENCY", "S_PLAY", "\"", "{", "}"};
  target.setup = [] {
    I_InitInfo(true);
    SC_InitStateNames();
  };
  target.teardown = [] { Info_ShutDown(); };
  target.run = [](const uint8_t* data, size_t size) {
    struct Reset {
      ~Reset() { GL_ShutDownModels(); }
    } reset;
    SC_ParseModelDefinition(zfuzz::Text(data, size));
    zfuzz::Accepted();
  };
}
