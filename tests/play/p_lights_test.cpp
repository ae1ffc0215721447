/*
 * Exercises the sector light effects: strobe, glow, flicker, flash, the line actions that change
 * light by tag, and saving a running effect. Tests build a row of sections with chosen light
 * levels, start an effect or line action on inner sections, and check the sector's light, often
 * tic by tic. The neighbours' levels are part of the input, because the effects take their bounds
 * from them. Sectors and the thinker list are global, so a loop that needs a fresh level for every
 * case builds one at the top of its pass.
 */
#include <gtest/gtest.h>

#include <set>

#include "mover_fixture.h"
#include "play/p_lights.h"
#include "play/p_saveg.h"

namespace {

using testsupport::Corridor;

class LightTest : public MoverTest {
 protected:
  // A row of sections with the given lights (tags 0).
  void Lights(const std::vector<int16_t>& levels, const std::vector<int16_t>& tags = {}) {
    std::vector<testsupport::MapSector> secs;
    for (size_t i = 0; i < levels.size(); i++) {
      testsupport::MapSector s = Section(0, 128, i < tags.size() ? tags[i] : 0);
      s.light = levels[i];
      secs.push_back(s);
    }
    Start(Corridor(secs));
  }
  // The light of the sector over n tics.
  std::vector<int32_t> Trace(int32_t s, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; i++) {
      // The tic runs before the sample, so out[0] is the light after the first tic, not the
      // starting light.
      Run(1);
      out.push_back(sectors[s].lightlevel);
    }
    return out;
  }
  // The line has special 0 and serves only to carry the tag into the line action.
  line_t* Tagged(int16_t tag) { return Line(0, tag); }
};

TEST_F(LightTest, StrobeWithoutDarkerNeighboursBlinksToZero) {
  Lights({200, 200, 200});
  P_SpawnStrobeFlash(&sectors[1], SLOWDARK, true);
  // The trace is just long enough for one full dark and bright period plus the first dark tic of
  // the next, at index SLOWDARK + STROBEBRIGHT.
  const std::vector<int32_t> t = Trace(1, 1 + SLOWDARK + STROBEBRIGHT + 1);
  EXPECT_EQ(t[0], 0) << "in sync: dark on the first tic";
  EXPECT_EQ(t[SLOWDARK - 1], 0);
  EXPECT_EQ(t[SLOWDARK], 200) << "bright after the dark time";
  EXPECT_EQ(t[SLOWDARK + STROBEBRIGHT - 1], 200);
  EXPECT_EQ(t[SLOWDARK + STROBEBRIGHT], 0);
}

TEST_F(LightTest, GlowStaysBetweenNeighbourAndOwnLight) {
  Lights({96, 160, 130});
  P_SpawnGlowingLight(&sectors[1]);
  // The bounds are 96 and 160, but a step that would reach either is not shown, which leaves 104
  // to 152. One way down takes seven tics, so 40 tics cover several turns.
  const std::vector<int32_t> t = Trace(1, 40);
  const std::set<int32_t> seen(t.begin(), t.end());
  EXPECT_EQ(*seen.begin(), 104);
  EXPECT_EQ(*seen.rbegin(), 152);
  EXPECT_EQ(t[0], 152);
  // Steps of 8, the turning points shown twice.
  for (size_t i = 1; i < t.size(); i++) EXPECT_TRUE(std::abs(t[i] - t[i - 1]) == 8 || t[i] == 104 || t[i] == 152) << i;
}

TEST_F(LightTest, FlickerAndFlashStayInTheirRange) {
  struct Case {
    const char* name;
    void (*spawn)(sector_t*);
    std::set<int32_t> allowed;
  };
  const Case cases[] = {
      // min = lowest neighbour + 16, max - 0/16/32/48 clamped to it
      {"fire flicker", P_SpawnFireFlicker, {200, 184, 168, 152, 140}},
      {"light flash", P_SpawnLightFlash, {200, 124}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lights({124, 200, 210});
    sectors[1].special = int16_t(0x200 | 17);
    c.spawn(&sectors[1]);
    EXPECT_EQ(sectors[1].special, 0x200) << "the type is cleared, the generalized bits kept";
    // These spawners leave lightingdata empty, so they do not mark the sector as busy for
    // P_StartLightStrobing.
    EXPECT_EQ(sectors[1].lightingdata, nullptr);
    std::set<int32_t> seen;
    for (int32_t v : Trace(1, 400)) seen.insert(v);
    // A light that never changed would pass the check of allowed values, so at least two levels
    // must appear.
    EXPECT_GE(seen.size(), 2u);
    for (int32_t v : seen) EXPECT_TRUE(c.allowed.count(v)) << v;
  }
}

TEST_F(LightTest, LineActionsOnTaggedSectors) {
  // Sections 1 and 3 are tagged; their neighbours differ.
  Lights({100, 150, 220, 170, 90}, {0, 5, 0, 5, 0});
  struct Case {
    const char* name;
    int32_t level;
    int32_t s1, s3;
  };
  const Case cases[] = {
      {"level 0 takes the first sector's brightest neighbour for both", 0, 220, 220},
      {"a level", 35, 35, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case overwrote both lights, so they are set again.
    sectors[1].lightlevel = 150;
    sectors[3].lightlevel = 170;
    EXPECT_TRUE(P_LightTurnOn(Tagged(5), c.level));
    EXPECT_EQ(sectors[1].lightlevel, c.s1);
    EXPECT_EQ(sectors[3].lightlevel, c.s3);
  }
  EXPECT_FALSE(P_LightTurnOn(Tagged(9), 0));

  sectors[1].lightlevel = 150;
  sectors[3].lightlevel = 170;
  // Each sector drops to its own darkest neighbour: sector 1 lies between 100 and 220, sector 3
  // between 220 and 90.
  EXPECT_TRUE(P_TurnTagLightsOff(Tagged(5)));
  EXPECT_EQ(sectors[1].lightlevel, 100);
  EXPECT_EQ(sectors[3].lightlevel, 90);
  EXPECT_EQ(sectors[2].lightlevel, 220) << "untagged";
}

TEST_F(LightTest, StartLightStrobingSkipsSectorsWithALightingMover) {
  Lights({100, 150, 220, 170, 90}, {0, 5, 0, 5, 0});
  int dummy = 0;
  sectors[3].lightingdata = &dummy;
  EXPECT_TRUE(P_StartLightStrobing(Tagged(5)));
  std::vector<int32_t> strobed;
  // The thinker list is a ring closed by thinkercap, so the walk ends on returning to it.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == T_StrobeFlash) {
      const strobe_t* s = reinterpret_cast<const strobe_t*>(t);
      strobed.push_back(P_SectorNumber(s->sector));
      EXPECT_EQ(s->darktime, SLOWDARK);
      EXPECT_EQ(s->minlight, 100);
    }
  // The pointer refers to a local variable and must not outlive this test.
  sectors[3].lightingdata = nullptr;
  EXPECT_EQ(strobed, std::vector<int32_t>{1});
  EXPECT_FALSE(P_StartLightStrobing(Tagged(9)));
}

// Every light record goes out in its saved size and comes back with its
// fields, its sector and its routine, and runs on as before.
TEST_F(LightTest, SavedRecordsComeBack) {
  P_RegisterLightClasses();
  struct Case {
    int32_t tclass, size;
    void (*spawn)(sector_t*);
  };
  const Case cases[] = {
      {4, 36, P_SpawnLightFlash},
      {5, 36, [](sector_t* s) { P_SpawnStrobeFlash(s, FASTDARK, false); }},
      {6, 28, P_SpawnGlowingLight},
      {10, 28, P_SpawnFireFlicker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tclass);
    Lights({100, 200, 150});
    c.spawn(&sectors[1]);
    Run(7);
    // New thinkers join at the tail, so the effect just spawned is thinkercap.prev.
    thinker_t* t = thinkercap.prev;
    std::vector<uint8_t> record;
    ASSERT_EQ(P_ArchiveThinkerRecord(t, record), c.tclass);
    ASSERT_EQ(int32_t(record.size()), c.size);
    // The routine is copied now because t is freed before the comparison.
    const thinkfunc_t routine = t->function;
    P_RemoveThinker(t);
    Run(1);  // the removed thinker is freed
    const int32_t light = sectors[1].lightlevel;
    M_ClearRandom();
    TSaveReader in(record.data(), int32_t(record.size()));
    thinker_t* back = P_SpecialClassByNumber(c.tclass)->read(in);
    ASSERT_NE(back, nullptr) << in.error;
    EXPECT_EQ(back->function, routine);
    std::vector<uint8_t> again;
    // Archiving the restored thinker again compares all saved fields at once, byte for byte.
    P_ArchiveThinkerRecord(back, again);
    EXPECT_EQ(again, record);
    EXPECT_EQ(sectors[1].lightlevel, light);
    Trace(1, 100);
    EXPECT_NE(thinkercap.next, &thinkercap);
  }
  // A record whose sector is outside the map is refused.
  std::vector<uint8_t> bad(36, 0);
  // Byte 12 belongs to the sector number; the level left by the last case has only three sections.
  bad[12] = 0x7F;
  TSaveReader in(bad.data(), int32_t(bad.size()));
  EXPECT_EQ(P_SpecialClassByNumber(4)->read(in), nullptr);
  EXPECT_FALSE(in.error.empty());
}

}  // namespace
