/*
 * Runs scripts against a small level of two rooms and checks what they read and write in its
 * vertexes, sides, lines and sectors. The fixture builds the level and stands in for the renderer
 * with hooks that know a few texture and flat names; each test then runs statements through Run
 * and compares the printed text, the engine's own arrays, or both. Most features are tried through
 * the plain routines and through the class properties, which must agree. A second fixture without
 * a level shows the answers when there is nothing to index.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "play/p_rendererhooks.h"
#include "play/p_spec.h"
#include "world_fixture.h"

namespace {

using pstest::ScriptWorldTest;

// Three wall textures, numbered from 1 ("-" is 0), and three flats.
const char* const texturenames[] = {"-", "BRICK", "STONE", "WOOD"};
const char* const flatnames[] = {"FLOOR", "CEIL", "F_SKY1"};

class GeometryScriptTest : public ScriptWorldTest {
 protected:
  // The base class must be set up first, then the level built, since the code below writes into
  // the sides, sectors and lines that Build fills.
  void SetUp() override {
    ScriptWorldTest::SetUp();
    level.Sector(0, 128);
    level.Sector(32, 160);
    level.Room(0, 0, 512, 512, 0);     // lines 0..3, one-sided
    level.Room(512, 0, 1024, 512, 1);  // lines 4..7
    level.Line(512, 0, 512, 512, 0, 1);  // line 8, two-sided
    level.Build();
    rendererhooks_t hooks;
    // Follows the three answers the setters have to tell apart: 0 for a name that starts with "-",
    // the number of a known texture, and -1 for an unknown one. An empty name also gives -1.
    hooks.R_CheckTextureNumForName = [](std::string_view name) -> int32_t {
      if (!name.empty() && name[0] == '-') return 0;
      for (int32_t i = 1; i < 4; i++)
        if (UpperCaseText(name) == texturenames[i]) return i;
      return -1;
    };
    hooks.R_TextureNameForNum = [](int32_t n, char out[8]) {
      // The buffer is eight bytes and the name is copied without its end mark, so the zero fill is
      // what ends a shorter name.
      std::memset(out, 0, 8);
      if (n >= 0 && n < 4) std::memcpy(out, texturenames[n], std::strlen(texturenames[n]));
    };
    hooks.R_CheckFlatNumForName = [](std::string_view name) -> int32_t {
      for (int32_t i = 0; i < 3; i++)
        if (UpperCaseText(name) == flatnames[i]) return i;
      return -1;
    };
    hooks.R_FlatNameForNum = [](int32_t n) { return n >= 0 && n < 3 ? std::string(flatnames[n]) : std::string(); };
    P_SetRendererHooks(hooks);
    sides[0].toptexture = 1;
    sectors[1].floorpic = 0;
    // The line lists of the sectors.
    for (int32_t s = 0; s < numsectors; s++) {
      for (int32_t i = 0; i < numlines; i++)
        if (lines[i].frontsector == &sectors[s] || lines[i].backsector == &sectors[s]) sectorlines[s].push_back(&lines[i]);
      sectors[s].linecount = int32_t(sectorlines[s].size());
      sectors[s].lines = sectorlines[s].data();
    }
  }
  // A member, because the sectors point into these vectors for as long as the test runs. Its size
  // is the number of sectors built in SetUp.
  std::vector<line_t*> sectorlines[2];
  // Prints each expression on its own line in a single script, so the expected text has one number
  // per expression, in order.
  std::string Ints(const std::vector<std::string>& exprs) {
    std::string s;
    for (const std::string& e : exprs) s += "WritelnFmt('%d', [" + e + "]);";
    return Run(s);
  }
};

TEST_F(GeometryScriptTest, ValuesAreStoredAsTheFieldsHoldThem) {
  struct case_t {
    const char* statements;
    const char* out;
  };
  const case_t cases[] = {
      {"SetSectorLightLevel(0, 256); WritelnFmt('%d', [GetSectorLightLevel(0)]);", "255\r\n"},
      {"SetSectorLightLevel(0, 300); SetSectorLightLevel(0, -1); WritelnFmt('%d', [GetSectorLightLevel(0)]);",
       "255\r\n"},
      {"SetSectorLightLevel(0, 0); WritelnFmt('%d %d', [GetSectorLightLevel(0), GetSectorLightLevel(-1)]);",
       "0 2147483647\r\n"},
      {"SetLineTag(3, 70000); WritelnFmt('%d', [GetLineTag(3)]);", "4464\r\n"},
      {"SetLineTag(3, 40000); WritelnFmt('%d %d', [GetLineTag(3), Lines[3].Tag]);", "-25536 -25536\r\n"},
      {"SetLineSpecial(2, 65537); SetSectorTag(1, -1); WritelnFmt('%d %d', [GetLineSpecial(2), Sectors[1].Tag]);",
       "1 -1\r\n"},
      {"WritelnFmt('%d %d', [Length(FindLinesFromTag(70000)), Length(FindLinesFromTag(-25536))]);", "0 1\r\n"},
      {"a := FindSectorsFromTag(0); WritelnFmt('%d %d', [Length(a), a[0]]);", "1 0\r\n"},
      {"SetSectorFloorHeight(0, 200 * FRACUNIT); WritelnFmt('%d', [GetSectorFloorHeight(0) div FRACUNIT]);",
       "200\r\n"},
      {"SetSectorFloorHeight(0, 0); SectorMoveZ(0, 8 * FRACUNIT); WritelnFmt('%d %d', [Sectors[0].FloorHeight div "
       "FRACUNIT, Sectors[0].CeilingHeight div FRACUNIT]);",
       "8 136\r\n"},
      {"TSector(SECTOR_INVALID).MoveZ(65536); Sectors[-1].MoveZ(65536); WritelnFmt('%d', [GetSectorFloorHeight(0) "
       "div FRACUNIT]);",
       "8\r\n"},
      {"WritelnFmt('%d %d %d', [GetSectorGravity(-1), GetSectorMidSector(0), GetSectorSlopeSector(0)]);",
       "65536 2147483647 2147483647\r\n"},
      {"SetSectorFog(1, true); SetSectorInterpolate(1, false); WritelnFmt('%d %d', [Ord(GetSectorFog(1)), "
       "Ord(Sectors[1].Interpolate)]);",
       "1 0\r\n"},
      {"Sectors[1].FloorPicture := 'ceil'; SetSectorCeilingPicture(1, 'NOSUCH'); Writeln(GetSectorFloorPicture(1) + "
       "'/' + Sectors[1].CeilingPicture + '/' + SkyPicture);",
       "CEIL/CEIL/F_SKY1\r\n"},
      {"WritelnFmt('%d %d %d', [GetVertexCount, GetSideCount, Lines.Count]);", "18 18 9\r\n"},
  };
  skyflatnum = 2;
  // Gives the ceiling a known flat, so the case with the unknown name 'NOSUCH' can show that the
  // old picture stays.
  sectors[1].ceilingpic = 1;
  // The variable a is declared for every case, though only the sector search uses it.
  for (const case_t& c : cases) EXPECT_EQ(Run(c.statements, nullptr, "a: TIntegerArray"), c.out) << c.statements;
  // The interpolate flag is stored the other way round: setting the property to false sets
  // SF_NOINTERPOLATE.
  EXPECT_EQ(sectors[1].flags & (SF_FOG | SF_NOINTERPOLATE), SF_FOG | SF_NOINTERPOLATE);
}

TEST_F(GeometryScriptTest, GuardedSettersChangeOnlyTwoSidedLines) {
  EXPECT_EQ(Run("SetLineIsBlocking(0, true); SetLineIsBlockingMonsters(0, true); SetLineTransparent(0, true); "
                "SetLineTriggerScripts(0, true); Lines[8].IsBlocking := true; Lines[8].Transparent := true;"),
            "");
  EXPECT_EQ(lines[0].flags, ML_TRIGGERSCRIPTS);
  EXPECT_EQ(lines[0].renderflags, 0u);
  EXPECT_EQ(lines[8].flags, ML_TWOSIDED | ML_BLOCKING);
  EXPECT_EQ(lines[8].renderflags, RF_TRANSLUCENT);
  // A missing back side reads as -1 through the routine, but its sector and the class IDs give
  // 2147483647.
  EXPECT_EQ(Ints({"GetLineBackSide(0)", "GetLineBackSector(0)", "Lines[0].BackSide.ID", "GetLineBackSector(8)",
                  "Lines[8].BackSide.Sector.ID", "GetLineFrontSide(-1)"}),
            "-1\r\n2147483647\r\n2147483647\r\n1\r\n1\r\n2147483647\r\n");
  // Reading a property of the invalid side is allowed and gives an empty string.
  EXPECT_EQ(Run("Writeln('[' + Lines[0].BackSide.TopTexture + ']');"), "[]\r\n");
}

TEST_F(GeometryScriptTest, SideTexturesByName) {
  struct case_t {
    const char* name;
    int16_t stored;
    const char* read;
  };
  // The cases run in order, so 'NOSUCH' keeps the 2 that "stone" stored. The texture hook answers
  // -1 for the empty name just as for an unknown one, yet the empty name stores 0, so the setter
  // has to tell them apart itself. Texture 0 reads back as empty, not as "-".
  const case_t cases[] = {
      {"stone", 2, "STONE"}, {"NOSUCH", 2, "STONE"}, {"-", 0, ""}, {"wood", 3, "WOOD"}, {"", 0, ""},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(Run(std::string("SetSideTopTexture(0, '") + c.name + "'); Sides[1].MiddleTexture := '" + c.name +
                  "'; Writeln(GetSideTopTexture(0) + '|' + Sides[1].MiddleTexture);"),
              std::string(c.read) + "|" + c.read + "\r\n")
        << c.name;
    EXPECT_EQ(sides[0].toptexture, c.stored) << c.name;
  }
}

TEST_F(GeometryScriptTest, AnglesMarkTheirSectorForInterpolation) {
  EXPECT_EQ(Run("SetSectorFloorAngle(0, 0);"), "");
  // Setting an angle marks the sector even when the angle is 0 and nothing turns.
  EXPECT_TRUE(sectors[0].flags & SF_INTERPOLATEROTATINGFLATS);
  EXPECT_EQ(Run("Sectors[1].CeilingAngle := ANG90; WritelnFmt('%u', [GetSectorCeilingAngle(1)]);"), "1073741824\r\n");
  EXPECT_TRUE(sectors[1].flags & SF_INTERPOLATEROTATINGFLATS);
}

TEST_F(GeometryScriptTest, ClassValuesAreIndexesPlusOne) {
  // Indexes outside the arrays, -1 and Count alike, give an object whose ID is 2147483647 instead
  // of failing. TVertex(3).ID is 3 again, so the cast takes an index. Taking Vertex1.X from the
  // same vertex's routine value must leave 0.
  EXPECT_EQ(Ints({"Sectors[0].ID", "Sectors[-1].ID", "Sectors[Sectors.Count].ID", "Lines[5].FrontSector.ID",
                  "Lines[5].FrontSector.FloorHeight div FRACUNIT", "Lines[2].Vertex1.X - GetVertexX(GetLineVertex1(2))",
                  "Lines[Sectors[1].Lines[0]].ID", "Length(Sectors[0].Actors)", "TActor(ACTOR_INVALID).Sector.ID",
                  "Vertexes[4].Y div FRACUNIT", "TSide(99).ID", "TVertex(3).ID"}),
            "0\r\n2147483647\r\n2147483647\r\n1\r\n32\r\n0\r\n4\r\n0\r\n0\r\n512\r\n2147483647\r\n3\r\n");
  EXPECT_EQ(Run("Sectors[0].floorheight := 16 * FRACUNIT;"), "");
  EXPECT_EQ(sectors[0].floorheight, 16 * FRACUNIT);
  // A read-only property does not compile as the target of an assignment.
  EXPECT_EQ(Run("Sectors[0].Special := 1;").rfind("<failed>", 0), 0u);
}

TEST_F(GeometryScriptTest, HeightChangesRefitTheThings) {
  const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE);
  // Spawned before the change, at a point inside sector 0, so that only the script's write can
  // lift it.
  mobj_t* mo = Spawn(type, 100, 100);
  EXPECT_EQ(Run("Sectors[0].FloorHeight := 24 * FRACUNIT;"), "");
  EXPECT_EQ(mo->z, 24 * FRACUNIT);
  EXPECT_EQ(mo->floorz, 24 * FRACUNIT);
  EXPECT_EQ(Ints({"GetSectorNumActors(0)", "Length(GetSectorActors(1))"}), "1\r\n0\r\n");
}

TEST_F(GeometryScriptTest, ARetagIsFoundByTheNextTagSearch) {
  // A switch (line 2) and a door (sector 1) the script ties together after
  // a search has built the tag index.
  lines[2].tag = 7;
  lines[5].tag = 3;
  // The tags above are written straight into the lines, past the setters, so the index has to be
  // dropped by hand.
  P_InvalidateTagIndex();
  // This search builds the index while no sector has tag 7. The script's writes below must make it
  // stale, or the later searches would still answer from it.
  ASSERT_EQ(P_FindSectorFromLineTag(&lines[2], -1), -1);
  int32_t position = -1;
  ASSERT_EQ(P_FindNextTaggedLine(&lines[2], &position), 2);
  // The sector is changed by routine and the line by property, and the second script swaps the
  // two, so both ways of writing a tag are covered.
  EXPECT_EQ(Run("SetSectorTag(1, 7); Lines[5].Tag := 7;"), "");
  EXPECT_EQ(P_FindSectorFromLineTag(&lines[2], -1), 1);
  // The search goes on after position, so starting at 2 skips the switch itself and finds the next
  // line with its tag.
  position = 2;
  EXPECT_EQ(P_FindNextTaggedLine(&lines[2], &position), 5);
  EXPECT_EQ(Run("Sectors[1].Tag := 8; SetLineTag(5, 8);"), "");
  EXPECT_EQ(P_FindSectorFromLineTag(&lines[2], -1), -1);
  position = 2;
  EXPECT_EQ(P_FindNextTaggedLine(&lines[2], &position), -1);
}

// Takes the base fixture as it is, without the level that GeometryScriptTest builds.
class NoLevelScriptTest : public ScriptWorldTest {};

TEST_F(NoLevelScriptTest, BeforeALevelEveryIndexIsInvalid) {
  EXPECT_EQ(Run("WritelnFmt('%d %d %d %d %d', [GetVertexCount, Sectors.Count, Ord(IsValidSector(0)), "
                "Vertexes[0].ID, Length(FindSectorsFromTag(0))]);"),
            "0 0 0 2147483647 0\r\n");
}

}  // namespace
