// The screenshot code's links to the video output and the player messages.
#include "Base/m_misc.h"
#include "Base/m_misc_internal.h"

// By default `read` is null, which selects the software frame.
screenshotsource_t m_screenshotsource;
bool (*m_softscreenframe)(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) = nullptr;
void (*m_screenshotmessage)(const char* text) = nullptr;

bool M_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  // An installed reader has precedence, and its failure does not fall back to the software frame.
  if (m_screenshotsource.read) return m_screenshotsource.read(pixels, width, height);
  pixels.clear();
  if (m_softscreenframe) return m_softscreenframe(pixels, width, height);
  // The callers leave the sizes uninitialised, so they are set even without a frame.
  width = height = 0;
  return false;
}

void M_ScreenShotMessage(const char* text) {
  if (m_screenshotmessage) m_screenshotmessage(text);
}
