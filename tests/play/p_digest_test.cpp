#include <gtest/gtest.h>

#include "Base/m_rnd.h"
#include "play/p_digest.h"
#include "play_fixture.h"

namespace {

class DigestTest : public PlayTest {};

// Each change of play moves the digest and is undone by putting the value
// back; the automap's mark of the lines seen, which a view writes on one
// machine only, does not move it.
TEST_F(DigestTest, EveryChangeOfPlayMovesTheDigestAndTheAutomapMarkDoesNot) {
  OneRoom();
  const int32_t type = NewType();
  mobj_t* thing = Spawn(type, 200, 200);
  mobj_t* body = PlayerBody(100, 100, 0);
  ASSERT_TRUE(thing && body && numlines > 0 && numsides > 0 && numsectors > 0);
  const uint16_t base = P_PlayStateDigest();
  EXPECT_EQ(P_PlayStateDigest(), base);
  struct change_t {
    const char* name;
    std::function<void(int)> apply;  // +1 changes, -1 puts it back
  };
  const std::vector<change_t> changes = {
      {"a thing's health", [&](int d) { thing->health += d; }},
      {"a thing's height", [&](int d) { thing->z += d; }},
      {"a thing's flags", [&](int d) { thing->flags ^= d != 0 ? MF_SHADOW : 0; }},
      {"the player's ammo", [&](int d) { players[0].ammo[0] += d; }},
      {"the player's armour", [&](int d) { players[0].armorpoints += d; }},
      {"the player's momentum", [&](int d) { body->momx += d; }},
      {"a floor", [&](int d) { sectors[0].floorheight += d * FRACUNIT; }},
      {"a light", [&](int d) { sectors[0].lightlevel += d; }},
      {"a line's special", [&](int d) { lines[0].special += d; }},
      {"a side's texture", [&](int d) { sides[0].midtexture += d; }},
      {"the play random", [&](int d) { prndindex += d; }},
      {"the level time", [&](int d) { leveltime += d; }},
      {"a player joining", [&](int d) { playeringame[1] = d > 0; }},
  };
  for (const change_t& c : changes) {
    c.apply(1);
    EXPECT_NE(P_PlayStateDigest(), base) << c.name;
    c.apply(-1);
    EXPECT_EQ(P_PlayStateDigest(), base) << c.name;
  }
  for (int32_t i = 0; i < numlines; i++) lines[i].flags |= ML_MAPPED;
  EXPECT_EQ(P_PlayStateDigest(), base);
}

}  // namespace
