// The command line: one table of arguments, the words of the command line
// followed by those of the default-parameter file Zorv3D.cmd. Switches are
// stored in upper case; every other word keeps its spelling, since it may
// name a host file.
// Also the CD-ROM mode, in which everything the program writes goes to a
// local data folder instead of the program's folder; here that is the case
// when the program's folder cannot be written (or with "-cdrom"), and the
// local folder is $XDG_DATA_HOME/zorv3d.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int MAXARGVS = 1025;

extern std::string myargv[MAXARGVS];
extern int myargc;

// The process arguments as the program received them; the program's entry
// hands them over before the start-up sequence runs M_InitArgv.
void M_SetProcessArgs(int argc, char** argv);
void M_SetProcessArgs(const std::vector<std::string>& args);

// The stored form of one word of the command line, a response file or the
// default-parameter file: a word beginning with '-' in upper case, any other
// as written.
std::string M_ArgumentEntry(std::string_view word);

void M_InitArgv();
void M_ReadCmdFile(const std::string& filename, bool createtemplate);
int M_FindParam(const std::string& name);
// The value of a switch: the entry after it. A switch that has no value (it
// is the last entry, or the marker of the default-parameter file or another
// switch follows it) is ignored: false, and a warning names it, once per
// switch. A word of a '-' and a digit is a negative number, not a switch.
bool M_ParamValue(const std::string& name, std::string& value);
bool M_CheckCDRom();
std::string M_WritableFileName(const std::string& name);

// The local data folder of CD-ROM mode, ending in '/'.
std::string M_LocalDataFolder();

// The switches of the table (words that begin with '-' and not with '-' and
// a digit or '.', which are negative numbers) that are neither in `known`
// (upper case) nor asked for by any module, each once, in table order.
std::vector<std::string> M_UnknownParams(const std::vector<std::string_view>& known);
// Warns once for each of them that it is ignored.
void M_WarnUnknownParams(const std::vector<std::string_view>& known);

// Every name any module asked for, in the order first asked.
const std::vector<std::string>& M_AskedParams();

// Console command routines "cmdline" and "commandlineparams".
void Cmd_cmdline(const std::string&, const std::string&);
void Cmd_commandlineparams(const std::string& pattern, const std::string&);

// Forget the table, the asked names and the CD-ROM decision (tests only).
void M_ResetArgvForTesting();
