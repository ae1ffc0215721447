#include "play/p_fixtextures.h"

#include "Base/d_gamestate.h"
#include "play/p_level.h"

namespace {

enum part_t { TOP, BOTTOM };

int16_t& Texture(side_t& sd, part_t part) { return part == TOP ? sd.toptexture : sd.bottomtexture; }

side_t* Side(int32_t n) { return n >= 0 && n < numsides ? &sides[n] : nullptr; }

// The first of the sector's lines whose preferred side has the texture
// and whose other sector is the given one; failing that, the first whose
// preferred side, or else its other side, has one. 0 when none.
int16_t Search(const sector_t* s, const sector_t* other, int preferred, part_t part) {
  for (int32_t i = 0; i < s->linecount; i++) {
    const line_t* ld = s->lines[i];
    const sector_t* far = preferred == 1 ? ld->frontsector : ld->backsector;
    side_t* sd = Side(ld->sidenum[preferred]);
    if (far == other && sd && Texture(*sd, part) > 0) return Texture(*sd, part);
  }
  for (int32_t i = 0; i < s->linecount; i++) {
    const line_t* ld = s->lines[i];
    for (int side : {preferred, preferred ^ 1}) {
      side_t* sd = Side(ld->sidenum[side]);
      if (sd && Texture(*sd, part) > 0) return Texture(*sd, part);
    }
  }
  return 0;
}

}  // namespace

void P_AdjustMissingTextures() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t& ld = lines[i];
    sector_t* f = ld.frontsector;
    sector_t* b = ld.backsector;
    side_t* fs = Side(ld.sidenum[0]);
    side_t* bs = Side(ld.sidenum[1]);
    if (!f || !b || !fs || !bs) continue;
    if (f->ceilingheight < b->ceilingheight && bs->toptexture == 0) bs->toptexture = fs->toptexture;
    if (b->floorheight < f->floorheight && bs->bottomtexture == 0) bs->bottomtexture = fs->bottomtexture;
    if (b->ceilingheight < f->ceilingheight && fs->toptexture == 0) fs->toptexture = bs->toptexture;
    if (f->floorheight < b->floorheight && fs->bottomtexture == 0) fs->bottomtexture = bs->bottomtexture;
    // Still missing: look among the neighbours, back sector's lines for the
    // back side, front sector's lines for the front side.
    if (f->ceilingheight < b->ceilingheight && bs->toptexture == 0) bs->toptexture = Search(b, f, 1, TOP);
    if (b->floorheight < f->floorheight && bs->bottomtexture == 0) bs->bottomtexture = Search(b, f, 1, BOTTOM);
    if (b->ceilingheight < f->ceilingheight && fs->toptexture == 0) fs->toptexture = Search(f, b, 0, TOP);
    if (f->floorheight < b->floorheight && fs->bottomtexture == 0) fs->bottomtexture = Search(f, b, 0, BOTTOM);
  }
}

void Cmd_doadjustmissingtextures(const std::string&, const std::string&) {
  if (D_RefusedInNetGame("change the textures of the level")) return;
  P_AdjustMissingTextures();
}
