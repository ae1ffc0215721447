// The missing-texture fix-up: fills the upper and lower textures that a
// two-sided line leaves out where a height difference shows them, from the
// other side of the line or from neighbouring lines.
#pragma once

#include <string>

// Runs over every line of the level. Level set-up calls it when the
// setting "autoadjustmissingtextures" is on.
void P_AdjustMissingTextures();

// The console command "doadjustmissingtextures".
void Cmd_doadjustmissingtextures(const std::string&, const std::string&);
