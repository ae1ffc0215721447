#include <gtest/gtest.h>

#include "mover_fixture.h"
#include "resources/sounds.h"
#include "support/bytes.h"

namespace {

using testsupport::Bytes;
using testsupport::Corridor;

Bytes SwitchRecord(const std::string& a, const std::string& b, int16_t episode) {
  Bytes r;
  r.fixed(a, 9).fixed(b, 9).i16(episode);
  return r;
}

class SwitchTest : public MoverTest {
 protected:
  // A corridor of two sections whose joins show the given textures on their
  // front sides (top), and the switch lump when given.
  void Load(const std::vector<std::string>& textures, const Bytes* lump = nullptr, int joins = 1) {
    std::vector<testsupport::MapSector> secs(size_t(joins + 1), Section(0, 128, 4));
    auto map = Corridor(secs, 32);
    for (int i = 0; i < joins; i++) {
      const int l = map.joinLine(i, 0, true);
      map.lines[size_t(l)].special = 63;
      map.lines[size_t(l)].tag = 9;
      map.sides[map.lines[size_t(l)].front].top = textures.empty() ? "-" : textures[0];
      joinlines.push_back(l);
    }
    // Every texture named is in TEXTURE1, in this order, through sides of
    // their own.
    for (const std::string& t : textures) map.side(0, t);
    testsupport::LumpList extra;
    if (lump) extra.push_back({"SWITCHES", lump->text()});
    LoadMap(map, extra);
    P_SpawnSpecials();
    P_InitSwitchList();
    hookcalls.clear();
  }
  static int32_t Tex(const std::string& name) { return rendererhooks.R_CheckTextureNumForName(name); }
  std::vector<int> joinlines;
};

TEST_F(SwitchTest, SwitchesLumpRecords) {
  Bytes lump;
  lump.append(SwitchRecord("SWA1", "SWA2", 1))
      .append(SwitchRecord("SWB1", "SWB2", 2))       // a later episode: skipped
      .append(SwitchRecord("SWC1", "SWC2", 0))       // episode 0 counts
      .append(SwitchRecord("SWD1", "NOSUCH", 1))     // an unknown name: warned, pair dropped
      .append(SwitchRecord("SWLONGNAMEX", "SWE2", 1))  // 9 characters, no zero: cut to 8
      .append(SwitchRecord("SWA1", "SWA2", -1))      // the end
      .append(SwitchRecord("SWF1", "SWF2", 1));
  Load({"SWA1", "SWA2", "SWB1", "SWB2", "SWC1", "SWC2", "SWD1", "SWLONGNA", "SWE2", "SWF1", "SWF2"}, &lump);
  EXPECT_EQ(switchlist, (std::vector<int32_t>{Tex("SWA1"), Tex("SWA2"), Tex("SWC1"), Tex("SWC2"), Tex("SWLONGNA"),
                                               Tex("SWE2"), -1}));
  EXPECT_EQ(numswitches, 3);
  const std::string out = Output();
  EXPECT_NE(out.find("P_InitSwitchList(): Unknown texture \"NOSUCH\""), std::string::npos);
  EXPECT_EQ(out.find("SWD1"), std::string::npos);
}

// A lump whose length is no multiple of 20 keeps its whole records; an
// empty name ends the list; without a lump the built-in pairs are used.
TEST_F(SwitchTest, DamagedAndMissingLumps) {
  Bytes lump;
  lump.append(SwitchRecord("SWA1", "SWA2", 1)).append(SwitchRecord("SWC1", "SWC2", 1));
  lump.data.resize(lump.data.size() - 7);
  Load({"SWA1", "SWA2", "SWC1", "SWC2"}, &lump);
  EXPECT_EQ(switchlist, (std::vector<int32_t>{Tex("SWA1"), Tex("SWA2"), -1}));

  Bytes empty;
  empty.append(SwitchRecord("", "SWC2", 1)).append(SwitchRecord("SWA1", "SWA2", 1));
  Load({"SWA1", "SWA2", "SWC2"}, &empty);
  EXPECT_EQ(switchlist, (std::vector<int32_t>{-1}));

  Load({"SW1NORM", "SW2NORM", "SW1ROCK"});
  EXPECT_EQ(switchlist, (std::vector<int32_t>{Tex("SW1NORM"), Tex("SW2NORM"), -1}));
  EXPECT_NE(Output().find("Unknown texture \"SW2ROCK\""), std::string::npos);
}

// Flips by the side texture's place; a repeatable switch comes back after 35
// tics with its sound, once per line however often it is used.
TEST_F(SwitchTest, ButtonsFlipBack) {
  struct Case {
    int where;  // 0 top, 1 middle, 2 bottom
    bool reuse;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{2, false}}) {
    SCOPED_TRACE(c.where * 2 + c.reuse);
    Load({"SW1NORM", "SW2NORM"});
    line_t* line = &lines[joinlines[0]];
    side_t& side = sides[line->sidenum[0]];
    side.toptexture = 0;
    int16_t* place = c.where == 0 ? &side.toptexture : c.where == 1 ? &side.midtexture : &side.bottomtexture;
    *place = int16_t(Tex("SW1NORM"));
    const int32_t front = P_SectorNumber(line->frontsector);
    P_ChangeSwitchTexture(line, c.reuse);
    EXPECT_EQ(*place, Tex("SW2NORM"));
    EXPECT_EQ(line->special, c.reuse ? 63 : 0);
    Run(10);
    P_ChangeSwitchTexture(line, c.reuse);  // the second state is a switch too: back to the first
    EXPECT_EQ(*place, Tex("SW1NORM"));
    Run(25);
    const std::string click = "sfx " + std::to_string(front) + " " + std::to_string(sfx_swtchn);
    if (c.reuse) {
      EXPECT_EQ(*place, Tex("SW1NORM")) << "the first use's texture put back at 35 tics";
      EXPECT_EQ(CallsStartingWith(click).size(), 3u);
      EXPECT_EQ(std::count_if(buttonlist.begin(), buttonlist.end(), [](const button_t& b) { return b.btimer; }), 0);
    } else {
      EXPECT_EQ(CallsStartingWith(click).size(), 2u);
    }
  }
}

// A line that shows no switch texture keeps its textures and makes no sound,
// but a once-only special is still cleared; the exit switch has its own sound.
TEST_F(SwitchTest, NoMatchAndTheExitSwitch) {
  Load({"WALL0", "SW1NORM", "SW2NORM"});
  line_t* line = &lines[joinlines[0]];
  const side_t before = sides[line->sidenum[0]];
  P_ChangeSwitchTexture(line, false);
  EXPECT_EQ(line->special, 0);
  EXPECT_EQ(sides[line->sidenum[0]].toptexture, before.toptexture);
  EXPECT_TRUE(CallsStartingWith("sfx").empty());

  Load({"SW1NORM", "SW2NORM"});
  line = &lines[joinlines[0]];
  line->special = 11;
  mobj_t* pmo = PlayerBody(48, 16);
  EXPECT_TRUE(P_UseSpecialLine(pmo, line, 0));
  EXPECT_EQ(CallsStartingWith("sfx"),
            (std::vector<std::string>{"sfx " + std::to_string(P_SectorNumber(line->frontsector)) + " " +
                                      std::to_string(sfx_swtchx)}));
  EXPECT_EQ(CallsStartingWith("exit").size(), 1u);
  Run(100);
  EXPECT_EQ(sides[line->sidenum[0]].toptexture, Tex("SW2NORM"));
}

// Twenty repeatable switches at once: twenty buttons, put back together in
// slot order.
TEST_F(SwitchTest, TwentyButtons) {
  Load({"SW1NORM", "SW2NORM"}, nullptr, 20);
  for (int l : joinlines) P_ChangeSwitchTexture(&lines[l], true);
  EXPECT_EQ(std::count_if(buttonlist.begin(), buttonlist.end(), [](const button_t& b) { return b.btimer; }), 20);
  hookcalls.clear();
  Run(35);
  std::vector<std::string> expected;
  for (int l : joinlines) {
    EXPECT_EQ(sides[lines[l].sidenum[0]].toptexture, Tex("SW1NORM"));
    expected.push_back("sfx " + std::to_string(P_SectorNumber(lines[l].frontsector)) + " " +
                       std::to_string(sfx_swtchn));
  }
  EXPECT_EQ(CallsStartingWith("sfx"), expected);
}

}  // namespace
