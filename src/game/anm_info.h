// The animation info list: how each animation file of the intermission
// plays (last frame, the frame to loop back to, tics per frame), read at
// start-up from the ANMINFO texts of the lumps and the packs.
//
//   ANIMFILE PASS1.ANM
//   MAXFRAME 40
//   REPEATFRAME 20
//   TIC 3
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t ANMINFO_NAMELEN = 63;

struct anminfo_t {
  std::string name;          // upper case, at most 63 characters
  int32_t maxframe = -1;     // first frame not shown; -1: the file's frame count - 1
  int32_t repeatframe = -1;  // frame looped back to; -1: 0
  int32_t tics = 1;          // tics per frame; 0 or less: 1
};

void ANM_InfoInit();
void ANM_InfoShutDown();
// Adds the entries of one ANMINFO text (after its preprocessing); an entry
// of a name already listed replaces it in place.
void ANM_InfoParseText(const std::string& text);
// The entry of the file name without its folder, compared upper-cased; the
// default entry when there is none.
void ANM_GetInfo(std::string_view filename, anminfo_t& info);
int32_t ANM_InfoCount();
