/*
 * Turns MODELDEF text into tables of models, textures and state links, and draws a sprite's models
 * from them. GL_InitModels empties the tables and parses the definitions; each accepted link is
 * appended to modelstates, and its index goes into the list of the state it names. When drawing,
 * glh_DrawModels walks the sprite's list of link indexes, and glh_DrawModel follows each link to
 * its model and texture, again by index. Entries must therefore keep their places: the tables only
 * grow until GL_ShutDownModels clears them together with the states' lists. Matrix and style
 * changes are paired, push with pop and set with end.
 */
#include "OPENGL/gl_models.h"

#include <cmath>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_dllmodel.h"
#include "OPENGL/gl_md2.h"
#include "OPENGL/gl_phmodel.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_state.h"
#include "actordef/info.h"
#include "Base/sc_engine.h"
#include "resources/sc_preprocess.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "renderer/r_interpolate.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

// The tables live until the program ends without a destructor at exit: the
// display lists and textures they hold go with the GL context, and
// GL_ShutDownModels frees them in order while it is current.
std::vector<modeldef_t>& modeldefs = *new std::vector<modeldef_t>;
std::vector<modeltexture_t>& modeltextures = *new std::vector<modeltexture_t>;
std::vector<modelstate_t>& modelstates = *new std::vector<modelstate_t>;
// The hooks are optional and tested before they are called. Without a texture loader the texture
// names stay 0.
glmodelhooks_t glmodelhooks;

namespace {

// The order must match modelkeywords entry by entry, because Keyword() returns the position found
// there. SCALEX, for example, stands in entry 12, which is kw_xscale.
enum modelkeyword_t {
  kw_modeldef, kw_state, kw_zoffset, kw_scale, kw_texture, kw_frame, kw_frame2, kw_model, kw_framemerge,
  kw_transparency, kw_xoffset, kw_yoffset, kw_xscale, kw_yscale, kw_zscale, kw_proc,
};

const char* const modelkeywords[] = {
    "MODELDEF, MODELDEFINITION", "STATE", "OFFSET, ZOFFSET, OFFSETZ", "SCALE", "TEXTURE",
    "FRAME, FRAME1, STARTFRAME", "FRAME2, ENDFRAME, NEXTFRAME", "MODEL", "FRAMEMERGE", "TRANSPARENCY",
    "XOFFSET, OFFSETX", "YOFFSET, OFFSETY", "XSCALE, SCALEX", "YSCALE, SCALEY", "ZSCALE, SCALEZ", "PROC",
};

// Names are cut before they are compared or stored, so two names that differ only beyond the limit
// end up as the same table entry.
std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string StateName(int32_t s) {
  if (statenames && s >= 0 && s < statenames->GetCount()) return statenames->Strings(s);
  return std::to_string(s);
}

void TokenExpected(const TScriptEngine& sc) {
  I_Warning("SC_ParseModelDefinition(): Token expected at line %d\r\n", sc.Line);
}

// A link whose model did not load or whose frames the model lacks is
// dropped: the scene would draw nothing for it.
bool LinkUsable(const modelstate_t& link, int32_t line) {
  if (link.model < 0 || link.model >= int32_t(modeldefs.size())) {
    I_DevWarning("SC_ParseModelDefinition(): State %s has no model before line %d, the link is dropped\r\n",
                 StateName(link.state), line);
    return false;
  }
  const modeldef_t& d = modeldefs[size_t(link.model)];
  // A refused model has no object that could be asked for its frames, so its link is kept. Drawing
  // passes over it by the refused flag.
  if (!d.model) return true;
  // Both ends of the blend are tested, since either may be drawn.
  for (int32_t f : {link.startframe, link.endframe})
    if (!d.model->HasFrame(f)) {
      I_DevWarning("SC_ParseModelDefinition(): Model %s has no frame %d (state %s, before line %d), the link is dropped\r\n",
                   d.name, f, StateName(link.state), line);
      return false;
    }
  return true;
}

// A parser of two levels: Parse picks the block by its first word, and the block reads on until a
// word that is not its own, which it hands back with UnGet. The end of the text closes no block,
// so modelopen and stateopen tell Parse that one is still waiting to be registered.
class TModelDefParser {
 public:
  explicit TModelDefParser(const std::string& text) : sc(text) {
    for (const char* k : modelkeywords) keywords.Add(k);
  }

  void Parse() {
    while (!stop && sc.GetString()) {
      const int32_t k = Keyword();
      if (k == kw_modeldef)
        ModelBlock();
      else if (k == kw_state)
        StateBlock();
      else
        I_Warning("SC_ParseModelDefinition(): Unknown token \"%s\" at line %d\r\n", UpperCaseText(sc.Token), sc.Line);
    }
    if (modelopen) GL_RegisterModelDef(pending);
    if (stateopen && LinkUsable(link, sc.Line)) GL_RegisterModelState(link);
  }

 private:
  int32_t Keyword() const { return keywords.IndexOfToken(UpperCaseText(sc.Token)); }

  void ResetPending(const std::string& name) {
    pending = modeldef_t();
    pending.name = name;
  }

  // A name argument; false (with the tokenizer's warning) when missing.
  bool Name() {
    if (sc.GetString()) return true;
    sc.MustGetString();
    return false;
  }

  // On failure v is left unset, so callers must test the result before using it.
  bool Float(float& v) {
    if (!sc.MustGetFloat()) return false;
    v = sc.FloatNumber;
    return true;
  }

  void ModelBlock() {
    ResetPending("");
    modelopen = true;
    if (!sc.GetString()) {
      TokenExpected(sc);
      stop = true;
      return;
    }
    pending.name = Cut(UpperCaseText(sc.Token), MODELNAMESIZE);
    while (sc.GetString()) {
      float v;
      switch (Keyword()) {
        case kw_zoffset: if (Float(v)) pending.zoffset = v; break;
        case kw_xoffset: if (Float(v)) pending.xoffset = v; break;
        case kw_yoffset: if (Float(v)) pending.yoffset = v; break;
        // SCALE writes all three axes, so order matters: SCALE 2 followed by XSCALE 3 gives 3, 2,
        // 2, while the reverse order gives 2, 2, 2.
        case kw_scale: if (Float(v)) pending.xscale = pending.yscale = pending.zscale = v; break;
        case kw_xscale: if (Float(v)) pending.xscale = v; break;
        case kw_yscale: if (Float(v)) pending.yscale = v; break;
        case kw_zscale: if (Float(v)) pending.zscale = v; break;
        case kw_framemerge:
          if (Name()) pending.framemerge.push_back(Cut(UpperCaseText(sc.Token), MODELNAMESIZE));
          break;
        case kw_proc:
          // Unlike the model and merge names, the procedure name keeps its letter case.
          if (Name()) pending.procname = Cut(sc.Token, MODELPROCNAMESIZE);
          break;
        default:
          // Any word that is not a model property ends the block, even a misspelt one. The model
          // is registered with what was read so far, and Parse then sees the word again and warns
          // if it starts no block.
          GL_RegisterModelDef(pending);
          modelopen = false;
          sc.UnGet();
          return;
      }
    }
  }

  void StateBlock() {
    link = modelstate_t();
    stateopen = true;
    if (!sc.GetString()) {
      TokenExpected(sc);
      stop = true;
      return;
    }
    const std::string name = sc.Token;
    int32_t state = statenames ? statenames->IndexOfToken(UpperCaseText(name)) : -1;
    if (state < 0) {
      I_Warning("SC_ParseModelDefinition(): Unknown state \"%s\" at line %d\r\n", name, sc.Line);
      state = 0;
    }
    link.state = state;
    while (sc.GetString()) {
      switch (Keyword()) {
        case kw_texture:
          if (Name()) link.texture = GL_RegisterModelTexture(Cut(UpperCaseText(sc.Token), MODELNAMESIZE));
          break;
        case kw_frame:
          if (sc.MustGetInteger()) {
            link.startframe = sc.Number;
            // A lone FRAME also fills an end frame that is still negative, so FRAME 4 then means 4
            // to 4. An end frame already set by an earlier FRAME2 7 is kept, giving 4 to 7.
            if (link.endframe < 0) link.endframe = sc.Number;
          }
          break;
        case kw_frame2:
          if (sc.MustGetInteger()) link.endframe = sc.Number;
          break;
        case kw_transparency:
          if (sc.MustGetFloat()) link.transparency = sc.FloatNumber;
          break;
        case kw_model:
          if (!Name()) break;
          // Only the name is filled in. If a MODELDEF of that name came earlier, registration
          // returns its entry with its offsets and scales; otherwise the model is loaded here with
          // defaults, and a MODELDEF for it further on changes nothing.
          ResetPending(Cut(UpperCaseText(sc.Token), MODELNAMESIZE));
          link.model = GL_RegisterModelDef(pending);
          break;
        default:
          if (LinkUsable(link, sc.Line)) GL_RegisterModelState(link);
          stateopen = false;
          sc.UnGet();
          return;
      }
    }
  }

  TScriptEngine sc;
  TTokenList keywords;
  modeldef_t pending;
  modelstate_t link;
  bool modelopen = false, stateopen = false, stop = false;
};

void ListText(const std::string& text) {
  PrintText("--------\r\n");
  PrintFormat("SC_ParseModelDefinition(): Parsing %s lump:\r\n", "MODELDEF");
  std::unique_ptr<TKStringList> lines(new TKStringList);
  lines->SetTextStr(text);
  for (int32_t i = 0; i < lines->GetCount(); i++) {
    std::string n = std::to_string(i + 1);
    if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
    PrintFormat("%s: %s\r\n", n, lines->Get(i));
  }
  PrintText("--------\r\n");
}

void ParseText(const std::string& text) { SC_ParseModelDefinition(SC_Preprocess(text, false)); }

GLuint LoadTexture(const std::string& name) {
  return glmodelhooks.loadexternaltexture ? glmodelhooks.loadexternaltexture(name) : 0;
}

void DeleteTexture(modeltexture_t& t) {
  if (t.texture != 0 && gl.DeleteTextures) gl.DeleteTextures(1, &t.texture);
  // The name is zeroed even if nothing could be deleted. A 0 makes glh_DrawModel load the texture
  // again when it is next needed.
  t.texture = 0;
}

}  // namespace

// ---- TModel ---------------------------------------------------------------------

TModel::TModel(const std::string& name, const std::string& procname, float xoffset, float yoffset, float zoffset,
               float xscale, float yscale, float zscale, const std::vector<std::string>* framemerge) {
  // The extension alone chooses the loader. The .PHMODEL, .TXT and .DMX files share TPHModel and
  // differ here only in modeltype, which must always fit the object built because HasFrame casts
  // by it.
  const std::string ext = GL_ModelExtension(name);
  if (ext == ".MD2") {
    model = std::make_unique<TMD2Model>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
    modeltype = mt_md2;
  } else if (ext == ".PHMODEL" || ext == ".TXT") {
    model = std::make_unique<TPHModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
    modeltype = mt_phmodel;
  } else if (ext == ".DMX") {
    model = std::make_unique<TPHModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
    modeltype = mt_dmx;
  } else if (ext == ".DLL") {
    model = std::make_unique<TDLLModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge, procname);
    modeltype = mt_dll;
  } else {
    I_Error(FormatText("TModel.Create(): Invalid model type \"%s\"", ext));
  }
  currentframe = 0;
}

void TModel::Draw(int32_t frame1, int32_t frame2, float fraction) {
  model->Draw(frame1, frame2, fraction);
  // Remembers the nearer frame of the blend, so that a skipped tic can repeat it: 10 to 11 at 0.75
  // gives 11, and the exact middle, 10.5, goes to the even 10.
  currentframe = GL_RoundFrame((1.0 - double(fraction)) * frame1 + double(fraction) * frame2);
}

void TModel::DrawSimple(int32_t frame) {
  model->DrawSimple(frame);
  currentframe = frame;
}

// MD2 frames are a plain range from 0. The frames of scripted and recorded models are numbers
// looked up in a list, except that a model with a single frame accepts any number. For a library
// model the answer is true without a test.
bool TModel::HasFrame(int32_t frame) const {
  switch (modeltype) {
    case mt_md2: return frame >= 0 && frame < static_cast<const TMD2Model*>(model.get())->FrameCount();
    case mt_phmodel:
    case mt_dmx: {
      auto* ph = static_cast<TPHModel*>(model.get());
      return ph->FrameCount() == 1 || ph->Loader().FrameList().IndexOf(frame) >= 0;
    }
    default: return true;
  }
}

// ---- the tables -------------------------------------------------------------------

void SC_ParseModelDefinition(const std::string& text) {
  if (devparm) ListText(text);
  TModelDefParser(text).Parse();
}

// Lumps come first, in lump order, and then the pack entries. As the first registration of a model
// name wins, an earlier definition takes precedence over a later one.
void SC_ParseModelDefinitions() {
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "MODELDEF") {
      TTextSource source(W_LumpSourceName(i));
      ParseText(W_TextLumpNum(i));
    }
  PAK_ForEachEntryText("MODELDEF", ParseText);
  PAK_ForEachEntryText("MODELDEF.txt", ParseText);
}

// Returns the index of an existing entry of the same name and ignores the new values, or else
// loads the model and appends it.
int32_t GL_RegisterModelDef(const modeldef_t& def) {
  for (size_t i = 0; i < modeldefs.size(); i++)
    if (modeldefs[i].name == def.name) return int32_t(i);
  modeldef_t d;
  d.name = def.name;
  d.procname = def.procname;
  d.xoffset = def.xoffset, d.yoffset = def.yoffset, d.zoffset = def.zoffset;
  d.xscale = def.xscale, d.yscale = def.yscale, d.zscale = def.zscale;
  d.framemerge = def.framemerge;
  try {
    d.model = std::make_unique<TModel>(d.name, d.procname, d.xoffset, d.yoffset, d.zoffset, d.xscale, d.yscale,
                                       d.zscale, d.framemerge.empty() ? nullptr : &d.framemerge);
  } catch (const TModelRefused& r) {
    I_Warning(FormatText("GL_RegisterModelDef(): Not loaded: %s\r\n", r.reason));
    // The entry is stored even though loading was refused. That keeps its index valid for links
    // and stops the same file from being tried again for the next link that names it.
    d.refused = true;
  }
  modeldefs.push_back(std::move(d));
  return int32_t(modeldefs.size()) - 1;
}

int32_t GL_RegisterModelTexture(const std::string& name) {
  for (size_t i = 0; i < modeltextures.size(); i++)
    if (modeltextures[i].name == name) return int32_t(i);
  modeltexture_t t;
  t.name = name;
  // Without precaching the entry starts with texture 0, and glh_DrawModel loads it on first use.
  if (gl_precachemodeltextures) t.texture = LoadTexture(name);
  modeltextures.push_back(t);
  return int32_t(modeltextures.size()) - 1;
}

// The link is stored in the table in any case, but it joins a state's list only if the state
// number is valid. The list is created with the first link and belongs to the state until
// GL_ShutDownModels deletes it.
void GL_RegisterModelState(const modelstate_t& link) {
  modelstates.push_back(link);
  if (!states || link.state < 0 || link.state >= numstates) return;
  state_t& st = states[link.state];
  if (!st.models) st.models = new TKNumberList;
  st.models->Add(int32_t(modelstates.size()) - 1);
}

void GL_FreeModelTextures() {
  // Precached textures stay loaded. The others lose their GL texture but keep their entry, so link
  // indexes remain valid and the next draw loads them again.
  if (gl_precachemodeltextures) return;
  for (modeltexture_t& t : modeltextures) DeleteTexture(t);
}

void GL_ShutDownModels() {
  // The states' lists hold link indexes: they go with the links.
  for (const modelstate_t& link : modelstates)
    if (states && link.state >= 0 && link.state < numstates) {
      // Several links may share a state. The first one deletes the list and clears the pointer,
      // after which deleting null does nothing.
      delete states[link.state].models;
      states[link.state].models = nullptr;
    }
  modeldefs.clear();
  for (modeltexture_t& t : modeltextures) DeleteTexture(t);
  modeltextures.clear();
  modelstates.clear();
}

void GL_CmdModelMapping() {
  for (int32_t t = 0; t < nummobjtypes; t++) {
    const int32_t s = mobjinfo[t].spawnstate;
    // State 0 counts as having no spawn state, so such a type is listed as unmapped.
    const bool mapped = s > 0 && s < numstates && states[s].models && states[s].models->Count() > 0;
    PrintFormat(mapped ? "%s -> model mapped\r\n" : "%s -> model unmapped\r\n", Info_NameToString(mobjinfo[t].name));
  }
}

void GL_InitModels() {
  // Clearing first lets the models be initialised again without doubling the links in the states'
  // lists.
  GL_ShutDownModels();
  PrintText("SC_ParseModelDefinitions: Parsing MODELDEF lumps.\r\n");
  SC_ParseModelDefinitions();
  C_AddCmd("modelmapping", [](const std::string&, const std::string&) { GL_CmdModelMapping(); });
}

int32_t glh_InterpolationFraction() {
  return interpolationfraction;
}

void GL_RegisterModels() {
  glcompanions.initmodels = GL_InitModels;
  glrendererparts.ShutDownModels = GL_ShutDownModels;
}

// ---- the scene's model path ---------------------------------------------------------

int32_t glh_FindNextModelFrame(const mobj_t* mo, int32_t modelindex) {
  // Finds the frame to blend towards by looking in the following state for a link to the same
  // model. The result is -1 when there is no following state or it has no such link.
  if (!mo || !mo->state || !states) return -1;
  const int32_t next = mo->state->nextstate;
  if (next < 1 || next >= numstates) return -1;
  const state_t& ns = states[next];
  if (!ns.models) {
    I_DevWarning("glh_FindNextModelFrame(): Missing model information on state %s\r\n", StateName(next));
    return -1;
  }
  // A state that follows itself blends towards its own end frame; taking the start frame would
  // blend a frame with itself and show no movement.
  const bool same = &ns == mo->state;
  for (int32_t i = 0; i < ns.models->Count(); i++) {
    const int32_t l = ns.models->Get(i);
    if (l < 0 || l >= int32_t(modelstates.size())) continue;
    const modelstate_t& m = modelstates[size_t(l)];
    if (m.model == modelindex) return same ? m.endframe : m.startframe;
  }
  return -1;
}

// True as soon as one link leads to a model that was not refused. It also vouches for sp and its
// list being non-null, on which glh_DrawModels relies afterwards.
bool glh_SpriteHasModels(const glsprite_t* sp) {
  if (!gl_drawmodels || !sp || !sp->models) return false;
  for (int32_t i = 0; i < sp->models->Count(); i++) {
    const int32_t l = sp->models->Get(i);
    if (l < 0 || l >= int32_t(modelstates.size())) continue;
    const int32_t d = modelstates[size_t(l)].model;
    if (d >= 0 && d < int32_t(modeldefs.size()) && !modeldefs[size_t(d)].refused) return true;
  }
  return false;
}

// Draws one link inside the matrix set up by glh_DrawModels. The checks that return early stand
// before glh_SetThingStyle; after it the function runs through to glh_EndThingStyle, with a failed
// load noted in drawn, so the style is undone on that path too.
bool glh_DrawModel(glsprite_t* sp, int32_t m) {
  if (m < 0 || m >= int32_t(modelstates.size())) return false;
  const modelstate_t& M = modelstates[size_t(m)];
  if (M.model < 0 || M.model >= int32_t(modeldefs.size())) return false;
  modeldef_t& D = modeldefs[size_t(M.model)];
  if (D.refused) return false;

  const glthingstyle_t style = glh_SetThingStyle(sp, M.transparency);

  // Texture.
  if (glmodelhooks.forgetboundtexture) glmodelhooks.forgetboundtexture();
  GLuint name = 0;
  if (M.texture >= 0 && M.texture < int32_t(modeltextures.size())) {
    modeltexture_t& t = modeltextures[size_t(M.texture)];
    // Loads the texture on first use. A failed load leaves 0, so it is tried again at the next
    // draw, and this time the model is drawn with texture name 0 bound.
    if (t.texture == 0 && glmodelhooks.loadexternaltexture) {
      t.texture = LoadTexture(t.name);
      if (t.texture == 0) I_DevError(FormatText("glh_DrawModel(): Can not load texture %s\r\n", t.name));
    }
    name = t.texture;
  }
  gl.BindTexture(GL_TEXTURE_2D, name);

  const mobj_t* mo = sp->mo;
  bool drawn = true;
  // Builds a model that its table entry does not hold yet and shows it unblended the first time. A
  // refusal is recorded in the entry, so later calls return at the top without another attempt.
  if (!D.model) {
    try {
      D.model = std::make_unique<TModel>(D.name, D.procname, D.xoffset, D.yoffset, D.zoffset, D.xscale, D.yscale,
                                         D.zscale, D.framemerge.empty() ? nullptr : &D.framemerge);
      D.model->DrawSimple(M.startframe);
    } catch (const TModelRefused&) {
      I_Warning(FormatText("glh_DrawModel(): Can not load model %s\r\n", D.name));
      D.refused = true;
      drawn = false;
    }
  } else {
    float fraction = 0;
    // The share of the state already passed, refined within the tic. With 8 tics in the state, 6
    // left and an interpolation fraction of 32768, it is 1 - (6 - 0.5) / 8 = 0.3125. States with
    // zero or negative tics keep 0, which also avoids dividing by zero.
    if (mo && mo->state && mo->state->tics > 0)
      fraction = float(1.0 - (double(mo->tics) - double(glh_InterpolationFraction()) / 65536.0) / double(mo->state->tics));
    // Written as a negated comparison so that NaN is caught along with negative values.
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    TModel& model = *D.model;
    if (model.modeltype == mt_phmodel || model.modeltype == mt_dmx) {
      // These models blend at any distance and whatever gl_smoothmodelmovement says. When tics are
      // skipped they repeat the frame last shown instead of computing a new blend.
      if (ticskipped)
        model.DrawSimple(model.currentframe);
      else
        model.Draw(M.startframe, glh_FindNextModelFrame(mo, M.model), fraction);
    } else if (gl_smoothmodelmovement && !ticskipped && (sp->dist < (512 << 16) || model.modeltype == mt_dll)) {
      // An MD2 model gets here only nearer than 512 map units in 16.16 fixed point, a library
      // model at any distance. Otherwise the start frame is drawn alone, which spares the
      // blending.
      model.Draw(M.startframe, glh_FindNextModelFrame(mo, M.model), fraction);
    } else {
      model.DrawSimple(M.startframe);
    }
  }

  glh_EndThingStyle(style);
  return drawn;
}

// The matrix, the lightmap and the halo are set up once for the whole list of links. The result is
// true if at least one model was drawn.
bool glh_DrawModels(glsprite_t* sp) {
  if (!glh_SpriteHasModels(sp)) return false;
  glh_PushThingMatrix(sp);
  bool drawn = false;
  for (int32_t i = 0; i < sp->models->Count(); i++)
    if (glh_DrawModel(sp, sp->models->Get(i))) drawn = true;
  glh_PopThingMatrix(sp);
  return drawn;
}

// The first matching case wins: flag 1, then the sprite's flags 2, 0x100 and 0x200, then the
// link's own transparency, and last plain opaque lighting. The returned record tells
// glh_EndThingStyle what to undo.
glthingstyle_t glh_SetThingStyle(const glsprite_t* sp, float transparency) {
  glthingstyle_t st;
  st.styled = true;
  if (sp->flags & 1) {
    gl.BlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.1f);
    gl.Color4f(0.2f, 0.2f, 0.2f, 0.33f);
  } else if (sp->flags & (2 | 0x100 | 0x200)) {
    glh_SetLightAlpha(sp->light, sp->alpha);
    gl.AlphaFunc(GL_GEQUAL, 0.01f);
    if (sp->flags & (0x100 | 0x200)) gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Subtraction needs 0x200 without 2 or 0x100, and a driver that offers the blend equation. In
    // the other cases 0x200 stays with the additive blend set just before.
    if ((sp->flags & 0x200) && !(sp->flags & (2 | 0x100)) && glh_reversesubtract && gl.BlendEquation) {
      gl.BlendEquation(GL_FUNC_REVERSE_SUBTRACT);
      st.subtract = true;
    }
  } else if (transparency < 0.9999f) {
    glh_SetLightAlpha(sp->light, transparency);
    gl.AlphaFunc(GL_GEQUAL, 0.01f);
  } else {
    glh_SetLight(sp->light);
    st.styled = false;
  }
  return st;
}

void glh_EndThingStyle(const glthingstyle_t& st) {
  // The alpha test goes back to what the other passes expect.
  if (st.styled) gl.AlphaFunc(GL_GEQUAL, 0.5f);
  // The flag is set only where gl.BlendEquation was present, so the pointer needs no second test.
  // The blend function is not restored here but in glh_PopThingMatrix.
  if (st.subtract) gl.BlendEquation(GL_FUNC_ADD);
}

// Must be matched by glh_PopThingMatrix, which undoes the steps in reverse: first the matrix, then
// the lightmap. The halo is drawn after the translation and rotation, so it lies in the thing's
// own space.
void glh_PushThingMatrix(const glsprite_t* sp) {
  glh_PushSpriteLightmap(sp);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.Translatef(sp->x, sp->y, sp->z);
  const double angle = sp->mo ? double(uint32_t(sp->mo->angle)) : 0.0;
  // A full turn is 2^32 angle units, so the divisor is 2^32 / 360. The angle 0x40000000 gives 90
  // degrees and a rotation of 0; a sprite without a map object is turned by -90. The unsigned cast
  // keeps angles from half a turn upwards positive.
  gl.Rotatef(float(angle / 11930464.708333 - 90.0), 0.0f, 1.0f, 0.0f);
  glh_DrawHalo(sp);
}

void glh_PopThingMatrix(const glsprite_t* sp) {
  gl.PopMatrix();
  glh_PopSpriteLightmap();
  // Covers the sprite flags for which glh_SetThingStyle may have changed the blend function. A
  // link's own transparency leaves that function alone, so it needs no reset here.
  if (sp->flags & (1 | 2 | 0x100 | 0x200)) {
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.AlphaFunc(GL_GEQUAL, 0.5f);
  }
  gl.Color3f(1, 1, 1);
}
