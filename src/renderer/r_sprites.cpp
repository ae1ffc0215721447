/*
 * Starts and shuts down the sprite definitions together with the sort buffers and picture checks.
 */
#include "renderer/r_sprites.h"

#include <cstring>

#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "game/d_main.h"
#include "renderer/r_data.h"
#include "renderer/r_spritesort.h"
#include "renderer/r_things.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"

// The definitions' table pointer is replaced without freeing the old table, so R_ShutDownSprites
// has to come before another start.
void R_InitSprites(const int32_t* namelist) {
  R_InitSpriteNoClipArray();
  missingframewarnings.clear();
  funnyrotationwarnings.clear();
  R_InitSpriteDefinitions(namelist);
  R_FreeVisSpriteSortBuffers();
  R_ResetSpritePictureChecks();
}

void R_ShutDownSprites() {
  R_FreeSpriteDefinitions();
  R_FreeVisSpriteSortBuffers();
  R_FreeVisSprites();
  R_ResetSpritePictureChecks();
}

