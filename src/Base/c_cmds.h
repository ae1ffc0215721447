// The console command registry: every module registers its commands here
// while it initialises; the console, command files and scripts run command
// lines through it. A word that names no command falls back to reading or
// setting the console variable of that name ("get" / "set").
#pragma once

#include <string>
#include <vector>

class TKStringList;

// A command routine gets the first argument word and the rest of the line;
// either may be empty. Routines that take fewer arguments ignore the others.
using cmdproc_t = void (*)(const std::string& parm1, const std::string& parm2);

struct cmdentry_t {
  std::string name;  // upper case, at most 255 characters
  cmdproc_t proc = nullptr;
};

constexpr int MAXCMDS = 300;

// Registers the routine under every name of a ", "-separated alias list.
// The 301st registration is a fatal error.
void C_AddCmd(const std::string& names, cmdproc_t proc);

// Splits a line into command, first word and the rest, and executes it;
// false when nothing executed it (the caller then reports C_UnknownCmd).
bool C_ExecuteCmd(const std::string& line);
bool C_ExecuteCmdParams(const std::string& name, const std::string& parms);
bool C_ExecuteCmdArgs(const std::string& name, const std::string& parm1, const std::string& parm2);

bool C_FindCmd(const std::string& name, cmdentry_t& entry);
bool C_CmdExists(const std::string& name);
bool C_ExecuteCmdEntry(const cmdentry_t& entry, const std::string& parm);

// 1 for "TRUE", "ON", "YES", "1"; 0 for "FALSE", "OFF", "NO", "0" (any case);
// anything else gives the default.
int C_StrToBool(const std::string& text, int def);

// True when the text matches the wildcard pattern: pieces between '*' must
// occur in order (without regard to case); anchored at the start unless the
// pattern begins with '*', never anchored at the end.
bool C_MatchesFilter(const std::string& text, const std::string& pattern);
// A new list of the strings of the list that match the pattern, in list
// order; the caller frees it.
TKStringList* C_FilterList(const TKStringList* list, const std::string& pattern);
// The same over a vector.
std::vector<std::string> C_FilterNames(const std::vector<std::string>& list, const std::string& pattern);

void C_UnknownCmd();

// Names of all commands in table order (sorted once a look-up has run).
std::vector<std::string> C_CommandNames();
int C_NumCmds();

// Command routine of "cmdlist, list, listcmds" (registered by the console).
void Cmd_cmdlist(const std::string& pattern, const std::string&);

// Empties the table. For tests only: the running program never unregisters.
void C_ClearCommandsForTesting();
