#include "OPENGL/gl_scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_view.h"
#include "game/g_game.h"
#include "play/d_player.h"

namespace {

std::vector<const void*> drawn;
std::vector<bool> secondpasses;

class GLScene : public testing::Test {
 protected:
  void SetUp() override {
    // The sky kinds of a wall pass set GL state around them.
    GL_UseNullDriver();
    glh_ResetDrawLists();
    drawn.clear();
    secondpasses.clear();
    glscenedrawers.DrawWall = [](glwall_t* w, bool second) {
      drawn.push_back(w);
      secondpasses.push_back(second);
    };
    glscenedrawers.DrawFlat = [](glflat_t* f) { drawn.push_back(f); };
    glscenedrawers.DrawSprite = [](glsprite_t* s) { drawn.push_back(s); };
    glh_StartDrawLists();
  }
  void TearDown() override {
    glscenedrawers = {};
    Z_FreeTags(ZT_LEVEL, 99);
    glh_ResetDrawLists();
  }
  static void Wall(uint8_t kind) {
    glh_NewWall()->kind = kind;
    glh_AddDrawGroup(GDG_WALLS, glwalls.count - 1);
  }
  static void Flat() {
    glh_NewFlat();
    glh_AddDrawGroup(GDG_FLATS, glflats.count - 1);
  }
  static void Sprite(int32_t scale) {
    glh_NewSprite()->scale = scale;
    glh_AddDrawGroup(GDG_SPRITES, glsprites.count - 1);
  }
};

TEST_F(GLScene, GroupsFollowTheKindsAsTheyAreAppended) {
  Wall(2);
  Wall(2);
  Flat();
  Wall(5);
  Sprite(10);
  Sprite(20);
  Flat();
  ASSERT_EQ(gldrawgroups.count, 4);  // the index of the current group
  const struct {
    uint8_t kind;
    int32_t count, first;
  } want[] = {{GDG_WALLS, 2, 0}, {GDG_FLATS, 1, 0}, {GDG_WALLS, 1, 2}, {GDG_SPRITES, 2, 0}, {GDG_FLATS, 1, 1}};
  for (int32_t g = 0; g <= 4; g++) {
    EXPECT_EQ(gldrawgroups.items[g].kind, want[g].kind) << g;
    EXPECT_EQ(gldrawgroups.items[g].count, want[g].count) << g;
    EXPECT_EQ(gldrawgroups.items[g].first, want[g].first) << g;
    EXPECT_EQ(gldrawgroups.items[g].marker, glframemarker) << g;
  }

  // The next frame starts over at group 0: its old marker makes it a new
  // group even for the same kind.
  glh_StartDrawLists();
  Wall(2);
  EXPECT_EQ(gldrawgroups.count, 0);
  EXPECT_EQ(gldrawgroups.items[0].count, 1);
  EXPECT_EQ(gldrawgroups.items[0].marker, glframemarker);
  // A frame that adds nothing draws nothing of an older one.
  glh_StartDrawLists();
  glh_DrawFlatGroups();
  glh_DrawWalls(9, false);
  glh_DrawSprites();
  EXPECT_TRUE(drawn.empty());
}

TEST_F(GLScene, ListsAndGroupsGrowInTheirSteps) {
  for (int32_t i = 0; i < 300; i++) {
    Wall(1);
    Flat();  // a new group each time
  }
  EXPECT_EQ(glwalls.count, 300);
  EXPECT_EQ(glwalls.capacity, 384);
  EXPECT_EQ(gldrawgroups.count, 599);
  EXPECT_EQ(gldrawgroups.capacity, 640);
  EXPECT_EQ(gldrawgroups.items[598].kind, GDG_WALLS);
  EXPECT_EQ(gldrawgroups.items[598].first, 299);
  // The level's blocks go with the level; the lists start again.
  Z_FreeTags(ZT_LEVEL, 99);
  EXPECT_EQ(glwalls.items, nullptr);
  glh_StartDrawLists();
  Wall(3);
  EXPECT_EQ(glwalls.capacity, 128);
  EXPECT_EQ(gldrawgroups.items[0].kind, GDG_WALLS);
}

TEST_F(GLScene, PassesDrawTheFarthestGroupFirst) {
  Flat();  // flat 0
  Wall(5);
  Wall(2);  // walls 0, 1
  Flat();
  Flat();  // flats 1, 2
  Wall(8);
  Wall(4);  // walls 2, 3
  // By kind within a group, each kind from the group's last wall back.
  glh_DrawWalls(9, false);
  EXPECT_EQ(drawn, (std::vector<const void*>{&glwalls.items[3], &glwalls.items[2], &glwalls.items[1], &glwalls.items[0]}));
  drawn.clear();
  // Seven kinds: the sky pieces stay out.
  glh_DrawWalls(7, true);
  EXPECT_EQ(drawn, (std::vector<const void*>{&glwalls.items[3], &glwalls.items[1], &glwalls.items[0]}));
  EXPECT_EQ(secondpasses, (std::vector<bool>{false, false, false, false, true, true, true}));
  drawn.clear();
  // From a first kind on: the solid kinds left to their own pass.
  glh_DrawWalls(9, false, GL_LASTSOLIDWALLKIND + 1);
  EXPECT_EQ(drawn, (std::vector<const void*>{&glwalls.items[2]}));
}

TEST_F(GLScene, SolidWallsAndFlatsDrawNearestFirst) {
  Wall(5);
  Wall(6);  // a flood fill: not solid
  Wall(2);  // walls 0 to 2
  Flat();
  Flat();  // flats 0, 1
  Wall(1);
  Wall(8);  // a sky piece
  Wall(3);  // walls 3 to 5
  Flat();   // flat 2
  Wall(4);
  Wall(2);  // walls 6, 7
  glwalls.items[6].blend = true;  // a translucent middle waits for the second pass
  // In the order the walk added them, group after group, kinds 1 to 5 only.
  glh_DrawSolidWalls();
  const glwall_t* w = glwalls.items;
  EXPECT_EQ(drawn, (std::vector<const void*>{&w[0], &w[2], &w[3], &w[5], &w[7]}));
  EXPECT_EQ(secondpasses, std::vector<bool>(5, false));
  drawn.clear();
  glh_DrawFlatGroups();
  EXPECT_EQ(drawn, (std::vector<const void*>{&glflats.items[0], &glflats.items[1], &glflats.items[2]}));
}

TEST_F(GLScene, SpritesFarthestFirstUnlessThereAreMoreThanAThousand) {
  for (int32_t s : {50, 10, 30, 10}) Sprite(s);
  Wall(2);
  Sprite(5);
  Sprite(2147483647);  // a model right at the view: drawn all the same
  Sprite(1);
  glh_DrawSprites();
  const glsprite_t* s = glsprites.items;
  // The later group first; in a group the smallest key first, on equal keys
  // the one nearer the end.
  EXPECT_EQ(drawn, (std::vector<const void*>{&s[6], &s[4], &s[5], &s[3], &s[1], &s[2], &s[0]}));
  // Drawing does not spoil the keys.
  EXPECT_EQ(s[5].scale, 2147483647);
  EXPECT_EQ(s[0].scale, 50);

  for (int32_t n : {1000, 1001}) {
    glh_StartDrawLists();
    drawn.clear();
    for (int32_t i = 0; i < n; i++) Sprite(n - i);
    glh_DrawSprites();
    ASSERT_EQ(drawn.size(), size_t(n));
    if (n == 1000) {
      EXPECT_EQ(drawn.front(), &glsprites.items[999]);
      EXPECT_EQ(drawn.back(), &glsprites.items[0]);
    } else {
      EXPECT_EQ(drawn.front(), &glsprites.items[0]);
      EXPECT_EQ(drawn.back(), &glsprites.items[1000]);
    }
  }
}

TEST_F(GLScene, PaletteTints) {
  const struct {
    int32_t palette;
    float r, g, b, a;
  } cases[] = {
      {0, 0, 0, 0, 0},          {1, 0.5f, 0, 0, 0.1f},       {5, 1, 0, 0, 0.5f},     {25, 1, 0, 0, 0.3f},
      {9, 1, 0.8f, 0.1f, 1 / 11.0f}, {12, 1, 1, 0.4f, 4 / 11.0f}, {13, 0.4f, 1, 0, 0.2f}, {14, 0, 0.5f, 0, 0.1f},
      {22, 0, 1, 0, 0.9f},
  };
  for (const auto& c : cases) {
    glh_SetPalette(c.palette);
    EXPECT_FLOAT_EQ(glscreentint[0], c.r) << c.palette;
    EXPECT_FLOAT_EQ(glscreentint[1], c.g) << c.palette;
    EXPECT_FLOAT_EQ(glscreentint[2], c.b) << c.palette;
    EXPECT_FLOAT_EQ(glscreentint[3], c.a) << c.palette;
  }
  // A negative number repeats the last one.
  glh_SetPalette(25);
  glh_SetPalette(0);
  glh_SetPalette(-1);
  EXPECT_FLOAT_EQ(glscreentint[3], 0.0f);
  glh_SetPalette(3);
  glh_SetPalette(-1);
  EXPECT_FLOAT_EQ(glscreentint[3], 0.3f);
  EXPECT_EQ(gllastpalette, 3);
}

TEST_F(GLScene, ViewportPitchAndViewSize) {
  // screenblocks 9 on a 640 x 480 screen: a 576 x 360 window at (32, 24);
  // the viewport is 432 rows, centred on it, and the window is scissored.
  EXPECT_EQ(glh_ViewSize(9, 640, 480), (glviewsize_t{576, 360}));
  const glsceneview_t v = glh_SceneView(9, 480, 32, 24, 576, 360);
  EXPECT_EQ(v.viewport, (glviewrect_t{32, 480 - (432 + 24 - (432 - 360) / 2), 576, 432}));
  EXPECT_TRUE(v.scissor);
  EXPECT_EQ(v.scissorbox, (glviewrect_t{32, 480 - 360 - 24, 576, 360}));
  EXPECT_EQ(glh_SceneView(10, 480, 0, 0, 640, 405).viewport, (glviewrect_t{0, 480 - 480 + 37, 640, 480}));
  EXPECT_FALSE(glh_SceneView(11, 480, 0, 0, 640, 480).scissor);
  EXPECT_EQ(glh_SceneView(11, 480, 0, 0, 640, 480).viewport, (glviewrect_t{0, 0, 640, 480}));

  const struct {
    int32_t blocks, w, h;
    glviewsize_t size;
  } sizes[] = {
      {9, 1024, 768, {920, 576}}, {10, 1024, 768, {1024, 648}}, {11, 1024, 768, {1024, 768}},
      {12, 1024, 768, {1024, 768}}, {3, 640, 480, {192, 120}},   {5, 800, 600, {400, 248}},
  };
  for (const auto& s : sizes) EXPECT_EQ(glh_ViewSize(s.blocks, s.w, s.h), s.size) << s.blocks << " " << s.w;

  // Looking 60 degrees down is drawn at 45; 60 up is not limited; without
  // the z-axis shift there is no pitch.
  const bool savedshift = zaxisshift;
  const int32_t savedlook = players[displayplayer].lookdir;
  zaxisshift = true;
  players[displayplayer].lookdir = -60 * 32;
  EXPECT_FLOAT_EQ(glh_ScenePitch(), 45.0f);
  players[displayplayer].lookdir = 60 * 32;
  EXPECT_FLOAT_EQ(glh_ScenePitch(), -60.0f);
  zaxisshift = false;
  EXPECT_FLOAT_EQ(glh_ScenePitch(), 0.0f);
  zaxisshift = savedshift;
  players[displayplayer].lookdir = savedlook;
}

}  // namespace
