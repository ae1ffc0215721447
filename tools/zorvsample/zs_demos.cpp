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
  // The second map's demo walks through its feature area: south into the
  // hall (the statue, the canister, the scrolling wall), a look west up the
  // ramp to the bridge, on to the passage's switch (the map script opens
  // the lamp room), into the lamp room, then west along the passage to look
  // at the bridge and walk in beneath it, up the ladder to the far ledge,
  // and back east over the bridge and down the ramp into the hall.
  constexpr int16_t EIGHTH = 8192, LEFTQUARTER = 16384, RIGHTQUARTER = -16384;
  ZS_AddLump(out, "DEMO2",
             Demo(2, {{10, 0, 0, 0, 0},          {1, 0, 0, EIGHTH, 0},       {24, 50, 0, 0, 0},
                      {20, 0, 0, 0, 0},          {6, 25, 0, 0, 0},           {15, 0, 0, 0, 0},
                      {1, 0, 0, RIGHTQUARTER, 0}, {20, 0, 0, 0, 0},          {1, 0, 0, LEFTQUARTER, 0},
                      {12, 50, 0, 0, 0},         {16, 0, 0, 0, 0},           {1, 0, 0, RIGHTQUARTER, 0},
                      {13, 50, 0, 0, 0},         {15, 0, 0, 0, 0},           {1, 0, 0, LEFTQUARTER, 0},
                      {1, 0, 0, 0, BT_USE},      {5, 0, 0, 0, 0},            {1, 0, 0, LEFTQUARTER, 0},
                      {10, 50, 0, 0, 0},         {19, 0, 0, 0, 0},           {1, 0, 0, RIGHTQUARTER, 0},
                      {6, 25, 0, 0, 0},          {30, 0, 0, 0, 0},           {2, 0, 0, LEFTQUARTER, 0},
                      {8, 25, 0, 0, 0},          {10, 0, 0, 0, 0},           {1, 0, 0, LEFTQUARTER, 0},
                      {30, 50, 0, 0, 0},         {15, 0, 0, 0, 0},           {1, 0, 0, RIGHTQUARTER, 0},
                      {20, 0, 0, 0, 0},          {11, 25, 0, 0, 0},          {10, 0, 0, 0, 0},
                      {1, 0, 0, LEFTQUARTER, 0}, {7, 50, 0, 0, 0},           {15, 0, 0, 0, 0},
                      {1, 0, 0, RIGHTQUARTER, 0}, {45, 50, 0, 0, 0},         {10, 0, 0, 0, 0},
                      {1, 0, 0, RIGHTQUARTER, 0}, {15, 0, 0, 0, 0},          {22, 50, 0, 0, 0},
                      {20, 0, 0, 0, 0}}));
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
