/*
 * Builds both texts on each call; precision 2 pads 6 to "06".
 */
#include "Base/d_version.h"

#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"

std::string D_GetVersionText() { return FormatText("Zorv3D version %d.%.*d", 2, 2, 6); }

std::string D_GetBuildText() { return FormatText(" built %s", I_GetExeVersion(nullptr)); }
