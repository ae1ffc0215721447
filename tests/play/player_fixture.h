// A play test with player 1 standing in a room: its body, its weapon table
// rows and its tic command are the test's to set.
#pragma once

#include "play/p_pspr.h"
#include "play/p_user.h"
#include "play_fixture.h"

class PlayerTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    savedweapons = std::vector<weaponinfo_t>(weaponinfo, weaponinfo + NUMWEAPONS);
    for (weaponinfo_t& w : weaponinfo) w.upstate = w.downstate = w.readystate = w.atkstate = w.holdatkstate = w.flashstate = 0;
    P_ResetPspriteWarnings();
  }
  void TearDown() override {
    std::copy(savedweapons.begin(), savedweapons.end(), weaponinfo);
    PlayTest::TearDown();
  }
  // Player 1 in the game, spawned at (x, y) facing east.
  player_t* SpawnPlayer1(int16_t x = 256, int16_t y = 256, int16_t angle = 0) {
    playeringame[0] = true;
    players[0].health = 100;
    mapthing_t mt;
    mt.x = x;
    mt.y = y;
    mt.angle = angle;
    mt.type = 1;
    mt.options = 7;
    P_SpawnPlayer(&mt);
    return &players[0];
  }
  // One tic of the level with the same command for player 1.
  void Tic(const ticcmd_t& cmd) {
    players[0].cmd = cmd;
    P_Ticker();
  }
  std::vector<weaponinfo_t> savedweapons;
};
