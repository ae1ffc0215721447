// The screenshot code's links to the video output and the player messages.
#include "Base/m_misc.h"
#include "Base/m_misc_internal.h"

bool M_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  pixels.clear();
  width = height = 0;
  return false;
}

void M_ScreenShotMessage(const char*) {}
