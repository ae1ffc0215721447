// The console: the text band that drops down over the game. It shows every
// line printed after start-up, keeps a scroll-back of the whole run, edits
// and executes a command line with a history, runs command files (".con":
// one console line per text line) and the automatic commands after the first
// input event, and holds the built-in and utility commands. Command lines
// (typed, queued and automatic) run at the console's ticker, at the start of
// a tic, never inside the event dispatch.
//
// Command lines that come from game data (AUTOEXEC lumps, and the script and
// actor actions that queue console commands) run marked with that origin;
// the commands that read or write files by a given path or start programs
// refuse them. Paths typed at the console stay inside the program's folders:
// no absolute paths and no "..".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct event_t;
struct patch_t;

// Console states; the console is active in every state but closed.
constexpr int32_t CST_CLOSED = 0;
constexpr int32_t CST_CLOSING = 1;
constexpr int32_t CST_OPENING = 2;
constexpr int32_t CST_OPEN = 3;

constexpr int32_t CONSOLELINES = 256;
constexpr int32_t CONSOLEHISTORY = 64;
constexpr int32_t CONSOLESCROLLBACKLIMIT = 16384;
constexpr int32_t CONSOLESCROLLBACKTRIM = 164;
// The scroll-back's text storage: this many characters a line on average.
constexpr int32_t CONSOLESCROLLBACKLINEBYTES = 64;
constexpr int32_t CONSOLEBLINKTICS = 26;
constexpr char CONSOLEPROMPT = ']';

// Key numbers the console reacts to.
constexpr int32_t CONSOLEKEY = 126;

// The scroll-back: up to `lines` lines, oldest first, in text storage of
// `bytes` characters taken once, so that printing allocates nothing. When
// the storage is full the oldest lines make room; a line longer than the
// whole storage keeps its first `bytes` characters.
class conscrollback_t {
 public:
  conscrollback_t(int32_t lines, int32_t bytes);
  int32_t Count() const { return count; }
  // Line `index` counted from the oldest; empty outside the list. Valid
  // until the list changes.
  std::string_view Strings(int32_t index) const;
  void Add(std::string_view line);
  // Drops the `n` oldest lines.
  void DeleteOldest(int32_t n);

 private:
  struct span_t {
    uint32_t start, length;
  };
  const span_t& Span(int32_t index) const { return spans[size_t((first + index) % ringsize)]; }
  std::unique_ptr<char[]> text;
  std::unique_ptr<span_t[]> spans;
  uint32_t textsize;
  int32_t ringsize;
  int32_t first = 0, count = 0;
  uint32_t write = 0;  // where the next line's text goes
};

// One visible line slot of the ring.
struct conline_t {
  std::string line;
};

extern int32_t consolestate;
// Band geometry: step = console screen height / 20, full height = 11 steps,
// columns = console screen width / 8 - 2; y is the band height (0 closed).
extern int32_t consolestep, consolefullheight, consolecolumns, consoley, consolevisiblelines;
// The scroll-back index of the first line shown; -1 in the live view.
extern int32_t consoleviewpos;
// The input line, prompt included.
extern std::string consoleinput;
extern bool consolepaused;
// Tics until "closeconsole" / "openconsole" take effect (0: none pending).
extern int32_t consoleclosetimer, consoleopentimer;
extern bool consolecursorvisible;
// The first event after start-up makes the next C_Ticker run the automatic
// commands.
extern bool consoleautoexecpending;
// For each character code below 128, the character typed with Shift held.
// Points at a built-in US layout until the heads-up display installs its own.
extern const char* consoleshiftxform;

void C_Init();
void C_ShutDown();
bool C_IsInitialized();
void C_AdjustScreenSize();
// The console's output routine (OutputHook once the console is up).
void C_Print(std::string_view text);
// Adds one line built from the first `count` characters (all for -1).
void C_AddLine(std::string_view text, int32_t count);
// Queues a command line for the next call of C_Ticker. Lines queued by
// the script and actor actions come from game data.
void C_AddCommand(const std::string& line, bool fromdata = true);
bool C_Responder(const event_t& ev);
void C_Ticker();
void C_Drawer();
bool C_IsConsoleActive();

// The ring, newest first: line 0 is at the head; an empty text ends it.
const std::string& C_ConsoleLine(int32_t index);
const conscrollback_t* C_ScrollBack();
const std::string& C_HistoryEntry(int32_t index);

// --- command files and built-in commands -----------------------------------

// Runs a command file (the "exec" command).
void C_ExecFile(const std::string& name);
// Executes each line of a text; `fromdata` marks lines of game data.
void C_ExecuteText(const std::string& text, bool fromdata = false);
// The automatic commands: Zorv3D.con (or the "-autoexec" file), every
// AUTOEXEC lump, then the "-con" file.
void C_RunAutoExec();
// The console start file: the word after "-autoexec" (the start-up sets
// it), else "Zorv3D.con".
extern std::string autoexecfile;
// The game's screenshot, registered at start-up: the routine of the console
// command "screenshot" and of the screenshot key. Without one both do
// nothing.
void C_SetScreenShotHook(void (*hook)());
// What the console reaches of the screens and the lump directory: the
// resource layer fills it in at start-up (V_InstallScreenLinks). A link left
// empty is passed over: no font, no band drawn, no lump commands or AUTOEXEC
// lumps, and the console measures the requested screen size.
struct consolelinks_t {
  // The size of the screen the console draws into (screen 2); false while
  // there is none.
  bool (*screensize)(int32_t& width, int32_t& height) = nullptr;
  // Whether the console screen and the back screen (screen 3) both exist.
  bool (*screensready)() = nullptr;
  // A lump's length by name (-1: no such lump), and its bytes kept in the
  // cache.
  int32_t (*lumplength)(const std::string& name) = nullptr;
  const uint8_t* (*cachelump)(const std::string& name) = nullptr;
  // Draws a picture at x, y of the console screen.
  void (*drawpatch)(int32_t x, int32_t y, const patch_t* patch, int32_t size) = nullptr;
  // Fills the back screen with the title picture (or black) at the colour
  // map level, and copies it to the console screen.
  void (*background)(int32_t level) = nullptr;
  // Lays the rows of the console screen from `top` down over the top of the
  // frame, blended by `factor` (of 65536).
  void (*layband)(int32_t top, int32_t width, int32_t rows, int32_t factor) = nullptr;
  // Registers the commands of the lump directory (W_InitUtilCommands).
  void (*registerlumpcommands)() = nullptr;
  // C_ExecuteText of every AUTOEXEC lump, in directory order, as game data.
  void (*runautoexec)() = nullptr;
};
void C_SetConsoleLinks(const consolelinks_t& links);
const consolelinks_t& C_ConsoleLinks();
void C_TakeScreenShot();
// Registers "dir", "cd", "type", "gotowebpage", "homepage", "help" and
// "getlatestversion" with their aliases.
void C_InitUtilCommands();
// How the web commands leave full screen before the address opens (`leave`
// returns whether the display mode changed) and go back to it when no
// browser can be started: each program registers its own; without them the
// display is left as it is.
void C_SetWebPageFullScreenHook(bool (*leave)(), void (*restore)());

// Executes one line with the given origin.
bool C_ExecuteCmdFrom(const std::string& line, bool fromdata);
// True while a command line from game data executes.
bool C_LineFromData();
// For commands that reach files or programs: true, after a warning naming
// the command, when the current line comes from game data.
bool C_RefuseFromData(std::string_view command);
// A path typed by the user: relative, without ".." steps, not empty.
bool C_IsSafeUserPath(std::string_view path);

// The addresses the web commands open.
extern const char* const CONSOLE_HOMEPAGE;
extern const char* const CONSOLE_DOWNLOADPAGE;

// Empties the running-file list (tests only; it is empty between files).
int32_t C_RunningFileCount();
