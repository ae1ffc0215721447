// The engine's start routine and its shut-down counterpart, the version
// texts and the command-line switches the start-up reads.
#pragma once

#include <string>

extern bool devparm;
extern bool nomonsters, respawnparm, fastparm, debugmode;
// The console start file: the word after "-autoexec", else "Zorv3D.con".
extern std::string autoexecfile;
// The screen size asked for, after the switches (the settings' -1 replaced
// by the desktop's size and held to 320..4096 x 200..3072).
extern int requestedscreenwidth, requestedscreenheight;

// Start-up sequence, then (once it exists) the main loop. Never returns:
// until the main loop is part of the program it ends with the orderly
// shut-down and exit code 0.
[[noreturn]] void D_HektMain();
void D_ShutDown();

std::string D_GetVersionText();  // "Zorv3D version 2.06"
std::string D_GetBuildText();    // " built " and the program's file version

// Set when patch files (or other add-ons) change the game.
extern bool modifiedgame;

// Every argument after the switch ("-deh", "-bex") up to the next switch
// is a patch file.
void D_AddPatchFilesFromArgs(const std::string& name);

// Expands "@file" arguments into the command-line table.
void D_FindResponseFile();
