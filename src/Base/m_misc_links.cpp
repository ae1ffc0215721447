// The screenshot code's links to the video output and the player messages.
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/m_misc_internal.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

screenshotsource_t m_screenshotsource;
void (*m_screenshotmessage)(const char* text) = nullptr;

bool M_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  if (m_screenshotsource.read) return m_screenshotsource.read(pixels, width, height);
  pixels.clear();
  width = soft_screenwidth;
  height = soft_screenheight;
  bool haveframe = videomode32 ? screen32 != nullptr : screens[0].data != nullptr;
  if (!haveframe || width <= 0 || height <= 0) {
    width = height = 0;
    return false;
  }
  pixels.assign(size_t(width) * size_t(height), 0);
  I_ReadScreen32(pixels.data());
  return true;
}

void M_ScreenShotMessage(const char* text) {
  if (m_screenshotmessage) m_screenshotmessage(text);
}
