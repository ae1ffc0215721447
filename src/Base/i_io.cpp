#include "Base/i_io.h"

#include <unistd.h>

#include <cstdio>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_startup.h"
#include "Base/i_system.h"
#include "Base/i_textsource.h"
#include "Base/m_argv.h"
#include "Base/d_gamestate.h"
#include "platform/i_path.h"
#include "platform/i_sysinfo.h"
#include "platform/i_video_sdl.h"

std::atomic<bool> errorinprogress{false};
bool devparm = false;

namespace {

std::string programname = "Zorv3D";
fatalerrorhook_t fatalhook;
void (*demofinishhook)() = nullptr;

// The logs; a log that was never opened (null) swallows its output.
TFile* errorlog = nullptr;
TFile* debuglog = nullptr;
TFile* stdoutlog = nullptr;

// Created with the module, alive for the whole run.
TKStringList outputcache;
bool linecomplete = true;

void* messageboxparent = nullptr;

bool nowhere = false;  // neither log could be created

// Terminal output: the engine's texts end lines with "\r\n" or, after the
// start-up form's writer has removed the line feeds, with "\r" alone.
void WriteConsole(std::FILE* f, std::string_view text) {
  const std::string out = I_TerminalLineEnds(text);
  std::fwrite(out.data(), 1, out.size(), f);
  std::fflush(f);
}

}  // namespace

void I_SetProgramName(const std::string& name) { programname = name; }
const std::string& I_ProgramName() { return programname; }

void I_SetFatalErrorHook(fatalerrorhook_t hook) { fatalhook = std::move(hook); }
void I_SetDemoFinishHook(void (*hook)()) { demofinishhook = hook; }

void I_ErrorLogText(const std::string& text) { FilePrintText(errorlog, text); }
void I_DebugLogText(const std::string& text) { FilePrintText(debuglog, text); }
void I_StdOutLogText(std::string_view text) { FilePrintText(stdoutlog, text); }

[[noreturn]] void I_FatalExit(const std::string& message) {
  std::string line = "I_Error: " + message + "\r\n";
  FilePrintText(errorlog, line);
  std::fflush(stdout);
  WriteConsole(stderr, line);
  _exit(1);
}

void I_Error(const std::string& message) {
  if (fatalhook) fatalhook(message);
  // A fatal error while the program is already ending: the shut-down under
  // way cannot be trusted to come back here, so end at once.
  if (errorinprogress.exchange(true)) I_FatalExit(message);
  I_SaveOutputCache();
  FilePrintText(errorlog, "I_Error: " + message + "\r\n");
  // A demo being recorded is finished and written first.
  if (demofinishhook) demofinishhook();

  outputhook_t saved = OutputHook;
  I_SetMessageBoxParent(I_StartUpConsoleHandle());
  OutputHook = I_ErrorBoxText;
  PrintText(message);
  OutputHook = saved;

  PrintText("I_Error: " + message + "\r\n");
  I_Destroy(1);
}

void I_DevError(const std::string& message) {
  if (devparm) {
    I_Warning(message);
    return;
  }
  I_Error(message + "\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored");
}

void I_Warning(const std::string& message) {
  I_NameTextSource();
  std::string text = "I_Warning: " + message;
  FilePrintText(errorlog, text);
  PrintText(text);
}

void I_DevWarning(const std::string& message) {
  if (devparm) I_Warning(message);
}

void I_InitializeIO() {
  const std::string prefix = "DATA\\LOGS\\" + programname + "32";
  std::string errname = prefix + "_stderr.txt";
  std::string outname = prefix + "_stdout.txt";
  std::string dbgname = M_FindParam("-debugfile") > 0
                            ? FormatText("%s_debug%d.txt", prefix, consoleplayer)
                            : prefix + "_debug.txt";
  EnsureDirectory(M_WritableFileName("DATA"));
  EnsureDirectory(M_WritableFileName("DATA\\LOGS"));
  errname = M_WritableFileName(errname);
  outname = M_WritableFileName(outname);
  dbgname = M_WritableFileName(dbgname);

  // Paths are printed as they are on disk.
  PrintText(FormatText(" error output to: %s\r\n", I_ResolvePath(errname)));
  delete errorlog;
  errorlog = new TFile(errname, fCreate);
  PrintText(FormatText(" debug output to: %s\r\n", I_ResolvePath(dbgname)));
  delete debuglog;
  debuglog = new TFile(dbgname, fCreate);
  PrintText(FormatText(" standard output to: %s\r\n", I_ResolvePath(outname)));
  delete stdoutlog;
  stdoutlog = new TFile(outname, fCreate);

  // Where nothing can be written the run goes on; the user hears of it once.
  nowhere = !errorlog->IsOpen() && !stdoutlog->IsOpen();
  if (nowhere) {
    std::string tried = M_CheckCDRom() ? M_LocalDataFolder() : I_ProgramFolder() + "/";
    if (M_CheckCDRom() && I_IsCDRomDrive(0)) tried = I_ProgramFolder() + "/ and " + tried;
    I_Warning("I_InitializeIO(): Logs and settings can not be written; tried %s\r\n", tried);
  }
}

bool I_NothingWritable() { return nowhere; }

void I_ShutDownIO() {
  FreeAndNil(errorlog);
  FreeAndNil(debuglog);
  FreeAndNil(stdoutlog);
  I_CloseStartUpConsole();
}

void I_CacheOutputText(const std::string& text) {
  if (text.empty()) return;
  if (text == "\r") {
    outputcache.Add("");
    linecomplete = true;
  } else {
    TKStringList pieces;
    pieces.SetTextStr(text);
    int32_t first = 0;
    if (!linecomplete && outputcache.Count() > 0 && pieces.Count() > 0) {
      int32_t last = outputcache.Count() - 1;
      outputcache.Put(last, outputcache.Strings(last) + pieces.Strings(0));
      first = 1;
    }
    for (int32_t i = first; i < pieces.Count(); i++) outputcache.Add(pieces.Strings(i));
    linecomplete = text.back() == '\r';
  }
}

const TKStringList& I_OutputCache() { return outputcache; }

// Saved in the program's folder (the current folder), or below the local
// data folder when that cannot be written.
void I_SaveOutputCache() { outputcache.SaveToFile(M_WritableFileName(programname + "_stdout.cachedbuffer.txt")); }

void I_SetMessageBoxParent(void* window) {
  messageboxparent = window ? window : mainwindow;
}

void I_MessageBoxText(std::string_view text) {
  WriteConsole(stderr, text);
  I_VideoShowMessageBox("Zorv3D", std::string(text), false, messageboxparent);
}

void I_ErrorBoxText(std::string_view text) {
  // On the terminal the text is a line of its own.
  const bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  WriteConsole(stderr, ended ? std::string(text) : std::string(text) + "\r\n");
  I_VideoShowMessageBox("Zorv3D", std::string(text), true, messageboxparent);
}
