// A started script subsystem for one test: packs from a temporary folder,
// PS_Init at the start and PS_ShutDown at the end, printed text captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/c_cmds.h"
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
    PAK_InitFileSystem();
    PS_Init();
  }
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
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
