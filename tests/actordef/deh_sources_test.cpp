/*
 * Feeds DeHackEd text to the parser by each route the tests cover: WAD lumps, pack entries, files
 * on disk and console commands. A test writes its inputs into a temporary directory, registers
 * WADs and packs where it needs them, calls a parse function, then looks at the global states
 * table or at the captured console output. Reading the capture also empties it, so a bare
 * capture.take() before a call drops older output and lets the next comparison be exact. WADs must
 * be registered before lumps are looked up, and the order of adding them decides which text is
 * parsed last and so wins.
 */
#include <unistd.h>

#include "deh_fixture.h"

#include "Base/c_cmds.h"
#include "actordef/deh_actions.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/packs.h"

namespace {

using testsupport::TempDir;
using testsupport::WadBuilder;
using testsupport::ZipBuilder;

// Moves the process into a directory for the life of the object. The working directory belongs to
// the whole process, so the destructor has to restore it before the next test. The path cache is
// dropped at both ends, since answers found under one directory would be wrong under the other.
struct Cwd {
  char saved[4096];
  explicit Cwd(const std::string& to) {
    // If getcwd fails, the saved path becomes empty; chdir to an empty path fails too, so the
    // destructor reports the problem instead of reading an unset buffer.
    if (!getcwd(saved, sizeof saved)) saved[0] = 0;
    if (chdir(to.c_str()) != 0) ADD_FAILURE() << "chdir";
    I_InvalidatePathCache();
  }
  ~Cwd() {
    if (chdir(saved) != 0) ADD_FAILURE() << "chdir back";
    I_InvalidatePathCache();
  }
};

class DehSourcesTest : public DehTest {
 protected:
  void SetUp() override {
    DehTest::SetUp();
    PAK_InitFileSystem();
  }
  // The WAD and pack systems shut down first, while the streams they were given still exist. The
  // streams are then deleted by hand, through a cast that gives the delete its type.
  void TearDown() override {
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    DehTest::TearDown();
  }
  TempDir dir;
  // Each entry carries an open stream as its object, which TearDown deletes.
  TKStringList wads;
};

// Two WADs with a DEHACKED lump each (and a GAMEDEF in the first), then a
// folder of packs with DEHACKED.DEH and DEHACKED.BEX: every text is parsed once,
// in that order, each numbering its new states from its own start.
TEST_F(DehSourcesTest, LumpsAndPackEntries) {
  wads.Add(WadBuilder()
               .lump("GAMEDEF", "Frame 1\nDuration = 101\n")
               .lump("DEHACKED", "Frame NewFrame 0\nDuration = 1\nFrame 2\nDuration = 1\n")
               .save(dir, "one.wad"));
  wads.Add(WadBuilder().lump("DEHACKED", "Frame NewFrame 0\nDuration = 2\nFrame 2\nDuration = 2\n").save(dir, "two.wad"));
  ASSERT_GT(W_InitMultipleFiles(&wads), 0);
  dir.write("pack/a.pk3", ZipBuilder().deflated("DEHACKED.DEH", "Frame NewFrame 0\nDuration = 3\n").bytes().data);
  dir.write("pack/b.pk3", ZipBuilder().stored("sub/dehacked.bex", "[CODEPTR]\nFrame 2 = Chase\n").bytes().data);
  ASSERT_TRUE(PAK_AddFile(dir.file("pack/")));

  // The name is matched without regard to case, and only this lump is read: state 1 changes while
  // the DEHACKED lumps wait for the call below.
  EXPECT_TRUE(DEH_ParseLump("gamedef"));
  EXPECT_EQ(states[1].tics, 101);
  EXPECT_FALSE(DEH_ParseLump("NOSUCH"));

  EXPECT_TRUE(DEH_ParseLumpName("dehacked"));
  // There are 137 built-in states, and three of the texts ask for NewFrame 0. Each request gets a
  // row of its own, 137, 138 and 139, which makes 140.
  ASSERT_EQ(numstates, 140);
  EXPECT_EQ(states[137].tics, 1);
  EXPECT_EQ(states[138].tics, 2);
  EXPECT_EQ(states[139].tics, 3);
  EXPECT_EQ(states[2].tics, 2);  // the second WAD's lump came later
  // The entry in b.pk3 lies in a subfolder and in lower case, yet is found by its base name. Its
  // code pointer changes only the action, so the tics set by two.wad stay.
  EXPECT_EQ(DEH_ActionNameOf(states[2].action.acp1), "CHASE");
  EXPECT_FALSE(DEH_ParseLumpName("NOTHERE"));
  // A WAD lump name holds at most eight characters. A longer name must not be cut to DEHACKED and
  // then match.
  EXPECT_FALSE(DEH_ParseLumpName("DEHACKEDLONG"));
}

// Only the first STATEDEF lump in directory order names the states, token
// by token.
TEST_F(DehSourcesTest, StateDefLump) {
  wads.Add(WadBuilder().lump("STATEDEF", "S_NULL s_blood1 S_GORE2\nS_PUFF1").save(dir, "a.wad"));
  wads.Add(WadBuilder().lump("STATEDEF", "S_OTHER").save(dir, "b.wad"));
  ASSERT_GT(W_InitMultipleFiles(&wads), 0);
  // Empties the list first, so that the count below covers just what the parse adds.
  SC_ShutDownStateNames();
  SC_ParseStateDefLumps();
  ASSERT_EQ(statenames->Count(), 4);
  // A token's position is its state number: S_NULL is 0, s_blood1 is 1, and so on across the line
  // break. The look-up ignores case.
  EXPECT_EQ(statenames->IndexOfToken("S_BLOOD1"), 1);
  EXPECT_EQ(statenames->IndexOfToken("S_GORE2"), 2);
  EXPECT_EQ(statenames->IndexOfToken("S_OTHER"), -1);
  // States past the last named one get S_ and their number, until the list is as long as the
  // states table.
  SC_PadStateNames();
  EXPECT_EQ(statenames->Count(), numstates);
  EXPECT_EQ(statenames->Get(136), "S_136");
}

TEST_F(DehSourcesTest, FilesAndConsoleCommands) {
  Cwd cwd(dir.path());
  dir.write("mod.bex", "Frame 3\nDuration = 33\n");
  capture.take();
  DEH_ParseFile("MOD");
  EXPECT_EQ(states[3].tics, 33);
  // The message shows the name as it was asked for plus the extension that was tried, hence
  // MOD.bex although the file on disk is mod.bex.
  EXPECT_TRUE(Has(capture.take(), " parsing file MOD.bex\r\n"));

  dir.write("mod.deh", "Frame 3\nDuration = 34\n");
  DEH_ParseFile("mod");
  EXPECT_EQ(states[3].tics, 34);  // .deh is tried first
  EXPECT_TRUE(Has(capture.take(), " parsing file mod.deh\r\n"));

  dir.write("mod.txt", "Frame 3\nDuration = 35\n");
  cmdentry_t cmd;
  ASSERT_TRUE(C_FindCmd("BEX_ParseFile", cmd));
  // A name that brings its own extension is taken as it stands, although mod.deh and mod.bex are
  // there as well.
  C_ExecuteCmdEntry(cmd, "mod.txt");
  EXPECT_EQ(states[3].tics, 35);
  capture.take();
  C_ExecuteCmdEntry(cmd, "absent");
  EXPECT_EQ(capture.take(), "I_Warning: DEH_ParseFile(): absent not found\r\n");
  C_ExecuteCmdEntry(cmd, "");
  EXPECT_EQ(capture.take(), "I_Warning: DEH_ParseFile(): Please specify the dehacked file to parse\r\n");

  ASSERT_TRUE(C_FindCmd("DEH_ParseLump", cmd));
  // An unknown lump passes silently here, unlike the missing file above.
  C_ExecuteCmdEntry(cmd, "NOSUCHLUMP");
  EXPECT_EQ(capture.take(), "");

  ASSERT_TRUE(C_FindCmd("DEH_PrintActions", cmd));
  C_ExecuteCmdEntry(cmd, "");
  TKStringList lines;
  lines.SetTextStr(capture.take());
  ASSERT_EQ(lines.Count(), 355);
  EXPECT_EQ(lines.Get(0), "A_NULL");
  EXPECT_EQ(lines.Get(17), "A_CHASE");
  EXPECT_EQ(lines.Get(354), "A_FINDTRACER1");
}

// Before the first warning of each text, one line names the text: lump and
// WAD, pack and entry, or file; a text without warnings names nothing.
TEST_F(DehSourcesTest, WarningsNameTheirTextOnce) {
  wads.Add(WadBuilder().lump("DEHACKED", "Thing 1\nBogus = 1\nThing 2\nOther = 2\n").save(dir, "one.wad"));
  wads.Add(WadBuilder().lump("DEHACKED", "Frame 2\nDuration = 2\n").save(dir, "two.wad"));
  ASSERT_GT(W_InitMultipleFiles(&wads), 0);
  const std::string pack = ZipBuilder().stored("dehacked.deh", "Thing 9999\n").save(dir, "three.pk3");
  ASSERT_TRUE(PAK_AddFile(pack));
  capture.take();
  EXPECT_TRUE(DEH_ParseLumpName("DEHACKED"));
  // A patch counts things from 1 and the warning prints the table index, so Thing 1 is reported as
  // 0 and Thing 2 as 1. A number outside the table is printed as written.
  EXPECT_EQ(capture.take(),
            "In lump DEHACKED of " + dir.file("one.wad") +
                ":\r\n"
                "I_Warning: DEH_Parse(): Wrong think field = BOGUS (Think number = 0)\r\n"
                "I_Warning: DEH_Parse(): Wrong think field = OTHER (Think number = 1)\r\n"
                "In entry DEHACKED.DEH of " +
                UpperCaseText(pack) +
                ":\r\n"
                "I_Warning: DEH_Parse(): Wrong think number = 9999\r\n");
}

// A -deh or -bex file that is binary, or holds no block the reader knows,
// gives one warning naming it.
TEST_F(DehSourcesTest, FilesWithNothingKnownAreWarnedAbout) {
  Cwd cwd(dir.path());
  std::string binary;
  // 37 is odd, so 512 steps run through the 256 byte values exactly twice, starting with a zero
  // byte.
  for (int i = 0; i < 512; i++) binary += char(i * 37 % 256);
  struct Case {
    const char* file;
    std::string text;
    bool warns;
  } cases[] = {{"bin.deh", binary, true},
               {"prose.deh", "Patch File for DeHackEd v3.0\nHekt version = 21\nNothing here\n", true},
               {"empty.bex", "", true},
               {"real.deh", "Patch File for DeHackEd v3.0\nFrame 3\nDuration = 7\n", false}};
  for (const Case& c : cases) {
    dir.write(c.file, c.text);
    capture.take();
    DEH_ParseFile(c.file);
    const std::string out = capture.take();
    const std::string warning =
        std::string("I_Warning: DEH_ParseFile(): ") + c.file + " holds nothing the patch reader knows\r\n";
    EXPECT_EQ(Has(out, warning), c.warns) << c.file << ": " << out;
    if (c.warns) {
      // Equal first and last positions mean the warning was printed once.
      EXPECT_EQ(out.find(warning), out.rfind(warning)) << c.file;
    }
  }
  EXPECT_EQ(states[3].tics, 7);
}

}  // namespace
