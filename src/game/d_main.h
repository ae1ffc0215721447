// The engine's start routine and its shut-down counterpart, the version
// texts and the command-line switches the start-up reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/d_event.h"
#include "Base/d_gamestate.h"
#include "Base/d_version.h"
#include "Base/i_system.h"
class TKStringList;


// The program's video output: the graphics step of the start-up, whether
// frames are shown, the presentation of a finished frame, the pending
// screen-size change applied once per pass of the main loop (last), and the
// shut-down of graphics. The software program's output (resources/i_video.h)
// until a program gives its own; a routine left null is passed over.
struct videooutput_t {
  void (*initgraphics)() = nullptr;
  bool (*active)() = nullptr;
  bool (*finishupdate)() = nullptr;
  void (*applypendingresolution)() = nullptr;
  void (*shutdowngraphics)() = nullptr;
  // The program's frame routine, which the tic runners call in place of
  // D_DrawFrame (null: D_DrawFrame).
  void (*display)() = nullptr;
};
extern videooutput_t videooutput;
void D_SetVideoOutput(const videooutput_t& output);

// Where a program's start-up differs from the shared one (the OpenGL
// program's): the hall-of-mirrors command, the software renderer's display
// switches, the settings that the full-screen and screen-size switches set,
// and the program's own D_AddFile. The defaults are the software program's.
struct startupvariant_t {
  bool hallofmirrors = true;   // registers "tnthom, hom"
  bool softwareswitches = true;  // reads -fake3d, -nofake3d and -blancbeforerender
  // Set by -fullscreen (true) and -nofullscreen / -windowed (false); null:
  // soft_fullscreen's three modes.
  bool* fullscreen = nullptr;
  // The settings the screen-size switches and the final resolution act on
  // as well as the shared screen size; null: none.
  int32_t* screenwidth = nullptr;
  int32_t* screenheight = nullptr;
  // Takes D_AddFile's place; null: the shared D_AddFile.
  void (*addfile)(const std::string& name) = nullptr;
};
void D_SetStartupVariant(const startupvariant_t& variant);
const startupvariant_t& D_StartupVariant();

// Start-up sequence, then the main loop. Never returns.
[[noreturn]] void D_HektMain();
void D_ShutDown();

// The renderer's start-up and shut-down, given by the program before the
// start-up runs. A program that gives none passes over their steps.
void D_SetRenderer(void (*init)(), void (*shutdown)());
// The routines of the game and the resources that lower layers call: the engine's start and shut-down,
// the video output's shut-down, the main window's title, the console's screenshot command, the play hooks,
// the action table's A_Dialog entry and the data translation's music converter. The program registers them
// before the engine starts.
void D_InstallSystemHooks();


// Every argument after the switch ("-deh", "-bex") up to the next switch
// is a patch file.
void D_AddPatchFilesFromArgs(const std::string& name);

// Expands "@file" arguments into the command-line table.
void D_FindResponseFile();

// Hands every queued event on: in the intro and the finale to their own
// responders, else to the console, then the menus, then the game responder.
void D_DispatchEvents();

// The start settings of the switches: skill, episode and map of the game
// to start, and whether one starts right after start-up.
extern int32_t startskill, startepisode, startmap;
extern bool autostart;
// The -turbo percentage (100 without it).
extern int32_t turboscale;
// The saved game named by -loadgame.
extern std::string loadgamename;
// The game directories turned into pack search folders.
extern TKStringList* gamedirectories;

// What runs first: a demo, a saved game, a new game, the title loop or the
// intro.
void D_StartFirstThing();
void D_AddSystemWAD();
void D_IdentifyGameEdition();
void D_IdentifyGameDirectories();
// Set by the add-on switches and by pack files named on the command line.
extern bool modifiedgame, modifiedpaks, modifiedpatches;
// The WAD file list: the names given to D_AddFile, in order, without
// duplicates; each entry's object is the stream W_InitMultipleFiles opened.
extern TKStringList* wadfiles;

// The path under which a data file is found: the name itself, else the
// file name in the folders of HEKTWADDIR, HEKTWADPATH, the setting
// additionalwadpaths and the store install folders (with their "base" and
// "base\wads" folders); the name unchanged when none has it.
std::string D_SearchDataFile(const std::string& name);
void D_AddFile(const std::string& name);
// Hands a file of the WAD file list to the pack file system (queued until
// it exists), which names a file it can not take itself, with the reason;
// a file that is there and is no pack, zip or WAD (the game's container, a
// text file) is not handed over: the lump directory alone says what is
// wrong with one. Both programs' D_AddFile use it.
void D_AddToPackSystem(const std::string& name);
// The game's data file (-izvd, -iwad, the setting zorv_zvd_file, else
// ZORV.ZVD), found with D_SearchDataFile, else asked for with the start-up
// dialog (a choice is remembered in zorv_zvd_file): added to the WAD file
// list with "::ZORV_DATA.WAD", its translated content, after it. Without
// one, when the WADs the command line names are add-ons only (D_WadIsBase),
// the first other WAD of the program's folder (D_FallbackWadFile) takes its
// place, first in the list; the dialog is not shown when that WAD stands in
// for the default name.
void D_AddZorvZvd();
// The existing files among the WADs that the command line names.
std::vector<std::string> D_CommandLineWads();
// The data file's directory checksum (W_WadDirectoryCRC32), upper case.
extern std::string zorvdatacrc;
void D_AddFileList(const std::string& text);
void D_AddPakFileList(const std::string& text);
void D_AddFilesFromArgs(const std::string& name);
void D_AddPakFilesFromArgs(const std::string& name);

// A decimal number with an optional sign; `def` for anything else (empty,
// other characters, beyond 32 bits).
int32_t D_TextToNumber(const std::string& s, int32_t def);
