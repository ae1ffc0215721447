// Temporary files, external programs, opening addresses and Steam install
// folders.
//
// Temporary files live in DATA\TMP\ below the writable folder and are all
// deleted when the program ends. External programs are started with an
// argument vector (never through a shell), their output goes into the
// program's output, and they are stopped after a time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TKStringList;

void I_InitTempFiles();
// The path of a temporary file for the name: the temporary folder followed
// by the name's file part (its own folders dropped), recorded for deletion.
// The file itself is neither created nor checked.
std::string I_NewTempFile(const std::string& name);
// Records an existing path for deletion at exit.
void I_DeclareTempFile(const std::string& path);
// Deletes every recorded file that exists, then frees the list.
void I_ShutDownTempFiles();
// The recorded names (null outside I_InitTempFiles..I_ShutDownTempFiles).
const TKStringList* I_TempFiles();

// Time limit of external programs.
constexpr int32_t EXECPROGRAMTIMEOUT = 300000;  // milliseconds

// Runs a program and copies its output into the program's output (nothing
// when quiet), line ends as CR LF. True only when the program ran to its
// end and exited with status 0; its exit status goes to `exitcode` (-1 when
// it did not exit by itself).
// `onwait`, when given, is called about every 50 ms while it runs.
bool I_ExecProgramArgs(const std::vector<std::string>& argv, bool quiet, int32_t timeoutms = EXECPROGRAMTIMEOUT,
                       int32_t* exitcode = nullptr, const std::function<void()>& onwait = nullptr);
// The same for a command line: words separated by blanks, a word in double
// quotes may hold blanks. No shell reads it.
bool I_ExecProgram(const std::string& commandline, bool quiet);
std::vector<std::string> I_SplitCommandLine(const std::string& commandline);

// Opens an address or file with the desktop's handler (xdg-open), without
// waiting for it; false when the handler could not be started.
bool I_ShellOpen(const std::string& text);

// Install folder of a Steam application from Steam's library and manifest
// files, with '\' separators and a final '\'; empty when it is not
// installed or when `searchsteampaths` is off.
std::string I_GetSteamAppPath(int32_t appid);
