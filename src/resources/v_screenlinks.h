// What the lower layers reach of the screens and the lump directory: the
// console's links and the screenshot's software frame.
#pragma once

// Fills in the console's links (C_SetConsoleLinks) and the software frame
// of the screenshots (m_softscreenframe). The start-up calls it before the
// console comes up.
void V_InstallScreenLinks();
