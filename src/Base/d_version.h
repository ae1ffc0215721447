// The program's version texts.
#pragma once

#include <string>

std::string D_GetVersionText();  // "Zorv3D version 2.06"
std::string D_GetBuildText();    // " built " and the program's file version
