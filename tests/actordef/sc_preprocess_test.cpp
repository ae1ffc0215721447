/*
 * Checks how SC_Preprocess expands include directives, first against texts held in memory and then
 * against real packs. The fixture swaps in a reader that looks names up in a map, so a test fills
 * the map, preprocesses a text and compares both the result and the warnings caught from the print
 * output. The last test sets no reader and lets the text come from packs in a temporary folder. It
 * therefore needs the fixture to have taken its own reader away again after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Base/d_pelkor_helpers.h"
#include "resources/sc_preprocess.h"
#include "resources/w_pak.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "support/capture.h"

namespace {

// Entries by upper-case name; several texts of one name stand for that
// name in several packs.
class PreprocessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reader keeps a pointer to this fixture and reads entries at call time, so tests may fill
    // the map after SetUp. An empty result is its way of saying that there is no such entry.
    SC_SetIncludeReader([this](const std::string& name, bool all) {
      auto it = entries.find(UpperCaseText(name));
      if (it == entries.end() || it->second.empty()) return std::string();
      // The last text stands for the pack that wins, so {"old", "inner line"} yields "inner line"
      // for a plain include.
      if (!all) return it->second.back();
      std::string joined;
      for (size_t i = 0; i < it->second.size(); i++) {
        if (i) joined += "\r\n";
        joined += it->second[i];
      }
      return joined;
    });
    // A global that the directive switches on; without the reset a result would leak from one test
    // into the next.
    vanillademooff = false;
  }
  // The reader must not outlive the fixture whose map it reads.
  void TearDown() override { SC_SetIncludeReader(nullptr); }

  std::map<std::string, std::vector<std::string>> entries;
  PrintCapture capture;
};

TEST_F(PreprocessTest, IncludeFormsInsertTheEntry) {
  entries["LIB.TXT"] = {"old", "inner line"};
  for (const char* line : {"#include \"lib.txt\"", "  #INCLUDE <lib.txt>", "{$INCLUDE lib.txt}",
                           "{$include} 'lib.txt'", "#include lib.txt // why"}) {
    // The included text ends with its own line break and the directive's line adds another, which
    // gives the empty line before b. The last line gains a break although the input had none.
    EXPECT_EQ(SC_Preprocess(std::string("a\r\n") + line + "\r\nb", false), "a\r\ninner line\r\n\r\nb\r\n")
        << line;
  }
  EXPECT_EQ(capture.take(), "");
}

TEST_F(PreprocessTest, IncludeAllJoinsEveryEntry) {
  entries["PART"] = {"one", "two"};
  EXPECT_EQ(SC_Preprocess("#include_all part", false), "one\r\ntwo\r\n\r\n");
}

TEST_F(PreprocessTest, NonDirectivesStayAndBadIncludesDrop) {
  // A directive with no name at all stays as text, as does one behind other text on the line. An
  // empty quoted name still counts as a directive, so its line goes without a warning.
  EXPECT_EQ(SC_Preprocess("#include\r\nx = 1 // #include foo\r\n#include \"\"\r\n", false),
            "#include\r\nx = 1 // #include foo\r\n");
  EXPECT_EQ(capture.take(), "");
  // A missing entry gives the same message as a recursive one, with the name in upper case, and
  // only its own line is lost.
  EXPECT_EQ(SC_Preprocess("#include missing\r\nkept", false), "kept\r\n");
  EXPECT_NE(capture.take().find("SC_Preprocess(): Invalid recoursive call of include file MISSING\r\n"),
            std::string::npos);
}

TEST_F(PreprocessTest, ASelfIncludeIsRefusedAndTheOuterCompletes) {
  entries["SELF"] = {"before\r\n#include self\r\nafter"};
  // SELF is still being expanded when its own directive comes up, so that inner line is dropped
  // while the text around it is kept.
  EXPECT_EQ(SC_Preprocess("#include self", false), "before\r\nafter\r\n\r\n");
  EXPECT_NE(capture.take().find("Invalid recoursive call of include file SELF"), std::string::npos);
}

TEST_F(PreprocessTest, DepthLimitInsertsTheDeepestTextUnexpanded) {
  // Each entry includes the next, so the chain of 40 would run well past the limit of 32.
  for (int i = 1; i <= 40; i++) entries["F" + std::to_string(i)] = {"#include f" + std::to_string(i + 1)};
  entries["OTHER"] = {"other text"};
  const std::string out = SC_Preprocess("#include f1\r\n#include other", false);
  const std::string w = capture.take();
  EXPECT_NE(w.find("SC_Preprocess(): Include file maximum depth(32) exceeded\r\n"), std::string::npos);
  // The text given is depth 1, so f31 is the text reached at depth 32.
  EXPECT_NE(out.find("#include f32"), std::string::npos);
  // This line is the text of f30, one level above the limit, so it must have been expanded and may
  // not show up in the result.
  EXPECT_EQ(out.find("#include f31"), std::string::npos);
  // The depth belongs to the branch and not to the whole run: an include after the deep chain
  // starts again near the top.
  EXPECT_NE(out.find("other text"), std::string::npos);
}

TEST_F(PreprocessTest, FanOutIsBoundedBySize) {
  std::string big(1024 * 1024, 'x');
  entries["BIG"] = {big};
  std::string wide;
  // Nesting is only three deep here, so the depth limit cannot help. Unbounded, 16 wide entries of
  // 8 big ones at 1 MiB each would give 128 MiB.
  for (int i = 0; i < 8; i++) wide += "#include big\r\n";
  entries["WIDE"] = {wide};
  std::string top;
  for (int i = 0; i < 16; i++) top += "#include wide\r\n";
  const std::string out = SC_Preprocess(top, false);
  EXPECT_LE(out.size(), SC_MAXPREPROCESSSIZE + 4096);
  EXPECT_NE(capture.take().find("exceeds the size limit"), std::string::npos);
}

TEST_F(PreprocessTest, VanillaDemoDirectiveAndHighCharacters) {
  for (const char* d : {"vanilla_demo_off", "#VANILLA_DEMO_OFF", "{$Vanilla_Demo_Off}"}) {
    // Cleared on each pass, or the first spelling would make the check succeed for the other two.
    vanillademooff = false;
    EXPECT_EQ(SC_Preprocess(std::string("a\r\n") + d + "\r\nb", false), "a\r\nb\r\n");
    EXPECT_TRUE(vanillademooff) << d;
  }
  // The bytes E9 and FF lie above 127 and are removed, while the letters around them close up.
  EXPECT_EQ(SC_Preprocess("ca\xE9t\xFF", false), "cat\r\n");
}

TEST_F(PreprocessTest, ListingMarksIncludes) {
  entries["LIB"] = {"body"};
  // With listing on, the directive is kept as a comment both before and after the inserted text.
  EXPECT_EQ(SC_Preprocess("#include lib", true),
            "//---->#include lib\r\nbody\r\n\r\n//---->#include lib + <--- end of include\r\n");
}

}  // namespace

namespace {

TEST(PreprocessPackTest, IncludesComeFromPacksInAFolder) {
  PrintCapture capture;
  testsupport::TempDir dir;
  // Two packs in one folder; the later one (by name order) wins.
  testsupport::ZipBuilder().stored("defs/lib.txt", "from the first").save(dir, "packs/a.pk3");
  testsupport::ZipBuilder()
      .deflated("defs/lib.txt", "from the second")
      .stored("main.txt", "#include defs/lib.txt")
      .save(dir, "packs/b.pk3");
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile(dir.file("packs")));
  // The bare name finds defs/lib.txt, so the folder inside the pack need not be given.
  const std::string one = SC_Preprocess("#include \"lib.txt\"", false);
  EXPECT_NE(one.find("from the second"), std::string::npos) << one;
  EXPECT_EQ(one.find("from the first"), std::string::npos);
  const std::string all = SC_Preprocess("#include_all <lib.txt>", false);
  EXPECT_NE(all.find("from the first"), std::string::npos) << all;
  EXPECT_NE(all.find("from the second"), std::string::npos);
  // A nested include through the packs: main.txt names the entry by its full path and still gets
  // the winning text.
  EXPECT_NE(SC_Preprocess("#include main.txt", false).find("from the second"), std::string::npos);
  PAK_ShutDown();
}

}  // namespace
