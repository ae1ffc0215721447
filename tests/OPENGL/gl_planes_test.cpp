#include "OPENGL/gl_planes.h"

#include <gtest/gtest.h>

#include "play/p_mobj.h"
#include "renderer/r_sectorlook.h"
#include "support/capture.h"

using namespace glbuild;

namespace {

class GLPlanes : public testing::Test {
 protected:
  void SetUp() override {
    savedsky = skyflatnum;
    skyflatnum = 7;
    R_ClearVisplanes();
  }
  void TearDown() override {
    skyflatnum = savedsky;
    R_ClearVisplanes();
  }
  // A plane of the given height and picture, the other values fixed.
  static glvisplane_t* Plane(int32_t height, int32_t pic) { return R_FindPlane(height, pic, 160, 0, 0, 0, 1, 0, 0, 0, -1); }
  int32_t savedsky = 0;
};

TEST_F(GLPlanes, EqualKeysShareARecordAndEachValueCounts) {
  glvisplane_t* a = R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 7, 4);
  EXPECT_EQ(a, R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 7, 4));
  EXPECT_EQ(numglvisplanes, 1);
  EXPECT_EQ(*a, (glvisplane_t{8 << 16, 3, 160, 1, 2, 0x100, 4, 5, 6, 7}));
  // The floor flag is no part of the key of a plane that is not sky.
  EXPECT_EQ(a, R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 0, 5, 6, 7, 4));
  const glvisplane_t* others[] = {
      R_FindPlane(9 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 7, 4), R_FindPlane(8 << 16, 2, 160, 1, 2, 0x100, 1, 5, 6, 7, 4),
      R_FindPlane(8 << 16, 3, 150, 1, 2, 0x100, 1, 5, 6, 7, 4), R_FindPlane(8 << 16, 3, 160, 0, 2, 0x100, 1, 5, 6, 7, 4),
      R_FindPlane(8 << 16, 3, 160, 1, 0, 0x100, 1, 5, 6, 7, 4), R_FindPlane(8 << 16, 3, 160, 1, 2, 0x000, 1, 5, 6, 7, 4),
      R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 0, 6, 7, 4), R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 0, 7, 4),
      R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 0, 4), R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 7, -1)};
  for (const glvisplane_t* o : others) EXPECT_NE(o, a);
  EXPECT_EQ(numglvisplanes, 11);
  R_ClearVisplanes();
  EXPECT_EQ(numglvisplanes, 0);
  EXPECT_EQ(R_FindPlane(8 << 16, 3, 160, 1, 2, 0x100, 1, 5, 6, 7, 4), &glvisplanes[0]);
}

TEST_F(GLPlanes, SkyKeysAreNormalised) {
  glvisplane_t* floor1 = R_FindPlane(64 << 16, skyflatnum, 200, 8, 9, 0x60 | 0x100, 1, 3, 4, 5, 2);
  glvisplane_t* floor2 = R_FindPlane(-32 << 16, skyflatnum, 96, 0, 1, 0x100, 1, 0, 0, 0, -1);
  EXPECT_EQ(floor1, floor2);
  EXPECT_EQ(*floor1, (glvisplane_t{1, skyflatnum, 0, 0, 0, 0x100, -1, 0, 0, 0}));
  // Ceilings are a plane of their own, other flag bits still count, and a
  // negative picture (a sky of its own) is normalised too.
  glvisplane_t* ceiling = R_FindPlane(64 << 16, skyflatnum, 200, 8, 9, 0x100, 0, 3, 4, 5, 2);
  EXPECT_NE(ceiling, floor1);
  EXPECT_EQ(ceiling->height, 0);
  EXPECT_NE(R_FindPlane(64 << 16, skyflatnum, 200, 8, 9, 0x200, 1, 3, 4, 5, 2), floor1);
  EXPECT_EQ(R_FindPlane(5, -3, 200, 8, 9, 0x40, 0, 3, 4, 5, 2), R_FindPlane(6, -3, 100, 0, 0, 0, 0, 0, 0, 0, -1));
}

TEST_F(GLPlanes, FullProbesFallBackAndStillFindEveryPlane) {
  // Pictures 65536 apart hash alike: 40 planes on one hash value fill its
  // 16 probe slots and the slots after it.
  const uint32_t h = R_VisplaneHash(0, 1, 160, 0, 0, 0, -1, 0, 0, 0);
  std::vector<glvisplane_t*> made;
  for (int32_t k = 0; k < 40; k++) {
    EXPECT_EQ(R_VisplaneHash(0, 1 + k * 65536, 160, 0, 0, 0, -1, 0, 0, 0), h);
    made.push_back(Plane(0, 1 + k * 65536));
  }
  EXPECT_EQ(numglvisplanes, 40);
  for (int32_t k = 0; k < 40; k++) EXPECT_EQ(Plane(0, 1 + k * 65536), made[size_t(k)]) << k;
  EXPECT_EQ(numglvisplanes, 40);
  for (int32_t i = 0; i < 16; i++) EXPECT_EQ(glvisplanehash[h + uint32_t(i)], i + 1);
}

TEST_F(GLPlanes, The65537thPlaneIsFatalWhicheverStepAsks) {
  // 16 planes on one hash value, then distinct planes up to the limit.
  for (int32_t k = 0; k < 16; k++) Plane(0, 1 + k * 65536);
  for (int32_t i = 1; numglvisplanes < GL_MAXVISPLANES; i++) Plane(i << 16, 2);
  EXPECT_EQ(numglvisplanes, GL_MAXVISPLANES);
  // Known planes are still found at the limit.
  EXPECT_EQ(Plane(0, 1), &glvisplanes[0]);
  EXPECT_EQ(Plane(100 << 16, 2)->height, 100 << 16);
  // A new plane whose probe is full (the fall-back's allocation) and one
  // that the probe or the fall-back would place: both fatal.
  EXPECT_EQ(FatalMessageOf([] { Plane(0, 1 + 16 * 65536); }), "R_FindPlane(): no more visplanes");
  for (int32_t pic = 3; pic < 40; pic++)
    EXPECT_EQ(FatalMessageOf([pic] { Plane(0, pic); }), "R_FindPlane(): no more visplanes");
  EXPECT_EQ(numglvisplanes, GL_MAXVISPLANES);
}

}  // namespace
