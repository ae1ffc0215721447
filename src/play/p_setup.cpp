#include "play/p_setup.h"

#include "Base/d_pelkor_text.h"

std::string P_GetMapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }
