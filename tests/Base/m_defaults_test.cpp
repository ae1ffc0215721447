/*
 * Exercises the settings table, the ini file behind it and the console commands that show and
 * change settings. The fixture points basedefault at a file in a temporary folder, so loads and
 * saves go there. Values travel from text through M_LoadDefaults into global variables and back to
 * text through M_SaveDefaults, while C_ExecuteCmd reads and changes the same globals. Those
 * globals outlive a test, so a test has to load, or set them itself, before it relies on a value.
 */
#include <gtest/gtest.h>

#include <set>

#include "Base/c_cmds.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "game/g_game.h"
#include "Base/d_pelkor_helpers.h"
#include "game/m_menu.h"
#include "platform/i_midi.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

class Defaults : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees an ini file left by
  // another.
  TempDir dir;
  void SetUp() override {
    M_ResetArgvForTesting();
    myargv[0] = "ZORV3D";
    myargc = 1;
    // Clearing comes before M_Init; the other way round would wipe commands that M_Init registers.
    C_ClearCommandsForTesting();
    M_Init();
    netgame = false;
    firstrun = true;
    basedefault = dir.file("Zorv3D.ini");
  }
  void TearDown() override {
    M_ResetArgvForTesting();
    C_ClearCommandsForTesting();
    netgame = false;
    // With an empty defaultfile M_SaveDefaults writes nothing, so a later save can't go to this
    // test's folder after it is gone.
    defaultfile.clear();
    basedefault = "Zorv3D.ini";
  }
  // Writes to the very file that basedefault names, so M_LoadDefaults finds it without a
  // command-line switch. A test may call this repeatedly; each load starts again from the
  // defaults.
  void Load(const std::string& body) {
    dir.write("Zorv3D.ini", body);
    M_LoadDefaults();
  }
};

// The table mixes setting rows with tGroup rows, which are the section headings of the ini file:
// 224 settings and 19 headings make the 243 rows. Adding a row means changing these counts.
TEST_F(Defaults, TableShape) {
  int variables = 0;
  std::set<std::string> names;
  std::vector<std::string> sections;
  for (int i = 0; i < NUMDEFAULTS; i++) {
    const default_t& d = defaults[i];
    // insert reports false for a name already in the set, so this catches duplicates, also between
    // a heading and a setting.
    EXPECT_TRUE(names.insert(d.name).second) << d.name;
    if (d.kind == tGroup) {
      sections.push_back(d.name);
      continue;
    }
    variables++;
    EXPECT_EQ(LowerCaseText(d.name), d.name);
    EXPECT_NE(d.location, nullptr);
    // The field is a set of bits, masked with DFS_CONSOLE in the last test; 2 without 1 is not a
    // legal combination.
    EXPECT_TRUE(d.setable == 0 || d.setable == 1 || d.setable == 3) << d.name;
  }
  EXPECT_EQ(NUMDEFAULTS, 243);
  EXPECT_EQ(variables, 224);
  EXPECT_EQ(sections, (std::vector<std::string>{"Display", "OpenGL", "Voxels", "Automap", "Textures",
                                                "Compatibility", "UserInterface", "Controls", "Keyboard",
                                                "Mouse", "Joystick", "Sound", "Console", "Chat strings",
                                                "Randomizer", "Advanced", "Paths", "Files", "Network"}));
  // A heading must come first, or the settings ahead of it would belong to no section.
  EXPECT_EQ(defaults[0].kind, tGroup);
}

// Versions 1.10 to 2.07 are read. A file with an older, newer or missing version is ignored as a
// whole, so screenblocks stays at its default of 10 and firstrun stays true.
TEST_F(Defaults, VersionsAcceptedAndIgnored) {
  struct { const char* header; bool accepted; } cases[] = {
      {"[Zorv3D ver 2.06]", true}, {"[Zorv3D ver 1.10]", true}, {"[Zorv3D ver 2.07]", true},
      {"[Zorv3D ver 1.09]", false}, {"[Zorv3D ver 2.08]", false}, {"[Zorv3D]", false},
  };
  for (auto& c : cases) {
    // Set again for each case, because an accepted file leaves it false and a rejected one is
    // expected to leave it true.
    firstrun = true;
    Load(std::string(c.header) + "\r\nscreenblocks=7\r\n");
    EXPECT_EQ(screenblocks, c.accepted ? 7 : 10) << c.header;
    EXPECT_EQ(firstrun, !c.accepted) << c.header;
  }
  // One line only, or no file: defaults stay, first run.
  Load("[Zorv3D ver 2.06]");
  EXPECT_TRUE(firstrun);
  std::remove(dir.file("Zorv3D.ini").c_str());
  M_LoadDefaults();
  EXPECT_TRUE(firstrun);
  // First run: the W, A, S, D layout.
  EXPECT_EQ(key_up, 'w');
  EXPECT_EQ(key_jump, 'e');
}

// Feeds one file with many spellings of values. Lines without an equals sign, section headings and
// unknown names must be passed over without spoiling the settings around them.
TEST_F(Defaults, ValueFormsByKind) {
  Load("[Zorv3D ver 2.06]\r\n"
       "key_fire='f'\r\n"
       "key_use=f\r\n"
       "key_jump='5'\r\n"
       "key_crouch=5\r\n"
       "key_strafe=\"g\"\r\n"
       "key_speed=0x20\r\n"
       "key_left=$10\r\n"
       "key_right=12a\r\n"
       "drawfps=yes\r\n"
       "DrawCrossHair=0\r\n"
       "usegamma=3\r\n"
       "usegamma=4\r\n"
       "chatmacro0= spaced out \r\n"
       "wads_autoload=" + std::string(300, 'w') + "\r\n"
       "not a setting line\r\n"
       "[Display]\r\n"
       "nosuchvariable=5\r\n");
  EXPECT_FALSE(firstrun);
  EXPECT_EQ(key_fire, 102);
  EXPECT_EQ(key_use, 102);
  // The quotes are dropped and a digit is read as a number, so '5' gives 5 and not the character
  // code 53. A lone letter, quoted or not, gives its code: f is 102.
  EXPECT_EQ(key_jump, 5);
  EXPECT_EQ(key_crouch, 5);
  EXPECT_EQ(key_strafe, 103);
  EXPECT_EQ(key_speed, 32);
  EXPECT_EQ(key_left, 16);
  // 12a is neither a number nor a single character, so it becomes 0; the leading 12 is not used.
  EXPECT_EQ(key_right, 0);
  // In the file a boolean is a number: yes does not switch it on, but 1 does in the second load
  // below. The console is more generous and takes words such as on and no.
  EXPECT_FALSE(drawfps);
  EXPECT_FALSE(drawcrosshair);
  EXPECT_EQ(usegamma, 3);  // the first line of a key wins
  EXPECT_EQ(chatmacro0, " spaced out ");
  // A string[255] setting is cut to its first 255 characters; 300 were given.
  EXPECT_EQ(wads_autoload, std::string(255, 'w'));
  Load("[Zorv3D ver 2.06]\r\ndrawfps=1\r\n");
  EXPECT_TRUE(drawfps);
  EXPECT_EQ(key_fire, 157);  // every variable starts from its default
}

TEST_F(Defaults, SaveWritesHeaderSectionsAndReadsBack) {
  M_LoadDefaults();
  screenblocks = 8;
  chatmacro3 = "Over here";
  drawfps = true;
  M_SaveDefaults();
  std::string body = testsupport::ReadFileBytes(dir.file("Zorv3D.ini"));
  // rfind with position 0 can match only at the very start, so a result of 0 means the file begins
  // with this text.
  EXPECT_EQ(body.rfind("[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nsoft_screenwidth=-1\r\n", 0), 0u);
  // The line break before the name ties the match to the start of a line, so a longer name with
  // the same ending can't satisfy it.
  EXPECT_NE(body.find("\r\nscreenblocks=8\r\n"), std::string::npos);
  EXPECT_NE(body.find("\r\ndrawfps=1\r\n"), std::string::npos);
  EXPECT_NE(body.find("\r\n\r\n[Chat strings]\r\nchatmacro0=No\r\n"), std::string::npos);
  EXPECT_NE(body.find("\r\n[Files]\r\nwads_autoload=\r\npaks_autoload=\r\nzorv_zvd_file=\r\n"), std::string::npos);
  M_LoadDefaults();
  EXPECT_EQ(screenblocks, 8);
  EXPECT_EQ(chatmacro3, "Over here");
  EXPECT_TRUE(drawfps);
}

// M_KeepSavedValue notes the value a setting has at the moment of the call, and M_SaveDefaults
// writes that note instead of the current value. spawnrandommonsters is kept at 0 and saved as 0
// although it is now true; netpeertimeout is not kept, so its new 40 is saved.
TEST_F(Defaults, AKeptValueIsWrittenWhateverTheVariableBecomes) {
  M_LoadDefaults();
  spawnrandommonsters = false;
  netpeertimeout = 25;
  // A network game's switch and its first player's settings hold for the
  // game only.
  M_KeepSavedValue("spawnrandommonsters");
  // A name that isn't in the table must be passed over quietly.
  M_KeepSavedValue("nosuchsetting");
  spawnrandommonsters = true;
  M_KeepSavedValue("spawnrandommonsters");  // the first kept value stays
  netpeertimeout = 40;
  M_SaveDefaults();
  std::string body = testsupport::ReadFileBytes(dir.file("Zorv3D.ini"));
  EXPECT_NE(body.find("\r\nspawnrandommonsters=0\r\n"), std::string::npos);
  EXPECT_NE(body.find("\r\n[Network]\r\nnetpeertimeout=40\r\nnetstarttimeout=300\r\n"), std::string::npos);
  // A new reading of the file forgets what was kept.
  M_LoadDefaults();
  EXPECT_FALSE(spawnrandommonsters);
  spawnrandommonsters = true;
  M_SaveDefaults();
  body = testsupport::ReadFileBytes(dir.file("Zorv3D.ini"));
  EXPECT_NE(body.find("\r\nspawnrandommonsters=1\r\n"), std::string::npos);
  M_LoadDefaults();
}

TEST_F(Defaults, SoundfontIsASavedStringSetting) {
  // A value that is neither the default nor in a file, so the check below shows that the load
  // replaced it.
  midi_soundfont = "/elsewhere/old.sf2";
  M_LoadDefaults();  // no file: the default
  EXPECT_EQ(midi_soundfont, MIDI_DEFAULT_SOUNDFONT);
  Load("[Zorv3D ver 2.06]\r\nmidi_soundfont=/home/me/sounds/My Font.sf2\r\n");
  EXPECT_EQ(midi_soundfont, "/home/me/sounds/My Font.sf2");
  midi_soundfont = "/opt/fonts/other.sf2";
  M_SaveDefaults();
  const std::string body = testsupport::ReadFileBytes(dir.file("Zorv3D.ini"));
  EXPECT_NE(body.find("\r\n\r\n[Sound]\r\n"), std::string::npos);
  // This check and the next place the line between the Sound and Console headings.
  EXPECT_GT(body.find("\r\nmidi_soundfont=/opt/fonts/other.sf2\r\n"), body.find("\r\n[Sound]\r\n"));
  EXPECT_LT(body.find("\r\nmidi_soundfont="), body.find("\r\n[Console]\r\n"));
  M_LoadDefaults();
  EXPECT_EQ(midi_soundfont, "/opt/fonts/other.sf2");
  // Puts the global back, since TearDown doesn't touch it.
  midi_soundfont = MIDI_DEFAULT_SOUNDFONT;
}

TEST_F(Defaults, ConfigSwitchAndDefaultValues) {
  std::string other = dir.write("other.ini", "[Zorv3D ver 2.06]\r\nscreenblocks=5\r\n");
  myargv[1] = "-CONFIG";
  // The switch gets the path in upper case while the file on disk has another spelling, so the
  // lookup has to ignore case.
  myargv[2] = UpperCaseText(other);
  myargc = 3;
  PrintCapture out;
  M_LoadDefaults();
  EXPECT_EQ(screenblocks, 5);
  // The name is printed as it is on disk.
  EXPECT_EQ(out.take(), " default file: " + other + "\r\n");

  dir.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nscreenblocks=6\r\n");
  myargv[1] = "-DEFAULTVALUES";
  // The count of 2 hides the file name still standing in myargv[2].
  myargc = 2;
  M_LoadDefaults();
  EXPECT_EQ(screenblocks, 10);
  // An empty name is how -DEFAULTVALUES turns off both reading and saving: the 6 in the file is
  // neither loaded nor overwritten.
  EXPECT_TRUE(defaultfile.empty());
  M_SaveDefaults();  // writes nothing
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Zorv3D.ini")), "[Zorv3D ver 2.06]\r\nscreenblocks=6\r\n");
}

// The rows run in order on shared state, so each sees what earlier ones set; moving a row can
// break those after it. The printed text is compared whole, and an empty string means the command
// must say nothing. Output repeats the name as it was typed, hence DRAWFPS=ON, and a star selects
// several settings in table order.
TEST_F(Defaults, SetGetTypeof) {
  M_LoadDefaults();
  PrintCapture out;
  struct { const char* line; const char* printed; } cases[] = {
      {"get drawfps", "drawfps=OFF\r\n"},
      {"drawfps", "drawfps=OFF\r\n"},
      {"set drawfps on", ""},
      {"get DRAWFPS", "DRAWFPS=ON\r\n"},
      {"drawfps no", ""},
      {"get drawfps", "drawfps=OFF\r\n"},
      {"set drawfps maybe", ""},  // not a boolean word: unchanged
      {"get drawfps", "drawfps=OFF\r\n"},
      {"set usegamma 2", ""},
      {"get usegamma", "usegamma=2\r\n"},
      {"get menubackgroundflat", "menubackgroundflat=FLORD-02\r\n"},
      {"get nosuchthing", "Unknown command\r\n"},
      {"set snd_channels 8", "I_Warning: Can not set readonly variable: snd_channels\r\n"},
      {"set drawfps", "Please give the value to set drawfps\r\n"},
      {"typeof", "Usage is:\r\ntypeof [name]\r\n Display the type of variable.\r\n"},
      {"typeof usegamma", "usegamma is integer\r\n"},
      {"typeof drawfps", "drawfps is boolean\r\n"},
      {"typeof chatmacro1", "chatmacro1 is string\r\n"},
      {"typeof zorv_zvd_file", "zorv_zvd_file is string[255]\r\n"},
      {"typeof nothing", "Unknown variable: nothing\r\n"},
      {"typeof key_weapon*", "key_weapon0 is integer\r\nkey_weapon1 is integer\r\nkey_weapon2 is integer\r\n"
                             "key_weapon3 is integer\r\nkey_weapon4 is integer\r\nkey_weapon5 is integer\r\n"
                             "key_weapon6 is integer\r\nkey_weapon7 is integer\r\nkey_weapon8 is integer\r\n"
                             "key_weapon9 is integer\r\n"},
      {"get gl_fog*", ""},
      {"get *fog_density", "fog_density=100\r\nwhite_fog_density=200\r\nunderwater_fog_density=200\r\n"},
  };
  for (auto& c : cases) {
    C_ExecuteCmd(c.line);
    EXPECT_EQ(out.take(), c.printed) << c.line;
  }
  // The refused set command left this read-only setting at its default.
  EXPECT_EQ(snd_channels, 32);
  EXPECT_EQ(usegamma, 2);
}

// The same command is refused while netgame is true and accepted once it is false. drawfps shows
// that some settings may still change during a network game.
TEST_F(Defaults, NetworkGameAllowsOnlyItsRows) {
  M_LoadDefaults();
  PrintCapture out;
  netgame = true;
  C_ExecuteCmd("set allowplayerjumps 0");
  EXPECT_EQ(out.take(), "I_Warning: Can not set variable: allowplayerjumps during network game\r\n");
  EXPECT_TRUE(allowplayerjumps);
  C_ExecuteCmd("set drawfps 1");
  EXPECT_TRUE(drawfps);
  netgame = false;
  C_ExecuteCmd("set allowplayerjumps 0");
  EXPECT_FALSE(allowplayerjumps);
}

// The default command goes through the rows that the console may set and prints a line for each
// one. A read-only row takes part only if a console command has its name, as usemmx does after
// C_AddCmd.
TEST_F(Defaults, DefaultResetsWhatTheModeAllowsAndCommandRows) {
  M_LoadDefaults();
  C_AddCmd("usemmx, mmx", Cmd_usemmx);
  drawfps = true;
  usemmx = false;
  // Any value other than the default 10 would do, so that a wrong reset would show.
  screenblocks = 4;
  PrintCapture out;
  C_ExecuteCmd("default");
  std::string text = out.take();
  EXPECT_FALSE(drawfps);
  EXPECT_NE(text.find("Setting default value for drawfps\r\ndrawfps=OFF\r\n"), std::string::npos);
  // Read-only rows with a command of their name get it run with the default.
  EXPECT_NE(text.find("Setting default value for usemmx\r\n"), std::string::npos);
  EXPECT_TRUE(usemmx);
  // Other read-only rows stay.
  EXPECT_EQ(text.find("screenblocks"), std::string::npos);
  EXPECT_EQ(screenblocks, 4);
  int lines = 0;
  // The search resumes one character past each match, so no line is counted twice.
  for (size_t p = 0; (p = text.find("Setting default value for ", p)) != std::string::npos; p++) lines++;
  int allowed = 0;
  for (int i = 0; i < NUMDEFAULTS; i++)
    if (defaults[i].kind != tGroup && (defaults[i].setable & DFS_CONSOLE)) allowed++;
  // The extra line is the one for usemmx, which is read-only and so not in the allowed count.
  EXPECT_EQ(lines, allowed + 1);
}

}  // namespace
