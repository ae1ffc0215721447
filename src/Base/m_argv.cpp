#include "Base/m_argv.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Base/c_cmds.h"
#include "Base/i_system.h"
#include "Base/d_pelkor_text.h"
#include "platform/i_path.h"
#include "platform/i_sysinfo.h"

std::string myargv[MAXARGVS];
int myargc = 0;

namespace {

std::vector<std::string> processargs;
std::vector<std::string> askedparams;
int cdrommode = -1;  // undecided

std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool SameNoCase(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) b++;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) e--;
  return s.substr(b, e - b);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

bool ReadWholeFile(const std::string& name, std::string& out) {
  std::string path;
  if (!I_ResolveExisting(name, path)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

std::string FileNameOf(const std::string& path) {
  std::string n = I_NormalizeSeparators(path);
  size_t p = n.rfind('/');
  return p == std::string::npos ? n : n.substr(p + 1);
}

// A name on the command line that names an existing file becomes a full
// path: the current folder as it is spelled on disk, then the name as given.
bool ExpandExistingFile(std::string& entry) {
  std::string real;
  if (!I_ResolveExisting(entry, real)) return false;
  if (std::filesystem::is_directory(real)) return false;
  std::string norm = I_NormalizeSeparators(entry);
  if (!norm.empty() && norm[0] == '/') return true;  // already a full path
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) return false;
  entry = cwd + (cwd.empty() || cwd.back() == '/' ? "" : "/") + entry;
  return true;
}

}  // namespace

void M_SetProcessArgs(int argc, char** argv) {
  processargs.clear();
  for (int i = 0; i < argc; i++) processargs.emplace_back(argv[i] ? argv[i] : "");
}

void M_SetProcessArgs(const std::vector<std::string>& args) { processargs = args; }

void M_ReadCmdFile(const std::string& filename, bool createtemplate) {
  std::string text;
  if (ReadWholeFile(filename, text)) {
    std::vector<std::string> lines = SplitLines(text);
    for (size_t i = lines.size(); i-- > 0;) {
      size_t p = lines[i].find("// ");
      if (p == 0)
        lines.erase(lines.begin() + long(i));
      else if (p != std::string::npos)
        lines[i].resize(p);
    }
    std::string joined;
    for (const std::string& l : lines) joined += l + "\n";
    for (char& c : joined) c = (c == ' ') ? '\n' : (c >= 'a' && c <= 'z' ? char(c - 32) : c);
    if (myargc < MAXARGVS) myargv[myargc++] = "-DEFAULTCMDMARKER";
    for (const std::string& w : SplitLines(joined)) {
      std::string t = Trim(w);
      if (t.empty()) continue;
      if (myargc >= MAXARGVS) break;
      myargv[myargc++] = t;
    }
    return;
  }
  if (!createtemplate) return;
  std::string path = I_ResolvePath(filename);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return;
  f << "// Add default command line parameters to this file.\r\n"
       "// These command line parameters will be appended everytime you run Zorv3D.\r\n"
    << LowerCase(FileNameOf(I_ProgramPath())) << " \r\n";
  f.close();
  I_InvalidatePathCache(path);
}

void M_InitArgv() {
  std::vector<std::string> args = processargs;
  if (args.empty()) args.push_back(I_ProgramPath());
  args[0] = I_ProgramPath();
  myargc = int(args.size());
  for (int i = 0; i < int(args.size()); i++) {
    if (i == MAXARGVS - 1) {
      myargc = MAXARGVS;
      myargv[i] = UpperCase(args[size_t(i)]);
      return;
    }
    std::string entry = UpperCase(args[size_t(i)]);
    if (i > 0 && !entry.empty() && entry[0] != '-') ExpandExistingFile(entry);
    myargv[i] = entry;
  }
  if (myargc > MAXARGVS) myargc = MAXARGVS;

  // The program's folder becomes the current folder before the
  // default-parameter file is read, so that Zorv3D.cmd, like every other
  // file the program writes, lives in the program's folder.
  std::string folder = I_ProgramFolder();
  if (!folder.empty() && chdir(folder.c_str()) == 0) I_InvalidatePathCache();

  bool cdromdrive = I_IsCDRomDrive(0);
  M_ReadCmdFile("Zorv3D.cmd", !cdromdrive);
  if (cdromdrive) M_ReadCmdFile(M_WritableFileName("Zorv3D.cmd"), true);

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
  if (!known) askedparams.push_back(name);
  std::string u = UpperCase(name);
  for (int i = 1; i < myargc; i++)
    if (myargv[i] == u) return i;
  return 0;
}

const std::vector<std::string>& M_AskedParams() { return askedparams; }

std::string M_LocalDataFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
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
  if (cdrommode < 0) {
    cdrommode = (I_IsCDRomDrive(0) || M_FindParam("-cdrom") > 0) ? 1 : 0;
    if (cdrommode) {
      std::error_code ec;
      std::filesystem::create_directories(M_LocalDataFolder(), ec);
      I_InvalidatePathCache();
    }
  }
  return cdrommode == 1;
}

std::string M_WritableFileName(const std::string& name) {
  return M_CheckCDRom() ? M_LocalDataFolder() + name : name;
}

void Cmd_cmdline(const std::string&, const std::string&) {
  for (int i = 1; i < myargc; i++) PrintText(FormatText("%s ", myargv[i]));
  PrintText("\r\n");
}

void Cmd_commandlineparams(const std::string& pattern, const std::string&) {
  PrintText("Command line parameters: \r\n");
  for (const std::string& n : C_FilterNames(askedparams, pattern.empty() ? "*" : pattern))
    PrintText(FormatText(" %s\r\n", n));
}

void M_ResetArgvForTesting() {
  for (std::string& a : myargv) a.clear();
  myargc = 0;
  askedparams.clear();
  cdrommode = -1;
}
