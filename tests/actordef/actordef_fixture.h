// Shared set-up of the actor-definition tests: fresh info tables, the
// parser set-up (evaluator, constants), captured warnings, and a scripted
// second play stream.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/sc_actordef.h"
#include "support/capture.h"
#include "support/random.h"

class ActordefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Info_ShutDown();
    I_InitInfo(true);
    SC_Init();
    M_ClearRandom();
    capture.take();
  }
  void TearDown() override {
    SC_ShutDown();
    Info_ShutDown();
  }
  std::string Warnings() { return capture.take(); }

  PrintCapture capture;
};
