// The menu built as at start-up over a 320 x 200 screen set, with events fed
// to its responder and an optional WAD of extra lumps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "game/d_loop.h"
#include "game/g_game.h"
#include "game/m_keys.h"
#include "game/m_loadsave.h"
#include "game/m_menu.h"
#include "game/m_options.h"
#include "resources/screens_fixture.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace menutest {

inline event_t Key(int32_t key, evtype_t type = ev_keydown) {
  event_t ev;
  ev.type = type;
  ev.data1 = key;
  return ev;
}
inline event_t Mouse(int32_t buttons, int32_t dx, int32_t dy) { return {ev_mouse, buttons, dx, dy}; }
inline event_t Joy(int32_t buttons, int32_t dx, int32_t dy) { return {ev_joystick, buttons, dx, dy}; }

class Menu : public ::testing::Test {
 protected:
  // The globals are assigned after both init calls, so whatever those leave behind, each test
  // starts on the demo screen with no game running.
  void SetUp() override {
    C_ClearCommandsForTesting();
    M_InitMenus();
    M_Init();
    gamestate = gs_demoscreen;
    gameaction = ga_nothing;
    usergame = false;
    netgame = demoplayback = false;
    screenblocks = 10;
    screenSizeStep = 6;
    shademenubackground = 1;
    altHeld = false;
    ResetDevices();
  }
  void TearDown() override {
    M_ShutDownMenus();
    menuShown = false;
    msgBoxUp = 0;
    typingDescription = 0;
    capturingKey = false;
    gameaction = ga_nothing;
    usergame = false;
    gamestate = gs_none;
    sendsave = false;
    // wadloaded is set only once the WAD has opened, so W_ShutDown never runs without one. The
    // streams in the list belong to the fixture; they go after W_ShutDown, which must not be left
    // holding deleted streams, and before dir is destroyed.
    if (wadloaded) {
      W_ShutDown();
      for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    }
    C_ClearCommandsForTesting();
  }
  // The mouse and joystick waits behind us.
  void ResetDevices() {
    joyRepeatTime = mouseRepeatTime = -1000;
    mouseAccumX = mouseAccumY = mouseRefX = mouseRefY = 0;
  }
  bool Send(const event_t& ev) { return M_Responder(ev); }
  bool Press(int32_t key) { return M_Responder(Key(key)); }
  // Sets the page and row directly, without a key press. Only the page's address is kept, so the
  // page must outlive its use by the responder.
  void Open(menu_t& page, int16_t row = 0) {
    menuShown = true;
    currentPage = &page;
    currentRow = row;
  }
  // PLAYPAL is always added: one palette of 256 colours at 3 bytes each, 768 in all. A failed
  // ASSERT leaves only this helper; the test body goes on.
  void LoadWad(const std::vector<std::pair<std::string, std::string>>& lumps) {
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    for (const auto& [name, data] : lumps) w.lump(name, data);
    list.Add(w.save(dir, "menu.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    wadloaded = true;
  }

  // Members are destroyed in reverse order, so the directory outlives the list of streams opened
  // on its file.
  testsupport::TempDir dir;
  TKStringList list;
  bool wadloaded = false;
};

}  // namespace menutest
