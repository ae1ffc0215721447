#include "OPENGL/gl_startup.h"

#include <exception>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "play/p_glnodes.h"
#include "resources/w_wad.h"

namespace {

// Appends to the file list only; false when the name (in any case) is there.
bool ListFile(const std::string& name) {
  if (!wadfiles) wadfiles = new TKStringList;
  for (int32_t i = 0; i < wadfiles->Count(); i++)
    if (UpperCaseText(wadfiles->Strings(i)) == UpperCaseText(name)) return false;
  wadfiles->Add(name);
  return true;
}

bool IsWad(const std::string& name) {
  return name.size() >= 4 && UpperCaseText(std::string_view(name).substr(name.size() - 4)) == ".WAD";
}

}  // namespace

void GL_AddFile(const std::string& name) {
  if (name.empty()) return;
  try {
    if (!ListFile(name)) return;
    if (name == ZORV_DATA_WAD) return;
    // As in the software program: a file that is no pack stays the lump
    // directory's, and the pack file system names one it can not take.
    D_AddToPackSystem(name);
    if (!autoloadgwafiles || !IsWad(name)) return;
    // Only the last three characters change: maps.wad looks for maps.GWA.
    std::string gwa = name.substr(0, name.size() - 3) + "GWA";
    if (FileExists(gwa)) {
      ListFile(gwa);
      return;
    }
    gwa = M_WritableFileName(gwa);
    if (FileExists(gwa)) {
      ListFile(gwa);
      return;
    }
    // Only a WAD with maps has nodes to build.
    if (ND_WadHoldsMaps(name) && glh_BuildNodes(name, gwa)) ListFile(gwa);
  } catch (const std::exception&) {
    PrintText(FormatText("D_AddFile(): Can not add %s\r\n", name));
  }
}

void GL_RegisterStartup() {
  startupvariant_t v;
  v.hallofmirrors = false;
  v.softwareswitches = false;
  v.fullscreen = &gl_fullscreen;
  v.screenwidth = &gl_screenwidth;
  v.screenheight = &gl_screenheight;
  v.addfile = GL_AddFile;
  D_SetStartupVariant(v);
}
