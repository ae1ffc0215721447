// The title loop's three demos (DEMO1 to DEMO3, one of each map) and the
// maps' par times. The demos are written from scripted moves in the
// engine's own demo format: a demo holds only the player's commands, so it
// plays the same on every build; a test plays each to its end.
#include "game/g_demo.h"
#include "zs_content.h"

namespace {

// A stretch of tics with one command.
struct move_t {
  int32_t tics;
  int8_t forward, side;
  int16_t turn;
  uint8_t buttons;
};

std::vector<uint8_t> Demo(int32_t map, const std::vector<move_t>& moves) {
  demoheader_t header;
  header.skill = 2;
  header.episode = 1;
  header.map = map;
  std::vector<uint8_t> out;
  G_WriteDemoHeader(header, out);
  for (const move_t& m : moves)
    for (int32_t t = 0; t < m.tics; t++) {
      ticcmd_t cmd;
      cmd.forwardmove = m.forward;
      cmd.sidemove = m.side;
      cmd.angleturn = m.turn;
      cmd.buttons = m.buttons;
      uint8_t record[DEMORECORDSIZE];
      G_WriteDemoRecord(cmd, record);
      out.insert(out.end(), record, record + DEMORECORDSIZE);
    }
  out.push_back(DEMOMARKER);
  return out;
}

}  // namespace

void ZS_AddDemos(samplelumps_t& out) {
  constexpr int16_t LEFT = 640, RIGHT = -640;
  // Look around, walk, strafe, fire and use: about ten seconds each.
  ZS_AddLump(out, "DEMO1",
             Demo(1, {{35, 0, 0, 0, 0},
                      {70, 25, 0, 0, 0},
                      {20, 0, 0, LEFT, 0},
                      {50, 25, 0, 0, BT_ATTACK},
                      {40, 0, 0, RIGHT, 0},
                      {60, 50, 0, 0, 0},
                      {10, 0, 0, 0, BT_USE},
                      {60, 0, 0, 0, 0}}));
  ZS_AddLump(out, "DEMO2",
             Demo(2, {{35, 0, 0, 0, 0},
                      {40, 0, 24, 0, 0},
                      {80, 25, 0, 0, 0},
                      {30, 0, 0, RIGHT, BT_ATTACK},
                      {80, 50, 0, 0, 0},
                      {40, 0, -24, 0, 0},
                      {50, 0, 0, 0, 0}}));
  ZS_AddLump(out, "DEMO3",
             Demo(3, {{35, 0, 0, 0, 0},
                      {60, 0, 0, LEFT, 0},
                      {90, 25, 0, 0, 0},
                      {40, 25, 0, 0, BT_ATTACK},
                      {60, 0, 0, RIGHT, 0},
                      {60, 50, 0, 0, 0},
                      {50, 0, 0, 0, 0}}));
}

void ZS_AddParTimes(samplelumps_t& out) {
  // Seconds a player who knows the map needs, as the intermission shows
  // them (without this the built-in table's times of other maps show).
  ZS_AddText(out, "DEHACKED",
             "Patch File for DeHackEd v3.0\n"
             "# The par times of the sample's maps.\n"
             "[PARS]\n"
             "par 1 1 45\n"
             "par 1 2 60\n"
             "par 1 3 75\n");
}
