// Things in the OpenGL scene on the recording back end: the projection's
// culling table, the sprite records (corners, lift, styles), the billboard
// with its render styles, halo and the dropped-item offset, and the weapon.
#include "OPENGL/gl_sprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "actordef/info_h.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "renderer/r_data.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_geometry.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_sprites.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

namespace {

// Runs map things through projection and drawing and checks what comes out at two points.
// R_ProjectSprite turns a thing into a record in glsprites, and glh_DrawSprite or glh_DrawWeapon
// turns a record into GL calls and vertices that the recorder keeps. Much of the state is global,
// so the fixture sets up view, sprite tables and settings before each test and tears them down
// after it. Tests that swap further globals, such as the blockmap or the renderer hooks, put those
// back themselves. The last test is plain arithmetic on voxel angles and needs no fixture.
gltexture_t* const faketexture = reinterpret_cast<gltexture_t*>(uintptr_t(0x1000));

class GLSprites : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    // The values go in by position, so this list has to keep the order of the members of saved:
    // models, voxels, shadows, boost, chase, lightmaps, reverse.
    saved = {gl_drawmodels, gl_drawvoxels, gl_drawshadows, uselightboost, chasecamera, gl_uselightmaps,
             glh_reversesubtract};
    gl_drawmodels = gl_drawvoxels = true;
    gl_drawshadows = false;
    uselightboost = false;
    chasecamera = false;
    gl_uselightmaps = false;
    glh_reversesubtract = true;
    lightdefinitionsfound = false;
    // One sprite, frames A to D, one picture each: lump 0.
    sprites = static_cast<spritedef_t*>(Z_Malloc(int32_t(sizeof(spritedef_t)), ZT_STATIC, nullptr));
    numsprites = 1;
    sprites[0].numframes = 4;
    sprites[0].spriteframes =
        static_cast<spriteframe_t*>(Z_Malloc(int32_t(sizeof(spriteframe_t)) * 4, ZT_STATIC, nullptr));
    for (int32_t f = 0; f < 4; f++) {
      spriteframe_t& fr = sprites[0].spriteframes[f];
      fr.rotate = 0;
      // Frame f shows lump f from all viewing angles, so the four frames use lumps 0 to 3 and the
      // width, offset and validity tables below need four entries each.
      for (int32_t& l : fr.lump) l = f;
      std::memset(fr.flip, 0, sizeof(fr.flip));
    }
    firstspritelump = 0;
    numspritelumps = 4;
    spritewidth.assign(4, 32 * FRACUNIT);
    spriteoffset.assign(4, 16 * FRACUNIT);
    spritetopoffset.assign(4, 36 * FRACUNIT);
    spritevalid.assign(4, 1);
    // Warnings already given are remembered here. An entry left by an earlier test would silence
    // the message that the missing-frame test waits for.
    missingframewarnings.clear();

    glspriteview = {};
    // A projection equal to centerx gives a view 90 degrees wide: at a depth of 64 units the edge
    // of the picture is 64 units to the side.
    glspriteview.projection = 160 * FRACUNIT;
    glspriteview.centerx = 160;
    glspriteview.centery = 100;
    glspriteview.centerxfrac = 160 * FRACUNIT;
    glspriteview.viewcos = FRACUNIT;  // looking along +x
    glspriteview.viewsin = 0;
    glspriteview.weaponxscale = FRACUNIT;
    glspriteview.weaponyscale = FRACUNIT;
    viewx = viewy = viewz = 0;
    viewangle = 0;
    viewwidth = 320;
    viewheight = 200;
    viewwindowx = viewwindowy = 0;
    viewplayer = nullptr;
    glcamera = {};

    glspritetextures.SetupLumpPatch = [](int32_t lump, bool) { return lump >= 0 ? faketexture : nullptr; };
    glspritetextures.PatchInfo = [](const gltexture_t*, glpatchinfo_t& p) {
      // These numbers carry the corner and texture checks below. A picture of 32 by 40 in a 64 by
      // 64 texture ends at u = 32/64 = 0.5 and v = 40/64 = 0.625, and a top offset of 36 leaves 40
      // - 36 = 4 rows below the thing's origin.
      p = {32, 40, 64, 64, 16, 36, 32, 40};
      return true;
    };
    glspritetextures.BindPatch = [](gltexture_t*, int32_t variant) { boundvariant = variant; };
    // No test expects -1, so a draw that binds nothing cannot pass for one that bound the right
    // variant.
    boundvariant = -1;

    glh_ResetDrawLists();
    glh_StartDrawLists();
    glh_ClearVisibleLights();
    glbuild::R_ClearSprites();

    info = mobjinfo_t{};
    std::strcpy(info.name, "Imp");
    info.radius = 20 * FRACUNIT;
    state = state_t{};
    state.frame = 0;
  }
  void TearDown() override {
    gl_drawmodels = saved.models;
    gl_drawvoxels = saved.voxels;
    gl_drawshadows = saved.shadows;
    uselightboost = saved.boost;
    chasecamera = saved.chase;
    gl_uselightmaps = saved.lightmaps;
    glh_reversesubtract = saved.reverse;
    glspritetextures = {};
    glbuild::R_ShutDownSprites();
    spritewidth.clear(), spriteoffset.clear(), spritetopoffset.clear(), spritevalid.clear();
    numspritelumps = 0;
    // The level's blocks go first and the draw lists are reset after them, so that the next test
    // does not pick up records in freed memory.
    Z_FreeTags(ZT_LEVEL, 99);
    glh_ResetDrawLists();
    glh_FreeVisibleLights();
    glh_FreeLightTexture();
    viewplayer = nullptr;
    // rec is a member and dies with the fixture, so GL calls must be turned away from it before
    // that.
    GL_UseNullDriver();
  }

  // Makes a zeroed thing at floor height 0. The fixture owns it through a unique_ptr, so the
  // pointer stays good while the vector grows. All things share the one info and state, so a
  // change to state reaches earlier things too, unless a test gives a thing its own state.
  mobj_t* Thing(fixed_t x, fixed_t y) {
    things.push_back(std::make_unique<mobj_t>());
    mobj_t* t = things.back().get();
    t->x = x, t->y = y;
    t->info = &info;
    t->state = &state;
    t->type = 1;
    return t;
  }
  // Whether the thing becomes a sprite of the list.
  bool Projected(mobj_t* t) {
    // R_ClearSprites opens a new frame but leaves the records in the list, so success shows as
    // growth over the count taken here, not as a count of one. Emptying the list is the work of
    // glh_StartDrawLists.
    const int32_t before = glsprites.count;
    glbuild::R_ClearSprites();
    glbuild::R_ProjectSprite(t);
    return glsprites.count > before;
  }
  // Valid only after a projection that succeeded: with an empty list the index would be -1. The
  // reference points into the list itself, so a test that wants to keep a record copies it.
  glsprite_t& Last() { return glsprites.items[glsprites.count - 1]; }

  glrecorder_t rec;
  struct {
    bool models, voxels, shadows, boost, chase, lightmaps, reverse;
  } saved{};
  mobjinfo_t info;
  state_t state;
  std::vector<std::unique_ptr<mobj_t>> things;
  // Static because the BindPatch hook is a lambda without captures and can reach no member of a
  // particular fixture object.
  static inline int32_t boundvariant = -1;
};

// Pairs of cases fix each limit from both sides. A thing 2 units ahead is too near, but a model, a
// light or a look angle of 35 keeps it, while 34 does not. A steep look also lifts the limit at
// the sides, yet a thing behind the view stays out unless it has a model and models are switched
// on.
TEST_F(GLSprites, CullingTable) {
  TKNumberList models;
  models.Add(0);
  T2DNumberList lights;
  const struct {
    const char* what;
    fixed_t x, y;
    bool withmodel, withlight;
    int32_t look;
    bool drawmodels;
    bool projected;
  } cases[] = {
      {"2 units ahead", 2 * FRACUNIT, 0, false, false, 0, true, false},
      {"64 units ahead", 64 * FRACUNIT, 0, false, false, 0, true, true},
      {"2 ahead with a model", 2 * FRACUNIT, 0, true, false, 0, true, true},
      {"100 behind with a model", -100 * FRACUNIT, 0, true, false, 0, true, true},
      {"100 behind, models off", -100 * FRACUNIT, 0, true, false, 0, false, false},
      {"beside the view", 64 * FRACUNIT, 1000 * FRACUNIT, false, false, 0, true, false},
      {"2 ahead looking up 35", 2 * FRACUNIT, 0, false, false, 35, true, true},
      {"beside the view looking down 40", 64 * FRACUNIT, 1000 * FRACUNIT, false, false, -40, true, true},
      {"behind looking up 35", -64 * FRACUNIT, 0, false, false, 35, true, false},
      {"2 ahead looking up 34", 2 * FRACUNIT, 0, false, false, 34, true, false},
      {"2 ahead with a light", 2 * FRACUNIT, 0, false, true, 0, true, true},
  };
  for (const auto& c : cases) {
    state.models = c.withmodel ? &models : nullptr;
    state.dynamiclights = c.withlight ? &lights : nullptr;
    gl_drawmodels = c.drawmodels;
    glspriteview.lookdir = c.look;
    EXPECT_EQ(Projected(Thing(c.x, c.y)), c.projected) << c.what;
  }
  // Both lists are locals of this test, while state belongs to the fixture and outlives them, so
  // the pointers are cleared before the lists go.
  state.models = nullptr;
  state.dynamiclights = nullptr;
}

TEST_F(GLSprites, OwnThingOnlyWithTheChaseCameraAndOncePerFrame) {
  player_t player;
  mobj_t* me = Thing(64 * FRACUNIT, 0);
  player.mo = me;
  me->player = &player;
  viewplayer = &player;
  EXPECT_FALSE(Projected(me));
  chasecamera = true;
  EXPECT_TRUE(Projected(me));
  // A second projection in the same frame adds nothing.
  const int32_t n = glsprites.count;
  // Called directly, since Projected would open a new frame first and the repeat would no longer
  // fall into the same one.
  glbuild::R_ProjectSprite(me);
  EXPECT_EQ(glsprites.count, n);
  // A thing that is not to be drawn is skipped.
  mobj_t* hidden = Thing(64 * FRACUNIT, 0);
  hidden->flags2_ex = MF2_EX_DONTDRAW;
  EXPECT_FALSE(Projected(hidden));
}

TEST_F(GLSprites, AMissingFrameWarnsOnceAndShowsTheFirstFrame) {
  PrintCapture capture;
  mobj_t* t = Thing(64 * FRACUNIT, 0);
  // Z is frame 25, far past the four frames of the sprite.
  t->frame = 'Z' - 'A';
  ASSERT_TRUE(Projected(t));
  // A different thing in a new frame, which shows that the warning is remembered by what is
  // missing and not by thing or by frame.
  mobj_t* u = Thing(80 * FRACUNIT, 0);
  u->frame = 'Z' - 'A';
  ASSERT_TRUE(Projected(u));
  const std::string out = capture.take();
  const std::string line = "R_ProjectSprite(): Sprite for \"Imp\" is missing frame Z.\r\n";
  // This has to stop the test on failure: with npos, the search below would start at npos + 1,
  // which wraps to 0.
  ASSERT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << "warned twice";
}

TEST_F(GLSprites, RecordCornersLiftAndPosition) {
  mobj_t* t = Thing(256 * FRACUNIT, 128 * FRACUNIT);
  t->z = 64 * FRACUNIT;
  ASSERT_TRUE(Projected(t));
  glsprite_t s = Last();
  // One scene unit is 128 map units, map x is negated and height becomes the scene's y: (256, 128,
  // 64) turns into x = -256/128 = -2, y = 64/128 = 0.5 and z = 128/128 = 1.
  EXPECT_EQ(s.x, -2.0f);
  EXPECT_EQ(s.y, 0.5f);
  EXPECT_EQ(s.z, 1.0f);
  EXPECT_EQ(s.x1, 16.0f / 128 - 32.0f / 128);
  EXPECT_EQ(s.x2, 16.0f / 128);
  // The picture reaches 4 texels below its origin: lifted onto the floor.
  EXPECT_EQ(s.flags & GLSPR_LIFTED, GLSPR_LIFTED);
  // Unlifted, the picture would run from 36 down to -4 units. Raising it by 4 gives 40 and 0,
  // which is 40/128 and 0 in scene units.
  EXPECT_FLOAT_EQ(s.y1, 40.0f / 128);
  EXPECT_EQ(s.y2, 0.0f);
  EXPECT_EQ(s.vb, 40.0f / 64);
  EXPECT_EQ(s.ul, 0.5f);
  EXPECT_EQ(s.ur, 0.0f);
  EXPECT_EQ(s.colorvariant, 11);
  EXPECT_EQ(s.dist, P_AproxDistance(t->x, t->y));
  // The group still being filled sits at index count, unlike the sprite list, whose last record is
  // at count - 1.
  EXPECT_EQ(gldrawgroups.items[gldrawgroups.count].kind, GDG_SPRITES);

  // Floating things, and those hanging from the ceiling, stay where they are.
  for (uint32_t flag : {MF_FLOAT, MF_NOGRAVITY, MF_SPAWNCEILING, MF_MISSILE}) {
    mobj_t* f = Thing(256 * FRACUNIT, 0);
    f->flags = flag;
    ASSERT_TRUE(Projected(f));
    EXPECT_EQ(Last().flags & GLSPR_LIFTED, 0) << flag;
    EXPECT_FLOAT_EQ(Last().y2, -4.0f / 128) << flag;
  }

  // A mirrored picture swaps u; a scale multiplies the corners; the
  // translation bits choose the colour variant.
  mobj_t* m = Thing(256 * FRACUNIT, 0);
  m->flags3_ex = MF3_EX_FLIPSPRITE;
  m->scale = 2 * FRACUNIT;
  // The two bits from 26 upwards are added to the base variant 11: a value of 2 gives 13, and 0
  // gave 11 for the first thing above.
  m->flags = MF_FLOAT | (2u << 26);
  ASSERT_TRUE(Projected(m));
  EXPECT_EQ(Last().ul, 0.0f);
  EXPECT_EQ(Last().ur, 0.5f);
  EXPECT_EQ(Last().x2, 2 * 16.0f / 128);
  EXPECT_EQ(Last().colorvariant, 13);
}

TEST_F(GLSprites, StylesFromFlagsAndRenderStyle) {
  const struct {
    uint32_t flags, flags_ex;
    uint8_t style;
    fixed_t alpha;
    int32_t want;
    float wantalpha;
  } cases[] = {
      {MF_SHADOW, 0, mrs_normal, FRACUNIT, GLSPR_SHADOW, 1},
      {0, MF_EX_TRANSPARENT, mrs_normal, FRACUNIT, GLSPR_TRANSLUCENT, 0.66f},
      {0, 0, mrs_translucent, FRACUNIT / 2, GLSPR_TRANSLUCENT, 0.5f},
      {0, 0, mrs_add, FRACUNIT / 4, GLSPR_ADDITIVE, 0.25f},
      {0, 0, mrs_subtract, FRACUNIT / 4, GLSPR_SUBTRACTIVE, 0.25f},
      {0, MF_EX_REDLIGHT | MF_EX_BLUELIGHT, mrs_normal, FRACUNIT, GLSPR_REDHALO | GLSPR_BLUEHALO, 1},
  };
  const int32_t savedpercent = default_transparent_filter_percent;
  // Fixed at 66 because a thing with MF_EX_TRANSPARENT takes its alpha from this setting and not
  // from its own alpha field, which is FRACUNIT in that case.
  default_transparent_filter_percent = 66;
  for (const auto& c : cases) {
    mobj_t* t = Thing(256 * FRACUNIT, 0);
    t->flags = c.flags | MF_FLOAT;
    t->flags_ex = c.flags_ex;
    t->renderstyle = c.style;
    t->alpha = c.alpha;
    ASSERT_TRUE(Projected(t));
    EXPECT_EQ(Last().flags & ~GLSPR_LIFTED, c.want) << c.want;
    EXPECT_FLOAT_EQ(Last().alpha, c.wantalpha) << c.want;
  }
  default_transparent_filter_percent = savedpercent;
}

// Feeds hand-made records straight to glh_DrawSprite, so projection plays no part. Each style may
// change the blend, the alpha test and the blend equation, and has to undo what it changed,
// because GL state stays in force for whatever is drawn next.
TEST_F(GLSprites, BillboardStylesOnTheRecorder) {
  glsprite_t sp;
  sp.texture = faketexture;
  sp.x1 = -0.125f, sp.x2 = 0.125f, sp.y1 = 0.25f, sp.y2 = 0;
  sp.ul = 0.5f, sp.ur = 0, sp.vt = 0, sp.vb = 0.625f;
  sp.light = 1;
  mobj_t mo;
  sp.mo = &mo;
  const struct {
    int32_t flags;
    GLenum blendsrc, blenddst;
    double alphafunc;
    bool reverse;
  } cases[] = {
      {GLSPR_SHADOW, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, 0.1, false},
      {GLSPR_TRANSLUCENT, 0, 0, 0.01, false},
      {GLSPR_ADDITIVE, GL_SRC_ALPHA, GL_ONE, 0.01, false},
      {GLSPR_SUBTRACTIVE, GL_SRC_ALPHA, GL_ONE, 0.01, true},
  };
  for (const auto& c : cases) {
    rec.Clear();
    sp.flags = c.flags;
    sp.alpha = 0.5f;
    glh_DrawSprite(&sp);
    const auto blends = rec.Calls("BlendFunc");
    // A zero source marks a style that draws with the normal blend already in force. Translucent
    // things do so and leave just the one restoring call, where the others make two.
    if (c.blendsrc) {
      ASSERT_EQ(blends.size(), 2u) << c.flags;
      EXPECT_EQ(blends[0]->args[0], c.blendsrc) << c.flags;
      EXPECT_EQ(blends[0]->args[1], c.blenddst) << c.flags;
    } else {
      ASSERT_EQ(blends.size(), 1u) << c.flags;
    }
    // Always back to the normal blend and alpha test after a style.
    EXPECT_EQ(blends.back()->args[0], GL_SRC_ALPHA);
    EXPECT_EQ(blends.back()->args[1], GL_ONE_MINUS_SRC_ALPHA);
    const auto alphas = rec.Calls("AlphaFunc");
    ASSERT_EQ(alphas.size(), 2u) << c.flags;
    EXPECT_NEAR(alphas[0]->args[1], c.alphafunc, 1e-6) << c.flags;
    EXPECT_NEAR(alphas[1]->args[1], 0.5, 1e-6) << c.flags;
    const auto eqs = rec.Calls("BlendEquation");
    if (c.reverse) {
      ASSERT_EQ(eqs.size(), 2u);
      // Reverse subtract takes the source from what is on the screen. If the equation were not set
      // back to add, later blended drawing would darken the picture too.
      EXPECT_EQ(eqs[0]->args[0], GL_FUNC_REVERSE_SUBTRACT);
      EXPECT_EQ(eqs[1]->args[0], GL_FUNC_ADD);
    } else {
      EXPECT_TRUE(eqs.empty()) << c.flags;
    }
    ASSERT_EQ(rec.vertices.size(), 4u);
    EXPECT_EQ(rec.vertices[0].mode, GLenum(GL_TRIANGLE_STRIP));
    // The strip starts at the upper left corner (x1, y1, ul, vt) and ends at the lower right (x2,
    // y2, ur, vb), so checking vertices 0 and 3 covers both ends of the coordinates.
    EXPECT_EQ(rec.vertices[0].s, 0.5f);
    EXPECT_EQ(rec.vertices[3].t, 0.625f);
    EXPECT_EQ(rec.vertices[3].x, 0.125f);
    EXPECT_EQ(rec.vertices[3].y, 0.0f);
    EXPECT_EQ(rec.vertices[0].z, 0.0f);
  }
  // Without the reverse-subtract equation subtractive things draw additively.
  glh_reversesubtract = false;
  rec.Clear();
  sp.flags = GLSPR_SUBTRACTIVE;
  glh_DrawSprite(&sp);
  EXPECT_EQ(rec.Count("BlendEquation"), 0);
  EXPECT_EQ(rec.Calls("BlendFunc")[0]->args[1], GL_ONE);

  // A dropped item lies 0.04 nearer to the viewer; plain sprites set no
  // blend at all and bind their colour variant.
  rec.Clear();
  sp.flags = 0;
  sp.colorvariant = 12;
  mo.flags = MF_DROPPED;
  glh_DrawSprite(&sp);
  EXPECT_EQ(rec.Count("BlendFunc"), 0);
  // With 128 map units to a scene unit, 0.04 is about 5 map units.
  EXPECT_EQ(rec.vertices[0].z, -0.04f);
  EXPECT_EQ(boundvariant, 12);
}

TEST_F(GLSprites, HaloBehindTheSpriteOnlyWithoutLightDefinitions) {
  glsprite_t sp;
  sp.texture = faketexture;
  sp.x1 = -0.125f, sp.x2 = 0.125f, sp.y1 = 0.25f, sp.y2 = 0;
  // Two halo colours are set at once, yet a single halo is expected, and green wins over yellow.
  sp.flags = GLSPR_GREENHALO | GLSPR_YELLOWHALO;
  mobj_t mo;
  sp.mo = &mo;
  uselightboost = true;
  glh_DrawSprite(&sp);
  // Four vertices for the halo and four for the sprite. The order matters as the halo has to lie
  // under the picture.
  ASSERT_EQ(rec.vertices.size(), 8u);
  // The halo first: twice the corners, 0.01 behind, green at half alpha,
  // with the light texture bound.
  EXPECT_EQ(rec.vertices[0].x, -0.25f);
  // Doubling the corners leaves a bottom edge of 0 where it is, so the halo grows sideways and
  // upwards: the top goes from 0.25 to 0.5.
  EXPECT_EQ(rec.vertices[3].y, 0.0f);
  EXPECT_EQ(rec.vertices[1].y, 0.5f);
  EXPECT_EQ(rec.vertices[0].z, 0.01f);
  EXPECT_EQ(rec.vertices[0].color[0], 0.0f);
  EXPECT_EQ(rec.vertices[0].color[1], 1.0f);
  EXPECT_EQ(rec.vertices[0].color[3], 0.5f);
  EXPECT_EQ(rec.vertices[0].texture, glh_LightTextureName());

  rec.Clear();
  lightdefinitionsfound = true;
  glh_DrawSprite(&sp);
  EXPECT_EQ(rec.vertices.size(), 4u);
  lightdefinitionsfound = false;
  rec.Clear();
  // lightdefinitionsfound is false again by now, so the fixed colormap alone keeps the halo away.
  // The fixture does not save it, hence the reset at the end.
  players[displayplayer].fixedcolormap = 32;
  glh_DrawSprite(&sp);
  EXPECT_EQ(rec.vertices.size(), 4u);
  players[displayplayer].fixedcolormap = 0;
}

TEST_F(GLSprites, NearThingsAddTheirLightsAndShadows) {
  T2DNumberList lights;
  gl_drawshadows = true;
  mobj_t* near = Thing(256 * FRACUNIT, 0);
  ASSERT_TRUE(Projected(near));
  EXPECT_EQ(numglvislights, 1);  // its shadow
  EXPECT_TRUE(glh_IsShadowLight(glvislights[0].light));
  // Shadow lights are looked up by radius in whole map units, here the 20 from info.radius, and
  // asking again for the same radius gives the same light object.
  EXPECT_EQ(glvislights[0].light, glh_GetShadowLight(20));

  glh_ClearVisibleLights();
  mobj_t* far = Thing(2048 * FRACUNIT, 0);
  // Distance takes away the shadow but not the sprite: the far thing is still projected.
  ASSERT_TRUE(Projected(far));
  EXPECT_EQ(numglvislights, 0);

  // A state with lights casts no shadow.
  state.dynamiclights = &lights;
  mobj_t* lit = Thing(256 * FRACUNIT, 0);
  ASSERT_TRUE(Projected(lit));
  EXPECT_EQ(numglvislights, 0);
  state.dynamiclights = nullptr;
  mobj_t* noshadow = Thing(256 * FRACUNIT, 0);
  noshadow->flags2_ex = MF2_EX_DONOTRENDERSHADOW;
  ASSERT_TRUE(Projected(noshadow));
  EXPECT_EQ(numglvislights, 0);
}

// Screen position is the window corner plus the placement. Left is 10 + 100 = 110 and right 10 +
// 163 = 173. The top is 20 + centery 100 - 30 * 2 = 60, and the bottom adds 40 rows * 2 plus 1,
// which gives 141. The vertices run upper left, lower left, upper right, lower right.
TEST_F(GLSprites, WeaponOverlayPlacement) {
  glweaponplacement_t w;
  w.x1 = 100, w.x2 = 163;
  w.scale = 2 * FRACUNIT;
  w.texturemid = 30 * FRACUNIT;
  viewwindowx = 10, viewwindowy = 20;
  glh_DrawWeapon(0, w, 255);
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_EQ(rec.vertices[0].x, 110.0f);
  EXPECT_EQ(rec.vertices[0].y, 20.0f + 100 - 60);
  EXPECT_EQ(rec.vertices[1].y, 60.0f + 80 + 1);
  EXPECT_EQ(rec.vertices[2].x, 173.0f);
  EXPECT_EQ(rec.vertices[3].s, 0.5f);
  EXPECT_EQ(rec.vertices[3].t, 40.0f / 64);
  EXPECT_EQ(boundvariant, 11);
  EXPECT_EQ(rec.Count("BlendFunc"), 0);

  // An invisible player's weapon is drawn as a shadow, then restored.
  mobj_t mo;
  mo.flags = MF_SHADOW;
  w.mo = &mo;
  rec.Clear();
  glh_DrawWeapon(0, w, 255);
  const auto blends = rec.Calls("BlendFunc");
  ASSERT_EQ(blends.size(), 2u);
  EXPECT_EQ(blends[0]->args[0], GL_DST_COLOR);
  EXPECT_EQ(blends[1]->args[0], GL_SRC_ALPHA);
}

// Things drawn as models or voxels are found through the blockmap near the
// view, whatever sector the walk visited; plain sprites and far things not.
TEST_F(GLSprites, NearbyModelAndVoxelThingsAreProjectedFromTheBlockmap) {
  TKNumberList links;
  links.Add(0);
  // Copies of the shared state, so that a model or voxel goes to chosen things and the others stay
  // plain sprites.
  state_t withmodel = state, withvoxel = state;
  withmodel.models = &links;
  withvoxel.voxels = &links;
  // A 16 x 16 blockmap around the view point.
  std::vector<blockthings_t> cells(16 * 16);
  std::vector<std::vector<mobj_t*>> lists(cells.size());
  // Holds the values by copy, in the same order as the std::tie at the end that writes them back.
  const auto saved = std::make_tuple(bmapwidth, bmapheight, bmaporgx, bmaporgy, blockthings, blockmapbuilt);
  bmapwidth = bmapheight = 16;
  // Blocks are 128 units wide, so 16 of them span 2048 units and an origin of -1024 puts the view
  // point in column 8, row 8.
  bmaporgx = bmaporgy = -1024 * FRACUNIT;
  blockmapbuilt = false;
  blockthings = cells.data();
  const auto place = [&](mobj_t* t) {
    const size_t cell = size_t(P_BlockRow(t->y) * bmapwidth + P_BlockColumn(t->x));
    lists[cell].push_back(t);
    // Set again after each push_back, because a growing vector may move its data and leave the
    // cell with a stale pointer.
    cells[cell].items = lists[cell].data();
    cells[cell].count = cells[cell].capacity = int32_t(lists[cell].size());
    return t;
  };
  mobj_t* model = place(Thing(300 * FRACUNIT, 0));
  model->state = &withmodel;
  mobj_t* voxel = place(Thing(-200 * FRACUNIT, 100 * FRACUNIT));  // behind the view
  voxel->state = &withvoxel;
  place(Thing(100 * FRACUNIT, 0));              // a plain sprite
  mobj_t* far = place(Thing(1000 * FRACUNIT, 0));  // out of reach
  far->state = &withmodel;

  const auto projected = [&] {
    std::vector<const mobj_t*> out;
    for (int32_t i = 0; i < glsprites.count; i++) out.push_back(glsprites.items[i].mo);
    return out;
  };
  glbuild::R_ClearSprites();
  glbuild::R_AddNearbyVoxelThings();
  // The order is that of the cells and not of placing: the voxel thing lies in column (-200 +
  // 1024) / 128 = 6 and the model in column 10, both in row 8.
  EXPECT_EQ(projected(), (std::vector<const mobj_t*>{voxel, model}));
  // Once a frame: the walk's projection of the same things counts.
  glbuild::R_AddNearbyVoxelThings();
  EXPECT_EQ(glsprites.count, 2);
  // With models and voxels off there is nothing to look for.
  gl_drawmodels = gl_drawvoxels = false;
  // R_ClearSprites alone would keep the two records from before, and the count could not be 0.
  glh_StartDrawLists();
  glbuild::R_ClearSprites();
  glbuild::R_AddNearbyVoxelThings();
  EXPECT_EQ(glsprites.count, 0);
  // blockthings points into the local vector cells, so it must be put back before that vector is
  // destroyed.
  std::tie(bmapwidth, bmapheight, bmaporgx, bmaporgy, blockthings, blockmapbuilt) = saved;
}

// Time in 16.16 fixed point, counted in tics: 65536 is one whole tic. The tests move it by hand,
// so the fraction does not depend on the real clock.
int32_t interpolationnow = 0;
int32_t InterpolationClock() { return interpolationnow; }

// The program's frames between tics: a thing that the last OpenGL view
// projected is drawn between its two tics' positions, with the fraction
// the models and voxels read; one the view did not project (its sector was
// not reached) stays where it is; afterwards play sees the newest position
// again.
TEST_F(GLSprites, AThingOfTheLastViewIsDrawnBetweenItsTwoTicsPositions) {
  const viewrenderer_t savedview = D_GetViewRenderer();
  const glrendererparts_t savedparts = glrendererparts;
  const glscenelevelhooks_t savedlevel = glscenelevelhooks;
  const glscenehooks_t savedscene = glscenehooks;
  const int32_t savedtic = gametic;
  GL_RegisterRenderer();
  const viewrenderer_t& v = D_GetViewRenderer();
  ASSERT_TRUE(v.interpolateticker && v.storeinterpolationdata && v.interpolate && v.restoreinterpolationdata);
  ASSERT_NE(glrendererparts.InitInterpolations, nullptr);
  R_SetInterpolationClock(InterpolationClock);
  glrendererparts.InitInterpolations();
  R_SetInterpolateSkipTics(-1);
  P_InitThinkers();
  mobj_t* seen = Thing(64 * FRACUNIT, 0);
  mobj_t* unseen = Thing(-64 * FRACUNIT, 0);
  for (mobj_t* m : {seen, unseen}) {
    // Both things join the thinker list in the same way, so being projected or not is all that
    // tells them apart.
    m->thinker.function = reinterpret_cast<thinkfunc_t>(P_MobjThinker);
    P_AddThinker(&m->thinker);
  }
  for (int tic = 1; tic <= 2; tic++) {
    gametic = 100 + tic;
    interpolationnow = tic * 65536;
    // Runs before the positions change, so the old ones can be kept. The thing is then moved and
    // projected before storeinterpolationdata closes the frame. Over the two tics seen goes 64,
    // 96, 128 and unseen -64, -96, -128.
    v.interpolateticker();
    seen->x = (64 + 32 * tic) * FRACUNIT;
    unseen->x = (-64 - 32 * tic) * FRACUNIT;
    glbuild::R_ClearSprites();
    glbuild::R_ProjectSprite(seen);
    v.storeinterpolationdata(0, 1);
  }
  interpolationnow = 2 * 65536 + 0x4000;  // a quarter into the tic
  ASSERT_TRUE(v.interpolate());
  EXPECT_EQ(seen->x, 104 * FRACUNIT);  // 96 + 32 / 4
  EXPECT_EQ(unseen->x, -128 * FRACUNIT);
  EXPECT_EQ(glh_InterpolationFraction(), 0x4000);
  v.restoreinterpolationdata();
  EXPECT_EQ(seen->x, 128 * FRACUNIT);
  EXPECT_EQ(glh_InterpolationFraction(), 0);
  // Past one tic nothing is drawn between.
  interpolationnow = 3 * 65536 + 2;
  EXPECT_FALSE(v.interpolate());

  // Takes the things off the thinker list while they still exist: the fixture frees them after the
  // test.
  P_InitThinkers();
  R_ShutDownInterpolation();
  R_SetInterpolationClock(nullptr);
  gametic = savedtic;
  glscenehooks = savedscene;
  glscenelevelhooks = savedlevel;
  glrendererparts = savedparts;
  D_SetViewRenderer(savedview);
}

TEST_F(GLSprites, VisSpriteRecordsAreReusedAndRenewedAfterALevel) {
  for (int32_t i = 0; i < 300; i++) glbuild::R_AllocVisSprite();
  EXPECT_EQ(glh_NumVisSprites(), 300);
  // This is the highest index handed out, one less than the count.
  EXPECT_EQ(glh_MaxVisSpriteAllocated(), 299);
  glbuild::R_ClearSprites();
  glvissprite_t* first = glbuild::R_AllocVisSprite();
  glbuild::R_ClearSprites();
  EXPECT_EQ(glbuild::R_AllocVisSprite(), first);
  // The level's blocks are freed: the records are made again.
  Z_FreeTags(ZT_LEVEL, 99);
  // Has to come between freeing the level's memory and the next allocation, which could otherwise
  // return a record in a freed block.
  glh_ResetDrawLists();
  glbuild::R_ClearSprites();
  glvissprite_t* again = glbuild::R_AllocVisSprite();
  ASSERT_NE(again, nullptr);
  again->lump = 7;  // writable
  // One record has been taken since the reset, yet the high mark of 299 stands: it is not lowered
  // with the level.
  EXPECT_EQ(glh_MaxVisSpriteAllocated(), 299);
}

}  // namespace

namespace {

TEST(GLVoxelAngle, SpinStaysInRangeForAnySpeedAndTime) {
  // No spin: the negated offset.
  EXPECT_EQ(glh_VoxelAngle(90, 0, 1000), 0u - 90u * 11930464u);
  // One second at 90 degrees a second is a quarter turn.
  EXPECT_NEAR(double(glh_VoxelAngle(0, 90, 35)), 1073741824.0, 2.0);
  // A negative speed turns the other way: a quarter turn back.
  EXPECT_NEAR(double(glh_VoxelAngle(0, -90, 35)), 3221225472.0, 2.0);
  // Hours into a level the angle is still the turn's remainder.
  const double hours = 35.0 * 3600 * 10;
  // Ten hours at -7 degrees a second are -252000 degrees, exactly 700 turns back, so just the
  // extra second counts: 7 degrees short of a full turn. The reduction to one turn must come
  // before the conversion, since turning a double outside the range of an unsigned type into one
  // is undefined in C++.
  EXPECT_NEAR(double(glh_VoxelAngle(0, -7, hours + 35)), 4294967296.0 - 7 * 11930464.708333, 64.0);
}

}  // namespace
