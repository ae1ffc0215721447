// Projection and drawing of sprites over a 320 x 200 view.
#include "renderer/r_things.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "renderer/r_blend.h"
#include "renderer/r_bsp.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_fake3d.h"
#include "renderer/r_frame.h"
#include "renderer/r_lights.h"
#include "renderer/r_main.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/screens_fixture.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {


// One call of the column drawer: column, rows and the first texel.
struct drawn_t {
  int32_t x, yl, yh;
  uint8_t texel;
  int32_t batch;
  bool operator==(const drawn_t&) const = default;
};
std::vector<drawn_t> drawn;
void RecordColumn() { drawn.push_back({dc_x, dc_yl, dc_yh, dc_source[0], 1}); }
void RecordBatch() { drawn.push_back({dc_x, dc_yl, dc_yh, dc_source[0], dc_batchcount}); }
const lighttable_t* drawncolormap = nullptr;
void RecordColormap() { drawncolormap = dc_colormap; }

class SpriteRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    LumpList lumps;
    // TROO: one 8 x 16 picture of texel 9 with offsets (4, 16); FLIP: eight
    // rotations, rotation 2 mirrored as 8; TALL: two posts.
    std::vector<std::pair<std::string, std::string>> pictures = {
        {"TROOA0", PatchLump(8, 16, std::vector<std::vector<fixturepost_t>>(8, {{0, std::string(16, '\x09')}}), 4, 16)},
        {"FLIPA1", SolidPatchLump(4, 4, 1)},  {"FLIPA2A8", SolidPatchLump(4, 4, 2)}, {"FLIPA3", SolidPatchLump(4, 4, 3)},
        {"FLIPA4", SolidPatchLump(4, 4, 4)},  {"FLIPA5", SolidPatchLump(4, 4, 5)},   {"FLIPA6", SolidPatchLump(4, 4, 6)},
        {"FLIPA7", SolidPatchLump(4, 4, 7)},
        {"TALLA0", PatchLump(1, 40, {{{2, "\x11\x12\x13"}, {10, "\x21\x22"}}}, 0, 40)},
        {"BADPA0", std::string("\x02\x00\x02\x00\x00\x00\x00\x00\x10\x00\x00\x00\xF0\x00\x00\x00\x00\x04\x00", 19)}};
    for (const auto& l : RendererLumps()) {
      lumps.push_back(l);
      if (l.first == "S_START")
        for (const auto& p : pictures) lumps.push_back(p);
    }
    env.Start(lumps);
    R_InitColormaps();
    R_InitSpriteLumps();
    names = SpriteNameTable({"TROO", "FLIP", "TALL", "BADP"});
    R_InitSprites(names.data());
    R_InitTables();
    saved = {screenblocks, detaillevel};
    savedwide = widescreensupport;
    widescreensupport = false;
    screenblocks = 11;
    detaillevel = 2;
    setblocks = setdetail = lastdetail = -1;
    lastfocallength = -1;
    R_SetViewSize();
    R_ExecuteSetViewSize();
    viewx = viewy = viewz = 0;
    viewangle = 0;
    viewcos = FRACUNIT;
    viewsin = 0;
    viewplayer = nullptr;
    fixedcolormap = nullptr;
    extralight = 0;
    // The rest of a frame's set-up: no 3D floors in view (the things here
    // belong to no sector) and no look up or down clipping the sprites.
    viewhas3dfloors = false;
    fake3dclipping = false;
    std::strcpy(info.name, "TROOPER");
    R_ClearSprites();
    // No walls: no draw seg clips the things.
    R_ClearDrawSegs();
    R_BuildDrawSegBuckets();
    cap.take();
    drawn.clear();
  }
  void TearDown() override {
    R_ShutDownSprites();
    R_FreeSpriteLumps();
    W_ShutDownSpriteLumpCache();
    R_FreeColormaps();
    screenblocks = saved[0];
    detaillevel = saved[1];
    widescreensupport = savedwide;
    usetransparentsprites = true;
    optimizedthingsrendering = true;
    viewangleoffset = 0;
    viewplayer = nullptr;
  }
  mobj_t Thing(double x, double y, int32_t sprite = 0) {
    mobj_t t;
    t.x = fixed_t(x * FRACUNIT);
    t.y = fixed_t(y * FRACUNIT);
    t.sprite = sprite;
    t.info = &info;
    return t;
  }
  // Projects one thing in a new view; the new vissprite or null.
  vissprite_t* Project(mobj_t& t) {
    R_ClearSprites();
    R_ProjectSprite(&t);
    return numvissprites ? vissprites[0] : nullptr;
  }
  static int32_t Pic(const char* name) { return W_CheckNumForName(name) - firstspritelump; }
  TempDir dir;
  LumpEnv env{dir};
  screentest::Screens screenfixture{320, 200};
  PrintCapture cap;
  mobjinfo_t info{};
  std::vector<int32_t> names;
  std::array<int32_t, 2> saved;
  bool savedwide = false;
};

TEST_F(SpriteRenderTest, ThingsNearerThanFourUnitsOrOffTheSidesAreNotDrawn) {
  const struct {
    double x, y;
    bool drawn;
  } cases[] = {{4.0, 0, true}, {4.0 - 1.0 / 65536, 0, false}, {-10, 0, false}, {100, 0, true},
               {10, 41, false}, {10, -41, false}, {10, 9, true}, {10, -9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    mobj_t t = Thing(c.x, c.y);
    EXPECT_EQ(Project(t) != nullptr, c.drawn);
  }
  // Straight ahead at 100 units: centred, offsets and scales from the view.
  mobj_t t = Thing(100, 0);
  const vissprite_t* v = Project(t);
  ASSERT_NE(v, nullptr);
  const fixed_t xscale = FixedDiv(projection, 100 * FRACUNIT);
  EXPECT_EQ(v->x1, (centerxfrac - 4 * xscale) >> FRACBITS);
  EXPECT_EQ(v->x2, ((centerxfrac + 4 * xscale) >> FRACBITS) - 1);
  EXPECT_EQ(v->scale, FixedDiv(projectiony, 100 * FRACUNIT));
  EXPECT_EQ(v->texturemid, 16 * FRACUNIT);
  EXPECT_EQ(v->patch, Pic("TROOA0"));
  EXPECT_EQ(v->xiscale, FixedDiv(FRACUNIT, xscale));
  // The same thing is projected once per view.
  R_ProjectSprite(&t);
  EXPECT_EQ(numvissprites, 1);
}

TEST_F(SpriteRenderTest, RotationEntriesFollowTheViewingAngle) {
  spriteframe_t f{};
  const struct {
    int32_t rotate;
    uint32_t a;
    int32_t entry;
  } cases[] = {{0, 0x12345678, 0},     {1, 0x80000000, 0}, {1, 0, 4},         {1, 0xA0000000, 1},
               {2, 0x80000000, 0},     {2, 0x90000000, 8}, {2, 0xA0000000, 1}, {3, 0x88000000, 16},
               {3, 0x90000000, 8},     {3, 0x78000000, 31}};
  for (const auto& c : cases) {
    f.rotate = c.rotate;
    EXPECT_EQ(R_SpriteRotationEntry(&f, c.a, "X"), c.entry) << c.rotate << " " << std::hex << c.a;
  }
  f.rotate = -1;
  EXPECT_EQ(R_SpriteRotationEntry(&f, 0, "ODD"), 0);
  EXPECT_EQ(R_SpriteRotationEntry(&f, 0, "ODD"), 0);
  const std::string out = cap.take();
  EXPECT_NE(out.find("Sprite for \"ODD\" has funny rotations."), std::string::npos);
  EXPECT_EQ(out.find("funny"), out.rfind("funny"));
}

TEST_F(SpriteRenderTest, MirroredRotationsAndFlippedThings) {
  // Seen from the front the thing faces the view: rotation 1. Turned by
  // 45 degrees each way the view sees rotation 2 or 8 (the mirrored one).
  const struct {
    uint32_t angle;
    uint32_t flags3;
    const char* pic;
    bool mirrored;
  } cases[] = {{0x80000000, 0, "FLIPA1", false},
               {0x60000000, 0, "FLIPA2A8", false},
               {0xA0000000, 0, "FLIPA2A8", true},
               {0xA0000000, MF3_EX_FLIPSPRITE, "FLIPA2A8", false},
               {0x80000000, MF3_EX_FLIPSPRITE, "FLIPA1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pic);
    mobj_t t = Thing(50, 0, 1);
    t.angle = c.angle;
    t.flags3_ex = c.flags3;
    const vissprite_t* v = Project(t);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->patch, Pic(c.pic));
    EXPECT_EQ(v->xiscale < 0, c.mirrored);
    EXPECT_EQ(v->startfrac, c.mirrored ? 4 * FRACUNIT - 1 : 0);
  }
}

TEST_F(SpriteRenderTest, MissingFramesDrawTheFirstFrameOfSpriteZeroAndWarnOnce) {
  mobj_t t = Thing(50, 0, 1);
  t.frame = 3;
  ASSERT_NE(Project(t), nullptr);
  EXPECT_EQ(vissprites[0]->patch, Pic("TROOA0"));
  mobj_t u = Thing(60, 0, 1);
  u.frame = 1;
  Project(u);
  const std::string out = cap.take();
  EXPECT_NE(out.find("R_ProjectSprite(): Sprite for \"TROOPER\" is missing frame D."), std::string::npos) << out;
  EXPECT_EQ(out.find("missing frame B"), std::string::npos) << out;
}

TEST_F(SpriteRenderTest, ColormapAndBackToFrontFlagByStyle) {
  const struct {
    uint32_t flags;
    uint8_t style;
    bool transparent;
    bool fuzz, backtofront;
  } cases[] = {{0, mrs_normal, true, false, false},   {MF_SHADOW, mrs_normal, true, true, true},
               {0, mrs_translucent, true, false, true}, {0, mrs_add, true, false, true},
               {0, mrs_subtract, false, false, false}, {0, mrs_subtract, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.style));
    usetransparentsprites = c.transparent;
    mobj_t t = Thing(50, 0);
    t.flags = c.flags;
    t.renderstyle = c.style;
    const vissprite_t* v = Project(t);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->colormap == nullptr, c.fuzz);
    EXPECT_EQ((v->flags & VSF_BACKTOFRONT) != 0, c.backtofront);
  }
  // Full-bright frames take the first colormap.
  mobj_t t = Thing(50, 0);
  t.frame = FF_FULLBRIGHT;
  EXPECT_EQ(Project(t)->colormap, colormaps);
}

// A thing below the 3D floor of its sector takes the light of the floor's
// control sector; above it, its sector's own. A sector with a control sector
// marks the frame as one with 3D floors. The weapon of a player below the
// 3D floor is lit by the control sector too.
TEST_F(SpriteRenderTest, ThingsBelowA3DFloorAreLitByItsControlSector) {
  std::vector<sector_t> secs(2);
  secs[0].lightlevel = 255;
  secs[0].midsec = 1;
  secs[1].lightlevel = 64;  // the control sector: dark below the floor
  secs[1].floorheight = 32 * FRACUNIT;
  secs[1].midsec = -1;
  sector_t* savedsectors = sectors;
  const int32_t savednum = numsectors;
  sectors = secs.data();
  numsectors = 2;
  subsector_t ss{};
  ss.sector = &secs[0];
  viewhas3dfloors = false;
  const int32_t index = std::min((FixedDiv(projection, 50 * FRACUNIT) >> LIGHTSCALESHIFT), MAXLIGHTSCALE - 1);
  for (const auto& [z, lightrow] : std::vector<std::pair<int32_t, int32_t>>{{0, 64 >> 4}, {48, 255 >> 4}}) {
    mobj_t t = Thing(50, 0);
    t.z = z * FRACUNIT;
    t.subsector = &ss;
    R_ClearSprites();
    R_ProjectSpriteInSector(&t);
    ASSERT_EQ(numvissprites, 1) << z;
    EXPECT_EQ(vissprites[0]->colormap, scalelight[lightrow][index]) << z;
    EXPECT_TRUE(viewhas3dfloors);
  }
  // The weapon: the first drawn column's colormap is entry 47 of the row.
  player_t player;
  mobj_t mo = Thing(0, 0);
  mo.subsector = &ss;
  player.mo = &mo;
  viewplayer = &player;
  state_t st{};
  player.psprites[ps_weapon].state = &st;
  player.psprites[ps_weapon].sx = 160 * FRACUNIT;
  player.psprites[ps_weapon].sy = 32 * FRACUNIT;
  maskedcolfunc = batchcolfunc = RecordColormap;
  for (const auto& [z, lightrow] : std::vector<std::pair<int32_t, int32_t>>{{0, 64 >> 4}, {48, 255 >> 4}}) {
    mo.z = z * FRACUNIT;
    drawncolormap = nullptr;
    R_DrawPlayerWeaponSprites();
    EXPECT_EQ(drawncolormap, scalelight[lightrow][MAXLIGHTSCALE - 1]) << z;
  }
  viewplayer = nullptr;
  viewhas3dfloors = false;
  sectors = savedsectors;
  numsectors = savednum;
}

// Four things side by side at growing depths, sorted farthest (0) to nearest
// (3); bit 0 of a vissprite's flags marks one drawn over what is behind it.
// The order of the masked pass is read from the recorded columns.
TEST_F(SpriteRenderTest, TheDepthBufferDrawsTheNearestOpaqueSpritesFirst) {
  maskedcolfunc = RecordColumn;
  colfunc = RecordColumn;
  optimizedthingsrendering = false;  // every column through the single drawer
  const struct {
    bool depth, halos;
    std::array<bool, 4> blended;
    std::vector<int32_t> want;
  } cases[] = {
      {false, false, {false, false, false, false}, {0, 1, 2, 3}},
      {false, false, {false, true, false, false}, {0, 1, 2, 3}},
      {true, false, {false, false, false, false}, {3, 2, 1, 0}},
      {true, false, {false, true, false, false}, {3, 2, 0, 1}},
      {true, false, {true, false, true, false}, {3, 0, 1, 2}},
      {true, false, {false, false, false, true}, {0, 1, 2, 3}},
      {true, true, {false, false, false, false}, {0, 1, 2, 3}},
  };
  const bool savedvideomode32 = videomode32, savedboost = uselightboost;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << c.halos << c.blended[0] << c.blended[1] << c.blended[2]
                                    << c.blended[3]);
    videomode32 = uselightboost = c.halos;
    if (c.depth) {
      R_DepthBufferInit();
      R_DepthBufferStart();
      ASSERT_TRUE(depthbufferactive);
    }
    // Projected out of depth order; screen columns 40, 120, 200 and 280.
    R_ClearSprites();
    std::array<mobj_t, 4> things;
    std::array<int32_t, 4> firstcolumn{};
    for (int32_t rank : {2, 0, 3, 1}) {
      const double depth = 140 - 30 * rank, column = 40 + 80 * rank;
      things[size_t(rank)] = Thing(depth, (160 - column) * depth / 160);
      R_ProjectSprite(&things[size_t(rank)]);
      ASSERT_GT(numvissprites, 0);
      vissprite_t* v = vissprites[numvissprites - 1];
      if (c.blended[size_t(rank)]) v->flags |= VSF_BACKTOFRONT;
      firstcolumn[size_t(rank)] = v->x1;
    }
    drawn.clear();
    R_DrawMasked();
    EXPECT_FALSE(depthbufferactive);
    std::vector<int32_t> order;
    for (const drawn_t& d : drawn) {
      const auto hit = std::find(firstcolumn.begin(), firstcolumn.end(), d.x);
      if (hit != firstcolumn.end()) order.push_back(int32_t(hit - firstcolumn.begin()));
    }
    EXPECT_EQ(order, c.want);
    if (c.depth) R_DepthBufferShutDown();
  }
  videomode32 = savedvideomode32;
  uselightboost = savedboost;
}

// Draws one column of the given vissprite's picture through the recorder.
TEST_F(SpriteRenderTest, MaskedColumnsClipPostsToTheClipRows) {
  int16_t floorclip[MAXWIDTH], ceilingclip[MAXWIDTH];
  for (int32_t x = 0; x < MAXWIDTH; x++) floorclip[x] = 100, ceilingclip[x] = -1;
  mfloorclip = floorclip;
  mceilingclip = ceilingclip;
  colfunc = RecordColumn;
  const patch_t* tall = W_CacheSpriteNum(firstspritelump + Pic("TALLA0"), ZT_CACHE);
  const uint8_t* column = reinterpret_cast<const uint8_t*>(tall) + 12;
  dc_iscale = FRACUNIT / 2;
  spryscale = 2 * FRACUNIT;
  sprtopscreen = 10 * FRACUNIT;
  const fixed_t texturemid = FixedDiv(centeryfrac - sprtopscreen, spryscale);
  dc_texturemid = texturemid;
  // Posts at texture rows 2..4 and 10..11, each row two screen rows.
  const struct {
    int16_t top, bottom, limit;
    std::vector<drawn_t> want;
  } cases[] = {
      {-1, 100, 199, {{5, 14, 19, 0x11, 1}, {5, 30, 33, 0x21, 1}}},
      {15, 100, 199, {{5, 16, 19, 0x11, 1}, {5, 30, 33, 0x21, 1}}},
      {-1, 31, 199, {{5, 14, 19, 0x11, 1}, {5, 30, 30, 0x21, 1}}},
      {-1, 30, 199, {{5, 14, 19, 0x11, 1}}},
      {-1, 100, 17, {{5, 14, 17, 0x11, 1}}},
      {25, 100, 199, {{5, 30, 33, 0x21, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.limit);
    drawn.clear();
    ceilingclip[5] = c.top;
    floorclip[5] = c.bottom;
    dc_x = 5;
    R_DrawMaskedColumn(column, 0, nullptr, 0, c.limit);
    EXPECT_EQ(drawn, c.want);
    EXPECT_EQ(dc_texturemid, texturemid);
  }
}

TEST_F(SpriteRenderTest, MagnifiedSpritesDrawRunsOfEqualColumnsAndTheSamePixels) {
  // At level 2 the alpha style draws through single and batched drawers of
  // the same rule: the frame is the same with runs and without.
  R_SetDetailDrawers();
  mobj_t t = Thing(6, 0);
  t.renderstyle = mrs_translucent;
  t.alpha = 0x8000;
  std::vector<uint8_t> frames[2];
  for (bool optimized : {false, true}) {
    optimizedthingsrendering = optimized;
    std::memset(::screens[0].data, 0x40, size_t(320 * 200));
    R_ClearSprites();
    R_ProjectSprite(&t);
    R_DrawMasked();
    frames[optimized].assign(::screens[0].data, ::screens[0].data + 320 * 200);
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_NE(frames[1], std::vector<uint8_t>(320 * 200, 0x40));
  // The runs: eight texture columns over about 160 view columns.
  colfunc = RecordColumn;
  const drawfunc_t savedalpha = alphacolfunc, savedbatch = batchalphacolfunc;
  alphacolfunc = RecordColumn;
  batchalphacolfunc = RecordBatch;
  R_ClearSprites();
  R_ProjectSprite(&t);
  R_DrawMasked();
  alphacolfunc = savedalpha;
  batchalphacolfunc = savedbatch;
  ASSERT_EQ(drawn.size(), 8u);
  int32_t covered = 0;
  for (const drawn_t& d : drawn) {
    EXPECT_GT(d.batch, 1);
    covered += d.batch;
  }
  EXPECT_EQ(covered, vissprites[0]->x2 - vissprites[0]->x1 + 1);
}

TEST_F(SpriteRenderTest, DamagedPicturesWarnAndDrawNothing) {
  colfunc = RecordColumn;
  maskedcolfunc = RecordColumn;
  mobj_t t = Thing(50, 0, 3);
  R_ClearSprites();
  R_ProjectSprite(&t);
  ASSERT_EQ(numvissprites, 1);
  R_DrawMasked();
  EXPECT_TRUE(drawn.empty());
  EXPECT_NE(cap.take().find("sprite BADPA0 has damaged columns"), std::string::npos);
}

TEST_F(SpriteRenderTest, WeaponSpritesFollowTheSidewaysLookAndNotInSideViews) {
  player_t player;
  mobj_t mo = Thing(0, 0);
  player.mo = &mo;
  viewplayer = &player;
  state_t st{};
  st.sprite = 0;
  player.psprites[ps_weapon].state = &st;
  player.psprites[ps_weapon].sx = 160 * FRACUNIT;
  player.psprites[ps_weapon].sy = 32 * FRACUNIT;
  maskedcolfunc = RecordColumn;
  batchcolfunc = RecordBatch;
  const auto firstcolumn = [&](int32_t look) {
    drawn.clear();
    player.lookdir2 = int8_t(look);
    R_DrawPlayerWeaponSprites();
    return drawn.empty() ? -1000 : drawn.front().x;
  };
  const int32_t centred = firstcolumn(0);
  ASSERT_NE(centred, -1000);
  // Byte 250 is 250 - 255 = -5 steps, not -6.
  const int32_t shift = int32_t(((int64_t(-5) << FRACBITS) / 40 * viewwidth) >> FRACBITS);
  EXPECT_EQ(firstcolumn(250) - centred, shift);
  EXPECT_EQ(firstcolumn(10) - centred, int32_t(((int64_t(10) << FRACBITS) / 40 * viewwidth) >> FRACBITS));
  viewangleoffset = ANG90;
  EXPECT_EQ(firstcolumn(0), -1000);
}

// While the masked pass records the span z-buffer, every drawn column of a
// sprite enters it with the thing, its rows and the projection's depth
// (without the thing's own scale); a frame without the z-buffer, a pass
// that does not record and a sprite drawn back to front add nothing.
TEST_F(SpriteRenderTest, DrawnColumnsEnterTheZBufferWhileThePassRecords) {
  R_SetDetailDrawers();
  maskedcolfunc = RecordColumn;
  batchcolfunc = RecordBatch;
  alphacolfunc = RecordColumn;
  batchalphacolfunc = RecordBatch;
  const struct {
    bool active, recording, optimized;
    uint8_t style;
    fixed_t thingscale;
    bool recorded;
  } cases[] = {
      {true, true, true, mrs_normal, FRACUNIT, true},        {true, true, false, mrs_normal, FRACUNIT, true},
      {true, true, true, mrs_normal, 2 * FRACUNIT, true},    {false, true, true, mrs_normal, FRACUNIT, false},
      {true, false, true, mrs_normal, FRACUNIT, false},      {true, true, true, mrs_translucent, FRACUNIT, false},
  };
  // The lists as a frame finds them: emptied at the end of the last one.
  R_ZBufferEndFrame();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << c.recording << c.optimized << int(c.style) << " " << c.thingscale);
    zbufferactive = c.active;
    zbuffermaskedrecording = c.recording;
    optimizedthingsrendering = c.optimized;
    mobj_t t = Thing(12, 0);
    t.renderstyle = c.style;
    t.alpha = 0x8000;
    R_ClearSprites();
    R_ProjectSprite(&t);
    ASSERT_EQ(numvissprites, 1);
    vissprites[0]->thingscale = c.thingscale;
    const fixed_t scale = vissprites[0]->scale;
    drawn.clear();
    R_DrawMasked();
    ASSERT_FALSE(drawn.empty());
    int32_t columns = 0, items = 0;
    for (const drawn_t& d : drawn) {
      for (int32_t x = d.x; x < d.x + d.batch; x++, columns++) {
        const zbufferlist_t& list = zbuffercolumns[x];
        if (!c.recorded) continue;
        ASSERT_EQ(list.count, 1) << x;
        const zbufferitem_t& it = list.items[0];
        EXPECT_EQ(it.start, d.yl);
        EXPECT_EQ(it.end, d.yh);
        EXPECT_EQ(it.owner, &t);
        EXPECT_EQ(it.kind, ZBUFFERKIND_THING);
        EXPECT_EQ(it.seg, nullptr);
        EXPECT_NEAR(double(it.key), double(scale), scale / 1000.0);
      }
    }
    for (const zbufferlist_t& list : zbuffercolumns) items += list.count;
    EXPECT_EQ(items, c.recorded ? columns : 0);
    R_ZBufferEndFrame();
  }
  zbufferactive = zbuffermaskedrecording = false;
}

// The light-boost halo: one drawer call as recorded (drawer, columns, rows,
// texture position and the table column it reads).
struct halodrawn_t {
  int32_t drawer, x, batch, yl, yh;
  fixed_t texturemid, iscale;
  const uint32_t* source;
  bool operator==(const halodrawn_t&) const = default;
};
std::vector<halodrawn_t> halos;
template <int drawer, bool batched>
void RecordHalo() {
  halos.push_back({drawer, dc_x, batched ? dc_batchcount : 1, dc_yl, dc_yh, dc_texturemid, dc_iscale, dc_source32});
}

class HaloTest : public SpriteRenderTest {
 protected:
  void SetUp() override {
    SpriteRenderTest::SetUp();
    for (size_t i = 0; i < slots.size(); i++) savedslots[i] = *slots[i];
    baselightcolfunc = RecordHalo<0, false>, basebatchlightcolfunc = RecordHalo<0, true>;
    lightcolfunc4 = RecordHalo<1, false>, batchlightcolfunc4 = RecordHalo<1, true>;
    lightcolfunc8 = RecordHalo<2, false>, batchlightcolfunc8 = RecordHalo<2, true>;
    lightcolfunc16 = RecordHalo<3, false>, batchlightcolfunc16 = RecordHalo<3, true>;
    lightcolfunc32 = RecordHalo<4, false>, batchlightcolfunc32 = RecordHalo<4, true>;
    R_InitLightBoost();
    halos.clear();
  }
  void TearDown() override {
    R_ShutDownLightBoost();
    for (size_t i = 0; i < slots.size(); i++) *slots[i] = savedslots[i];
    fixedcolormapnum = 0;
    SpriteRenderTest::TearDown();
  }
  // The halo of a thing d units ahead, as drawn.
  std::vector<halodrawn_t> Halo(double d, uint32_t bits, bool fog = false) {
    mobj_t t = Thing(d, 0);
    R_ClearSprites();
    R_ProjectSprite(&t);
    EXPECT_EQ(numvissprites, 1);
    if (numvissprites != 1) return {};
    vissprites[0]->lightflags = bits;
    vissprites[0]->fog = uint8_t(fog);
    halos.clear();
    R_DrawSpriteLightBoost(vissprites[0]);
    return halos;
  }
  const std::array<drawfunc_t*, 12> slots = {
      &lightcolfunc,     &batchlightcolfunc,  &baselightcolfunc,   &basebatchlightcolfunc,
      &lightcolfunc4,    &batchlightcolfunc4, &lightcolfunc8,      &batchlightcolfunc8,
      &lightcolfunc16,   &batchlightcolfunc16, &lightcolfunc32,    &batchlightcolfunc32};
  std::array<drawfunc_t, 12> savedslots{};
};

TEST_F(HaloTest, TheDrawerFollowsTheFirstLightBitUnlessWhite) {
  const struct {
    uint32_t bits;
    bool fog;
    int32_t colormap;
    int32_t drawer;
  } cases[] = {
      {MF_EX_WHITELIGHT, false, 0, 0}, {0, false, 0, 0},
      {MF_EX_REDLIGHT, false, 0, 1},   {MF_EX_GREENLIGHT | MF_EX_REDLIGHT, false, 0, 1},
      {MF_EX_GREENLIGHT, false, 0, 2}, {MF_EX_BLUELIGHT | MF_EX_YELLOWLIGHT, false, 0, 3},
      {MF_EX_YELLOWLIGHT, false, 0, 4}, {MF_EX_REDLIGHT, true, 0, 0},
      {MF_EX_REDLIGHT, false, 32, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bits << " " << c.fog << " " << c.colormap);
    fixedcolormapnum = c.colormap;
    const std::vector<halodrawn_t> drawn = Halo(50, c.bits, c.fog);
    ASSERT_FALSE(drawn.empty());
    for (const halodrawn_t& d : drawn) EXPECT_EQ(d.drawer, c.drawer);
    // The chosen drawers become the current light drawers.
    lightcolfunc();
    EXPECT_EQ(halos.back().drawer, c.drawer);
  }
}

// A halo spans half the sprite's width more on either side; a magnified one
// goes in runs of columns on one table column, which draw exactly the
// columns that the single-column path draws.
TEST_F(HaloTest, RunsOfOneTableColumnDrawTheSingleColumns) {
  const auto columns = [](const std::vector<halodrawn_t>& drawn) {
    std::vector<halodrawn_t> out;
    for (halodrawn_t d : drawn)
      for (int32_t k = 0, n = d.batch; k < n; k++) {
        d.batch = 1;
        out.push_back(d);
        d.x++;
      }
    return out;
  };
  for (const double d : {50.0, 4.5}) {
    SCOPED_TRACE(d);
    optimizedthingsrendering = false;
    const std::vector<halodrawn_t> single = Halo(d, MF_EX_REDLIGHT);
    optimizedthingsrendering = true;
    const std::vector<halodrawn_t> runs = Halo(d, MF_EX_REDLIGHT);
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(columns(runs), single);
    for (const halodrawn_t& h : single) EXPECT_EQ(h.batch, 1);
    const vissprite_t* v = vissprites[0];
    const int32_t half = (v->x2 - v->x1) / 2;
    EXPECT_LT(single.front().x, v->x1);
    EXPECT_GT(single.back().x, v->x2);
    EXPECT_GE(single.front().x, std::max(v->x1 - half, 0));
    EXPECT_LE(single.back().x, std::min(v->x2 + half, viewwidth - 1));
    // Far away every column is a table column of its own; near, one table
    // column covers two screen columns or more.
    const bool batched = std::any_of(runs.begin(), runs.end(), [](const halodrawn_t& h) { return h.batch > 1; });
    EXPECT_EQ(batched, d < 5);
  }
}

}  // namespace
