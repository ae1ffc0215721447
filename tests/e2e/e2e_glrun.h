// Runs the OpenGL program under xvfb-run on a 1024x768 screen, in a folder of
// its own (GLZorv3D is placed there as PlaceProgram places the programs).
// The X client libraries that the driver unloads at exit leave allocations
// that a leak check cannot name, so these runs check no leaks. The code is
// the program's own, recorded inside the X session: xvfb-run's may be its
// own failure (its server's reset signal, sent when the last client has
// gone, can land while it removes its temporary folder, and it then ends
// with 5).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace e2e {

inline bool HaveXvfb() {
  return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") == 0;
}

inline programrun_t RunGLUnderXvfb(const testsupport::TempDir& d, const std::string& args, const std::string& env) {
  PlaceProgram(d.path(), "GLZorv3D");
  const std::string cmd = "cd '" + d.path() +
                          "' && rm -f run.code && env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ZORV_TEST_NOINTERPOLATION=1 ASAN_OPTIONS=detect_leaks=0 " + env +
                          " timeout -s KILL 300 xvfb-run -a -s '-screen 0 1024x768x24' sh -c './GLZorv3D \"$@\"; echo $? >run.code' GLZorv3D " + args +
                          " </dev/null >run.out 2>run.err";
  programrun_t r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (const std::string code = testsupport::ReadFileBytes(d.file("run.code")); !code.empty()) r.code = std::atoi(code.c_str());
  r.out = testsupport::ReadFileBytes(d.file("run.out"));
  r.err = testsupport::ReadFileBytes(d.file("run.err"));
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.lines.push_back(l);
  }
  return r;
}

}  // namespace e2e
