// The console of the real program, run headless: command files at the first
// input event, the automatic command files, temporary files and screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

using runresult_t = e2e::programrun_t;

// Runs the program headless in the folder, with the input seam that gives it
// its first event; without the intro, which would take the event.
runresult_t RunZorv(const TempDir& dir, const std::string& args, const std::string& env = "",
                    const std::string& program = "Zorv3D") {
  // Tests that need particular lumps save their own base.wad before they call this, and the others
  // get the default one here.
  e2e::WriteBaseWadIfNone(dir);
  // Extra variables follow the input event's in one space-separated string, so a test passes its
  // own as NAME=value text.
  return e2e::RunProgramIn(dir, "-nointro " + args, "ZORV_TEST_INPUT_EVENT=1 " + env, program);
}

// A wanted text need not be a whole line, as "Load time: " shows, and other lines may stand
// between two wanted ones.
const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want);
};

// Zorv3D.con is picked up without being named on the command line, while tests.con comes from
// -con. Both wait for the first event, and the automatic file goes first.
TEST(ConsoleRun, ConFileRunsAtTheFirstEventAfterTheAutoexecFile) {
  TempDir d;
  d.write("Zorv3D.con", "printf from autoexec\r\n");
  // Each line tries one thing: a comment, plain output, a nested file named in another case and
  // without its extension, a command that does not exist, and a last line that proves the file
  // went on after all of these.
  d.write("tests.con",
          "// a comment\r\n"
          "printf hello console\r\n"
          "exec MORE\r\n"
          "nosuchcommand\r\n"
          "printf done\r\n");
  // This closes a loop: tests.con runs more.con, which asks for tests.con while that is still
  // being read. The refusal must drop only that one call.
  d.write("more.con", "printf nested file\r\nexec tests\r\n");
  runresult_t r = RunZorv(d, "-con tests.con");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The three "Running command file" lines are, in order, Zorv3D.con, tests.con and more.con. The
  // refused fourth call gives only the warning, with the name as it was typed, and "done" after it
  // shows that control came back to tests.con.
  EXPECT_TRUE(InOrder(r.lines, {"C_Init: Initializing console.", "Load time: ", "C_RunAutoExec()",
                                " Running command file: ", "from autoexec", " Running command file: ",
                                "hello console", " Running command file: ", "nested file",
                                "I_Warning:  Recursive calls of con files are not allowed(tests)", "done",
                                "I_Destroy: Game finished.", "C_ShutDown: Shut down console.", "Halt(0)"}))
      << r.out;
  // A comment line is neither run nor echoed.
  EXPECT_EQ(r.out.find("a comment"), std::string::npos);
  // The files are named as they are on disk, whatever case found them.
  const std::string folder = std::filesystem::canonical(d.path()).string();
  // "exec MORE" must be reported as /more.con. Each file has a check of its own, and the expected
  // folder is made canonical first, so a temporary folder reached through a symbolic link still
  // compares equal.
  for (const char* file : {"/tests.con", "/more.con"})
    EXPECT_TRUE(InOrder(r.lines, {" Running command file: " + folder + file})) << r.out;
  // The console's output also reaches the standard-output log.
  std::string log = ReadFileBytes(d.file("DATA/LOGS/Zorv3D32_stdout.txt"));
  // The line end is part of the search: the log must hold CR LF after the text.
  EXPECT_NE(log.find("hello console\r\n"), std::string::npos);
}

// The same helper starts the other program by name, so both are held to the same start-up order
// and the same -con handling.
TEST(ConsoleRun, TheOpenGLProgramRunsItsCommandFilesToo) {
  TempDir d;
  d.write("gl.con", "printf from the OpenGL program\r\nnumlumps\r\n");
  runresult_t r = RunZorv(d, "-con gl.con", "", "GLZorv3D");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The lump count is worked out from the shared fixture instead of written as a number, so it
  // follows when RendererLumps() changes.
  EXPECT_TRUE(InOrder(r.lines, {"C_RunAutoExec()", "from the OpenGL program", std::to_string(testsupport::RendererLumps().size() + 1) + " total lumps", "Halt(0)"})) << r.out;
}

// The folder has no Zorv3D.con beforehand. The whole file is compared, so its wording, CR LF line
// ends and length are all fixed; both lines are comments, so the template itself runs no command.
TEST(ConsoleRun, FirstRunWritesTheAutoexecTemplate) {
  TempDir d;
  runresult_t r = RunZorv(d, "");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(ReadFileBytes(d.file("Zorv3D.con")),
            "// Add autoexec console commands in this file.\r\n"
            "// These console commands will be executed everytime you start Zorv3D\r\n");
}

// This is the counterpart of the other tests: it shows that their command files run because of the
// event the variable supplies, not merely because the program started.
TEST(ConsoleRun, WithoutTheSeamTheHeadlessRunGetsNoEvent) {
  TempDir d;
  d.write("Zorv3D.con", "printf from autoexec\r\n");
  // RunZorv cannot be used here, as it sets the variable on each call, so the test places the
  // program and the WAD itself.
  e2e::PlaceProgram(d.path(), "Zorv3D");
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0'))).lump("E1M1", "").save(d, "base.wad");
  // env -u also clears a value inherited from the shell that runs the tests. The run should end by
  // itself at tic 1; if it hangs, timeout kills it after 300 seconds and the status is no longer
  // 0.
  std::string cmd = "cd '" + d.path() + "' && env -u ZORV_TEST_INPUT_EVENT SDL_VIDEODRIVER=dummy ZORV_TEST_EXIT_TIC=1 timeout -s KILL 300 ./Zorv3D >run.out 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The autoexec file is there to be run, so a missing C_RunAutoExec() line means that no event
  // came.
  EXPECT_EQ(ReadFileBytes(d.file("run.out")).find("C_RunAutoExec()"), std::string::npos);
}

TEST(ConsoleRun, TemporaryFilesAreRemovedAtExit) {
  TempDir d;
  // A file the program did not make, in the same folder: clearing the whole folder at exit would
  // fail the test.
  d.write("DATA/TMP/keep.txt", "not ours");
  // The listing is taken by the program itself while it runs, which is the only moment the
  // temporary file can be seen.
  d.write("probe.con", "dir DATA/TMP/*.tmp\r\n");
  // The name has two folders in front, yet the file is expected directly in DATA/TMP as made.tmp.
  runresult_t r = RunZorv(d, "-con probe.con", "ZORV_TEST_TEMPFILE=packs/inner/made.tmp");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The file existed while the program ran, in the folder without the
  // pack's folders, and is gone afterwards.
  EXPECT_TRUE(InOrder(r.lines, {"C_RunAutoExec()", "made.tmp", "I_ShutDownTempFiles: Shut down temporary file managment."}))
      << r.out;
  EXPECT_FALSE(FileExists(d.file("DATA/TMP/made.tmp")));
  EXPECT_TRUE(FileExists(d.file("DATA/TMP/keep.txt")));
}

TEST(ConsoleRun, LumpCommandsAnswer) {
  TempDir d;
  // The sizes are chosen for the KB figure, which is cut, not rounded: 10752 / 1024 = 10.5 is
  // shown as 10KB, and the 8 bytes of "odd name" as 0KB. The lump called -1 makes a name look like
  // a number.
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(10752, '\1')))
      .lump("TITLEPIC", "picture bytes")
      .lump("-1", "odd name")
      .lump("E1M1", "")
      .save(d, "base.wad");
  // The argument may be a name or a number. 0 gives the first lump, -1 is found as a name because
  // such a lump exists, and 99999 is neither. The last lines cover a missing argument, a file name
  // with and without an extension, and a path that leaves the folder.
  d.write("lumps.con",
          "numlumps\r\n"
          "lumpsize PLAYPAL\r\n"
          "lumpsize 0\r\n"
          "lumpsize -1\r\n"
          "lumpsize 99999\r\n"
          "lumpsize NOSUCH\r\n"
          "lumpnum TITLEPIC\r\n"
          "lumpnum NOSUCH\r\n"
          "lumpsize\r\n"
          "savelumptodisk TITLEPIC title\r\n"
          "savelumptodisk TITLEPIC title.raw\r\n"
          "savelumptodisk TITLEPIC ../outside\r\n"
          "savelumptodisk NOSUCH x\r\n"
          "savelumptodisk TITLEPIC\r\n");
  runresult_t r = RunZorv(d, "-con lumps.con");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The answers come in the order of the commands. Lump 0 has the same size as PLAYPAL, and
  // "title" becomes title.lmp while title.raw keeps its own extension. The failed commands do not
  // stop the file.
  EXPECT_TRUE(InOrder(r.lines, {std::to_string(testsupport::RendererLumps().size() + 3) + " total lumps", "Lump PLAYPAL size = 10KB (10752 bytes)",
                                "Lump 0 size = 10KB (10752 bytes)", "Lump -1 size = 0KB (8 bytes)",
                                "Lump 99999 does not exist", "Lump NOSUCH does not exist", "Lump TITLEPIC num = 1",
                                "Lump NOSUCH does not exist", "Please specify the lump name",
                                "Lump TITLEPIC saved to file title.lmp (13 bytes).",
                                "Lump TITLEPIC saved to file title.raw (13 bytes).",
                                "savelumptodisk: ../outside is outside the program's folders", "Lump NOSUCH not found.",
                                "Usage is:", "  savelumptodisk [lumpname] [filename]"}))
      << r.out;
  // The contents are compared too, so a right message with a wrong or empty file still fails.
  EXPECT_EQ(ReadFileBytes(d.file("title.lmp")), "picture bytes");
  EXPECT_EQ(ReadFileBytes(d.file("title.raw")), "picture bytes");
}

TEST(ConsoleRun, AutoexecLumpsRunAsGameDataAndAutoloadLumpsAddTheirPacks) {
  TempDir d;
  // A file that exists and can be read, so that its text stays out of the output only because the
  // command was refused.
  d.write("secret.txt", "hidden contents\r\n");
  testsupport::ZipBuilder().stored("one.txt", "1").save(d, "first.pk3");
  testsupport::ZipBuilder().stored("two.txt", "2").save(d, "second pack.pk3");
  testsupport::ZipBuilder().stored("three.txt", "3").save(d, "third.pk3");
  // The AUTOLOAD text covers a trailing comment, a quoted name with a space, a path out of the
  // folder and a last line without a line end.
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')))
      .lump("E1M1", "")
      .lump("AUTOLOAD", "first.pk3 // a comment\r\n\"second pack.pk3\"\r\n../escape.pk3")
      .lump("AUTOEXEC", "printf from the lump\r\n//printf skipped\r\ntype secret.txt\r\n")
      .save(d, "base.wad");
  // The second WAD repeats both lump names. Each copy has to count, not just the last one loaded.
  testsupport::WadBuilder()
      .lump("AUTOLOAD", "third.pk3")
      .lump("AUTOEXEC", "printf second lump\r\n")
      .save(d, "more.wad");
  runresult_t r = RunZorv(d, "-file base.wad more.wad");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The packs are added before the console starts. "second lump" after the refusal shows that a
  // refused command does not end the automatic lumps.
  EXPECT_TRUE(InOrder(r.lines, {"W_AutoLoadPakFiles: Autoload required pak files.", " adding first.pk3",
                                " adding second pack.pk3", "C_Init: Initializing console.", "C_RunAutoExec()", "from the lump",
                                "I_Warning: type: refused, the command line comes from game data", "second lump"}))
      << r.out;
  EXPECT_TRUE(InOrder(r.lines, {" adding second pack.pk3", " adding third.pk3"})) << r.out;
  // Searched in the whole output, as its place among the other lines does not matter here.
  EXPECT_NE(r.out.find("I_Warning: W_AutoLoadPakFiles(): ../escape.pk3 is outside the program's folders"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("hidden contents"), std::string::npos);
  EXPECT_EQ(r.out.find("skipped"), std::string::npos);
}

// A folder that does not exist gives an empty list, just like an empty one. The order is whatever
// the file system returns, so callers check the count before they use an entry.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  return out;
}

TEST(ConsoleRun, ScreenshotWritesAPngOfTheFrameAndItsJpegMirror) {
  TempDir d;
  // Palette entry 0 is the colour of the cleared frame.
  std::string palette(768, '\0');
  // Three different values, so that swapped colour channels would show in the picture.
  palette[0] = 12;
  palette[1] = 34;
  palette[2] = 56;
  testsupport::WadBuilder wad;
  wad.lump("PLAYPAL", palette);
  testsupport::AddRendererLumps(wad);
  testsupport::MapBuilder room = testsupport::ConvexRoom();
  room.thing(128, 128, 1);
  testsupport::AddMapResources(wad, room.flatNames(), room.textureNames());
  room.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  // The mirror setting has to come before the screenshot, or the shot is taken without its JPEG
  // copy.
  d.write("shot.con", "mirrorjpgsshot 1\r\nscreenshot\r\n");
  // In a level: the title loop's first step would drop the request.
  runresult_t r = RunZorv(d, "-con shot.con -geom 320x200 -warp 1 1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::vector<std::string> png = FilesIn(d.file("DATA/SCREENSHOTS/PNG"));
  // Must stop the test on failure, since png[0] is read next.
  ASSERT_EQ(png.size(), 1u) << r.out;
  EXPECT_EQ(png[0].rfind("SSHOT_Zorv3D_", 0), 0u);
  EXPECT_EQ(FilesIn(d.file("DATA/SCREENSHOTS/JPG")).size(), 1u);
  EXPECT_TRUE(FilesIn(d.file("DATA/SCREENSHOTS/TGA")).empty());

  std::FILE* f = std::fopen(d.file("DATA/SCREENSHOTS/PNG/" + png[0]).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(rd);
  png_init_io(rd, f);
  png_read_info(rd, info);
  // These two must hold before the pixels are read: the row buffer and both loops are sized for
  // exactly 320 by 200.
  ASSERT_EQ(png_get_image_width(rd, info), 320u);
  ASSERT_EQ(png_get_image_height(rd, info), 200u);
  std::vector<uint8_t> row(320 * 3);
  // Counts the pixels that differ by more than 2 in some channel, so a bad picture gives one
  // failure with a number instead of up to 64000.
  int other = 0;
  for (int y = 0; y < 200; y++) {
    png_read_row(rd, row.data(), nullptr);
    for (int x = 0; x < 320; x++)
      if (std::abs(row[x * 3] - 12) > 2 || std::abs(row[x * 3 + 1] - 34) > 2 || std::abs(row[x * 3 + 2] - 56) > 2)
        other++;
  }
  png_destroy_read_struct(&rd, &info, nullptr);
  std::fclose(f);
  EXPECT_EQ(other, 0);
}

}  // namespace
