// Sprite definitions: for every sprite name, its frames, and for every frame
// the picture shown from each viewing direction with a mirror flag. Built
// once at start-up from the picture lumps between the sprite markers and
// read by both renderers by sprite number and frame number.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Base/m_fixed.h"

constexpr int32_t MAXSPRITEFRAMES = 29;     // frame letters 'A' to '\'
constexpr int32_t MAXSPRITEROTATIONS = 32;  // rotation characters '1'-'9', 'A'-'W'

struct spriteframe_t {
  // -1 no picture yet, 0 one picture for every direction, 1 eight, 2 sixteen
  // and 3 thirty-two rotations.
  int32_t rotate;
  // Picture number counted from firstspritelump, -1 for none; entry r - 1
  // belongs to rotation r.
  int32_t lump[MAXSPRITEROTATIONS];
  uint8_t flip[MAXSPRITEROTATIONS];
};

struct spritedef_t {
  int32_t numframes;
  spriteframe_t* spriteframes;
};

// One per sprite number (static zone blocks); null before the build and
// when the name table is empty.
extern spritedef_t* sprites;
extern int32_t numsprites;

// The sprite lumps' tables (filled by each program's sprite-lump set-up):
// the lump range and, per lump, width, left and top offsets (16.16) and
// whether it holds a picture.
extern int32_t firstspritelump, lastspritelump, numspritelumps;
extern std::vector<fixed_t> spritewidth, spriteoffset, spritetopoffset;
extern std::vector<uint8_t> spritevalid;

// The rotation entry of a frame for angle a (view-to-thing angle minus the
// thing's angle); frames of an unknown kind warn once per thing name.
int32_t R_SpriteRotationEntry(const spriteframe_t* frame, uint32_t a, std::string_view thingname);

// The thing names already reported by the projection, so that each is
// reported once per run.
extern std::set<std::string> missingframewarnings;
extern std::set<std::string> funnyrotationwarnings;

// The start-up step: the no-clip array, the warning memory, the definitions
// from the name table (32-bit words of 4 characters, the first in the lowest
// byte, ended by 0) and empty sort buffers.
void R_InitSprites(const int32_t* namelist);
void R_InitSpriteDefinitions(const int32_t* namelist);
// Enters one picture (counted from firstspritelump) into the sprite being
// built.
void R_InstallSpriteLump(int32_t lump, int32_t frame, int32_t rotation, bool flipped);
// The value of a rotation character: 0-9, 10-32 for 'A'-'W', 33 otherwise.
int32_t R_SpriteRotationValue(char c);
// Frees the definitions and the warning memory (both programs), and the
// program's own sprite records (each program has its own).
void R_FreeSpriteDefinitions();
void R_ShutDownSprites();
