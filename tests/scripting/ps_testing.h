// A started script subsystem for one test: packs from a temporary folder,
// PS_Init at the start and PS_ShutDown at the end, printed text captured.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/i_tmp.h"
#include "resources/w_pak.h"
#include "scripting/ps_main.h"
#include "scripting/psi_manager.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace pstest {

class ScriptingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    C_ClearCommandsForTesting();
    // The program's temporary files (the private copies of pack libraries
    // among them) are removed at the end, as the program removes them when
    // it shuts down: else every run leaves its copies behind.
    I_InitTempFiles();
    PAK_InitFileSystem();
    PS_Init();
  }
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
    I_ShutDownTempFiles();
    C_ClearCommandsForTesting();
  }
  // Adds a pack of the named files.
  void AddPack(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name = "s.pk3") {
    testsupport::ZipBuilder zip;
    for (auto& [n, bytes] : files) zip.stored(n, bytes);
    ASSERT_TRUE(PAK_AddFile(zip.save(dir, name)));
  }
  TPSExecManager& M() { return *ps_manager; }
  // Adds and compiles a normal script; its index.
  int32_t Script(const std::string& id, const std::string& source) {
    const int32_t i = M().AddNormalSourceFile(id, source);
    M().Add(i);
    return i;
  }

  PrintCapture capture;
  testsupport::TempDir dir;
};

}  // namespace pstest

namespace pstest {

// The lines of a file of tests/scriptvm/data, without comments.
inline std::vector<std::string> DataLines(const std::string& name) {
  std::vector<std::string> out;
  std::istringstream in(testsupport::ReadFileBytes(std::string(ZORV_SCRIPTVM_DATA) + "/" + name));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty() && l[0] != '#') out.push_back(l);
  }
  return out;
}

}  // namespace pstest

#include "play/p_mobj_h.h"
#include "scripting/psi_proclists.h"

namespace pstest {

// Adds to the SYSTEM unit "function CurrentKey: LongWord;" (the key of the
// current actor, 2147483647 for none) and "procedure RunOther(const i:
// integer);" (runs script i for the actor `otheractor`).
inline mobj_t* otheractor = nullptr;
inline void AddProbeRoutines() {
  TProcedureList* sys = PS_FindProcedureList("SYSTEM");
  sys->AddTyped("function CurrentKey: LongWord;", +[]() -> uint32_t { return PS_ActorKey(ps_currentactor); });
  sys->AddTyped("procedure RunOther(const i: integer);", +[](int32_t i) { PS_RunScript(otheractor, i); });
}

}  // namespace pstest
