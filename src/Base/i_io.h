// Errors, warnings, the three log files of a run and the output cache.
//
// I_Error never returns. Given a format text and arguments it formats them;
// given a finished message (a text without arguments) it prints that
// message exactly as it is, so a '%' in a file or lump name is never read as
// a directive. No text from outside is ever used as a format.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/d_pelkor_text.h"

// Set by the first I_Error and never cleared; modules that free tables at
// shut-down read it. Atomic: worker threads report fatal conditions too.
extern std::atomic<bool> errorinprogress;

// The finished-message forms: the text is printed as it is. A text without
// arguments is always a finished message, so a name handed over as a
// character pointer can never act as a format.
[[noreturn]] void I_Error(const std::string& message);
[[noreturn]] inline void I_Error(const char* message) { I_Error(std::string(message ? message : "")); }
// Development mode, set by the start-up from "-devparm".
extern bool devparm;

// Fatal unless the program runs in development mode ("-devparm"), where it
// only warns and returns.
void I_DevError(const std::string& message);
inline void I_DevError(const char* message) { I_DevError(std::string(message ? message : "")); }
void I_Warning(const std::string& message);
inline void I_Warning(const char* message) { I_Warning(std::string(message ? message : "")); }
void I_DevWarning(const std::string& message);
inline void I_DevWarning(const char* message) { I_DevWarning(std::string(message ? message : "")); }

// The formatting forms: a format text and at least one argument.
template <class... A>
  requires(sizeof...(A) > 0)
[[noreturn]] void I_Error(const char* format, const A&... args) {
  I_Error(FormatText(format, args...));
}
template <class... A>
  requires(sizeof...(A) > 0)
void I_DevError(const char* format, const A&... args) {
  I_DevError(FormatText(format, args...));
}
template <class... A>
  requires(sizeof...(A) > 0)
void I_Warning(const char* format, const A&... args) {
  I_Warning(FormatText(format, args...));
}
template <class... A>
  requires(sizeof...(A) > 0)
void I_DevWarning(const char* format, const A&... args) {
  I_DevWarning(FormatText(format, args...));
}

// Opens the error, debug and standard-output logs in DATA\LOGS.
void I_InitializeIO();
// True when I_InitializeIO could create neither the error nor the
// standard-output log (it has said so on the terminal, with the folders it
// tried): logs and settings cannot be written in this run.
bool I_NothingWritable();
// Closes the logs, then the start-up form.
void I_ShutDownIO();

// Writes to the logs; a log that is not open swallows the text.
void I_ErrorLogText(const std::string& text);
void I_DebugLogText(const std::string& text);
void I_StdOutLogText(std::string_view text);

// The output cache: every line printed through the start-up form's writer.
void I_CacheOutputText(const std::string& text);
void I_SaveOutputCache();
class TKStringList;
const TKStringList& I_OutputCache();

// Message boxes: the text goes to stderr, and to a message box when a real
// display exists.
void I_SetMessageBoxParent(void* window);
void I_MessageBoxText(std::string_view text);
void I_ErrorBoxText(std::string_view text);

// Name of the program the logs and the output cache are named after:
// "Zorv3D" or "GLZorv3D". Set once by the program's entry.
void I_SetProgramName(const std::string& name);
const std::string& I_ProgramName();

// Test seam: with a hook installed, I_Error and I_DevError hand the finished
// message to it before anything else happens; a hook that throws turns the
// fatal error into an exception the test can catch. A hook that returns lets
// the normal fatal path run. An empty hook removes it.
using fatalerrorhook_t = std::function<void(const std::string& message)>;
void I_SetFatalErrorHook(fatalerrorhook_t hook);
// The game's routine that writes a demo being recorded; a fatal error runs it
// before the program ends, so that the recording so far is kept.
void I_SetDemoFinishHook(void (*hook)());

// Ends the process at once with exit code 1 after logging the message: the
// fate of a fatal error raised while another one is already ending the
// program, and of an exception that escapes the main routine.
[[noreturn]] void I_FatalExit(const std::string& message);
