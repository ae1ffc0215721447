// Sprite definitions and the sprite lumps' tables, shared by both programs:
// the frames of every sprite name and, per frame, the picture of each
// viewing direction with its mirror flag; each program's own start-up
// (R_InitSprites) builds them after its sprite-lump set-up.
#include <cstring>

#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "game/d_main.h"
#include "renderer/r_data.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "resources/w_wad.h"

// Both ends are inclusive; the initial 0 to -1 is an empty range, so no lump is visited before the
// set-up.
int32_t firstspritelump = 0, lastspritelump = -1, numspritelumps = 0;
std::vector<fixed_t> spritewidth, spriteoffset, spritetopoffset;
// Indexed by lump number less firstspritelump; lumps with a 0 here are left out of the
// definitions.
std::vector<uint8_t> spritevalid;

spritedef_t* sprites = nullptr;
int32_t numsprites = 0;
std::set<std::string> missingframewarnings;
std::set<std::string> funnyrotationwarnings;

namespace {

// Rotation entries for the sixteen and thirty-two way pictures, by the
// angle's top bits.
constexpr uint8_t rotation16[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
// Entries 0-7 are the eight-way views at every fourth index, 8-15 the views halfway between them,
// and 16-31 the odd indices. The finer sets thus extend the coarser ones without moving their
// pictures.
constexpr uint8_t rotation32[32] = {0, 16, 8, 17, 1, 18, 9, 19, 2, 20, 10, 21, 3, 22, 11, 23,
                                    4, 24, 12, 25, 5, 26, 13, 27, 6, 28, 14, 29, 7, 30, 15, 31};

// The sprite being built.
spriteframe_t sprtemp[MAXSPRITEFRAMES];
// The highest frame installed so far, -1 while the sprite has none.
int32_t maxframe = -1;
std::string spritename;

std::string FrameLetter(int32_t frame) { return std::string(1, char('A' + frame)); }

// The reverse of R_SpriteRotationValue for 0 to 32: 9 gives '9', 10 gives 'A' and 32 gives 'W'.
char RotationChar(int32_t rotation) { return rotation <= 9 ? char('0' + rotation) : char('A' + rotation - 10); }

// Must run before each sprite, or pictures of the one before would remain. A rotate of -1 marks a
// frame without pictures; 0 means one picture for all views, and 1, 2 and 3 mean 8, 16 and 32
// views.
void ResetWorkingTable() {
  for (spriteframe_t& f : sprtemp) {
    f.rotate = -1;
    for (int32_t& l : f.lump) l = -1;
    std::memset(f.flip, 0, sizeof(f.flip));
  }
  maxframe = -1;
}

// The picture of a sprite lump: the lump itself, or with files added to the
// game the last lump of that name, when it lies among the sprite lumps.
int32_t PictureOf(int32_t lump) {
  if (modifiedgame) {
    const int32_t last = W_CheckNumForName(char8tostring(W_GetNameForNum(lump)), 0u);
    // A last lump outside the range, or one not marked valid, leaves the sprite with the lump it
    // started from.
    if (last >= firstspritelump && last <= lastspritelump && spritevalid[size_t(last - firstspritelump)])
      return last - firstspritelump;
  }
  return lump - firstspritelump;
}

void FinishSprite(spritedef_t& def) {
  if (maxframe < 0) {
    def.numframes = 0;
    def.spriteframes = nullptr;
    return;
  }
  for (int32_t frame = 0; frame <= maxframe; frame++) {
    const spriteframe_t& f = sprtemp[frame];
    if (f.rotate < 0) {
      I_Warning("R_InitSprites(): No patches found for %s frame %s\r\n", spritename, FrameLetter(frame));
      // A gap in the frames is only warned about: it is copied with rotate -1 and lumps of -1, so
      // later frames keep their numbers.
      continue;
    }
    // Kinds 1, 2 and 3 need 8, 16 and 32 entries; kind 0 needs no check because its installation
    // fills the entries itself.
    const int32_t needed = f.rotate == 0 ? 0 : 8 << (f.rotate - 1);
    for (int32_t r = 0; r < needed; r++)
      if (f.lump[r] < 0) I_Error("R_InitSprites(): Sprite %s frame %s is missing rotations", spritename, FrameLetter(frame));
  }
  def.numframes = maxframe + 1;
  def.spriteframes =
      static_cast<spriteframe_t*>(Z_Malloc(int32_t(sizeof(spriteframe_t)) * def.numframes, ZT_STATIC, nullptr));
  // The frames are copied because the working table is reused for the next sprite.
  std::memcpy(def.spriteframes, sprtemp, sizeof(spriteframe_t) * size_t(def.numframes));
}

}  // namespace

// The digits give 0-9 and 'A' to 'W' give 10-32; 33 stands for a character that names no rotation.
int32_t R_SpriteRotationValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'W') return c - 'A' + 10;
  return 33;
}

// Enters one picture into the working table; lump counts from firstspritelump, not from the start
// of the lump directory.
void R_InstallSpriteLump(int32_t lump, int32_t frame, int32_t rotation, bool flipped) {
  if (frame < 0 || frame >= MAXSPRITEFRAMES || rotation < 0 || rotation > MAXSPRITEROTATIONS) {
    // Only reached with -devparm; the picture is left out.
    I_DevError("R_InstallSpriteLump(): Bad frame characters in lump %d (frame = %d, rotation = %d)\r\n",
               lump + firstspritelump, frame, rotation);
    return;
  }
  if (frame > maxframe) maxframe = frame;
  spriteframe_t& f = sprtemp[frame];
  if (rotation == 0) {
    if (f.rotate == 0)
      I_DevWarning("R_InitSprites(): Sprite %s frame %s has multip rot=0 lump\r\n", spritename, FrameLetter(frame));
    else if (f.rotate >= 1)
      I_DevWarning("R_InitSprites(): Sprite %s frame %s has rotations and a rot=0 lump\r\n", spritename,
                   FrameLetter(frame));
    // The one picture goes into all eight basic views, replacing rotated pictures entered there
    // before.
    f.rotate = 0;
    for (int32_t r = 0; r < 8; r++) {
      f.lump[r] = lump;
      f.flip[r] = flipped ? 1 : 0;
    }
    return;
  }
  if (f.rotate == 0)
    I_DevWarning("R_InitSprites(): Sprite %s frame %s has rotations and a rot=0 lump\r\n", spritename,
                 FrameLetter(frame));
  // Rotation 8 still belongs to the eight-way set, 9 to 16 need the sixteen-way set, and 17
  // upwards the thirty-two-way set.
  const int32_t kind = rotation <= 8 ? 1 : (rotation <= 16 ? 2 : 3);
  // The kind only rises, so the order of the lumps does not matter: rotations 12 and 3 give kind 2
  // either way.
  if (f.rotate != 0 && f.rotate < kind) f.rotate = kind;
  const int32_t r = rotation - 1;
  if (f.lump[r] >= 0)
    I_DevWarning("R_InitSprites(): Sprite %s : %s : %s has two lumps mapped to it\r\n", spritename,
                 FrameLetter(frame), std::string(1, RotationChar(rotation)));
  // Of two lumps for one view the later call wins, after the warning.
  f.lump[r] = lump;
  f.flip[r] = flipped ? 1 : 0;
}

// The name list ends at its first 0; a null or empty list leaves no sprites.
void R_InitSpriteDefinitions(const int32_t* namelist) {
  numsprites = 0;
  sprites = nullptr;
  if (!namelist) return;
  while (namelist[numsprites]) numsprites++;
  if (!numsprites) return;
  sprites = static_cast<spritedef_t*>(Z_Malloc(int32_t(sizeof(spritedef_t)) * numsprites, ZT_STATIC, nullptr));
  std::memset(sprites, 0, sizeof(spritedef_t) * size_t(numsprites));
  for (int32_t s = 0; s < numsprites; s++) {
    char name[4];
    // The first letter sits in the lowest byte: 0x59414C50 gives "PLAY". The four characters have
    // no terminator, hence the explicit lengths below.
    for (int i = 0; i < 4; i++) name[i] = char(uint32_t(namelist[s]) >> (8 * i));
    spritename.assign(name, 4);
    ResetWorkingTable();
    for (int32_t lump = firstspritelump; lump <= lastspritelump; lump++) {
      if (!spritevalid[size_t(lump - firstspritelump)]) continue;
      const char8 n = W_GetNameForNum(lump);
      if (std::memcmp(n.data(), name, 4) != 0) continue;
      R_InstallSpriteLump(PictureOf(lump), n[4] - 'A', R_SpriteRotationValue(n[5]), false);
      // A name may carry a second frame and rotation pair, which shows the same lump mirrored:
      // after the sprite name, A2A8 serves view 2 as stored and view 8 flipped.
      if (n[6]) R_InstallSpriteLump(lump - firstspritelump, n[6] - 'A', R_SpriteRotationValue(n[7]), true);
    }
    FinishSprite(sprites[s]);
  }
  spritename.clear();
}

// The frame arrays go first, as they are reached through the table. Clearing the pointer and count
// makes a repeated call harmless, and clearing the sets lets warnings appear again.
void R_FreeSpriteDefinitions() {
  for (int32_t s = 0; s < numsprites; s++)
    if (sprites[s].spriteframes) Z_Free(sprites[s].spriteframes);
  if (sprites) Z_Free(sprites);
  sprites = nullptr;
  numsprites = 0;
  missingframewarnings.clear();
  funnyrotationwarnings.clear();
}

int32_t R_NumSpriteDefs() { return numsprites; }

int32_t R_SpriteFrameCount(int32_t sprite) {
  return sprite >= 0 && sprite < numsprites ? sprites[sprite].numframes : 0;
}

// Gives the picture counted from firstspritelump, or -1 for an argument out of range or a view
// without a picture.
int32_t R_SpriteFrameLump(int32_t sprite, int32_t frame, int32_t rotation) {
  if (sprite < 0 || sprite >= numsprites || frame < 0 || frame >= sprites[sprite].numframes || rotation < 0 ||
      rotation >= MAXSPRITEROTATIONS)
    return -1;
  return sprites[sprite].spriteframes[frame].lump[rotation];
}

int32_t R_SpriteRotationEntry(const spriteframe_t* frame, angle_t a, std::string_view thingname) {
  switch (frame->rotate) {
    case 0:
      return 0;
    case 1:
      // The added angle is half a turn plus half a sector, so the shift rounds to the nearest
      // view, wrapping past a full turn. Here a sector is 0x20000000: angle 0 gives 0x90000000 >>
      // 29 = 4, and 0x80000000 wraps to 0x10000000 and gives 0. The finer cases use their own half
      // sectors and also give entry 4 for angle 0.
      return int32_t((a + 0x90000000u) >> 29);
    case 2:
      return rotation16[(a + 0x88000000u) >> 28];
    case 3:
      return rotation32[(a + 0x84000000u) >> 27];
    default:
      // The insertion succeeds once per name, so a thing drawn every frame warns a single time.
      if (funnyrotationwarnings.insert(std::string(thingname)).second)
        I_Warning("R_ProjectSprite(): Sprite for \"%s\" has funny rotations.\r\n", std::string(thingname));
      return 0;
  }
}

