// Running the real programs for the end-to-end tests: a copy of the program
// in a test folder (its folder is where it writes), headless, with its
// output collected.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

namespace e2e {

struct programrun_t {
  int code = -1;                   // exit code, -1 when the program did not exit normally
  std::string out, err;            // standard output and error
  std::vector<std::string> lines;  // of the standard output, without line ends
};

// The start-up needs a WAD with a palette and, without an identified data
// file, a first map; without one on the command line it takes the first WAD
// of its folder. Gives the folder one when it has none.
inline void WriteBaseWadIfNone(const testsupport::TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".wad") return;
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0'))).lump("E1M1", "").save(dir, "base.wad");
}

// Puts the built `program` into `folder` (its folder is where it writes)
// unless it is there: a hard link to the build's file where the file system
// allows one (the program is never written to, and a sanitizer build is
// large), else a copy.
inline void PlaceProgram(const std::filesystem::path& folder, const std::string& program) {
  const std::filesystem::path place = folder / program;
  if (std::filesystem::exists(place)) return;
  const std::filesystem::path built = std::filesystem::path(ZORV_BIN_DIR) / program;
  std::error_code linkerror;
  std::filesystem::create_hard_link(built, place, linkerror);
  if (linkerror) std::filesystem::copy_file(built, place);
}

// Runs `program` in `dir` with the arguments; `env` adds settings of the
// form NAME=value (shell words); `input` names a file in `dir` to read as
// standard input (none: /dev/null). Without ZORV_TEST_EXIT_TIC in `env` the
// run ends after game tic 1.
inline programrun_t RunProgramIn(const testsupport::TempDir& dir, const std::string& args,
                                 const std::string& env = "", const std::string& program = "Zorv3D",
                                 const std::string& input = "") {
  PlaceProgram(dir.path(), program);
  // The main loop runs until the program is asked to end: unless the test
  // names its own end, the run ends in order after the first game tic. A
  // run that hangs is stopped after five minutes (a loaded machine running
  // sanitizer builds can take two).
  const std::string exitseam = env.find("ZORV_TEST_EXIT_TIC=") == std::string::npos ? " ZORV_TEST_EXIT_TIC=1" : "";
  // Frames are drawn once a tic, not also between tics (the frames a test
  // counts or compares then do not depend on the machine's speed), unless
  // the test asks for interpolation.
  const std::string frameseam =
      env.find("ZORV_TEST_NOINTERPOLATION=") == std::string::npos ? " ZORV_TEST_NOINTERPOLATION=1" : "";
  // The OpenGL program needs a driver with OpenGL: SDL's offscreen one (EGL).
  const std::string video = program == "GLZorv3D" ? "offscreen" : "dummy";
  const std::string cmd = "cd '" + dir.path() + "' && env SDL_VIDEODRIVER=" + video + " SDL_AUDIODRIVER=dummy" + exitseam + frameseam +
                          " " + env + " timeout -s KILL 300 ./" + program + " " + args + " <" +
                          (input.empty() ? "/dev/null" : input) + " >run.out 2>run.err";
  programrun_t r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testsupport::ReadFileBytes(dir.file("run.out"));
  r.err = testsupport::ReadFileBytes(dir.file("run.err"));
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.lines.push_back(l);
  }
  return r;
}

// Gives `dir` the sample WAD and the engine's own pack, as the build leaves
// them beside the programs.
inline void UseBuiltSample(const testsupport::TempDir& dir) {
  for (const char* f : {"zorvsample.wad", "Zorv3D.pk3"})
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, dir.file(f));
}

// The line a run printed at its exit tic ("gametic <n> gamestate ..."), or
// "" when it printed none.
inline std::string ExitLine(const programrun_t& r) {
  for (const std::string& l : r.lines)
    if (l.rfind("gametic ", 0) == 0) return l;
  return "";
}

// The paths of the PNG screenshots a run saved in `dir`, by name: the names
// hold the time of day to the millisecond, so this is the order they were
// taken in. Empty when there are none.
inline std::vector<std::string> ScreenshotFiles(const testsupport::TempDir& dir) {
  std::vector<std::string> files;
  const std::string folder = dir.file("DATA/SCREENSHOTS/PNG");
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The lines the play-level seams print: the sector watch and messages
// ("tic ..."), the player's position and the summary.
inline std::vector<std::string> WatchedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("tic ", 0) == 0 || l.rfind("Player 1:", 0) == 0 || l.rfind("ZORV_TEST_PLAYLEVEL:", 0) == 0)
      out.push_back(l);
  return out;
}

// The number after `key` in the line, -1 when the key is missing.
inline int LineValue(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size()));
}

struct terminalrun_t {
  int status = -1;  // as waitpid gives it
  std::string out;  // everything the program wrote to its terminal
};

// Runs `program` in `dir` on a pseudo-terminal of its own, headless, with the
// arguments and the settings NAME=value of `env`. `react` is called with the
// output so far whenever more arrives; it may answer through the terminal
// (`master`) or signal the program (`pid`). A run that has not ended after
// five minutes is killed.
inline terminalrun_t RunOnTerminal(const testsupport::TempDir& dir, const std::vector<std::string>& args,
                                   const std::function<void(const std::string& out, int master, pid_t pid)>& react,
                                   const std::vector<std::string>& env = {}, const std::string& program = "Zorv3D") {
  PlaceProgram(dir.path(), program);
  std::vector<std::string> words = {"./" + program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  terminalrun_t r;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // As with RunProgramIn, the run ends after game tic 1 unless the test
    // names its own end.
    ::setenv("ZORV_TEST_EXIT_TIC", "1", 1);
    ::setenv("ZORV_TEST_NOINTERPOLATION", "1", 1);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has ended
    r.out.append(buf, size_t(n));
    react(r.out, master, pid);
  }
  ::close(master);
  if (::waitpid(pid, &r.status, WNOHANG) == 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, &r.status, 0);
  return r;
}

// True when lines starting with each wanted text (equal to it, with `exact`)
// appear in this order; other lines may come between.
inline ::testing::AssertionResult LinesInOrder(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& want, bool exact = false) {
  size_t at = 0;
  for (const std::string& w : want) {
    while (at < lines.size() && (exact ? lines[at] != w : lines[at].rfind(w, 0) != 0)) at++;
    if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: \"" << w << "\"";
    at++;
  }
  return ::testing::AssertionSuccess();
}

// The ZORV_TEST_KEYS setting that presses each key after its game tic
// (pairs of tic and engine key code; a later pair for the same tic wins).
inline std::string TestKeysSetting(const std::vector<std::pair<int, int>>& presses) {
  int last = 0;
  for (const auto& p : presses) last = std::max(last, p.first);
  std::vector<int> keys(size_t(last), 0);
  for (const auto& [tic, key] : presses)
    if (tic >= 1) keys[size_t(tic - 1)] = key;
  std::string setting = "ZORV_TEST_KEYS=";
  for (size_t i = 0; i < keys.size(); i++) setting += (i ? "," : "") + std::to_string(keys[i]);
  return setting;
}

}  // namespace e2e
