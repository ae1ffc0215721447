#include "Base/i_io.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Base/i_startup.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "game/d_main.h"
#include "game/g_game.h"
#include "platform/i_path.h"
#include "platform/i_video_sdl.h"

bool errorinprogress = false;

namespace {

std::string programname = "Zorv3D";
fatalerrorhook_t fatalhook;

// One log file; a log that is not open swallows what is written to it.
struct logfile_t {
  std::FILE* f = nullptr;
  void Open(const std::string& name) {
    Close();
    std::string path = I_ResolvePath(name);
    f = std::fopen(path.c_str(), "wb");
    I_InvalidatePathCache(path);
  }
  void Write(const std::string& text) {
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
  }
  void Close() {
    if (f) std::fclose(f);
    f = nullptr;
  }
};

logfile_t errorlog, debuglog, stdoutlog;

std::vector<std::string> outputcache;
bool linecomplete = true;

void* messageboxparent = nullptr;

void EnsureFolder(const std::string& name) {
  std::error_code ec;
  std::string path = I_ResolvePath(name);
  std::filesystem::create_directories(path, ec);
  I_InvalidatePathCache(path);
}

// Terminal output: the engine's texts end lines with "\r\n" or, after the
// start-up form's writer has removed the line feeds, with "\r" alone.
void WriteConsole(std::FILE* f, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      out += c;
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fflush(f);
}

}  // namespace

void I_SetProgramName(const std::string& name) { programname = name; }
const std::string& I_ProgramName() { return programname; }

void I_SetFatalErrorHook(fatalerrorhook_t hook) { fatalhook = std::move(hook); }

void I_ErrorLogText(const std::string& text) { errorlog.Write(text); }
void I_DebugLogText(const std::string& text) { debuglog.Write(text); }
void I_StdOutLogText(const std::string& text) { stdoutlog.Write(text); }

[[noreturn]] void I_FatalExit(const std::string& message) {
  std::string line = "I_Error: " + message + "\r\n";
  errorlog.Write(line);
  std::fflush(stdout);
  WriteConsole(stderr, line);
  _exit(1);
}

void I_Error(const std::string& message) {
  if (fatalhook) fatalhook(message);
  // A fatal error while the program is already ending: the shut-down under
  // way cannot be trusted to come back here, so end at once.
  if (errorinprogress) I_FatalExit(message);
  I_SaveOutputCache();
  errorinprogress = true;
  errorlog.Write("I_Error: " + message + "\r\n");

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
  std::string text = "I_Warning: " + message;
  errorlog.Write(text);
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
  EnsureFolder(M_WritableFileName("DATA"));
  EnsureFolder(M_WritableFileName("DATA\\LOGS"));
  errname = M_WritableFileName(errname);
  outname = M_WritableFileName(outname);
  dbgname = M_WritableFileName(dbgname);

  PrintText(FormatText(" error output to: %s\r\n", errname));
  errorlog.Open(errname);
  PrintText(FormatText(" debug output to: %s\r\n", dbgname));
  debuglog.Open(dbgname);
  PrintText(FormatText(" standard output to: %s\r\n", outname));
  stdoutlog.Open(outname);
}

void I_ShutDownIO() {
  errorlog.Close();
  debuglog.Close();
  stdoutlog.Close();
  I_CloseStartUpConsole();
}

void I_CacheOutputText(const std::string& text) {
  if (text.empty()) return;
  if (text == "\r") {
    outputcache.emplace_back();
    linecomplete = true;
  } else {
    // Lines are cut at carriage returns; a final carriage return ends the
    // last line without starting a new one.
    std::vector<std::string> pieces;
    std::string cur;
    for (char c : text) {
      if (c == '\r') {
        pieces.push_back(cur);
        cur.clear();
      } else if (c != '\n') {
        cur += c;
      }
    }
    if (!cur.empty() || text.back() != '\r') pieces.push_back(cur);
    size_t first = 0;
    if (!linecomplete && !outputcache.empty() && !pieces.empty()) {
      outputcache.back() += pieces[0];
      first = 1;
    }
    for (size_t i = first; i < pieces.size(); i++) outputcache.push_back(pieces[i]);
    linecomplete = text.back() == '\r';
  }
  WriteConsole(stdout, text);
}

const std::vector<std::string>& I_OutputCacheLines() { return outputcache; }

void I_SaveOutputCache() {
  std::string body;
  for (const std::string& l : outputcache) body += l + "\r\n";
  std::string path = I_ResolvePath(programname + "_stdout.cachedbuffer.txt");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    I_InvalidatePathCache(path);
  }
}

void I_SetMessageBoxParent(void* window) {
  messageboxparent = window ? window : mainwindow;
}

void I_MessageBoxText(std::string_view text) {
  WriteConsole(stderr, text);
  I_VideoShowMessageBox("Zorv3D", std::string(text), false, messageboxparent);
}

void I_ErrorBoxText(std::string_view text) {
  WriteConsole(stderr, text);
  I_VideoShowMessageBox("Zorv3D", std::string(text), true, messageboxparent);
}
