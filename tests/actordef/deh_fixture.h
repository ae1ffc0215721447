// Set-up of the patch tests: fresh info tables and state names, the
// DeHackEd tables, and the play and game tables that patches change saved
// and restored around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "game/g_game.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "resources/sounds.h"
#include "support/capture.h"

// TearDown undoes what a patch writes to the saved tables. Texts such as QUITMSG and mapnames are
// not among them, so a test that changes one has to save it itself.
class DehTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Info_ShutDown();
    I_InitInfo(true);
    SC_ShutDownStateNames();
    SC_InitStateNames();
    DEH_Init();
    // These tables are copied as raw bytes, which needs plain data. The names of sounds and music
    // are strings and are copied one by one further down.
    std::memcpy(savedweapons, weaponinfo, sizeof(weaponinfo));
    std::memcpy(savedmax, maxammo, sizeof(maxammo));
    std::memcpy(savedclip, clipammo, sizeof(clipammo));
    std::memcpy(savedmisc, miscsettings, sizeof(miscsettings));
    std::memcpy(savedpars, pars, sizeof(pars));
    savednumsfx = numsfx;
    for (int i = 0; i < HK_NUMSFX; i++) savedsfx[i] = S_sfx[i].name;
    for (int i = 0; i < NUMMUSIC_BUILTIN; i++) savedmusic[i] = S_music[i].name;
    // Drops what the set-up printed.
    capture.take();
  }
  void TearDown() override {
    std::memcpy(weaponinfo, savedweapons, sizeof(weaponinfo));
    std::memcpy(maxammo, savedmax, sizeof(maxammo));
    std::memcpy(clipammo, savedclip, sizeof(clipammo));
    std::memcpy(miscsettings, savedmisc, sizeof(miscsettings));
    std::memcpy(pars, savedpars, sizeof(pars));
    for (int i = 0; i < HK_NUMSFX; i++) S_sfx[i].name = savedsfx[i];
    for (int i = 0; i < NUMMUSIC_BUILTIN; i++) S_music[i].name = savedmusic[i];
    // A patch can add sounds. The added entries are cleared while numsfx still holds the grown
    // count, which bounds the loop; resetting it first would leave them in place.
    for (int i = savednumsfx; i < numsfx; i++) S_sfx[i] = sfxinfo_t();
    numsfx = savednumsfx;
    SC_ShutDownStateNames();
    Info_ShutDown();
  }
  // Parses the patch and gives what it printed.
  std::string Patch(const std::string& text) {
    // Older output is thrown away, so the result holds the messages of this patch alone, and an
    // empty result means it parsed without a warning.
    capture.take();
    DEH_ParseText(text);
    return capture.take();
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  PrintCapture capture;
  weaponinfo_t savedweapons[NUMWEAPONS];
  int32_t savedmax[NUMAMMO], savedclip[NUMAMMO], savedmisc[NUMMISCSETTINGS];
  int32_t savedpars[NUMPAREPISODES][NUMPARMAPS];
  int32_t savednumsfx = 0;
  std::string savedsfx[HK_NUMSFX], savedmusic[NUMMUSIC_BUILTIN];
};
