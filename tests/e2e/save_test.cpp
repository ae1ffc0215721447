// Saved games in the real program on the sample data set: the console's
// save and load, -loadgame, and damaged or unwritable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

void UseSample(const testsupport::TempDir& d) {
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
}

// The checksum a line of the given start printed, or "".
std::string CrcAfter(const e2e::programrun_t& r, const std::string& start) {
  for (const std::string& l : r.lines)
    if (l.rfind(start, 0) == 0) return l.substr(start.size());
  return "";
}

// The saved game of slot 3, wherever the edition's save folder is.
std::filesystem::path SlotFile(const testsupport::TempDir& d, int slot) {
  const std::string name = "gamesav" + std::to_string(slot) + ".sav";
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    if (e.path().filename() == name) return e.path();
  return {};
}

const std::string kArgs = "-warp 1 1 -singletics -nodraw -nosound -nomusic";
const std::string kWalk = "ZORV_TEST_TICINPUT='40:25,0,300,1;40:-10,20,-200,0' ";

TEST(SavedGames, SaveAndLoadRestoreThePlayState) {
  testsupport::TempDir d;
  UseSample(d);
  // Save after some play: the request travels in the next tic command.
  d.write("save.con", "save 3 Ready\r\n");
  const e2e::programrun_t saved = e2e::RunProgramIn(
      d, kArgs + " -con save.con", kWalk + "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(saved.code, 0) << saved.out << saved.err;
  const std::string crc = CrcAfter(saved, "G_DoSaveGame: crc ");
  ASSERT_FALSE(crc.empty()) << saved.out;
  const std::filesystem::path slot = SlotFile(d, 3);
  ASSERT_FALSE(slot.empty()) << saved.out;
  const std::string file = testsupport::ReadFileBytes(slot.string());
  EXPECT_EQ(file.substr(5, 6), std::string("Ready\0", 6));
  EXPECT_TRUE(e2e::LinesInOrder(saved.lines, {"game saved."})) << saved.out;

  // From the console during another game, and from the command line.
  d.write("load.con", "load 3\r\n");
  const e2e::programrun_t loaded =
      e2e::RunProgramIn(d, kArgs + " -con load.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(loaded.code, 0) << loaded.out << loaded.err;
  EXPECT_EQ(CrcAfter(loaded, "G_DoLoadGame: loaded crc "), crc) << loaded.out;
  const e2e::programrun_t started = e2e::RunProgramIn(d, "-loadgame 3 -singletics -nodraw -nosound -nomusic",
                                                      "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(started.code, 0) << started.out << started.err;
  EXPECT_EQ(CrcAfter(started, "G_DoLoadGame: loaded crc "), crc) << started.out;
  EXPECT_NE(started.out.find("gamestate gs_level map E1M1"), std::string::npos) << started.out;

  // A cut file is refused and the game in progress goes on.
  std::filesystem::copy_file(slot, slot.parent_path() / "gamesav4.sav");
  std::filesystem::resize_file(slot.parent_path() / "gamesav4.sav", file.size() - 300);
  d.write("bad.con", "load 4\r\n");
  const e2e::programrun_t refused =
      e2e::RunProgramIn(d, kArgs + " -con bad.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=30");
  ASSERT_EQ(refused.code, 0) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("I_Warning: G_DoLoadGame(): Saved game "), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("gamesav4.sav refused, "), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("gametic 30 gamestate gs_level map E1M1"), std::string::npos) << refused.out;
}

TEST(SavedGames, ASaveThatCannotBeWrittenKeepsTheOldFile) {
  testsupport::TempDir d;
  UseSample(d);
  d.write("save.con", "save 3 First\r\n");
  ASSERT_EQ(e2e::RunProgramIn(d, kArgs + " -con save.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5").code, 0);
  const std::filesystem::path slot = SlotFile(d, 3);
  ASSERT_FALSE(slot.empty());
  const std::string old = testsupport::ReadFileBytes(slot.string());
  // A disk that is full after 10 KB (20 KB where the shell counts
  // kilobytes): the program's output fits, the saved game does not.
  d.write("again.con", "save 3 Second\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, kArgs + " -con again.con",
      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5 sh -c 'ulimit -f 20; trap \"\" XFSZ; exec \"$0\" \"$@\"'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const size_t at = r.out.find("I_Warning: G_DoSaveGame(): Can not save ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The file is named as it lies on disk, with its folders' real names.
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  const std::string folder = slot.parent_path().filename().string();
  EXPECT_NE(line.find("DATA/SAVES/" + folder + "/" + slot.filename().string() + ":"), std::string::npos) << line;
  EXPECT_EQ(r.out.find("game saved."), std::string::npos) << r.out;
  EXPECT_TRUE(testsupport::ReadFileBytes(slot.string()) == old) << "the old save was replaced";
}

}  // namespace
