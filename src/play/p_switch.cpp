// Switches: texture pairs from the SWITCHES lump or the built-in list, the
// flip of a used or shot line, and the buttons that flip back.
#include <string>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_rendererhooks.h"
#include "play/p_spec.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"

// Partners sit side by side, first at an even index and second at the odd one after it, so index ^
// 1 gives the other of a pair: 4 and 5 lead to each other. Pairs must therefore be added or
// skipped whole.
std::vector<int32_t> switchlist = {-1};
int32_t numswitches = 0;
std::vector<button_t> buttonlist;

namespace {

constexpr int32_t SWITCHRECORD = 20;

struct switchpair_t {
  std::string name1, name2;
  int32_t episode;
};

// A name field of 9 characters: up to its first zero byte, cut to 8.
std::string SwitchName(const uint8_t* p) {
  std::string name;
  // The limit of 9 keeps the read inside the field when it holds no zero byte.
  for (int32_t i = 0; i < 9 && p[i]; i++) name += char(p[i]);
  if (name.size() > 8) name.resize(8);
  return name;
}

std::vector<switchpair_t> ReadSwitchPairs() {
  std::vector<switchpair_t> pairs;
  const int32_t lump = W_CheckNumForName("SWITCHES", 0);
  if (lump < 0) {
    // Without a SWITCHES lump the built-in pairs carry episode 1, which passes the episode test of
    // P_InitSwitchList.
    for (const char* n : {"BLUE", "COMP1", "KEY", "NORM", "ROCK"})
      pairs.push_back({std::string("SW1") + n, std::string("SW2") + n, 1});
    return pairs;
  }
  const int32_t size = W_LumpLength(lump);
  if (size <= 0) return pairs;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  W_ReadLump(lump, data.data());
  // A damaged lump's last, short record is ignored.
  for (size_t at = 0; at + SWITCHRECORD <= data.size(); at += SWITCHRECORD) {
    // Low byte first, then read as signed: the bytes FF FF give -1, which ends the list.
    const int32_t episode = int16_t(data[at + 18] | data[at + 19] << 8);
    if (episode == -1) break;
    switchpair_t pair{SwitchName(&data[at]), SwitchName(&data[at + 9]), episode};
    if (pair.name1.empty()) break;
    pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace

void P_InitSwitchList() {
  switchlist.clear();
  numswitches = 0;
  for (const switchpair_t& pair : ReadSwitchPairs()) {
    if (pair.episode > 1) continue;
    const int32_t t1 = rendererhooks.R_CheckTextureNumForName(pair.name1);
    const int32_t t2 = rendererhooks.R_CheckTextureNumForName(pair.name2);
    if (t1 < 0) I_Warning(FormatText("P_InitSwitchList(): Unknown texture \"%s\"\r\n", pair.name1.c_str()));
    if (t2 < 0) I_Warning(FormatText("P_InitSwitchList(): Unknown texture \"%s\"\r\n", pair.name2.c_str()));
    // Number 0 is skipped without a warning, a negative one after the warning above. One bad name
    // drops both textures.
    if (t1 <= 0 || t2 <= 0) continue;
    switchlist.push_back(t1);
    switchlist.push_back(t2);
    numswitches++;
  }
  switchlist.push_back(-1);
}

void P_ClearButtons() {
  // Running buttons are dropped without flipping their textures back.
  buttonlist.assign(16, button_t{});
}

void P_StartButton(line_t* line, int32_t where, int32_t texture, int32_t time) {
  // A line whose button is still running keeps the old timer and texture; the new request is
  // ignored.
  for (const button_t& b : buttonlist)
    if (b.btimer && b.line == line) return;
  button_t* slot = nullptr;
  for (button_t& b : buttonlist)
    if (!b.btimer) {
      slot = &b;
      break;
    }
  if (!slot) {
    // Growing may move the slots, so the pointer is taken only afterwards.
    buttonlist.emplace_back();
    slot = &buttonlist.back();
  }
  slot->line = line;
  slot->where = uint8_t(where);
  slot->btexture = texture;
  slot->btimer = time;
  slot->soundorg = line->frontsector ? &line->frontsector->soundorg : nullptr;
}

void P_ChangeSwitchTexture(line_t* line, bool reuse) {
  // Kept because a single-use line loses its special on the next line, while the sound below still
  // depends on it.
  const int16_t special = line->special;
  if (!reuse) line->special = 0;
  if (line->sidenum[0] < 0 || line->sidenum[0] >= numsides) return;
  side_t& side = sides[line->sidenum[0]];
  int16_t* places[3] = {&side.toptexture, &side.midtexture, &side.bottomtexture};
  for (int32_t i = 0; i < numswitches * 2; i++) {
    for (int32_t where = 0; where < 3; where++) {
      // The first match in list order wins, tried at top, middle, then bottom; only that one place
      // flips.
      if (*places[where] != switchlist[size_t(i)]) continue;
      if (line->frontsector)
        P_StartSoundFrom(&line->frontsector->soundorg, special == 11 ? sfx_swtchx : sfx_swtchn);
      *places[where] = int16_t(switchlist[size_t(i ^ 1)]);
      // The button gets the texture from before the flip, the one to be restored.
      if (reuse) P_StartButton(line, where, switchlist[size_t(i)], BUTTONTIME);
      return;
    }
  }
}
