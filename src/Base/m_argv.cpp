/*
 * Builds the parameter table from the process arguments and the default-parameter file, then
 * answers lookups in it. M_SetProcessArgs stores the raw words, M_InitArgv turns them into myargv,
 * and M_FindParam and M_ParamValue search that table. Names looked up are remembered in
 * askedparams, which later tells M_UnknownParams which switches are in use, so that check belongs
 * after the lookups. Whether written files go to the current folder or to the user's data folder
 * is decided here too, since -cdrom is one of the parameters.
 */
#include "Base/m_argv.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/d_pelkor_text.h"
#include "platform/i_path.h"
#include "platform/i_sysinfo.h"

// Entry 0 is the program's path; parameters start at 1, which lets M_FindParam return 0 for "not
// found".
std::string myargv[MAXARGVS];
int myargc = 0;

namespace {

std::vector<std::string> processargs;
std::vector<std::string> askedparams;
std::vector<std::string> valuelesswarned;  // switches already reported as having no value
constexpr const char CMDFILEMARKER[] = "-DEFAULTCMDMARKER";
int cdrommode = -1;  // undecided

std::string UpperCase(std::string_view s) { return UpperCaseText(s); }
bool SameNoCase(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }
std::string FileNameOf(const std::string& path) { return GetFileName(I_NormalizeSeparators(path)); }

// A name on the command line that names an existing file becomes a full
// path: the current folder as it is spelled on disk, then the name as given.
bool ExpandExistingFile(std::string& entry) {
  std::string real;
  if (!I_ResolveExisting(entry, real)) return false;
  // Folder names stay as they were given.
  if (std::filesystem::is_directory(real)) return false;
  std::string norm = I_NormalizeSeparators(entry);
  if (!norm.empty() && norm[0] == '/') return true;  // already a full path
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) return false;
  // With /home/u as the current folder, maps/a.wad becomes /home/u/maps/a.wad, which still holds
  // after M_InitArgv has changed folder.
  entry = cwd + (cwd.empty() || cwd.back() == '/' ? "" : "/") + entry;
  return true;
}

}  // namespace

namespace {

// Each entry of myargv as it was given (switches keep their case here), for
// messages that name it.
std::string givenargv[MAXARGVS];

// Writes both tables at the same index, so that a message can show the typed spelling of an entry.
void SetArgument(int i, std::string_view given, std::string entry) {
  givenargv[i] = std::string(given);
  myargv[i] = std::move(entry);
}

}  // namespace

// Switches are stored in upper case so that M_FindParam can compare them exactly; other words keep
// their case, which matters for file names.
std::string M_ArgumentEntry(std::string_view word) {
  return !word.empty() && word[0] == '-' ? UpperCase(word) : std::string(word);
}

void M_SetProcessArgs(int argc, char** argv) {
  processargs.clear();
  for (int i = 0; i < argc; i++) processargs.emplace_back(argv[i] ? argv[i] : "");
}

void M_SetProcessArgs(const std::vector<std::string>& args) { processargs = args; }

void M_ReadCmdFile(const std::string& filename, bool createtemplate) {
  TKStringList lines;
  if (FileExists(filename) && lines.LoadFromFile(filename)) {
    // Runs backwards so that deleting a line does not shift those still to be visited.
    for (int32_t i = lines.Count() - 1; i >= 0; i--) {
      // The blank after the slashes is part of the comment mark, so a word such as a//b is kept
      // whole. "-file a.wad // mine" is cut to "-file a.wad ".
      size_t p = lines.Strings(i).find("// ");
      if (p == 0)
        lines.Delete(i);
      else if (p != std::string::npos)
        lines.Put(i, lines.Strings(i).substr(0, p));
    }
    // Turning blanks into line feeds puts each word on a line of its own: "-file a.wad" gives the
    // entries -FILE and a.wad. Quotes do not hold words together here.
    std::string joined = lines.GetTextStr();
    for (char& c : joined)
      if (c == ' ') c = '\n';
    lines.SetTextStr(joined);
    // The marker separates typed parameters from those of the file. As it starts with '-',
    // M_ParamValue does not let a switch at the end of the typed ones take the file's first word
    // as its value.
    if (myargc < MAXARGVS) myargv[myargc++] = CMDFILEMARKER;
    for (int32_t i = 0; i < lines.Count(); i++) {
      std::string t = TrimText(lines.Strings(i));
      if (t.empty()) continue;
      if (myargc >= MAXARGVS) break;
      SetArgument(myargc, t, M_ArgumentEntry(t));
      myargc++;
    }
    return;
  }
  if (!createtemplate) return;
  TKStringList tmpl;
  tmpl.Add("// Add default command line parameters to this file.");
  tmpl.Add("// These command line parameters will be appended everytime you run Zorv3D.");
  tmpl.Add(LowerCaseText(FileNameOf(I_ProgramPath())) + " ");
  tmpl.SaveToFile(filename);
}

void M_InitArgv() {
  std::vector<std::string> args = processargs;
  if (args.empty()) args.push_back(I_ProgramPath());
  // The first argument is replaced by the program's real path, however the program was called.
  args[0] = I_ProgramPath();
  myargc = int(args.size());
  // The program's folder becomes the current folder (after the names of
  // existing files have become full paths), before the default-parameter
  // file is read: Zorv3D.cmd, like every other file the program writes,
  // lives in the program's folder.
  auto enterprogramfolder = [] {
    std::string folder = I_ProgramFolder();
    if (!folder.empty() && chdir(folder.c_str()) == 0) I_InvalidatePathCache();
  };
  for (int i = 0; i < int(args.size()); i++) {
    if (i == MAXARGVS - 1) {
      // A full table: no default-parameter file and no printed line.
      myargc = MAXARGVS;
      SetArgument(i, args[size_t(i)], M_ArgumentEntry(args[size_t(i)]));
      enterprogramfolder();
      return;
    }
    std::string entry = i == 0 ? UpperCase(args[0]) : M_ArgumentEntry(args[size_t(i)]);
    if (i > 0 && !entry.empty() && entry[0] != '-') ExpandExistingFile(entry);
    SetArgument(i, args[size_t(i)], entry);
  }
  if (myargc > MAXARGVS) myargc = MAXARGVS;

  enterprogramfolder();

  // On a CD-ROM drive the program's folder gets no template; its file is still read, and a second
  // one in the writable folder is read after it, or created there.
  bool cdromdrive = I_IsCDRomDrive(0);
  M_ReadCmdFile("Zorv3D.cmd", !cdromdrive);
  if (cdromdrive) M_ReadCmdFile(M_WritableFileName("Zorv3D.cmd"), true);

  // Clears what an earlier, longer command line may have left behind.
  for (int i = myargc; i < MAXARGVS; i++) myargv[i].clear();

  std::string line = FileNameOf(myargv[0]);
  for (int i = 1; i < myargc; i++) line += " " + myargv[i];
  PrintText(FormatText("%s\r\n", line));
}

int M_FindParam(const std::string& name) {
  bool known = false;
  for (const std::string& a : askedparams)
    if (SameNoCase(a, name)) {
      known = true;
      break;
    }
  // Remembered even when the switch is absent, since asking for it is what marks it as known.
  if (!known) askedparams.push_back(name);
  std::string u = UpperCase(name);
  for (int i = 1; i < myargc; i++)
    if (myargv[i] == u) return i;
  return 0;
}

// Leaves value untouched when it returns false. The value is the entry as stored, so a file name
// may already have become a full path.
bool M_ParamValue(const std::string& name, std::string& value) {
  const int p = M_FindParam(name);
  if (p <= 0) return false;
  const std::string next = p < myargc - 1 ? myargv[p + 1] : std::string();
  // A '-' followed by a digit or a point starts a number: -5 and -.5 are values, while -FILE is a
  // switch. A lone '-' also passes as a value.
  const bool isswitch = next.size() > 1 && next[0] == '-' && !(next[1] >= '0' && next[1] <= '9') && next[1] != '.';
  if (p < myargc - 1 && !isswitch) {
    value = next;
    return true;
  }
  const std::string u = UpperCase(name);
  // Keyed by the upper-case name, so repeated lookups of the same switch warn once.
  if (std::find(valuelesswarned.begin(), valuelesswarned.end(), u) == valuelesswarned.end()) {
    valuelesswarned.push_back(u);
    if (p >= myargc - 1 || next == CMDFILEMARKER)
      I_Warning("M_ParamValue(): Switch %s has no value and is ignored\r\n", u);
    else
      I_Warning("M_ParamValue(): Switch %s is followed by the switch %s instead of a value and is ignored\r\n", u,
                next);
  }
  return false;
}

const std::vector<std::string>& M_AskedParams() { return askedparams; }

// Entries of known must be in upper case, as they are compared exactly with the stored switches;
// names in askedparams may have any case. Negative numbers and plain words are passed over.
std::vector<std::string> M_UnknownParams(const std::vector<std::string_view>& known) {
  std::vector<std::string> unknown;
  for (int i = 1; i < myargc; i++) {
    const std::string& a = myargv[i];
    if (a.size() < 2 || a[0] != '-' || (a[1] >= '0' && a[1] <= '9') || a[1] == '.') continue;
    if (a == CMDFILEMARKER) continue;
    if (std::find(known.begin(), known.end(), std::string_view(a)) != known.end()) continue;
    if (std::any_of(askedparams.begin(), askedparams.end(), [&](const std::string& n) { return SameNoCase(n, a); }))
      continue;
    // Named as typed where the entry still is what was typed.
    const std::string shown = SameNoCase(givenargv[i], a) ? givenargv[i] : a;
    if (std::find(unknown.begin(), unknown.end(), shown) == unknown.end()) unknown.push_back(shown);
  }
  return unknown;
}

void M_WarnUnknownParams(const std::vector<std::string_view>& known) {
  for (const std::string& a : M_UnknownParams(known))
    I_Warning("M_WarnUnknownParams(): Unknown switch %s is ignored\r\n", a);
}

std::string M_LocalDataFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME, and /tmp stands in when
  // HOME is missing or empty. /data gives /data/zorv3d/.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  if (base.back() != '/') base += '/';
  return base + "zorv3d/";
}

bool M_CheckCDRom() {
  // Decided on the first call and kept, so myargv must be filled by then for -cdrom to count. The
  // data folder is created at the same moment, before a file name in it is handed out.
  if (cdrommode < 0) {
    cdrommode = (I_IsCDRomDrive(0) || M_FindParam("-cdrom") > 0) ? 1 : 0;
    if (cdrommode) EnsureDirectory(M_LocalDataFolder());
  }
  return cdrommode == 1;
}

std::string M_WritableFileName(const std::string& name) {
  // Otherwise the name stays relative to the current folder, which M_InitArgv sets to the
  // program's folder.
  return M_CheckCDRom() ? M_LocalDataFolder() + name : name;
}

void Cmd_cmdline(const std::string&, const std::string&) {
  for (int i = 1; i < myargc; i++) PrintText(FormatText("%s ", myargv[i]));
  PrintText("\r\n");
}

void Cmd_commandlineparams(const std::string& pattern, const std::string&) {
  PrintText("Command line parameters: \r\n");
  // An empty pattern lists all names asked for so far.
  for (const std::string& n : C_FilterNames(askedparams, pattern.empty() ? "*" : pattern))
    PrintText(FormatText(" %s\r\n", n));
}

// The words in processargs stay, so M_InitArgv can build the table again from them.
void M_ResetArgvForTesting() {
  for (std::string& a : myargv) a.clear();
  myargc = 0;
  askedparams.clear();
  valuelesswarned.clear();
  cdrommode = -1;
}
