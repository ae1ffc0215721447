// A started script subsystem over a small level of the play tests: scripts
// compiled and run against the level's actors and geometry, printed text
// captured.
#pragma once

#include <string>

#include "Base/c_cmds.h"
#include "game/psi_overlay.h"
#include "play/play_fixture.h"
#include "resources/w_pak.h"
#include "scripting/ps_main.h"
#include "scripting/psi_manager.h"

namespace pstest {

class ScriptWorldTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    C_ClearCommandsForTesting();
    PAK_InitFileSystem();
    PS_Init();
    PS_InitOverlay();
  }
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
    C_ClearCommandsForTesting();
    PlayTest::TearDown();
  }
  // Compiles a script that uses every unit; its index.
  int32_t Compile(const std::string& source) {
    const int32_t i = ps_manager->AddNormalSourceFile("T" + std::to_string(++scripts), "uses all; " + source);
    ps_manager->Add(i);
    return i;
  }
  // Runs the statements for the actor; what they printed (and "<failed>"
  // when the script did not compile or stopped with an error).
  std::string Run(const std::string& statements, mobj_t* actor = nullptr, const std::string& vars = "") {
    const int32_t i = Compile((vars.empty() ? "" : "var " + vars + "; ") + "begin " + statements + " end.");
    if (!ps_manager->Entry(i).loaded) return "<failed> " + Output();
    Output();
    const bool ok = PS_RunScript(actor, i);
    return Output() + (ok ? "" : "<failed>");
  }
  int32_t scripts = 0;
};

}  // namespace pstest
