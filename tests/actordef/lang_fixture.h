// Set-up of the actor definition language tests: fresh info tables, state
// names, the DeHackEd tables and the sound aliases; the play, game and sound
// tables that patches change saved and restored; the patch texts that
// definitions submit collected on their way to the parser.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_actordef.h"
#include "actordef/sc_actordef_lang.h"
#include "actordef/sc_sndinfo.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "game/g_game.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "actordef/psi_scriptsources.h"
#include "resources/sounds.h"
#include "support/capture.h"

// Definitions with something of every kind, for the mutation tests.
inline const char* const kDefinitionSeeds[] = {
    "ACTOR Hound : Dog 3100\n{\n  Health 150\n  Radius 20\n  MONSTER +FLOORCLIP -SOLID CANPASS\n"
    "  Scale 0.5 Obituary \"%o was bitten\"\n  States\n  {\n  Spawn:\n    DOGS AB 10 A_Look\n    Loop\n"
    "  See:\n    DOGS CDEF 3 A_Chase\n    Goto See+2\n  Pain:\n    DOGS I 2 BRIGHT A_Jump(128, \"See\")\n"
    "    Goto Spawn\n  Death:\n    Tail: DOGS L RANDOMSELECT(2, 6) A_Fall\n    DOGS M -1\n    Goto Tail\n"
    "  }\n}\n",
    "WEAPON WP_PISTOL\n{\n  Ammo AM_BULLET\n  States\n  {\n  Ready:\n    DOGS A 1\n    Loop\n"
    "  Attack:\n    DOGS B 4\n    Fire: DOGS C 4 A_ReFire\n    Goto Ready\n  Flash:\n    DOGS D 3 BRIGHT\n"
    "    Goto Fire\n  }\n}\n",
    "THINKER Timer 7001\nSCRIPT MyScript\nREPEAT 3 TIMES\nINTERVAL 35\n"
    "SCRIPT Inline\nbegin\nend;\nENDSCRIPT\nACTORALIAS Dog Hound \"Big Hound\"\n"
    "GLOBAL EXTERNAL SCRIPT Ext ext.phs\nCOMPILED SCRIPT C c.phout\nDEH_PARSE nosuch.deh\n",
    "ACTOR Ball replaces Dog\n{\n  PROJECTILE\n  Speed 20\n  RenderStyle Add\n  Alpha 0.75\n"
    "  States\n  {\n  Spawn:\n    PUFF A 2 BRIGHT\n    PUFF B RANDOMRANGE(1, 4) BRIGHT\n    Wait\n"
    "  Death:\n    PUFF CD 3\n    Stop\n  }\n}\nACTOR Next\nHealth 1\n",
};

class LangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Info_ShutDown();
    I_InitInfo(true);
    SC_ShutDownStateNames();
    SC_InitStateNames();
    SC_Init();
    DEH_Init();
    std::memcpy(savedweapons, weaponinfo, sizeof(weaponinfo));
    std::memcpy(savedmax, maxammo, sizeof(maxammo));
    std::memcpy(savedclip, clipammo, sizeof(clipammo));
    std::memcpy(savedmisc, miscsettings, sizeof(miscsettings));
    std::memcpy(savedpars, pars, sizeof(pars));
    savednumsfx = numsfx;
    for (int i = 0; i < HK_NUMSFX; i++) savedsfx[i] = S_sfx[i].name;
    for (int i = 0; i < NUMMUSIC_BUILTIN; i++) savedmusic[i] = S_music[i].name;
    PS_ClearPendingScripts();
    patches.clear();
    SC_SetPatchSink([this](const std::string& p) {
      patches.push_back(p);
      if (parse) DEH_ParseText(p);
    });
    capture.take();
  }
  void TearDown() override {
    SC_SetPatchSink(nullptr);
    S_SoundAliasResolver = S_NameIsOwnAlias;
    std::memcpy(weaponinfo, savedweapons, sizeof(weaponinfo));
    std::memcpy(maxammo, savedmax, sizeof(maxammo));
    std::memcpy(clipammo, savedclip, sizeof(clipammo));
    std::memcpy(miscsettings, savedmisc, sizeof(miscsettings));
    std::memcpy(pars, savedpars, sizeof(pars));
    for (int i = 0; i < HK_NUMSFX; i++) S_sfx[i].name = savedsfx[i];
    for (int i = 0; i < NUMMUSIC_BUILTIN; i++) S_music[i].name = savedmusic[i];
    for (int i = savednumsfx; i < numsfx; i++) S_sfx[i] = sfxinfo_t();
    numsfx = savednumsfx;
    PS_ClearPendingScripts();
    SC_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
  }

  // Reads the text (without the parser unless `parse` is set) and gives
  // what it printed.
  std::string Read(const std::string& text) {
    capture.take();
    patches.clear();
    SC_ActordefToDEH(text);
    return capture.take();
  }
  // The value of the first line of the patch that starts with the key.
  static std::string Key(const std::string& patch, const std::string& key) {
    TKStringList l;
    l.SetTextStr(patch);
    for (int32_t i = 0; i < l.Count(); i++)
      if (l.Strings(i).rfind(key, 0) == 0) return l.Strings(i).substr(key.size());
    return "<none>";
  }
  // The lines of frame n of the patch, from "Frame NewFrame n" to the
  // empty line after it.
  static std::string Frame(const std::string& patch, int n) {
    const std::string head = "Frame NewFrame " + std::to_string(n) + "\r\n";
    const size_t p = patch.find(head);
    if (p == std::string::npos) return "<none>";
    const size_t e = patch.find("\r\n\r\n", p);
    return patch.substr(p + head.size(), e == std::string::npos ? std::string::npos : e - p - head.size() + 2);
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  PrintCapture capture;
  std::vector<std::string> patches;
  bool parse = false;

 private:
  weaponinfo_t savedweapons[NUMWEAPONS];
  int32_t savedmax[NUMAMMO], savedclip[NUMAMMO];
  int32_t savedmisc[NUMMISCSETTINGS];
  int32_t savedpars[NUMPAREPISODES][NUMPARMAPS];
  int32_t savednumsfx = 0;
  std::string savedsfx[HK_NUMSFX];
  std::string savedmusic[NUMMUSIC_BUILTIN];
};
