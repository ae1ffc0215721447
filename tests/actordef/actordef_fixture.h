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

// Sets the second play stream so that its next draw gives `value`; false
// when the table holds no such byte.
inline bool NextRandom2(int value) {
  for (int i = 0; i < RNDTABLESIZE; i++)
    if (rndtable[(i + 1) & (RNDTABLESIZE - 1)] == value) {
      prndindex2 = i;
      return true;
    }
  return false;
}

// The value the second play stream gives next, without drawing it.
inline int PeekRandom2() { return rndtable[(prndindex2 + 1) & (RNDTABLESIZE - 1)]; }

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
