/*
 * Records paths for deletion at shutdown, runs external programs with their line ends translated
 * for PrintText, and finds Steam install folders by reading Steam's own text files. The path list
 * exists between I_InitTempFiles and I_ShutDownTempFiles; outside that span I_NewTempFile still
 * returns a path, but nothing is recorded. I_ExecProgram splits its line into words for
 * I_ExecProgramArgs, which gives I_RunProcess a callback for the output. I_GetSteamAppPath goes
 * from roots to libraries to manifests and stops at the first usable entry.
 */
#include "Base/i_tmp.h"

#include <fstream>
#include <sstream>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "platform/i_process.h"

namespace {

TKStringList* tempfiles = nullptr;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so callers treat a missing file as one without
  // entries.
  if (!f) return "";
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The quoted strings of a Steam key-value text, in order; braces are
// dropped. A backslash escapes the next character.
std::vector<std::string> VdfTokens(const std::string& text) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '"') continue;
    std::string t;
    // Leaves i on the closing quote, which the outer loop then steps over. A string without a
    // closing quote runs to the end of the text and still counts.
    for (i++; i < text.size() && text[i] != '"'; i++) {
      if (text[i] == '\\' && i + 1 < text.size()) i++;
      t += text[i];
    }
    tokens.push_back(t);
  }
  return tokens;
}

// Every value that follows the key (compared without case).
std::vector<std::string> VdfValues(const std::string& text, const char* key) {
  std::vector<std::string> tokens = VdfTokens(text), values;
  // Moves one token at a time, not in pairs, because section names have no value:
  // "libraryfolders", "0", "path", "/a" still gives "/a" for path. The ++i skips a value just
  // taken, so it is not tested as a key.
  for (size_t i = 0; i + 1 < tokens.size(); i++)
    if (UpperCaseText(tokens[i]) == UpperCaseText(key)) values.push_back(tokens[++i]);
  return values;
}

std::vector<std::string> SteamRoots() {
  std::vector<std::string> roots;
  std::string home = GetEnvValue("HOME");
  std::string data = GetEnvValue("XDG_DATA_HOME");
  if (!home.empty()) {
    roots.push_back(home + "/.steam/steam");
    roots.push_back(home + "/.steam/root");
    roots.push_back(home + "/.local/share/Steam");
    roots.push_back(home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");
  }
  if (!data.empty()) roots.push_back(data + "/Steam");
  return roots;
}

}  // namespace

void I_InitTempFiles() {
  if (!tempfiles) tempfiles = new TKStringList;
}

std::string I_NewTempFile(const std::string& name) {
  std::string data = M_WritableFileName("DATA\\");
  // The parent folder is made first, then TMP inside it.
  if (!DirExists(data)) MakeDirectory(data);
  std::string folder = M_WritableFileName("DATA\\TMP\\");
  if (!DirExists(folder)) MakeDirectory(folder);
  std::string path = folder + PathFileName(name);
  if (tempfiles) tempfiles->Add(path);
  return path;
}

void I_DeclareTempFile(const std::string& path) {
  if (tempfiles) tempfiles->Add(path);
}

void I_ShutDownTempFiles() {
  if (!tempfiles) return;
  for (int32_t i = 0; i < tempfiles->Count(); i++) DeleteFileIfExists(tempfiles->Strings(i));
  FreeAndNil(tempfiles);
}

const TKStringList* I_TempFiles() { return tempfiles; }

bool I_ExecProgramArgs(const std::vector<std::string>& argv, bool quiet, int32_t timeoutms, int32_t* exitcode,
                       const std::function<void()>& onwait) {
  // Lives outside the callback because a CR LF pair may be split between two blocks: with the CR
  // at the end of one, the LF opening the next gets no second CR. "a\nb\r\n" comes out as
  // "a\r\nb\r\n".
  bool lastcr = false;
  auto onoutput = [&](std::string_view block) {
    if (quiet || block.empty()) return;
    // Programs here end their lines with a line feed; printed text ends
    // them with CR LF.
    std::string text;
    text.reserve(block.size() + 16);
    for (char c : block) {
      if (c == '\n' && !lastcr) text += '\r';
      text += c;
      lastcr = c == '\r';
    }
    PrintText(text);
  };
  processresult_t r = I_RunProcess(argv, timeoutms, onoutput, onwait);
  if (exitcode) *exitcode = r.exited ? r.exitcode : -1;
  return r.exited && r.exitcode == 0;
}

std::vector<std::string> I_SplitCommandLine(const std::string& commandline) {
  std::vector<std::string> words;
  std::string cur;
  bool inword = false, quoted = false;
  for (char c : commandline) {
    // A quote switches quoting on or off anywhere in a word and is itself dropped: a"b c"d is the
    // one word ab cd. Setting inword here lets "" give an empty word.
    if (c == '"') {
      quoted = !quoted;
      inword = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inword) words.push_back(cur);
      cur.clear();
      inword = false;
    } else {
      cur += c;
      inword = true;
    }
  }
  // The last word has no blank after it to end it; an unclosed quote also ends here.
  if (inword) words.push_back(cur);
  return words;
}

bool I_ExecProgram(const std::string& commandline, bool quiet) {
  std::vector<std::string> argv = I_SplitCommandLine(commandline);
  if (argv.empty()) return false;
  return I_ExecProgramArgs(argv, quiet);
}

bool I_ShellOpen(const std::string& text) {
  if (text.empty()) return false;
  return I_StartProcess({"xdg-open", text});
}

std::string I_GetSteamAppPath(int32_t appid) {
  if (!searchsteampaths || appid <= 0) return "";
  std::string manifestname = FormatText("appmanifest_%d.acf", appid);
  for (const std::string& root : SteamRoots()) {
    // The root is itself a library and is searched before those its libraryfolders.vdf lists.
    std::vector<std::string> libraries = {root};
    for (const std::string& p : VdfValues(ReadWholeFile(root + "/steamapps/libraryfolders.vdf"), "path"))
      libraries.push_back(p);
    for (const std::string& lib : libraries) {
      std::string manifest = ReadWholeFile(lib + "/steamapps/" + manifestname);
      if (manifest.empty()) continue;
      std::vector<std::string> dirs = VdfValues(manifest, "installdir");
      if (dirs.empty()) continue;
      const std::string& dir = dirs[0];
      // A plain folder name below the library's common folder.
      if (dir.empty() || dir == "." || dir == ".." || dir.find_first_of("/\\") != std::string::npos) continue;
      std::string path = SlashesToBackslashes(lib + "/steamapps/common/" + dir);
      if (path.back() != '\\') path += '\\';
      return path;
    }
  }
  return "";
}
