/*
 * Reads VOXELDEF text and ties voxel models to states. The parser fills a voxeldef_t,
 * VX_RegisterVoxel stores it and has the model made, and VX_LinkState records which states show
 * it. Everything refers by index: a state's list holds positions in voxelstates, and each link
 * there holds a position in voxeldefs, so the two vectors only grow until shutdown clears them
 * together. A model maker has to be set before the first voxel is registered, and the state names
 * must exist before STATE blocks are parsed.
 */
#include "actordef/sc_voxeldefs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "Base/sc_engine.h"
#include "resources/sc_preprocess.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "resources/vx_voxelmodel.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

namespace {

// Links keep indexes because a push_back may move the records. A pointer from VX_GetVoxelDef is
// good only until the next registration.
std::vector<voxeldef_t> voxeldefs;
std::vector<voxelstate_t> voxelstates;
voxelmodelmaker_t voxelmodelmaker;

// A 16.16 value, held at the ends of its range instead of wrapping (an
// OFFSET of 256 or more is past 16.16 once multiplied by 128).
fixed_t Saturated(double v) {
  // NaN is the one value unequal to itself. It would pass through the clamp unchanged, and its
  // conversion to an integer has no defined result.
  if (!(v == v)) return 0;
  return fixed_t(std::lrint(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
}

// The values are positions in voxelkeywords, since Keyword returns the index of the matching
// entry. Both lists must keep the same order.
enum voxelkeyword_t {
  kw_voxeldef,
  kw_state,
  kw_offset,
  kw_scale,
  kw_frame,
  kw_voxel,
  kw_replace,
  kw_sprite,
  kw_clipped,
  kw_angleoffset,
  kw_droppedspin,
  kw_placedspin,
  kw_spin,
};

// Spellings separated by commas form one entry and share its number, so REPLACE and REPLACING both
// give kw_replace.
const char* const voxelkeywords[] = {
    "VOXELDEF, VOXELDEFINITION", "STATE", "OFFSET", "SCALE", "FRAME", "VOXEL", "REPLACE, REPLACES, REPLACING",
    "SPRITE", "CLIPPED", "ANGLEOFFSET", "DROPPEDSPIN", "PLACEDSPIN", "SPIN",
};

int32_t Keyword(const TTokenList& list, const char* token) { return list.IndexOfToken(UpperCaseText(token)); }

std::string VoxelName(std::string_view text) { return std::string(text.substr(0, VOXELNAMESIZE)); }

void TokenExpected(const TScriptEngine& sc) {
  I_Warning("SC_ParseVoxelDefinition(): Token expected at line %d\r\n", sc.Line);
}

// Works with one token of look-ahead: a block reads until it meets a token it does not know, puts
// it back and returns to Parse. The stop flag ends the parse when the text runs out where a name
// is needed.
class TVoxelDefParser {
 public:
  explicit TVoxelDefParser(const std::string& text) : sc(text) {
    // With the sign ignored, "sprite = voxel" and "sprite voxel" read the same.
    sc.AddIgnoreToken("=");
    for (const char* k : voxelkeywords) keywords.Add(k);
  }

  void Parse() {
    while (!stop && sc.GetString()) {
      // A token that opens neither a VOXELDEF nor a STATE block is tried as a sprite name. This
      // includes property keywords that stand outside a block.
      const int32_t k = Keyword(keywords, sc.Token);
      if (k == kw_voxeldef)
        ParseVoxelDef();
      else if (k == kw_state)
        ParseState();
      else
        ParseSprite();
    }
  }

 private:
  // Reads properties into def until another token comes (put back). With
  // `replace`, REPLACE SPRITE registers the definition and links the
  // sprite's states. Returns true while the definition is still pending.
  bool ReadProperties(voxeldef_t& def, bool replace) {
    // Turns false once REPLACE has registered the definition, which tells ParseVoxelDef not to
    // register it again.
    bool pending = true;
    while (sc.GetString()) {
      const int32_t k = Keyword(keywords, sc.Token);
      switch (k) {
        case kw_offset:
          if (sc.GetFloat()) {
            def.unitoffset = float(sc.FloatNumber);
            // An offset of 1.5 gives 1.5 * 128 * 65536 = 12582912. At 256 the product is 2^31, one
            // more than the type holds, and is kept at the maximum. The plain value goes to
            // unitoffset.
            def.offset = Saturated(double(sc.FloatNumber) * 128.0 * FRACUNIT);
          }
          break;
        case kw_scale:
          if (sc.GetFloat()) {
            // Zero and negative scales are raised to 0.01, which is 655 in 16.16, so the model
            // keeps a size above zero.
            def.unitscale = std::max(float(sc.FloatNumber), 0.01f);
            def.scale = Saturated(std::max(double(sc.FloatNumber), 0.01) * FRACUNIT);
          }
          break;
        case kw_clipped:
          def.flags |= VF_CLIPPED;
          break;
        case kw_angleoffset:
          if (sc.GetInteger()) def.angleoffset = sc.Number;
          break;
        case kw_droppedspin:
          if (sc.GetInteger()) def.droppedspin = sc.Number;
          break;
        case kw_placedspin:
          if (sc.GetInteger()) def.placedspin = sc.Number;
          break;
        case kw_spin:
          // Sets both spins. A DROPPEDSPIN or PLACEDSPIN that follows still overrides its own one.
          if (sc.GetInteger()) def.droppedspin = def.placedspin = sc.Number;
          break;
        case kw_replace:
          if (replace) {
            if (!sc.GetString()) {
              TokenExpected(sc);
              return pending;
            }
            if (Keyword(keywords, sc.Token) != kw_sprite) {
              I_Warning("SC_ParseVoxelDefinition(): \"SPRITE\" expected at line %d\r\n", sc.Line);
              sc.UnGet();
              return pending;
            }
            if (!sc.GetString()) {
              TokenExpected(sc);
              return pending;
            }
            // Registration comes first because the links need the index. The model is made here
            // from the properties read so far.
            const int32_t idx = VX_RegisterVoxel(def);
            pending = false;
            LinkSprite(idx, sc.Token, true);
            break;
          }
          // In a sprite line REPLACE is no property, so it is put back like an unknown token and
          // Parse reads it next.
          [[fallthrough]];
        default:
          sc.UnGet();
          return pending;
      }
    }
    return pending;
  }

  // Links every state of the sprite name (4 letters, or 5 with the frame
  // letter); false when there is none.
  bool LinkSprite(int32_t idx, const std::string& sprite, bool warn) {
    // The list comes back as an owned object, so the smart pointer frees it on both ways out.
    std::unique_ptr<TKNumberList> found(Info_FindStatesFromSprite(sprite));
    if (!found || found->Count() == 0) {
      if (warn) I_Warning("SC_ParseVoxelDefinition(): Can not find sprite %s at line %d\r\n", sprite, sc.Line);
      return false;
    }
    for (int32_t i = 0; i < found->Count(); i++) VX_LinkState(idx, 0, found->Get(i));
    return true;
  }

  // VOXELDEF name properties [REPLACE SPRITE name properties]
  void ParseVoxelDef() {
    if (!sc.GetString()) {
      TokenExpected(sc);
      stop = true;
      return;
    }
    voxeldef_t def;
    def.name = UpperCaseText(VoxelName(sc.Token));
    if (ReadProperties(def, true)) VX_RegisterVoxel(def);
  }

  // STATE statename [FRAME n] [VOXEL name]
  void ParseState() {
    if (!sc.GetString()) {
      TokenExpected(sc);
      stop = true;
      return;
    }
    const std::string name = sc.Token;
    int32_t state = statenames ? statenames->IndexOfToken(UpperCaseText(name)) : -1;
    if (state < 0) {
      I_Warning("SC_ParseVoxelDefinition(): Unknown state \"%s\" at line %d\r\n", name, sc.Line);
      // Parsing goes on after the warning, so that the FRAME and VOXEL words of this block are
      // consumed here and not taken for sprite names.
      state = 0;
    }
    // An index of -1 means that no VOXEL has been read. Such a block makes no link.
    voxelstate_t link{-1, 0, state};
    while (sc.GetString()) {
      const int32_t k = Keyword(keywords, sc.Token);
      if (k == kw_frame) {
        if (sc.GetInteger()) link.frame = sc.Number;
      } else if (k == kw_voxel) {
        if (!sc.GetString()) break;
        // Only the name is set. If a VOXELDEF block has already registered it, that record with
        // its properties is used, otherwise a model with default properties is made.
        voxeldef_t def;
        def.name = UpperCaseText(VoxelName(sc.Token));
        link.voxelidx = VX_RegisterVoxel(def);
      } else {
        sc.UnGet();
        break;
      }
    }
    // Linking waits for the end of the block, so FRAME may stand before or after VOXEL. If either
    // is repeated, the last one counts.
    if (link.voxelidx >= 0) VX_LinkState(link.voxelidx, link.frame, link.state);
  }

  // sprite [=] voxelname properties
  void ParseSprite() {
    const std::string sprite = sc.Token;
    // The sprite is checked before more is read. An unknown word therefore costs one token, and
    // the next is tried as a new start.
    std::unique_ptr<TKNumberList> found(Info_FindStatesFromSprite(sprite));
    if (!found || found->Count() == 0) {
      I_Warning("SC_ParseVoxelDefinition(): Unknown token \"%s\" at line %d\r\n", UpperCaseText(sprite), sc.Line);
      return;
    }
    if (!sc.GetString()) {
      TokenExpected(sc);
      stop = true;
      return;
    }
    voxeldef_t def;
    def.name = VoxelName(sc.Token);
    ReadProperties(def, false);
    const int32_t idx = VX_RegisterVoxel(def);
    for (int32_t i = 0; i < found->Count(); i++) VX_LinkState(idx, 0, found->Get(i));
  }

  TScriptEngine sc;
  TTokenList keywords;
  bool stop = false;
};

void ListText(const std::string& text) {
  PrintText("--------\r\n");
  PrintFormat("SC_ParseVoxelDefinition(): Parsing %s lump:\r\n", "VOXELDEF");
  std::unique_ptr<TKStringList> lines(new TKStringList);
  lines->SetTextStr(text);
  for (int32_t i = 0; i < lines->GetCount(); i++) {
    std::string n = std::to_string(i + 1);
    // Pads line numbers to six digits: 7 is printed as 000007. Longer numbers stay whole.
    if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
    PrintFormat("%s: %s\r\n", n, lines->Get(i));
  }
  PrintText("--------\r\n");
}

void ParseText(const std::string& text) { SC_ParseVoxelDefinition(SC_Preprocess(text, false)); }

}  // namespace

int32_t VX_NumVoxelDefs() { return int32_t(voxeldefs.size()); }
const voxeldef_t* VX_GetVoxelDef(int32_t index) {
  return index >= 0 && index < VX_NumVoxelDefs() ? &voxeldefs[size_t(index)] : nullptr;
}
int32_t VX_NumVoxelStates() { return int32_t(voxelstates.size()); }
const voxelstate_t* VX_GetVoxelState(int32_t index) {
  return index >= 0 && index < VX_NumVoxelStates() ? &voxelstates[size_t(index)] : nullptr;
}

// Expects text that has been preprocessed. ParseText does that for the lumps and pack entries.
void SC_ParseVoxelDefinition(const std::string& text) {
  if (devparm) ListText(text);
  TVoxelDefParser(text).Parse();
}

void SC_ParseVoxelDefinitions() {
  // Unlike STATEDEF, each lump of this name is parsed, and pack entries follow. As the first
  // registration of a name wins, lumps come before packs.
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "VOXELDEF") {
      TTextSource source(W_LumpSourceName(i));
      ParseText(W_TextLumpNum(i));
    }
  PAK_ForEachEntryText("VOXELDEF", ParseText);
  PAK_ForEachEntryText("VOXELDEF.txt", ParseText);
  // Sizes are worked out after the last source, when the links are complete. The largest extent is
  // doubled: models of 20 and 32 on one state give a voxelsize of 64.
  for (int32_t s = 0; s < numstates; s++) {
    state_t& st = states[s];
    if (!st.voxels || st.voxels->Count() == 0) continue;
    int32_t largest = 0;
    for (int32_t i = 0; i < st.voxels->Count(); i++) {
      const voxelstate_t* link = VX_GetVoxelState(st.voxels->Get(i));
      const voxeldef_t* def = link ? VX_GetVoxelDef(link->voxelidx) : nullptr;
      if (def && def->model) largest = std::max(largest, voxelmodelmaker.extent(def->model));
    }
    st.voxelsize = 2 * largest;
  }
}

int32_t VX_RegisterVoxel(const voxeldef_t& def) {
  // A name that is already stored returns its old index, and the properties in def are dropped.
  // This comes before the maker check, so only a new name needs a maker.
  for (size_t i = 0; i < voxeldefs.size(); i++)
    if (voxeldefs[i].name == def.name) return int32_t(i);
  if (!voxelmodelmaker.create)
    I_Error("VX_RegisterVoxel(): No renderer makes voxel models (voxel \"%s\")", def.name);
  voxeldefs.push_back(def);
  voxeldef_t& d = voxeldefs.back();
  d.model = voxelmodelmaker.create(d.name, d.offset, d.scale, d.flags, d.unitoffset, d.unitscale);
  return int32_t(voxeldefs.size()) - 1;
}

// States outside the table are ignored. A state may collect several links. Its list is created at
// the first one and freed by SC_ShutDownVoxelDefinitions.
void VX_LinkState(int32_t voxelidx, int32_t frame, int32_t state) {
  if (state < 0 || state >= numstates || !states) return;
  voxelstates.push_back({voxelidx, frame, state});
  state_t& st = states[state];
  if (!st.voxels) st.voxels = new TKNumberList;
  st.voxels->Add(int32_t(voxelstates.size()) - 1);
}

void SC_ShutDownVoxelDefinitions() {
  // The states' lists hold link indexes: they go with the links.
  for (const auto& link : voxelstates)
    if (states && link.state < numstates) {
      // Several links may point to one state. The pointer is cleared at the first, so the later
      // ones delete null, which does nothing.
      delete states[link.state].voxels;
      states[link.state].voxels = nullptr;
      states[link.state].voxelsize = 0;
    }
  for (auto& d : voxeldefs)
    if (d.model) voxelmodelmaker.destroy(d.model);
  voxeldefs.clear();
  voxelstates.clear();
}

void VX_CmdVoxelMapping() {
  for (int32_t t = 0; t < nummobjtypes; t++) {
    const int32_t s = mobjinfo[t].spawnstate;
    const bool mapped = s >= 1 && s < numstates && states[s].voxels && states[s].voxels->Count() > 0;
    PrintFormat(mapped ? "%s -> voxel mapped\r\n" : "%s -> voxel unmapped\r\n", Info_NameToString(mobjinfo[t].name));
  }
}

void VX_Init() {
  // Releases the models and links of an earlier call, so a repeated start does not link the states
  // twice.
  SC_ShutDownVoxelDefinitions();
  PrintText("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\r\n");
  SC_ParseVoxelDefinitions();
  C_AddCmd("voxelmapping", [](const std::string&, const std::string&) { VX_CmdVoxelMapping(); });
}

// Shutdown destroys models through the maker set at that time. Replace it only while no models
// exist, or the new maker gets models that the old one created.
void VX_SetVoxelModelMaker(const voxelmodelmaker_t& maker) { voxelmodelmaker = maker; }
