// Where definitions come from at start-up (lumps and pack entries, ACTORDEF
// before DECORATE), and the print and save commands of the writers.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_streams.h"
#include "Base/m_defaults.h"
#include "actordef/deh_settings.h"
#include "actordef/info_export.h"
#include "lang_fixture.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/packs.h"

namespace {

struct Cwd {
  char saved[4096];
  explicit Cwd(const std::string& to) {
    if (!getcwd(saved, sizeof saved)) saved[0] = 0;
    if (chdir(to.c_str()) != 0) ADD_FAILURE() << "chdir";
    I_InvalidatePathCache();
  }
  ~Cwd() {
    if (chdir(saved) != 0) ADD_FAILURE() << "chdir back";
    I_InvalidatePathCache();
  }
};

class SourcesTest : public LangTest {
 protected:
  void SetUp() override {
    LangTest::SetUp();
    PAK_InitFileSystem();
    saveddecorate = decorate_as_actordef;
  }
  void TearDown() override {
    decorate_as_actordef = saveddecorate;
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    LangTest::TearDown();
  }
  // The names of the actors submitted, in order.
  std::string Submitted() const {
    std::string r;
    for (const std::string& p : patches) r += p.substr(0, p.find("\r\n")) + ";";
    return r;
  }

  testsupport::TempDir dir;
  TKStringList wads;
  bool saveddecorate = true;
};

TEST_F(SourcesTest, LumpsThenPackEntriesActordefBeforeDecorate) {
  wads.Add(testsupport::WadBuilder()
               .lump("DECORATE", "ACTOR D1\n")
               .lump("ACTORDEF", "ACTOR A1\n")
               .save(dir, "one.wad"));
  wads.Add(testsupport::WadBuilder().lump("ACTORDEF", "ACTOR A2\n").save(dir, "two.wad"));
  ASSERT_GT(W_InitMultipleFiles(&wads), 0);
  dir.write("pack/a.pk3", testsupport::ZipBuilder()
                              .deflated("DECORATE.txt", "ACTOR D3\n")
                              .deflated("ACTORDEF", "ACTOR A3\n")
                              .deflated("sub/ACTORDEF.txt", "ACTOR A4\n")
                              .bytes()
                              .data);
  ASSERT_TRUE(PAK_AddFile(dir.file("pack/")));

  decorate_as_actordef = true;
  SC_ParseActordefLumps();
  EXPECT_EQ(Submitted(),
            "NewThing \"A1\";NewThing \"A2\";NewThing \"D1\";NewThing \"A3\";NewThing \"A4\";NewThing \"D3\";");
  patches.clear();
  decorate_as_actordef = false;
  SC_ParseActordefLumps();
  EXPECT_EQ(Submitted(), "NewThing \"A1\";NewThing \"A2\";NewThing \"A3\";NewThing \"A4\";");
}

TEST_F(SourcesTest, PrintAndSaveCommands) {
  Cwd cwd(dir.path());
  struct row_t {
    const char* line;
    const char* file;
    const char* printed;
  };
  const row_t rows[] = {
      {"DEH_SaveToFile test", "test.bex", "DEHACKED settings saved to test.bex"},
      {"DEH_SaveMobjInfoCSV a.b", "a.b", "MobjInfo saved to a.b"},
      {"BEX_SaveSpritesCSV sprites", "sprites.csv", "Sprites saved to sprites.csv"},
      {"SaveActordef actors", "actors.txt", "ACTORDEF settings saved to actors.txt"},
      {"DEH_SaveWeapondef weapons", "weapons.txt", "WEAPONDEF settings saved to weapons.txt"},
      {"SaveStateOwners owners", "owners.txt", "State owners saved to owners.txt"},
      {"ExportInfoPascal states", "states.txt", "Info settings saved to states.txt"},
      {"InfoSavePascalConstBI const.pas", "const.pas", "Info settings saved to const.pas"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.line);
    capture.take();
    EXPECT_TRUE(C_ExecuteCmd(r.line));
    EXPECT_TRUE(Has(capture.take(), r.printed));
    EXPECT_TRUE(testsupport::FileExists(dir.file(r.file)));
  }
  EXPECT_TRUE(Has(testsupport::ReadFileBytes(dir.file("weapons.txt")), "WEAPON WP_FIST\r\n"));
  EXPECT_TRUE(Has(testsupport::ReadFileBytes(dir.file("const.pas")), "  ( // MT_PLAYER\r\n"));
  const struct {
    const char* line;
    const char* printed;
  } asks[] = {{"DEH_SaveToFile", "Please specify the filename to save current DEHACKED settings"},
              {"SaveActordef", "Please specify the filename to save current ACTORDEF settings"},
              {"ExportInfoPascal", "Please specify the filename to save info export"}};
  for (const auto& a : asks) {
    capture.take();
    EXPECT_TRUE(C_ExecuteCmd(a.line));
    EXPECT_TRUE(Has(capture.take(), a.printed)) << a.line;
  }
  capture.take();
  EXPECT_TRUE(C_ExecuteCmd("PrintWeapondef"));
  EXPECT_TRUE(Has(capture.take(), "WEAPON WP_PISTOL\r\n"));
}

}  // namespace
