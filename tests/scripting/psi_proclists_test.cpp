/*
 * Checks the lists that tie routine declarations to their implementations for the script compiler
 * and executor. Standalone lists show how a declaration is cleaned, named and stored. The registry
 * tests then compare the engine's real units against reference texts, fixed positions and counts.
 * The last two follow the used marks, which a compilation sets for the units it takes in, and show
 * that loading a compiled file does not depend on the marks left by the latest compilation.
 */
#include <gtest/gtest.h>

#include <set>

#include "ps_testing.h"
#include "scripting/psi_proclists.h"

namespace {

using pstest::ScriptingTest;

// Surrounding white space goes, and a semicolon is added where none ends the text. The text is not
// parsed: the row with the doubled parenthesis is stored as given. A blank declaration adds no
// item at all.
TEST(ProcedureListTest, DeclarationsAreTrimmedAndEndInOneSemicolon) {
  struct case_t {
    const char* given;
    const char* stored;  // nullptr: nothing added
  };
  const case_t cases[] = {
      {"  function LevelTime: integer \t", "function LevelTime: integer;"},
      {"procedure SetActorFriction(const key: LongWord; const value: Integer););",
       "procedure SetActorFriction(const key: LongWord; const value: Integer););"},
      {"function P_Random: integer;", "function P_Random: integer;"},
      {" \t\r\n ", nullptr},
      {"", nullptr},
  };
  for (const case_t& c : cases) {
    TProcedureList l("X");
    l.Add(c.given, nullptr);
    if (!c.stored) {
      EXPECT_EQ(l.Count(), 0) << c.given;
      continue;
    }
    ASSERT_EQ(l.Count(), 1) << c.given;
    EXPECT_EQ(l.Item(0).declaration, c.stored);
    // A new item starts out marked as used; the marks go when the lists are reset.
    EXPECT_TRUE(l.Item(0).used);
  }
}

TEST(ProcedureListTest, CapacityGrowsBySixteenAndNamesComeFromTheDeclarations) {
  TProcedureList l("X");
  // Sixteen items fill the first block exactly, so the capacity is still 16. The next Add needs a
  // second block and takes it to 32.
  for (int i = 0; i < 16; i++) l.Add("procedure P" + std::to_string(i) + "(const a: integer)", nullptr);
  EXPECT_EQ(l.Capacity(), 16);
  l.Add("function Q: integer", nullptr);
  EXPECT_EQ(l.Capacity(), 32);
  EXPECT_EQ(l.Item(3).name, "P3");
  EXPECT_EQ(l.Item(16).name, "Q");
  // The name is the identifier after "function" or "procedure", in upper case, with extra spaces
  // skipped. Any other opening word gives an empty name.
  EXPECT_EQ(PS_DeclarationName("  function   Abc_1(x: integer): integer;"), "ABC_1");
  EXPECT_EQ(PS_DeclarationName("type x = integer;"), "");
}

TEST_F(ScriptingTest, TheRegistryIsSortedAndFoundWithoutRegardToCase) {
  std::vector<std::string> names;
  for (TProcedureList* l : PS_ProcedureLists()) names.push_back(l->UnitName());
  // The registry keeps its units in alphabetical order, which other loops over it can rely on.
  EXPECT_EQ(names, (std::vector<std::string>{"PS_FIXED", "PS_GAME", "PS_OVERLAY", "SYSTEM"}));
  ASSERT_NE(PS_FindProcedureList("ps_game"), nullptr);
  EXPECT_EQ(PS_FindProcedureList("ps_game")->UnitName(), "PS_GAME");
  EXPECT_EQ(PS_FindProcedureList("PS_NONE"), nullptr);
  EXPECT_EQ(PS_FindProcedureList("SYSTEM")->Count(), 53);
  EXPECT_EQ(PS_FindProcedureList("PS_FIXED")->Count(), 9);
}

// The declaration texts are the system's own: each is one of the texts the
// script compiler's tests declare, and no routine name repeats.
TEST_F(ScriptingTest, DeclarationTextsAreTheEngineRoutineTexts) {
  std::set<std::string> known;
  for (const std::string& l : pstest::DataLines("engine_routines.txt")) {
    // Reference lines hold the declaration before a '|'. The semicolon is added to match the
    // stored form; without it the lookups below would miss.
    std::string d = l.substr(0, l.find('|'));
    if (d.back() != ';') d += ';';
    known.insert(d);
  }
  std::set<std::string> names;
  for (TProcedureList* l : PS_ProcedureLists())
    for (int32_t i = 0; i < l->Count(); i++) {
      EXPECT_TRUE(known.count(l->Item(i).declaration)) << l->UnitName() << ": " << l->Item(i).declaration;
      // insert reports false when the name is already in the set. As the set spans all units, a
      // routine name may not repeat even in different units.
      EXPECT_TRUE(names.insert(l->Item(i).name).second) << l->Item(i).name;
      // An entry without a routine would compile but leave nothing to call.
      EXPECT_TRUE(l->Item(i).routine) << l->Item(i).name;
    }
}

// The lists hold their routines in the documented order: each routine at its
// position (counted from 1), around every block boundary and through the
// actor block where the identity, state, sound and player routines mix.
TEST_F(ScriptingTest, RoutinesStandAtTheirListPositions) {
  struct case_t {
    const char* unit;
    int32_t position;
    const char* name;
  };
  // Positions count from 1 and are grouped by unit. Inserting or moving a routine shifts those
  // after it, so rows further down must then change as well.
  const case_t cases[] = {
      {"SYSTEM", 1, "OUTPUTDEBUGSTRING"}, {"SYSTEM", 12, "LEVELTIME"}, {"SYSTEM", 15, "FINETANGENT"},
      {"SYSTEM", 16, "GETMAPSTRING"}, {"SYSTEM", 22, "GETWORLDSTRING"}, {"SYSTEM", 27, "SETWORLDFLOAT"},
      {"SYSTEM", 28, "TAN"}, {"SYSTEM", 33, "FORMAT"}, {"SYSTEM", 45, "MERGEINTEGERARRAYS"},
      {"SYSTEM", 52, "ISPRIME"}, {"SYSTEM", 53, "RANDOMRANGE"},
      {"PS_GAME", 1, "ACTOR"}, {"PS_GAME", 2, "TACTOR"}, {"PS_GAME", 3, "GETACTORTARGET"},
      {"PS_GAME", 15, "SETACTORPOSITION"}, {"PS_GAME", 72, "SETACTORCUSTOMPARAM"},
      {"PS_GAME", 73, "CHECKACTORFLAG"}, {"PS_GAME", 74, "SETACTORFLAG"}, {"PS_GAME", 75, "UNSETACTORFLAG"},
      {"PS_GAME", 76, "GETACTORNAME"}, {"PS_GAME", 77, "GETACTORDISTANCEXY"}, {"PS_GAME", 78, "GETACTORDISTANCEXYZ"},
      {"PS_GAME", 79, "GETACTORMOBJTYPE"}, {"PS_GAME", 80, "GETACTOREDITORNUMBER"}, {"PS_GAME", 81, "GETACTORSTATE"},
      {"PS_GAME", 82, "SETACTORSTATE"}, {"PS_GAME", 83, "ISVALIDACTOR"}, {"PS_GAME", 84, "ACTORPLAYSOUND"},
      {"PS_GAME", 85, "PLAYSOUND"}, {"PS_GAME", 86, "GETACTORPLAYER"}, {"PS_GAME", 87, "GETPLAYERACTOR"},
      {"PS_GAME", 88, "SPAWNACTORTYPE"}, {"PS_GAME", 91, "REMOVEACTOR"}, {"PS_GAME", 95, "GETACTORSEESOUND"},
      {"PS_GAME", 103, "GETACTORMELEESOUND"}, {"PS_GAME", 104, "MERGEACTORARRAYS"}, {"PS_GAME", 105, "TVERTEX"},
      {"PS_GAME", 106, "GETVERTEXX"}, {"PS_GAME", 109, "GETVERTEXCOUNT"}, {"PS_GAME", 110, "TSIDE"},
      {"PS_GAME", 123, "GETSIDECOUNT"}, {"PS_GAME", 124, "TLINE"}, {"PS_GAME", 147, "FINDLINESFROMTAG"},
      {"PS_GAME", 148, "TSECTOR"}, {"PS_GAME", 203, "SECTORMOVEZ"}, {"PS_GAME", 205, "SETSECTORCEILINGSLOPE"}, {"PS_GAME", 206, "PLAYERINGAME"},
      {"PS_GAME", 224, "CONSOLEPLAYER"}, {"PS_GAME", 225, "GETTEXTUREWIDTH"}, {"PS_GAME", 228, "ISVALIDMOBJTYPE"},
      {"PS_GAME", 231, "GETMOBJINFOCOUNT"}, {"PS_GAME", 232, "GETMOBJINFONAME"}, {"PS_GAME", 254, "GETMOBJINFOACTIVESOUND"},
      {"PS_GAME", 255, "GETMOBJINFOFLAG"}, {"PS_GAME", 256, "GETMOBJINFORAISESTATE"}, {"PS_GAME", 291, "GETMOBJINFOSPRITEDY"},
      {"PS_GAME", 292, "G_EXITLEVEL"}, {"PS_GAME", 294, "_GAME"}, {"PS_GAME", 299, "GAMEEPISODE"},
      {"PS_GAME", 300, "GAMEKEYDOWN"}, {"PS_GAME", 302, "JOYBUTTONS"}, {"PS_GAME", 303, "KEY_RIGHT"},
      {"PS_GAME", 321, "KEY_WEAPON0"}, {"PS_GAME", 330, "KEY_WEAPON9"}, {"PS_GAME", 331, "MOUSEBFIRE"},
      {"PS_GAME", 341, "JOYBLRIGHT"}, {"PS_GAME", 342, "R_POINTTOANGLE"}, {"PS_GAME", 346, "P_POINTONLINESIDE"},
      {"PS_GAME", 348, "R_POINTINSUBSECTOR"},
      {"PS_FIXED", 1, "FIXEDMUL"}, {"PS_FIXED", 9, "FIXEDTOEXTENDED"},
      {"PS_OVERLAY", 1, "OVERLAYCLEAR"}, {"PS_OVERLAY", 10, "OVERLAYDRAWCENTERTEXT"},
  };
  for (const case_t& c : cases) {
    const TProcedureList* l = PS_FindProcedureList(c.unit);
    // The asserts stop the test before a missing unit or a short list is dereferenced below.
    ASSERT_NE(l, nullptr) << c.unit;
    ASSERT_LE(c.position, l->Count()) << c.unit;
    // Items are indexed from 0, hence the - 1: position 12 of SYSTEM is Item(11), LEVELTIME.
    EXPECT_EQ(PS_DeclarationName(l->Item(c.position - 1).declaration), c.name) << c.unit << " " << c.position;
  }
  EXPECT_EQ(PS_FindProcedureList("PS_GAME")->Count(), 348);
  // Blocks of sixteen again: 21 blocks hold 336, too few for 348, so 22 blocks give 352.
  EXPECT_EQ(PS_FindProcedureList("PS_GAME")->Capacity(), 352);
  EXPECT_EQ(PS_FindProcedureList("PS_OVERLAY")->Count(), 10);
}

// After a reset no item is marked. Compiling a script that uses PS_FIXED marks that unit and also
// SYSTEM, which the script never names; PS_GAME stays unmarked.
TEST_F(ScriptingTest, ResetClearsTheMarksAndACompilationSetsThoseOfItsUnits) {
  PS_ResetProcedureLists();
  for (TProcedureList* l : PS_ProcedureLists())
    for (int32_t i = 0; i < l->Count(); i++) EXPECT_FALSE(l->Item(i).used);
  std::string compiled;
  ASSERT_TRUE(M().Compiler().CompileScript("uses PS_FIXED; begin end.", compiled));
  EXPECT_TRUE(PS_FindProcedureList("PS_FIXED")->Item(0).used);
  EXPECT_TRUE(PS_FindProcedureList("SYSTEM")->Item(0).used);
  EXPECT_FALSE(PS_FindProcedureList("PS_GAME")->Item(0).used);
}

// A compiled file binds to the routines of the units its header names even
// when the latest compilation used other units.
TEST_F(ScriptingTest, ACompiledFileBindsWhateverWasCompiledLast) {
  std::string fixed, plain;
  ASSERT_TRUE(M().Compiler().CompileScript(
      "uses PS_FIXED; begin WritelnFmt('%d', [FixedMul(65536 * 3, 65536 * 2)]); end.", fixed));
  // Compiled second on purpose: the marks now describe a script without PS_FIXED, and loading the
  // first one must not rely on them.
  ASSERT_TRUE(M().Compiler().CompileScript("begin end.", plain));
  // The executor takes its routines from the manager's importer, so it binds against the same
  // lists the compiler used.
  THektExec x(&M().Importer());
  ASSERT_TRUE(x.LoadData(fixed)) << x.LoadFailure();
  capture.take();
  EXPECT_TRUE(x.RunScript());
  // In fixed point 3 times 2 is 6, and 6 * 65536 = 393216, so FixedMul was really reached.
  EXPECT_EQ(capture.take(), "393216\r\n");
}

}  // namespace
