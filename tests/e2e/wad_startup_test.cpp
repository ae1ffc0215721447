// The program loading WADs and packs named on its command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

using wadrun_t = e2e::programrun_t;

wadrun_t RunZorv3D(const TempDir& dir, const std::string& args) { return e2e::RunProgramIn(dir, args); }

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want, true);
};

}  // namespace

TEST(WadStartup, FilesAndPacksFromTheCommandLine) {
  TempDir d;
  AddRendererLumps(WadBuilder().lump("PLAYPAL", std::string(768, 'a'))).lump("E1M1", "m").save(d, "a.wad");
  AddRendererLumps(WadBuilder().lump("PLAYPAL", std::string(768, 'b'))).save(d, "b.wad");
  const std::string inner = ReadFileBytes(WadBuilder().lump("EXTRA", "x").save(d, "inner.tmp"));
  ZipBuilder().deflated("textures/stone.png", "png").stored("maps/inner.wad", inner).save(d, "x.pk3");
  ZipBuilder().stored("sounds/pain.wav", "wav").save(d, "folder/y.pk3");
  wadrun_t r = RunZorv3D(d, "-file a.wad b.wad -pakfile x.pk3 folder/");
  ASSERT_EQ(r.code, 0) << r.out;
  // Both WADs hold the renderer's lumps; a.wad has one more.
  const int n = int(RendererLumps().size());
  const auto count = [](int lumps) { return " (" + std::to_string(lumps) + " lumps)"; };
  const auto indexed = [](int names, int lumps) {
    return "W_InitLumpHash: Hash table indexed " + std::to_string(names) + " out of " + std::to_string(lumps) +
           " lumps.";
  };
  const std::string real = std::filesystem::canonical(d.path()).string();
  EXPECT_TRUE(InOrder(r.lines, {"PAK_InitFileSystem: Init PAK/ZIP/PK3/PK4 files.",
                                " adding " + real + "/a.wad",
                                " adding " + real + "/b.wad",
                                " adding " + real + "/x.pk3",
                                " adding directory folder/",
                                " adding folder\\y.pk3",
                                "W_Init: Init WADfiles.",
                                " adding " + real + "/a.wad" + count(n + 1),
                                " adding " + real + "/b.wad" + count(n),
                                indexed(n + 1, 2 * n + 1),
                                "W_RuntimeLoad(): adding MAPS\\INNER.WAD",
                                indexed(n + 2, 2 * n + 2),
                                "PAK_ShutDown: Shut down PAK/ZIP/PK3/PK4 file system.",
                                "W_ShutDown: Shut down WAD file system.", "Halt(0)"}))
      << r.out;
}

TEST(WadStartup, FallsBackToAWadOfTheFolderAndFailsWithoutAny) {
  TempDir d;
  AddRendererLumps(WadBuilder().lump("PLAYPAL", std::string(768, 'a'))).lump("E1M1", "").save(d, "found.wad");
  wadrun_t r = RunZorv3D(d, "");
  ASSERT_EQ(r.code, 0) << r.out;
  // The folder's WAD is the documented start without a data file: a line of
  // the start-up that names it, not a warning.
  EXPECT_TRUE(InOrder(r.lines, {"D_AddZorvZvd(): Playing found.wad from the program's folder (no data file ZORV.ZVD).",
                                "W_Init: Init WADfiles.",
                                " adding found.wad (" + std::to_string(RendererLumps().size() + 1) + " lumps)"}))
      << r.out;
  EXPECT_EQ(r.out.find("Loading unspecified wad file"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("D_AddZorvZvd(): Data file"), std::string::npos) << r.out;

  TempDir empty;
  empty.write("notes.txt", "no data here");
  r = RunZorv3D(empty, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(InOrder(r.lines, {"I_Error: W_InitMultipleFiles(): no files found (not found: ZORV.ZVD)"})) << r.out;
}

// The folder's WADs are tried in a fixed order: the sample by its name
// first, then the rest by name; a file that is no WAD is skipped with a
// warning instead of ending the start-up. A -file that names a missing file
// is reported.
TEST(WadStartup, TheFallbackOrderSurvivesAStrayFileAndMissingFilesAreReported) {
  struct case_t {
    const char* what;
    std::vector<const char*> wads;  // files holding a WAD; others hold text
    std::vector<const char*> texts;
    const char* loaded;
    std::vector<const char*> skipped;
  };
  const case_t cases[] = {
      {"the sample before an earlier name", {"aaa.wad", "zorvsample.wad"}, {}, "zorvsample.wad", {}},
      {"a text file renamed", {"zzz.wad"}, {"notawad.wad"}, "zzz.wad", {"notawad.wad"}},
      {"a stray text file before the sample", {"zorvsample.wad"}, {"a.wad"}, "zorvsample.wad", {}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    for (const char* w : c.wads) AddRendererLumps(WadBuilder().lump("PLAYPAL", std::string(768, 'a'))).lump("E1M1", "").save(d, w);
    for (const char* t : c.texts) d.write(t, "just some text, long enough for a header\n");
    const wadrun_t r = RunZorv3D(d, "-file missing.wad");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> want;
    for (const char* s : c.skipped) want.push_back(std::string("I_Warning: Skipping ") + s + ": it has no IWAD or PWAD tag");
    want.push_back(std::string("D_AddZorvZvd(): Playing ") + c.loaded + " from the program's folder (no data file ZORV.ZVD).");
    want.push_back("I_Warning: D_AddFilesFromArgs(): -file missing.wad not found");
    want.push_back("W_Init: Init WADfiles.");
    want.push_back(std::string(" adding ") + c.loaded + " (" + std::to_string(RendererLumps().size() + 1) + " lumps)");
    EXPECT_TRUE(InOrder(r.lines, want)) << r.out;
  }
}

// A WAD named by a file switch that lies in a search folder (HEKTWADDIR, the
// setting additionalwadpaths), not in the program's folder, is loaded from
// there without a warning that it is not found.
TEST(WadStartup, AFileSwitchFindsItsWadInTheSearchFoldersWithoutAWarning) {
  struct case_t {
    const char* what;
    const char* args;
    bool byenvironment;  // the folder named by HEKTWADDIR, else by additionalwadpaths
    bool database;       // the WAD found is the base: none in the program's folder
  };
  const case_t cases[] = {
      {"-file, HEKTWADDIR", "-file found.wad", true, false},
      {"-file, additionalwadpaths", "-file found.wad", false, false},
      {"-file3", "-file3 found.wad", true, false},
      {"-lfile", "-lfile found.wad", true, false},
      {"-iwad", "-iwad found.wad", true, true},
      {"-izvd", "-izvd found.wad", false, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string folder = d.mkdir("search");
    WadBuilder found;
    if (c.database) AddRendererLumps(found.lump("PLAYPAL", std::string(768, 'f'))).lump("E1M1", "");
    found.lump("FOUNDLMP", "found").lump("FOUNDEND", "").save(d, "search/found.wad");
    const int lumps = c.database ? int(RendererLumps().size()) + 3 : 2;
    if (!c.database) e2e::WriteBaseWadIfNone(d);
    if (!c.byenvironment) d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nadditionalwadpaths=" + folder + "\r\n");
    const wadrun_t r = e2e::RunProgramIn(d, std::string("-nosound -nomusic -nointro ") + c.args,
                                         c.byenvironment ? "HEKTWADDIR=" + folder : "");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const std::string& l : r.lines)
      EXPECT_FALSE(l.rfind("I_Warning", 0) == 0 && l.find("found.wad") != std::string::npos) << l;
    // The lump directory holds it, from the search folder.
    bool added = false;
    for (const std::string& l : r.lines)
      added = added || (l.rfind(" adding ", 0) == 0 && l.find("search") != std::string::npos &&
                        l.find("found.wad (" + std::to_string(lumps) + " lumps)") != std::string::npos);
    EXPECT_TRUE(added) << r.out;
  }
}
