#include <gtest/gtest.h>

#include <set>

#include "ps_testing.h"
#include "scripting/psi_proclists.h"

namespace {

using pstest::ScriptingTest;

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
    EXPECT_TRUE(l.Item(0).used);
  }
}

TEST(ProcedureListTest, CapacityGrowsBySixteenAndNamesComeFromTheDeclarations) {
  TProcedureList l("X");
  for (int i = 0; i < 16; i++) l.Add("procedure P" + std::to_string(i) + "(const a: integer)", nullptr);
  EXPECT_EQ(l.Capacity(), 16);
  l.Add("function Q: integer", nullptr);
  EXPECT_EQ(l.Capacity(), 32);
  EXPECT_EQ(l.Item(3).name, "P3");
  EXPECT_EQ(l.Item(16).name, "Q");
  EXPECT_EQ(PS_DeclarationName("  function   Abc_1(x: integer): integer;"), "ABC_1");
  EXPECT_EQ(PS_DeclarationName("type x = integer;"), "");
}

TEST_F(ScriptingTest, TheRegistryIsSortedAndFoundWithoutRegardToCase) {
  std::vector<std::string> names;
  for (TProcedureList* l : PS_ProcedureLists()) names.push_back(l->UnitName());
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
    std::string d = l.substr(0, l.find('|'));
    if (d.back() != ';') d += ';';
    known.insert(d);
  }
  std::set<std::string> names;
  for (TProcedureList* l : PS_ProcedureLists())
    for (int32_t i = 0; i < l->Count(); i++) {
      EXPECT_TRUE(known.count(l->Item(i).declaration)) << l->UnitName() << ": " << l->Item(i).declaration;
      EXPECT_TRUE(names.insert(l->Item(i).name).second) << l->Item(i).name;
      EXPECT_TRUE(l->Item(i).routine) << l->Item(i).name;
    }
}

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
  ASSERT_TRUE(M().Compiler().CompileScript("begin end.", plain));
  THektExec x(&M().Importer());
  ASSERT_TRUE(x.LoadData(fixed)) << x.LoadFailure();
  capture.take();
  EXPECT_TRUE(x.RunScript());
  EXPECT_EQ(capture.take(), "393216\r\n");
}

}  // namespace
