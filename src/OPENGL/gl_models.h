// Model definitions and the model manager: MODELDEF texts name model files
// and attach them to states; every model file loads when its definition is
// parsed, through TModel, which picks the model kind by the file's
// extension (.MD2, .PHMODEL/.TXT, .DMX, .DLL). The scene draws a thing whose
// state has models as those models instead of its sprite.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OPENGL/gl_modelbase.h"

struct glsprite_t;
struct mobj_t;

enum modeltype_t : uint8_t { mt_md2, mt_phmodel, mt_dmx, mt_dll, mt_none };

class TModel {
 public:
  // Fatal for an unknown extension and for the loaders' fatal failures;
  // throws TModelRefused (gl_dllmodel.h) for a library model that may not load.
  TModel(const std::string& name, const std::string& procname, float xoffset, float yoffset, float zoffset,
         float xscale, float yscale, float zscale, const std::vector<std::string>* framemerge);
  void Draw(int32_t frame1, int32_t frame2, float fraction);
  void DrawSimple(int32_t frame);
  // A frame the model can draw (library models: any).
  bool HasFrame(int32_t frame) const;

  std::unique_ptr<TBaseModel> model;
  modeltype_t modeltype = mt_none;
  int32_t currentframe = 0;
};

constexpr size_t MODELNAMESIZE = 64;
constexpr size_t MODELPROCNAMESIZE = 48;

struct modeldef_t {
  std::string name;      // upper case: the file name and the key
  std::string procname;  // as written
  float xoffset = 0, yoffset = 0, zoffset = 0;
  float xscale = 1, yscale = 1, zscale = 1;
  std::vector<std::string> framemerge;
  std::unique_ptr<TModel> model;
  // The model may not load (a library model with libraries off): warned
  // once, never retried; its things keep their sprites.
  bool refused = false;
};

struct modeltexture_t {
  std::string name;
  GLuint texture = 0;
};

struct modelstate_t {
  int32_t model = -1;
  int32_t texture = -1;
  int32_t startframe = -1;
  int32_t endframe = -1;
  int32_t reserved = -1;
  int32_t state = 0;
  float transparency = 1.0f;
};

extern std::vector<modeldef_t>& modeldefs;
extern std::vector<modeltexture_t>& modeltextures;
extern std::vector<modelstate_t>& modelstates;

// What the model path needs of the texture manager: an external image
// loaded as a GL texture (transparent colour keyed, wrap mode GL_REPEAT), 0
// when it cannot be loaded; and forgetting the manager's last bound record
// before binding a model texture. Set by the texture manager; while empty,
// model textures do not load.
struct glmodelhooks_t {
  GLuint (*loadexternaltexture)(const std::string& name) = nullptr;
  void (*forgetboundtexture)() = nullptr;
};
// The fraction of the tic the frame shows (16.16), from the frame
// interpolation; 0 outside interpolated frames.
int32_t glh_InterpolationFraction();
extern glmodelhooks_t glmodelhooks;

void GL_InitModels();
void SC_ParseModelDefinitions();
void SC_ParseModelDefinition(const std::string& text);
int32_t GL_RegisterModelDef(const modeldef_t& def);
int32_t GL_RegisterModelTexture(const std::string& name);
void GL_RegisterModelState(const modelstate_t& link);
void GL_FreeModelTextures();
void GL_ShutDownModels();
// The console command "modelmapping".
void GL_CmdModelMapping();
// Registers GL_InitModels with the OpenGL start-up.
void GL_RegisterModels();

// The scene's model path. glh_DrawModels draws the models of the sprite's
// state and gives false when none of them could be drawn (then the caller
// draws the sprite).
bool glh_DrawModels(glsprite_t* sp);
bool glh_DrawModel(glsprite_t* sp, int32_t m);
int32_t glh_FindNextModelFrame(const mobj_t* mo, int32_t modelindex);
// What models and voxels share: the thing's render style (the sprite's
// flags; for models also a transparency below 0.9999), set before one is
// drawn and undone after it; and the model-view matrix at the thing, turned
// by its angle, with blending and colour restored when it is popped.
struct glthingstyle_t {
  bool styled = false;
  bool subtract = false;
};
glthingstyle_t glh_SetThingStyle(const glsprite_t* sp, float transparency = 1.0f);
void glh_EndThingStyle(const glthingstyle_t& style);
void glh_PushThingMatrix(const glsprite_t* sp);
void glh_PopThingMatrix(const glsprite_t* sp);
// True when the scene draws this sprite as models (gl_drawmodels on and at
// least one of its state's links has a model that loaded or may load).
bool glh_SpriteHasModels(const glsprite_t* sp);
