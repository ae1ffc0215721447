// The program finding the game's data file and translating its loose files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/e2e_run.h"
#include "support/bytes.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

using datarun_t = e2e::programrun_t;

datarun_t RunZorv3D(const TempDir& dir, const std::string& args) {
  // The answer the data-file dialog would read; no terminal is attached, so
  // the dialog is a cancel and never reads it.
  if (!std::filesystem::exists(dir.file("run.in"))) std::ofstream(dir.file("run.in")) << "ZORV.ZVD\n";
  return e2e::RunProgramIn(dir, args, "", "Zorv3D", "run.in");
}

bool Has(const datarun_t& r, const std::string& line) {
  return std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end();
}

std::string Palette(int shift) {
  std::string p(768, '\0');
  for (int i = 0; i < 768; i++) p[size_t(i)] = char((i * 5 + shift) % 64);
  return p;
}

}  // namespace

TEST(ZorvData, DataFileAndItsTranslationAreLoaded) {
  TempDir d;
  d.mkdir("game");
  d.write("game/GAME.PAL", Palette(0));
  d.write("game/INSTALL/WATER.PAL", Palette(9));  // found in the INSTALL folder
  Bytes bomb;
  bomb.i16(1).i16(1).i16(-75).i16(-38).i32(12).u8(0xFF).u8(0);
  d.write("game/ZORV.ZVD", ZvdContainer(2, 0x33, {{"E3M1", ""}, {"BOMFA0", bomb.text()}}).data);

  // The translation holds no wall textures or flats yet: they come from a
  // WAD of the renderer's lumps.
  AddRendererLumps(WadBuilder().lump("PLAYPAL", Palette(0))).save(d, "rend.wad");
  datarun_t r = RunZorv3D(d, "-izvd game/ZORV.ZVD -file rend.wad");
  ASSERT_EQ(r.code, 0) << r.out;
  // The name keeps the case it is given in.
  const auto at = std::find(r.lines.begin(), r.lines.end(), " adding ::ZORV_DATA.WAD (1388 lumps)");
  ASSERT_NE(at, r.lines.begin()) << r.out;
  ASSERT_NE(at, r.lines.end()) << r.out;
  const std::string container = *(at - 1);
  EXPECT_EQ(container.rfind(" adding /", 0), 0u) << container;
  EXPECT_NE(container.find("/game/ZORV.ZVD (2 lumps)"), std::string::npos) << container;
  // Palettes 7 (WATER.PAL from the INSTALL folder), tables 3, fonts 1365,
  // sprite groups 13.
  EXPECT_EQ(r.out.find("Loading unspecified wad file"), std::string::npos) << r.out;

  // Without a data file the start-up says so and goes on to its fallback.
  TempDir none;
  r = RunZorv3D(none, "");
  EXPECT_TRUE(Has(r, "I_Warning: D_AddZorvZvd(): Data file \"ZORV.ZVD\" not found, name it with -izvd <file>."))
      << r.out;
  EXPECT_EQ(r.out.find("::ZORV_DATA.WAD"), std::string::npos) << r.out;
}

TEST(ZorvData, WithoutATerminalTheDataFileDialogIsACancel) {
  // A data file lies in the folder, the dialog's answer is ready on the
  // input, but neither is used: the named file is missing, the dialog without
  // a terminal is a cancel, and the start-up warns and falls back to a WAD of
  // the folder. Nothing is remembered for the next start.
  TempDir d;
  d.write("ZORV.ZVD", ZvdContainer(2, 0x33, {{"E3M1", ""}}).data);
  AddRendererLumps(WadBuilder().lump("PLAYPAL", std::string(768, 'a'))).lump("E1M1", "").save(d, "found.wad");
  struct dialogcase_t {
    std::string args, warning;
  } cases[] = {
      {"-izvd missing.zvd", "I_Warning: D_AddZorvZvd(): Data file \"missing.zvd\" not found, name it with -izvd <file>."},
      {"-izvd ''", "I_Warning: D_AddZorvZvd(): No data file found, name it with -izvd <file>."},
  };
  for (const dialogcase_t& c : cases) {
    SCOPED_TRACE(c.args);
    datarun_t r = RunZorv3D(d, c.args);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("Locate data file"), std::string::npos) << r.out;
    const auto warn = std::find(r.lines.begin(), r.lines.end(), c.warning);
    const auto fallback =
        std::find(r.lines.begin(), r.lines.end(), "I_Warning: Loading unspecified wad file: found.wad");
    ASSERT_NE(warn, r.lines.end()) << r.out;
    ASSERT_NE(fallback, r.lines.end()) << r.out;
    EXPECT_LT(warn, fallback) << r.out;
    EXPECT_EQ(r.out.find("::ZORV_DATA.WAD"), std::string::npos) << r.out;
    const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
    EXPECT_NE(ini.find("\r\nzorv_zvd_file=\r\n"), std::string::npos) << ini;
  }
}

TEST(ZorvData, OnATerminalTheDialogAsksAndTheChoiceIsRemembered) {
  TempDir d;
  d.mkdir("elsewhere");
  d.write("elsewhere/MY.ZVD", ZvdContainer(2, 0x33, {{"E3M1", ""}}).data);
  d.write("elsewhere/GAME.PAL", Palette(0));
  d.write("elsewhere/WATER.PAL", Palette(9));
  AddRendererLumps(WadBuilder().lump("PLAYPAL", Palette(0))).save(d, "rend.wad");
  // The program on a terminal of its own: the prompt is answered with the
  // file's name once it shows.
  bool answered = false;
  const e2e::terminalrun_t t = e2e::RunOnTerminal(d, {"-file", "rend.wad"}, [&](const std::string& out, int master, pid_t) {
    if (answered || out.find("empty to cancel): ") == std::string::npos) return;
    const std::string answer = "elsewhere/MY.ZVD\n";
    answered = ::write(master, answer.data(), answer.size()) == ssize_t(answer.size());
  });
  const std::string& out = t.out;
  ASSERT_TRUE(WIFEXITED(t.status)) << out;
  EXPECT_EQ(WEXITSTATUS(t.status), 0) << out;
  EXPECT_TRUE(answered) << out;
  EXPECT_NE(out.find(" adding ::ZORV_DATA.WAD ("), std::string::npos) << out;
  EXPECT_EQ(out.find("D_AddZorvZvd(): Data file"), std::string::npos) << out;
  const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  const size_t at = ini.find("\r\nzorv_zvd_file=/");
  ASSERT_NE(at, std::string::npos) << ini;
  const std::string saved = ini.substr(at + 16, ini.find("\r\n", at + 2) - at - 16);
  EXPECT_TRUE(std::filesystem::equivalent(saved, d.file("elsewhere/MY.ZVD"))) << saved;

  // The next start, without a terminal, finds the remembered file.
  datarun_t r = RunZorv3D(d, "-file rend.wad");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(" adding ::ZORV_DATA.WAD ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("D_AddZorvZvd(): Data file"), std::string::npos) << r.out;
}
