// The console's built-in commands, command files, the automatic commands of
// the first event and the utility commands.
#include <unistd.h>

#include <memory>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_tmp.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "platform/i_path.h"

// Handed by Cmd_homepage to GotoWebPage, which accepts it as a web address.
const char* const CONSOLE_HOMEPAGE = "https://zorv3d.example/";
const char* const CONSOLE_DOWNLOADPAGE = "https://zorv3d.example/download/";

namespace {

// The game's screenshot, registered at start-up (C_SetScreenShotHook).
void (*screenshothook)() = nullptr;

// Full upper-case names of the command files being run.
TKStringList* runningfiles = nullptr;
// True while the line being run came from game data. C_ExecuteCmdFrom sets and restores it, and
// C_RefuseFromData reads it.
bool linefromdata = false;

// The search is tied to position 0, so "//" further along a line, as in a web address, does not
// make it a comment. Callers trim the line first, so an indented comment is still recognised.
bool IsCommentOrEmpty(const std::string& line) { return line.empty() || line.rfind("//", 0) == 0; }

// Runs each line of a command file in order. The name is tried as given and then with ".CON"
// added, so "exec setup" can find setup.con.
void RunCommandFile(const std::string& name) {
  if (name.empty()) {
    PrintText("Usage:\r\n exec [command file(*.con)]\r\n");
    return;
  }
  // The full path is also the key of the recursion check, so one file reached by two relative
  // names counts as the same file.
  std::string full = GetFullPath(name);
  if (!FileExists(full)) {
    full = GetFullPath(name + ".CON");
    if (!FileExists(full)) {
      PrintText(FormatText(" Command file not found: %s\r\n", name));
      return;
    }
  }
  // Files are found in any case, so the key is upper-cased: "a.con" and "A.CON" must not pass as
  // two files.
  std::string upper = UpperCaseText(full);
  if (!runningfiles) runningfiles = new TKStringList;
  // The list holds the whole chain of files now running, not just the last: if A runs B and B runs
  // A, the second A is refused. A file that has ended is off the list and may run again.
  if (runningfiles->IndexOf(upper) >= 0) {
    I_Warning(" Recursive calls of con files are not allowed(%s)\r\n", name);
    return;
  }
  runningfiles->Add(upper);
  // The name is found in any case; it is shown as it is on disk.
  std::string ondisk;
  if (!I_ResolveExisting(full, ondisk)) ondisk = full;
  PrintText(FormatText(" Running command file: %s\r\n", ondisk));
  TKStringList text;
  text.LoadFromFile(full);
  for (int32_t i = 0; i < text.Count(); i++) {
    std::string line = TrimText(text.Strings(i));
    // Passing false adds no data mark, but C_ExecuteCmdFrom keeps a mark that is already set
    // around this file.
    if (!IsCommentOrEmpty(line)) C_ExecuteCmdFrom(line, false);
  }
  // The console may have shut down while the file ran.
  if (runningfiles) {
    // The entry is looked up again because a line of the file may have freed the list, and a later
    // one need not hold it at the same place.
    int32_t at = runningfiles->IndexOf(upper);
    if (at >= 0) runningfiles->Delete(at);
  }
}

// --- built-in commands -------------------------------------------------------

void Cmd_closeconsole(const std::string& parm, const std::string&) {
  // With a positive number only the timer is set and the state stays as it is; otherwise closing
  // starts at once.
  int32_t n = TextToInt(parm);
  if (n > 0)
    consoleclosetimer = n;
  else
    consolestate = CST_CLOSING;
}

// Mirrors Cmd_closeconsole: a positive number goes to the timer, otherwise opening starts at once.
void Cmd_openconsole(const std::string& parm, const std::string&) {
  int32_t n = TextToInt(parm);
  if (n > 0)
    consoleopentimer = n;
  else
    consolestate = CST_OPENING;
}

// Accepts 0 to 31. Without a parameter, or with 32 for example, the value is kept and the range
// and current value are printed.
void Cmd_consolecolormap(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    int32_t level = TextToInt(parm);
    if (level >= 0 && level <= 31) {
      console_colormap = level;
      return;
    }
  }
  PrintText(FormatText("Please specify a parameter in range [0..%d]\r\n", 31));
  PrintText(FormatText("Current console colormap: %d\r\n", console_colormap));
}

void Cmd_cls(const std::string&, const std::string&) { C_ClearVisibleLines(); }

void Cmd_screenshot(const std::string&, const std::string&) { C_TakeScreenShot(); }

void Cmd_exec(const std::string& name, const std::string&) {
  if (C_RefuseFromData("exec")) return;
  // C_IsSafeUserPath refuses an empty name, so that case is let through here for RunCommandFile to
  // answer with its usage text.
  if (!name.empty() && !C_IsSafeUserPath(name)) {
    PrintText(FormatText("exec: %s is outside the program's folders\r\n", name));
    return;
  }
  C_ExecFile(name);
}

// The console hands over the first word apart from the rest, so the two are joined again with one
// space.
void Cmd_printf(const std::string& word, const std::string& rest) {
  if (word.empty())
    PrintText("\r\n");
  else if (rest.empty())
    PrintText(word + "\r\n");
  else
    PrintText(word + " " + rest + "\r\n");
}

void Cmd_pause_console(const std::string&, const std::string&) { consolepaused = true; }

// Puts "use" in front of the mnemonic and runs the result as a command, so "use door" runs
// "usedoor". Without a mnemonic it lists the commands that start with "use".
void Cmd_use(const std::string& mnemonic, const std::string& rest) {
  if (mnemonic.empty()) {
    C_ExecuteCmdParams("cmdlist", "use*");
    return;
  }
  if (!C_ExecuteCmdParams("use" + mnemonic, rest)) PrintText(mnemonic + " mnemonic not found!\r\n");
}

// --- utility commands --------------------------------------------------------

// The words of the first argument and the rest, in order.
std::vector<std::string> Words(const std::string& first, const std::string& rest) {
  // With first "a.txt" and rest "b.txt  c.txt" the result is three words, as the trim on each pass
  // swallows the extra space. Once no space is left, SplitText empties the tail and the loop ends.
  std::vector<std::string> words;
  if (!first.empty()) words.push_back(first);
  std::string r = rest;
  while (!TrimText(r).empty()) {
    std::string w, tail;
    SplitText(TrimText(r), " ", w, tail);
    if (!w.empty()) words.push_back(w);
    r = tail;
  }
  return words;
}

// Prints the matches of each mask; false (after a message) for a mask that
// leaves the program's folders.
template <class F>
void ForEachMatch(const char* command, const std::vector<std::string>& masks, F&& each) {
  // A refused mask is reported and skipped, and the masks after it are still handled. The callback
  // gets the folder with its closing separator and the bare name, so joining the two gives the
  // path.
  for (const std::string& mask : masks) {
    if (!C_IsSafeUserPath(mask)) {
      PrintText(FormatText("%s: %s is outside the program's folders\r\n", command, mask));
      continue;
    }
    // FindAllMatches hands over a list made with new; the unique_ptr frees it after each mask.
    std::unique_ptr<TKStringList> found(FindAllMatches(FileMaskOrAll(mask)));
    std::string folder = GetFilePath(mask);
    for (int32_t i = 0; i < found->Count(); i++) each(folder, found->Strings(i));
  }
}

void Cmd_dir(const std::string& first, const std::string& rest) {
  if (C_RefuseFromData("dir")) return;
  std::vector<std::string> masks = Words(first, rest);
  // This mask matches every name, so a plain "dir" lists subfolders as well as files.
  if (masks.empty()) masks.push_back("*.*");
  ForEachMatch("dir", masks, [](const std::string&, const std::string& name) { PrintText(FormatText("%s\r\n", name)); });
}

void Cmd_cd(const std::string&, const std::string&) {
  // If the folder can not be read, an empty line is printed.
  char buf[4096];
  std::string cwd = ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
  PrintText(FormatText("%s\r\n", cwd));
}

void Cmd_type(const std::string& first, const std::string& rest) {
  if (C_RefuseFromData("type")) return;
  std::vector<std::string> masks = Words(first, rest);
  if (masks.empty()) {
    PrintText("Please specify the files to display.\r\n");
    return;
  }
  ForEachMatch("type", masks, [](const std::string& folder, const std::string& name) {
    std::string path = folder + name;
    // FileExists is false for folders, so a wide mask such as "*" passes over them silently.
    if (!FileExists(path)) return;
    TKStringList text;
    if (!text.LoadFromFile(path)) return;
    for (int32_t i = 0; i < text.Count(); i++) PrintText(FormatText("%s\r\n", text.Strings(i)));
  });
}

// Web addresses, or files inside the program's folders.
bool IsOpenableAddress(const std::string& address) {
  std::string lower = LowerCaseText(address);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return true;
  // Reading the first character needs a non-empty address; GotoWebPage returns on an empty one
  // before calling this. A leading '-' is refused because it would look like a command-line
  // option.
  return address[0] != '-' && C_IsSafeUserPath(address);
}

// Both hooks stay null until C_SetWebPageFullScreenHook is called, and GotoWebPage then leaves the
// display alone.
bool (*webpageleavefullscreen)() = nullptr;
void (*webpagerestorefullscreen)() = nullptr;

// Opens the address in the desktop's web browser, said on the console. Full
// screen is left first; when the browser can not be started the display
// goes back to the mode it had.
void GotoWebPage(const std::string& address, const char* command) {
  if (C_RefuseFromData(command)) return;
  if (address.empty()) return;
  if (!IsOpenableAddress(address)) {
    PrintText(FormatText("%s: can not open %s\r\n", command, address));
    return;
  }
  PrintText(FormatText("%s: opening\r\n %s\r\n", command, address));
  // Remembers whether full screen was really left, so that a failed start does not switch a
  // windowed display to full screen.
  const bool left = webpageleavefullscreen && webpageleavefullscreen();
  if (I_ShellOpen(address)) return;
  PrintText(FormatText("%s: no web browser can be\r\n started (xdg-open is missing)\r\n", command));
  if (left && webpagerestorefullscreen) webpagerestorefullscreen();
}

void Cmd_gotowebpage(const std::string& address, const std::string&) { GotoWebPage(address, "gotowebpage"); }
void Cmd_homepage(const std::string&, const std::string&) { GotoWebPage(CONSOLE_HOMEPAGE, "homepage"); }

// What a player needs to find the way around the console; it changes
// nothing.
void Cmd_help(const std::string&, const std::string&) {
  // Lines that fit the console of the smallest screen (320 pixels wide).
  PrintText(
      "Console commands and settings:\r\n"
      " cmdlist       lists the commands\r\n"
      " cmdlist d*    those starting with d\r\n"
      " get <name>    shows a setting\r\n"
      " set <name> v  changes a setting\r\n"
      "Keys: Enter runs the line, Up and\r\n"
      " Down bring back earlier lines,\r\n"
      " PgUp and PgDn scroll, Esc clears\r\n"
      " the line or closes the console,\r\n"
      " ~ (left of 1) opens and closes it.\r\n"
      "README.md, at the top of the\r\n"
      " source folder, tells the switches,\r\n"
      " keys, commands and files;\r\n"
      " homepage opens the project's page.\r\n");
}

void Cmd_getlatestversion(const std::string&, const std::string&) {
  // Tested here as well as in GotoWebPage, so that a refused line does not run "ver" first.
  if (C_RefuseFromData("getlatestversion")) return;
  C_ExecuteCmd("ver");
  GotoWebPage(CONSOLE_DOWNLOADPAGE, "getlatestversion");
}

}  // namespace

// Names separated by commas in one text are alternative names for the same handler.
void C_RegisterBuiltInCommands() {
  C_AddCmd("closeconsole", Cmd_closeconsole);
  C_AddCmd("openconsole", Cmd_openconsole);
  C_AddCmd("consolecolormap", Cmd_consolecolormap);
  C_AddCmd("cls, clearscreen", Cmd_cls);
  C_AddCmd("cmdlist, list, listcmds", Cmd_cmdlist);
  C_AddCmd("screenshot", Cmd_screenshot);
  C_AddCmd("exec, execcommandfile", Cmd_exec);
  C_AddCmd("printf, write, writeln", Cmd_printf);
  C_AddCmd("pause_console, pauseconsole", Cmd_pause_console);
  C_AddCmd("commandlineparams", Cmd_commandlineparams);
  C_AddCmd("cmdline", Cmd_cmdline);
  C_AddCmd("use", Cmd_use);
}

void C_SetWebPageFullScreenHook(bool (*leave)(), void (*restore)()) {
  webpageleavefullscreen = leave;
  webpagerestorefullscreen = restore;
}

// Of these, "cd" and "help" also work in lines from game data; the others refuse them through
// C_RefuseFromData.
void C_InitUtilCommands() {
  C_AddCmd("dir, ls", Cmd_dir);
  C_AddCmd("cd, pwd", Cmd_cd);
  C_AddCmd("type, cat", Cmd_type);
  C_AddCmd("gotowebpage", Cmd_gotowebpage);
  C_AddCmd("homepage", Cmd_homepage);
  C_AddCmd("help, documentation", Cmd_help);
  C_AddCmd("getlatestversion, downloadlatestversion", Cmd_getlatestversion);
}

// May be called while a command file runs: RunCommandFile tests the pointer again before it
// removes its entry.
void C_FreeRunningFiles() { FreeAndNil(runningfiles); }

int32_t C_RunningFileCount() { return runningfiles ? runningfiles->Count() : 0; }

void C_ExecFile(const std::string& name) { RunCommandFile(name); }

// Follows the line rules of RunCommandFile, but the caller says whether the text is game data.
void C_ExecuteText(const std::string& text, bool fromdata) {
  TKStringList list;
  list.SetTextStr(text);
  for (int32_t i = 0; i < list.Count(); i++) {
    std::string line = TrimText(list.Strings(i));
    if (!IsCommentOrEmpty(line)) C_ExecuteCmdFrom(line, fromdata);
  }
}

// While this holds the default name, C_RunAutoExec may use the copy in the writable folder
// instead.
std::string autoexecfile = "Zorv3D.con";

void C_SetScreenShotHook(void (*hook)()) { screenshothook = hook; }

void C_TakeScreenShot() {
  if (screenshothook) screenshothook();
}

// The order matters: the automatic file runs first, then the lumps, then the file given with -con,
// so a later one can override settings made earlier.
void C_RunAutoExec() {
  PrintText("C_RunAutoExec()\r\n");
  // The template is written where the program may write (below the data
  // home when its folder is read-only), once, and run from there.
  const std::string writable = M_WritableFileName("Zorv3D.con");
  // Written only if neither place has the file, so a player's own file is not replaced. Both lines
  // are comments, so running the template executes nothing.
  if (!FileExists("Zorv3D.con") && !FileExists(writable)) {
    TKStringList tmpl;
    tmpl.Add("// Add autoexec console commands in this file.");
    tmpl.Add("// These console commands will be executed everytime you start Zorv3D");
    tmpl.SaveToFile(writable);
  }
  // A changed autoexecfile, or a default file found under its plain name, takes precedence over
  // the writable copy.
  const bool fallback = autoexecfile == "Zorv3D.con" && !FileExists(autoexecfile) && FileExists(writable);
  RunCommandFile(fallback ? writable : autoexecfile);
  C_RunAutoExecLumps();
  std::string confile;
  if (M_ParamValue("-con", confile)) RunCommandFile(confile);
}

bool C_ExecuteCmdFrom(const std::string& line, bool fromdata) {
  bool saved = linefromdata;
  // The mark can be added but not removed by nested lines: inside a data line, a call with false
  // still runs as data. Restoring the saved value afterwards keeps the mark from reaching the next
  // line.
  linefromdata = saved || fromdata;
  bool result = C_ExecuteCmd(line);
  linefromdata = saved;
  return result;
}

bool C_LineFromData() { return linefromdata; }

// True means the command was refused and the warning given, so the caller only has to return.
bool C_RefuseFromData(std::string_view command) {
  if (!linefromdata) return false;
  I_Warning("%s: refused, the command line comes from game data\r\n", command);
  return true;
}

// Accepts relative paths only: no leading separator or '~', no drive letter and no ".." component.
// "saves/a..b" passes, while "saves/../x" does not.
bool C_IsSafeUserPath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\' || path[0] == '~') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  size_t start = 0;
  // Both kinds of slash end a component. The last one has end at the size of the path, which puts
  // start one past it and stops the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}
