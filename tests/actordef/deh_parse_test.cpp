/*
 * Feeds small patches to the parser and compares the tables and the printed warnings with what
 * each line should do. Within a test the tables keep the changes of earlier patches, so the order
 * of the Patch calls matters and the expected state numbers build on each other, starting from 137
 * built-in states. The parser stores some references to states that do not exist yet;
 * DEH_CheckTables, a separate step after parsing, replaces those that still lead nowhere.
 */
#include "deh_fixture.h"

#include "Base/d_pelkor_lists.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_base.h"
#include "actordef/info_common.h"
#include "actordef/sc_params.h"
#include "actordef/d_strings.h"
#include "play/p_actions.h"
#include "play/p_enemy.h"

namespace {

using DehParseTest = DehTest;

TEST_F(DehParseTest, ThingNumbering) {
  const int n = nummobjtypes;
  // Things count from 1 in a patch and from 0 in mobjinfo. Thing 0 has no entry, and n + 1 would
  // be one past the end.
  std::string w = Patch("Thing 0\nHit points = 5\nThing " + std::to_string(n + 1) + "\nHit points = 5\n");
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong think number = 0\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong think number = " + std::to_string(n + 1) + "\r\n"));
  EXPECT_EQ(nummobjtypes, n);

  w = Patch("Patch File for DeHackEd\nThing 1\nHit points = 250\nID # = 4001\n");
  // The title line belongs to no section and is passed over without a warning.
  EXPECT_EQ(w, "");
  EXPECT_EQ(mobjinfo[MT_PLAYER].spawnhealth, 250);
  EXPECT_EQ(mobjinfo[MT_PLAYER].hektednum, 4001);

  Patch("Thing 01\nHit points = 1\nThing 0x1\nHit points = 2\nNewThing \"Big Dog\" ignored\nSpeed = 9\nNewThing\n");
  // "01" and "0x1" are not read as the number 1: each becomes the name of a new type. With the
  // quoted name, whose trailing word is dropped, and the nameless NewThing, that makes four.
  ASSERT_EQ(nummobjtypes, n + 4);
  EXPECT_EQ(Info_GetMobjName(n), "01");
  EXPECT_EQ(mobjinfo[n].spawnhealth, 1);
  EXPECT_EQ(Info_GetMobjName(n + 1), "0X1");
  EXPECT_EQ(Info_GetMobjName(n + 2), "BIG DOG");
  EXPECT_EQ(mobjinfo[n + 2].speed, 9);
  EXPECT_EQ(Info_GetMobjName(n + 3), "");
}

TEST_F(DehParseTest, ThingKeys) {
  const std::string w = Patch(
      "Thing 11\n"
      "Initial frame = 5\nFirst moving frame = NewFrame 2\nInjury frame = S_PLAY\n"
      "Death frame = OriginalFrame 7\nExploding frame = -4\n"
      "Alert sound = dgsit\nPain sound = 3\nDeath sound = BRANDNEW\n"
      "Width = 1048576\nScale = 0.5\nGravity = 32768\nSprite DX = 300.0\nFriction = 1.5\n"
      "Renderstyle = Add\nGender = 2\nObituary = \"%o was bitten\"\n"
      "Missiletype = Player\nInheritsFrom = DOG\nDropItem = 5\n"
      "Name = Hound\nFloat speed = 7\n");
  const mobjinfo_t& t = mobjinfo[MT_DOGS];
  EXPECT_EQ(t.spawnstate, 5);
  EXPECT_EQ(t.seestate, 139);  // the base of the call is the table size, 137
  EXPECT_EQ(t.painstate, 0);                 // thing frame keys take no state names
  EXPECT_EQ(t.deathstate, 7);
  EXPECT_EQ(t.xdeathstate, 0);
  EXPECT_EQ(t.seesound, sfx_dgsit);
  EXPECT_EQ(t.painsound, 3);
  // An unknown sound name in a thing block registers a new sound, and the field gets its number. A
  // Sound block refuses to do this.
  EXPECT_EQ(S_GetSoundNameForNum(t.deathsound), "BRANDNEW");
  EXPECT_EQ(t.radius, 1048576);
  // 0.5 has a decimal point and is scaled to 32768, while the plain 1048576 of Width above is
  // stored unchanged.
  EXPECT_EQ(t.scale, 32768);
  EXPECT_EQ(t.gravity, 32768);
  // 300.0 has a point too, but is too large to be meant as a scaled value here, so it stays 300.
  EXPECT_EQ(t.spriteDX, 300);
  EXPECT_EQ(t.friction, 98304);
  EXPECT_EQ(t.renderstyle, mrs_add);
  EXPECT_EQ(t.gender, 2);
  // Upper-casing reaches quoted text as well, including the %o placeholder.
  EXPECT_EQ(t.obituary.str(), "%O WAS BITTEN");
  EXPECT_EQ(t.missiletype, MT_PLAYER);
  EXPECT_EQ(t.inheritsfrom, -1);  // naming itself
  EXPECT_EQ(t.dropitem, 5);
  EXPECT_EQ(Info_GetMobjName(MT_DOGS), "HOUND");
  EXPECT_EQ(t.floatspeed, 7);
  EXPECT_EQ(w, "");

  const std::string w2 = Patch("Thing 1\nRenderstyle = 7\nGender = 9\nBits2 = 5\nSpeed = 3\n");
  // The warnings print the index from 0, so Thing 1 appears as number 0.
  EXPECT_TRUE(Has(w2, "DEH_Parse(): Wrong renderstyle = 7 (Think number = 0).\r\n"));
  EXPECT_TRUE(Has(w2, "DEH_Parse(): Wrong gender = 9 (Think number = 0).\r\n"));
  EXPECT_TRUE(Has(w2, "DEH_Parse(): Unsupported Hekt field: \"BITS2\".\r\n"));
  // An unsupported field such as BITS2 warns but does not end the block, so the speed after it
  // still counts.
  EXPECT_EQ(mobjinfo[0].speed, 3);
}

TEST_F(DehParseTest, BitsInEveryForm) {
  struct row_t {
    const char* value;
    // Known flag names replace the old value. With no known name, or with -1, the old value stays,
    // while a plain 0 clears it. TRANSLUCENT alone leaves flags at 77 and sets bit 0 of flags_ex
    // instead.
    uint32_t before, after, flags_ex_bit0;
  } rows[] = {
      {"SOLID+SHOOTABLE|COUNTKILL", 0, (1u << 1) | (1u << 2) | (1u << 22), 0},
      {"MF_SOLID, MF_SHOOTABLE", 0, 6, 0},
      {"NOSUCHFLAG", 123, 123, 0},
      {"0", 123, 0, 0},
      {"-1", 123, 123, 0},
      {"12", 0, 12, 0},
      {"TRANSLUCENT", 77, 77, 1},
      {"SOLID TRANSLUCENT", 0, 2, 1},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.value);
    // Both words are set anew for each row, since the patch changes them and a row may depend on
    // the old value.
    mobjinfo[1].flags = r.before;
    mobjinfo[1].flags_ex = 0;
    Patch(std::string("Thing 2\nBits = ") + r.value + "\n");
    EXPECT_EQ(mobjinfo[1].flags, r.after);
    EXPECT_EQ(mobjinfo[1].flags_ex & 1u, r.flags_ex_bit0);
  }
  Patch("Thing 2\nFlags_ex = FLOATBOB+MF_EX_BOSS\nFlags2_ex = FRIEND\nFlags3_ex = NOFEAR\nFlags4_ex = FLY\n");
  // The prefixes MF_ and MF_EX_ are optional, and both spellings can stand in one value.
  EXPECT_EQ(mobjinfo[1].flags_ex, (1u << 6) | (1u << 18));
  EXPECT_EQ(mobjinfo[1].flags2_ex, 1u << 28);
  EXPECT_EQ(mobjinfo[1].flags3_ex, 1u << 14);
  EXPECT_EQ(mobjinfo[1].flags4_ex, 1u << 6);
}

TEST_F(DehParseTest, FrameNumberingAcrossCalls) {
  ASSERT_EQ(numstates, 137);
  Patch("Frame NewFrame 3\nDuration = 9\nFrame NewFrame 0\nDuration = 4\n");
  // NewFrame k means base + k, where the base is the table size when the call began. NewFrame 3 is
  // 137 + 3 = 140 and grows the table to 141; NewFrame 0 then falls on 137, inside the part
  // already added.
  ASSERT_EQ(numstates, 141);
  EXPECT_EQ(states[140].tics, 9);
  EXPECT_EQ(states[137].tics, 4);
  // The list of state names grows in step with the table, and states added by number get a name
  // made from it.
  EXPECT_EQ(statenames->Count(), 141);
  EXPECT_EQ(statenames->Get(140), "S_140");
  Patch("State New 0\nDuration = 11\n");
  // A new call takes a new base, 141, so New 0 is state 141 and not 137 again.
  EXPECT_EQ(numstates, 142);
  EXPECT_EQ(states[141].tics, 11);

  // SubmitNewFrames moves the base within a call.
  Patch("Frame NewFrame 0\nDuration = 1\nSubmitNewFrames\nFrame NewFrame 0\nDuration = 2\n");
  // The first NewFrame 0 is 142. SubmitNewFrames moves the base to 143, so the second one is a
  // state of its own.
  EXPECT_EQ(numstates, 144);
  EXPECT_EQ(states[142].tics, 1);
  EXPECT_EQ(states[143].tics, 2);

  Patch("Frame 5000\nDuration = 3\n");
  // A plain number past the end grows the table as well, up to and including that state: 0 to 5000
  // makes 5001.
  EXPECT_EQ(numstates, 5001);
  EXPECT_EQ(states[5000].tics, 3);
  EXPECT_EQ(statenames->Count(), 5001);

  Patch("Frame S_PLAY_RUN1\nDuration = 77\n");
  EXPECT_EQ(states[S_PLAY_RUN1].tics, 77);
}

TEST_F(DehParseTest, BadFrameNumbersAreRefused) {
  struct row_t {
    const char* header;
    const char* warning;
  } rows[] = {
      {"Frame", "DEH_Parse(): State number unspecified after FRAME keyword\r\n"},
      {"Frame -5", "DEH_Parse(): Wrong state number = -5\r\n"},
      {"Frame NEW", "DEH_Parse(): New state number unspecified after NEW keyword\r\n"},
      {"Frame NewFrame -1", "DEH_Parse(): Wrong new state number = -1\r\n"},
      {"Frame NewFrame X", "DEH_Parse(): Wrong new state number = X\r\n"},
      {"Frame S_NOSUCH", "DEH_Parse(): Wrong state number = S_NOSUCH\r\n"},
      {"Frame 2000000000", "DEH_Parse(): State number 2000000000 out of range"},
      {"Frame NewFrame 2000000000", "out of range"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.header);
    // The Duration line gives a refused header something to misapply, and the unchanged count
    // shows that no state was added for it.
    const std::string w = Patch(std::string(r.header) + "\nDuration = 5\n");
    EXPECT_TRUE(Has(w, r.warning)) << w;
    EXPECT_EQ(numstates, 137);
  }
  // One patch cannot grow the table without bound, block by block.
  const std::string w = Patch("Frame 60000\nDuration = 1\nFrame 130000\nDuration = 1\n");
  // The refused second header does not undo the first: the table keeps the size already reached.
  EXPECT_EQ(numstates, 60001);
  EXPECT_TRUE(Has(w, "out of range"));
}

TEST_F(DehParseTest, FrameKeys) {
  const std::string w = Patch(
      "Frame 10\n"
      "Sprite number = 7\nSprite subnumber = BRIGHT 2\nDuration = 6\nNext frame = S_PLAY\n"
      "Unknown 1 = 11\nUnknown 2 = 12\nFlags_ex = STATE_RANDOM_SELECT REDLIGHT\nOwner = DOG\nDuration 2 = 9\n"
      "Frame 11\nSprite number = ZZZZ\nSprite subnumber = 4\nNext frame = 3\nFlags_ex = 5\n"
      "Frame NewFrame 0\nNext frame = 1\n"
      "Frame NewFrame 1\nNext frame = NEW 0\n"
      "Frame 12\nNext frame = Original 4\n"
      "Frame 13\nNext frame = 99999999\n");
  const state_t& s = states[10];
  EXPECT_EQ(s.sprite, 7);
  // BRIGHT sets the bit 0x8000, which joins the number 2 to give 0x8002.
  EXPECT_EQ(s.frame, 0x8002);
  EXPECT_EQ(s.tics, 6);
  EXPECT_EQ(s.nextstate, S_PLAY);
  EXPECT_EQ(s.misc1, 11);
  EXPECT_EQ(s.misc2, 12);
  EXPECT_EQ(s.flags_ex, (1u << 6) | (1u << 2));
  // The list of owners is a pointer that may be null, so this must hold before the next line
  // follows it.
  ASSERT_NE(s.owners, nullptr);
  EXPECT_GE(s.owners->IndexOf(MT_DOGS), 0);
  EXPECT_EQ(s.tics2, 9);
  // An unknown sprite name is added as a new sprite here, whereas a Sprite block just warns about
  // it.
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[states[11].sprite]), "ZZZZ");
  EXPECT_EQ(states[11].frame, 4);
  EXPECT_EQ(states[11].nextstate, 3);
  EXPECT_EQ(states[11].flags_ex, 5u);
  EXPECT_EQ(states[137].nextstate, 138);  // a bare number in a new-state block is relative
  // NEW 0 counts from the base, 137 + 0, and so links the second new state back to the first.
  EXPECT_EQ(states[138].nextstate, 137);
  // Original takes the number as it stands, without adding the base.
  EXPECT_EQ(states[12].nextstate, 4);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong next state 99999999 (State number = 13)\r\n"));
  EXPECT_NE(states[13].nextstate, 99999999);
}

TEST_F(DehParseTest, CodePointersInEveryForm) {
  std::string w = Patch(
      "Frame 20\nCodep Frame = A_Jump(128, 2)\n"
      "Frame 21\nCodep Frame = jump(128,2\n"
      "Frame 22\nCodep Frame = 17\n"
      "Frame 23\nCodep Frame = 9999\n"
      "Frame 24\nCodep Frame = A_NoSuchThing\n"
      "Frame 25\nCodep Frame = NULL\n");
  EXPECT_EQ(states[20].action.acp1, A_Jump);
  ASSERT_NE(states[20].params, nullptr);
  EXPECT_EQ(states[20].params->Text, "(128, 2)");
  EXPECT_EQ(states[20].params->Count, 2);
  EXPECT_EQ(states[21].action.acp1, A_Jump);
  ASSERT_NE(states[21].params, nullptr);
  // With both brackets the text keeps them, as in "(128, 2)" above. Without the closing one it is
  // just what follows the opening one.
  EXPECT_EQ(states[21].params->Text, "128,2");
  // In a Frame block a bare number is an index into the table of actions, and 17 is Chase.
  EXPECT_EQ(states[22].action.acp1, A_Chase);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong action number = 9999 in state 23 (Must be in [0..354])\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): Unknown action function = \"A_NOSUCHTHING\" in state 24\r\n"));
  // NULL is a known action, entry 0, so it clears the routine.
  EXPECT_EQ(states[25].action.acp1, nullptr);

  // Every patch line is read in upper case, a quoted parameter too: an
  // actor definition's message reaches its action in capitals.
  Patch("Frame 26\nCodep Frame = A_PlayerMessage(\"Keep out\", left)\n");
  ASSERT_NE(states[26].params, nullptr);
  EXPECT_EQ(states[26].params->GetString(0), "KEEP OUT");
  // A word without quotes can be read as a string parameter too.
  EXPECT_EQ(states[26].params->GetString(1), "LEFT");

  // A new action without a parameter text drops the old action's list; the
  // same action keeps it.
  Patch("Frame 20\nCodep Frame = Jump\nFrame 21\nCodep Frame = A_Chase\n");
  ASSERT_NE(states[20].params, nullptr);
  EXPECT_EQ(states[21].params, nullptr);
  EXPECT_EQ(states[21].action.acp1, A_Chase);

  // The classic copy: from the state as it was before the patch.
  states[30].action.acp1 = A_Look;
  states[31].action.acp1 = A_Scream;
  // The state owns its parameter list, so the test hands this one over and does not delete it.
  states[31].params = new TCustomParamList("1");
  // In a Pointer block the number after Codep Frame names a state to copy from, not an action as
  // in a Frame block. Frame 30 is changed between the two copies, so the second one shows whether
  // the source is the old or the new routine.
  w = Patch("Pointer 5 (Frame 31)\n\nCodep Frame = 30\nFrame 30\nCodep Frame = A_Fall\n"
            "Pointer 6 (Frame 32)\nCodep Frame = 30\n");
  EXPECT_EQ(states[31].action.acp1, A_Look);
  EXPECT_EQ(states[31].params, nullptr);
  EXPECT_EQ(states[32].action.acp1, A_Look);  // the snapshot, not A_Fall
  EXPECT_EQ(states[30].action.acp1, A_Fall);

  w = Patch("Pointer 1 (Frame 40)\nThing 1\nSpeed = 4\n"
            "Pointer 2 (Frame 41)\nCodep Frame = 500\n"
            "Pointer 3 (Frame 99999)\nCodep Frame = 1\n");
  EXPECT_EQ(mobjinfo[0].speed, 4);  // re-dispatched as a header
  // 500 is past the 137 states, so there is nothing to copy from.
  EXPECT_TRUE(Has(w, "DEH_Parse(): Invalid state number \"500\" while parsing CODEP FRAME\r\n"));
  EXPECT_TRUE(Has(w, "99999"));

  // These states are emptied first, so a null action afterwards means that the line was refused,
  // and a parameter list must come from the patch. The list belongs to the state and is deleted
  // before its pointer is cleared.
  for (int i = 50; i <= 54; i++) {
    states[i].action.acp1 = nullptr;
    delete states[i].params;
    states[i].params = nullptr;
  }
  w = Patch("[CODEPTR]\nFrame 50 = Chase\nFrame 51 = 16\nFrame 52 = A_Jump(64, 1)\n"
            "Frame 53 = NoSuch(1)\nFrame 54 = 9999\nFrame 99999 = Chase\nBad line\n");
  EXPECT_EQ(states[50].action.acp1, A_Chase);
  // Here a bare number is an action number again, and 16 is Look.
  EXPECT_EQ(states[51].action.acp1, A_Look);
  EXPECT_EQ(states[52].action.acp1, A_Jump);
  ASSERT_NE(states[52].params, nullptr);
  EXPECT_EQ(states[52].params->Text, "(64, 1)");
  EXPECT_EQ(states[53].action.acp1, nullptr);
  // The parameters are stored even though the action name is unknown.
  ASSERT_NE(states[53].params, nullptr);
  EXPECT_EQ(states[54].action.acp1, nullptr);
  // Naming frame 99999 in [CODEPTR] or in a Pointer header does not grow the table, unlike a Frame
  // header.
  EXPECT_EQ(numstates, 137);
}

TEST_F(DehParseTest, TextsAndStrings) {
  const std::string savedquit = QUITMSG, savedmap = mapnames[0], savedgot = GOTARMOR;
  mapnames[0] = "LEVEL - ONE";
  // The two numbers are the lengths of the old and the new text, which follow each other without a
  // gap: "level one:" has 10 characters and SECOND has 6. The old text is matched by its letters,
  // so the colon and the dash do not matter.
  std::string w = Patch("Text 10 6\nlevel one:SECOND\nText 5 3\nLEVELxyz\n");
  EXPECT_EQ(mapnames[0], "SECOND");
  EXPECT_TRUE(Has(w, "DEH_Parse(): Can not find setable text \"LEVEL\" - should be changed to \"XYZ\"\r\n"));

  // A sprite renamed through a classic text block.
  w = Patch("Text 4 4\nDOGSHUND\n");
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_DOGS]), "HUND");
  // Multi-line texts count the line break.
  GOTARMOR = "Got it";
  Patch("TEXT 6 6\nGot itA\nB  C\n");
  // "A", the break, "B", two blanks and "C" make 6: the break counts as one character in the
  // patch, although it is stored as two.
  EXPECT_EQ(GOTARMOR, "A\r\nB  C");

  w = Patch("[STRINGS]\nQUITMSG = ARE YOU SURE?\\nPRESS Y\nHUSTR_E1M1 = FIRST \\\n  PART\nNOSUCH = 1\n"
            "GOTARMOR = LINE\\\n");
  EXPECT_EQ(QUITMSG, "ARE YOU SURE?\r\nPRESS Y");
  // A backslash at the end of a line continues the text on the next one: a line break goes in and
  // the leading blanks of the continuation are dropped.
  EXPECT_EQ(mapnames[0], "FIRST \r\nPART");
  // With nothing after the backslash, no break is added.
  EXPECT_EQ(GOTARMOR, "LINE");
  // The unknown name NOSUCH is passed over without a warning.
  EXPECT_EQ(w, "");
  QUITMSG = savedquit;
  mapnames[0] = savedmap;
  GOTARMOR = savedgot;
}

TEST_F(DehParseTest, WeaponsAmmoSoundsSettings) {
  std::string w = Patch(
      "Weapon 2\nAmmo type = 3\nDeselect frame = 10\nSelect frame = 11\nBobbing frame = 12\n"
      "Shooting frame = 13\nFiring frame = 14\nHold shooting frame = 15\n"
      "Weapon wp_boomerang\nAmmo type = am_misl\n"
      "Weapon Flamegun\nAmmo type = noammo\nShooting frame = NewFrame 1\n"
      "Weapon 13\n"
      "Weapon Fist\nAmmo type = 9\nAmmo type = plasma\nSelect frame = -1\n"
      "Ammo 3\nMax ammo = 400\nPer ammo = 40\nAmmo 9\n"
      "Misc\nMax Health = 150\nIDKFA Armor Class = 3\nInitial bullets = x\n");
  // Weapons count from 0 in a patch, unlike things, so Weapon 2 is entry 2.
  const weaponinfo_t& a = weaponinfo[2];
  EXPECT_EQ(a.ammo, 3);
  // Deselect frame goes to upstate and Select frame to downstate, the reverse of what the field
  // names suggest.
  EXPECT_EQ(a.upstate, 10);
  EXPECT_EQ(a.downstate, 11);
  EXPECT_EQ(a.readystate, 12);
  EXPECT_EQ(a.atkstate, 13);
  EXPECT_EQ(a.flashstate, 14);
  EXPECT_EQ(a.holdatkstate, 15);
  EXPECT_EQ(weaponinfo[wp_boomerang].ammo, am_misl);
  EXPECT_EQ(weaponinfo[wp_flamegun].ammo, am_noammo);
  // 137 + 1 = 138 is stored although that state does not exist yet; the parser leaves such
  // references to the final check.
  EXPECT_EQ(weaponinfo[wp_flamegun].atkstate, 138);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong weapon number = 13\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): After AMMO TYPE keyword found invalid ammo 9 (Weapon number = 0)\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): After AMMO TYPE keyword found invalid ammo PLASMA (Weapon number = 0)\r\n"));
  EXPECT_EQ(weaponinfo[wp_fist].ammo, am_noammo);
  // The negative frame number ends up as 0.
  EXPECT_EQ(weaponinfo[wp_fist].downstate, 0);
  EXPECT_EQ(maxammo[3], 400);
  EXPECT_EQ(clipammo[3], 40);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong ammo number = 9\r\n"));
  EXPECT_EQ(miscsettings[ms_maxhealth], 150);
  EXPECT_EQ(miscsettings[ms_keyscheatarmorclass], 3);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong misc value X, field = INITIAL BULLETS\r\n"));

  // The key in [SOUNDS] may be the sound's present name with DS in front, or its number, so the
  // name is read from the table to build the patch.
  const std::string slop = S_sfx[sfx_slop].name;
  w = Patch("Sound 5\nValue = 40\nZero/One = 1\nName = OUCH\nSound 99999\nSound dgact\nValue = 9\n"
            "[SOUNDS]\nDS" + slop + " = SPLAT\n3 = SWITCH\n"
            "[MUSIC]\n1 = NEWTUNE extra\n"
            "[PARS]\npar 1 2 90\npar 4 1 5\npar 3 9\nPAR 3 9 300\n");
  EXPECT_EQ(S_sfx[5].priority, 40);
  EXPECT_EQ(S_sfx[5].singular, 1);
  EXPECT_EQ(S_sfx[5].name, "OUCH");
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong sound number = 99999\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): New sounds can only specified in things definition!\r\n"));
  EXPECT_EQ(S_sfx[sfx_dgact].priority, 9);
  EXPECT_EQ(S_sfx[sfx_slop].name, "SPLAT");
  EXPECT_EQ(S_sfx[3].name, "SWITCH");
  // Just the first word after the equals sign is the name.
  EXPECT_EQ(S_music[1].name, "NEWTUNE");
  // Episode and map count from 1 in a par line and from 0 in the table, so "par 1 2 90" sets
  // pars[0][1].
  EXPECT_EQ(pars[0][1], 90);
  // The par line without a time is skipped and does not end the section.
  EXPECT_EQ(pars[2][8], 300);
}

TEST_F(DehParseTest, SpriteBlock) {
  std::string w = Patch("Sprite\nDOGS = HOND\n6 = POLX\nROLE = ROL\nTFOG = FOGX\n");
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_DOGS]), "HOND");
  // The key can also be a sprite's number.
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_POL5]), "POLX");
  EXPECT_TRUE(Has(w, "DEH_Parse(): Sprite name with 3 characters = ROL\r\n"));
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_TFOG]), "TFOG");  // the block ended
  // The built-in name still finds the entry after it was renamed.
  w = Patch("Sprite\nDOGS = DOG2\nNOPE = ABCD\nSP01 = SPX1\n");
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_DOGS]), "DOG2");
  // An unknown sprite does not end the block, so the SP01 line after it still works, unlike the
  // new name of the wrong length above.
  EXPECT_TRUE(Has(w, "DEH_Parse(): Can not find sprite = NOPE\r\n"));
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_SP00 + 1]), "SPX1");
}

TEST_F(DehParseTest, UnknownKeysEndTheBlock) {
  const std::string w = Patch(
      "Thing 1\nSpeed = 5\nFoo = 1\nHit points = 7\nFrame 3 \nDuration = 8\n"
      "Frame 4\nBogus = 1\nDuration = 9\n"
      "Misc\nNope = 1\nMax armor = 1\n"
      "Cheat 0\nChange music = idmus\n"
      "Thing 2 = 5\nSpeed = 6\n");
  EXPECT_EQ(mobjinfo[0].speed, 5);
  // After the unknown key Foo, lines are skipped up to the next header, so the hit points are lost
  // while Frame 3 is read again.
  EXPECT_NE(mobjinfo[0].spawnhealth, 7);
  EXPECT_EQ(states[3].tics, 8);
  EXPECT_NE(states[4].tics, 9);
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong think field = FOO (Think number = 0)\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong state field = BOGUS (State number = 4)\r\n"));
  EXPECT_TRUE(Has(w, "DEH_Parse(): Wrong misc field = NOPE\r\n"));
  EXPECT_NE(miscsettings[ms_maxarmor], 1);
  // A stray key line whose first word is a section word opens that section.
  EXPECT_EQ(mobjinfo[1].speed, 6);
}

TEST_F(DehParseTest, FinalCheckMakesReferencesSafe) {
  Patch("Frame NewFrame 5\nDuration = 1\n"
        "Thing 1\nInitial frame = NewFrame 9\nAlert sound = 2\n"
        "Weapon 1\nBobbing frame = NewFrame 20\n");
  // These values are written straight into the tables to test the check by itself, without the
  // parser's own refusals in the way.
  mobjinfo[2].dropitem = 9999;
  mobjinfo[2].seesound = -7;
  states[5].sprite = 5000;
  weaponinfo[3].ammo = 200;
  capture.take();
  DEH_CheckTables();
  const std::string w = capture.take();
  // The patch made state 137 + 5 = 142 the last one. The thing asked for 137 + 9 = 146 and the
  // weapon for 137 + 20 = 157, both past the end, so both fall back to state 0.
  EXPECT_EQ(mobjinfo[0].spawnstate, 0);
  EXPECT_EQ(weaponinfo[1].readystate, 0);
  // The fallback depends on the field: -1 means no item, while sounds, sprites and states use 0
  // and weapons use am_noammo.
  EXPECT_EQ(mobjinfo[2].dropitem, -1);
  EXPECT_EQ(mobjinfo[2].seesound, 0);
  EXPECT_EQ(states[5].sprite, 0);
  EXPECT_EQ(weaponinfo[3].ammo, am_noammo);
  EXPECT_TRUE(Has(w, "DEH_CheckTables(): Type 0 names state 146 outside the table, using 0\r\n")) << w;
  EXPECT_TRUE(Has(w, "DEH_CheckTables(): Weapon 1 names state 157 outside the table, using 0\r\n"));
  // A second pass finds nothing more.
  DEH_CheckTables();
  // Silence proves that the replacement values themselves pass the check.
  EXPECT_EQ(capture.take(), "");
}

// The check follows the next-state links from the frames that weapons and things name, and judges
// each action by who reaches it. The weapon walks 142, 140, 141 and back to 140, and the thing
// stays on 150, so the walk also has to end on a loop.
TEST_F(DehParseTest, ActionsOfTheOtherKindAreRemoved) {
  // States 140.. for a weapon, 150.. for a map-object type.
  Patch("Frame 140\nNext frame = 141\nCodep Frame = A_WeaponReady\n"
        "Frame 141\nNext frame = 140\nCodep Frame = A_Chase(1)\n"
        "Frame 142\nCodep Frame = A_RandomJump\nNext frame = 140\n"
        "Frame 150\nNext frame = 150\nCodep Frame = A_FireShockGun\n"
        "Frame 151\nCodep Frame = A_WeaponReady\n"
        "Weapon 1\nBobbing frame = 142\nThing 1\nInitial frame = 150\n");
  capture.take();
  DEH_CheckTables();
  const std::string w = capture.take();
  EXPECT_EQ(states[140].action.acp1, A_WeaponReady);
  EXPECT_EQ(states[141].action.acp1, nullptr);
  // The parameters go together with the removed action.
  EXPECT_EQ(states[141].params, nullptr);
  // A routine whose context is ac_any may run on either side and stays.
  EXPECT_EQ(states[142].action.acp1, A_RandomJump);
  EXPECT_EQ(states[150].action.acp1, nullptr);
  EXPECT_EQ(states[151].action.acp1, A_WeaponReady);  // reached from nothing: left alone
  EXPECT_TRUE(Has(w, "DEH_CheckTables(): Action A_CHASE can not run in weapon state 141, removed\r\n")) << w;
  EXPECT_TRUE(Has(w, "DEH_CheckTables(): Action A_FIRESHOCKGUN can not run in map object state 150, removed\r\n"));
}

TEST_F(DehParseTest, PatchWithoutSectionsChangesNothing) {
  const int32_t tics = states[5].tics;
  // Without a header there is no block that the Duration line could belong to, so it is dropped
  // silently.
  EXPECT_EQ(Patch("Hekt version = 21\nPatch format = 6\n\nJust some words\nDuration = 5\n"), "");
  EXPECT_EQ(states[5].tics, tics);
  EXPECT_EQ(numstates, 137);
}

}  // namespace
