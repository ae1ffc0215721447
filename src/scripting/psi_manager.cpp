/*
 * Keeps a table of scripts by upper-case name, compiles and loads them, and runs one by its index.
 * Text from units is sorted into three growing sections, which CompileAllScripts joins into the
 * GLOBAL script before it goes through the table, so units must be added before that call. Entries
 * hold source, compiled bytes and an executor of their own; LinkScriptEvents loads the bytes of
 * the map's entry a second time, into one separate map executor that the event links use. The
 * console command at the end borrows the manager's compiler to turn a source file into a compiled
 * file and leaves the table alone.
 */
#include "scripting/psi_manager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_misc.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "scripting/ps_main.h"

namespace {

const char* const kSeparator = "//---------------------------------------------------------\r\n";

// CR, LF and the pair CR LF each end one line. A break at the very end adds no empty line:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool pending = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      cur += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(cur);
  return lines;
}

// Cuts bytes below 33 (blanks and control characters) from both ends. The cast to unsigned
// matters: where char is signed, bytes from 128 up would otherwise count as negative and be cut
// too.
std::string TrimmedUpper(const std::string& line) {
  size_t a = 0, b = line.size();
  while (a < b && uint8_t(line[a]) < 33) a++;
  while (b > a && uint8_t(line[b - 1]) < 33) b--;
  return UpperCaseText(std::string_view(line).substr(a, b - a));
}

// The names of the engine's script objects: globals of these types are
// bound by the engine and kept out of saved games.
const char* const engineobjecttypes[] = {
    "!TACTORS",       "!TMAPFLOATS", "!TMAPINTEGERS", "!TMAPSTRINGS", "!TWORLDFLOATS", "!TWORLDINTEGERS",
    "!TWORLDSTRINGS", "!TVERTEXES",  "!TSIDES",       "!TLINES",      "!TSECTORS",     "!TOVERLAY",
    "!TMOBJINFO",
};

// The bytes of the last pack entry of a name ("" when none).
std::string LastEntryBytes(const std::string& name) {
  std::unique_ptr<TKNumberList> ids(PAK_GetEntriesByName(name));
  // Goes from the last entry backwards, so an entry that can not be opened gives way to the one
  // before it. The first that opens decides, even when it is empty.
  for (int32_t i = ids->Count() - 1; i >= 0; i--) {
    std::unique_ptr<TPakStream> s(TPakStream::CreateByIndex(ids->Get(i)));
    if (s->IOResult() != 0) continue;
    std::string bytes(size_t(std::max<int32_t>(0, s->Size())), '\0');
    // The string is cut to the count really read, and a negative count becomes 0, so a short read
    // leaves no zero bytes at the end.
    bytes.resize(size_t(std::max<int32_t>(0, s->Read(bytes.data(), int32_t(bytes.size())))));
    return bytes;
  }
  return "";
}

// Uses a fixed text when the executor recorded no reason, so that the warning is not a blank line.
std::string LoadFailureText(const THektExec& x) {
  return (x.LoadFailure().empty() ? std::string("Invalid compiled script data") : x.LoadFailure()) + "\r\n";
}

}  // namespace

// Counts from 1 with six digits asked for: the first line "begin" comes out as "000001: begin".
std::vector<std::string> PS_NumberedListing(const std::string& source) {
  std::vector<std::string> out;
  int32_t n = 0;
  for (const std::string& line : SplitLines(source)) out.push_back(IntToTextZeroPad(++n, 6) + ": " + line + "\r\n");
  return out;
}

// The source must be the very text given to the compiler, since the message positions are used as
// offsets into it.
void PS_WarnCompileFailure(const std::string& header, const std::string& source, const THektCompiler& compiler) {
  I_Warning(header);
  for (const std::string& l : PS_NumberedListing(source)) I_Warning(l);
  for (const TPSCompilerMessage& m : compiler.Messages()) {
    I_Warning(kSeparator);
    // Positions are counted from 0 inside and shown from 1.
    I_Warning(" Pos: " + IntToTextZeroPad(m.pos + 1, 6) + " Compiler: " + m.Text() + "\r\n");
    // At most 80 bytes from the error on, fewer near the end of the text. A position outside the
    // source gives an empty excerpt instead of an exception from substr.
    const std::string excerpt = m.pos >= 0 && size_t(m.pos) < source.size() ? source.substr(size_t(m.pos), 80) : "";
    I_Warning(" <<" + excerpt + ">>\r\n");
    I_Warning(kSeparator);
  }
}

// The table holds upper-case names, so the type's name is raised before the comparison. A null
// type is no engine object.
bool PS_IsEngineObjectType(const TPSTypeRec* t) {
  if (!t) return false;
  const std::string name = UpperCaseText(t->name);
  for (const char* n : engineobjecttypes)
    if (name == n) return true;
  return false;
}

// Goes down through record fields and array elements, adding one text to the list for each
// unsupported type found. A null type fails without a text.
bool PS_CheckSavableType(const TPSTypeRec* t, std::vector<std::string>& problems) {
  if (!t) return false;
  const uint8_t b = t->base;
  const bool ok = (b >= btU8 && b <= btArray) || b == btS64 || b == btChar || b == btWideString ||
                  b == btStaticArray || b == btSet || b == btCurrency || b == btUnicodeString;
  if (!ok) {
    problems.push_back(FormatText("TPSExecManager.LinkScriptEvents(): Unsupported global variable type %d (%s)\r\n",
                                  int32_t(b), t->name));
    return false;
  }
  // The recursive call stands left of the && so that it runs even after an earlier failure; the
  // other way round, only the first bad field would be reported.
  bool all = true;
  if (b == btRecord)
    for (const TPSField& f : t->fields) all = PS_CheckSavableType(f.type, problems) && all;
  if (b == btArray || b == btStaticArray) all = PS_CheckSavableType(t->elem, problems) && all;
  return all;
}

// ---- the table ------------------------------------------------------------------

TPSExecManager::TPSExecManager() {
  compiler_ = std::make_unique<THektCompiler>();
  compiler_->OnExportCheck = PS_CheckEventDeclaration;
  importer_ = std::make_unique<TPSHektRuntimeClassImporter>();
  // The importer must exist first: the map executor takes a plain pointer to it, and the events in
  // turn take one to the map executor.
  mapexec_ = std::make_unique<THektExec>(importer_.get());
  mapexec_->scriptname = "map";
  events_ = std::make_unique<TScriptEvents>(mapexec_.get());
  // Reserves the GLOBAL entry with an empty source; CompileAllScripts fills it in, and
  // AddUnitSourceFile returns its index.
  AddNormalSourceFile("GLOBAL", "");
}

// Users go before what they point to: the entries' executors and the map executor were given the
// importer, and the events the map executor.
TPSExecManager::~TPSExecManager() {
  entries_.clear();
  compiler_.reset();
  events_.reset();
  mapexec_.reset();
  importer_.reset();
}

// Ids are stored upper-cased by the methods that add entries, so raising the argument makes the
// search ignore case. Gives -1 when there is no such id.
int32_t TPSExecManager::IndexOf(const std::string& id) const {
  const std::string key = UpperCaseText(id);
  for (size_t i = 0; i < entries_.size(); i++)
    if (entries_[i]->id == key) return int32_t(i);
  return -1;
}

// Expects an upper-case key that the caller has found to be unused. Each entry is allocated on its
// own, so a reference to one stays good when the table grows.
int32_t TPSExecManager::Append(const std::string& key, const std::string& source, bool hassource,
                               const std::string& compiled) {
  auto e = std::make_unique<scriptentry_t>();
  e->id = key;
  e->source = source;
  e->hassource = hassource;
  e->compiled = compiled;
  entries_.push_back(std::move(e));
  return int32_t(entries_.size()) - 1;
}

// The first script of a name wins: adding "Map01" after "MAP01" warns, drops the new text and
// returns the old index.
int32_t TPSExecManager::AddNormalSourceFile(const std::string& id, const std::string& source) {
  const std::string key = UpperCaseText(id);
  const int32_t found = IndexOf(key);
  if (found >= 0) {
    I_Warning("TPSExecManager.AddNormalSourceFile(): Script id=\"" + key + "\" already exists.\r\n");
    return found;
  }
  return Append(key, source, true, "");
}

// The entry is marked as having no source, which makes Add load the bytes without calling the
// compiler.
int32_t TPSExecManager::AddCompiledFile(const std::string& id, const std::string& compiled) {
  const std::string key = UpperCaseText(id);
  const int32_t found = IndexOf(key);
  if (found >= 0) {
    I_Warning("TPSExecManager.AddCompiledFile(): Script id=\"" + key + "\" already exists.\r\n");
    return found;
  }
  return Append(key, "", false, compiled);
}

// Deals the lines of a unit out to the three sections, each marked with the unit's name. Nothing
// is compiled here; the text takes effect when CompileAllScripts runs.
int32_t TPSExecManager::AddUnitSourceFile(const std::string& name, const std::string& text) {
  interface_ += "// --- \"" + name + "\" Interface --- \r\n";
  implementation_ += "// --- \"" + name + "\" Implementation --- \r\n";
  initialization_ += "// --- \"" + name + "\" Initialization --- \r\n";
  // Lines before the first heading count as interface.
  std::string* section = &interface_;
  for (const std::string& line : SplitLines(text)) {
    const std::string word = TrimmedUpper(line);
    // A heading must stand alone on its line and is not copied itself. "end." in the
    // initialization part is dropped as well, because CompileAllScripts writes one closing "end."
    // for the joined script.
    if (word == "INTERFACE") section = &interface_;
    else if (word == "IMPLEMENTATION") section = &implementation_;
    else if (word == "INITIALIZATION") section = &initialization_;
    else if (!(section == &initialization_ && word == "END.")) *section += line + "\r\n";
  }
  return IndexOf("GLOBAL");
}

// Kind 1 is a unit and kind 0 a script of its own; other values add nothing and give -1.
int32_t TPSExecManager::AddSourceFile(const std::string& id, const std::string& text, uint8_t kind) {
  if (kind == 1) return AddUnitSourceFile(id, text);
  if (kind == 0) return AddNormalSourceFile(id, text);
  I_Warning("TPSExecManager.AddSourceFile(): Internal error! Unidentified script type.\r\n");
  return -1;
}

// Makes the executor on the first load and uses it again on later ones. The loaded flag follows
// the result, and the other methods go by that flag.
bool TPSExecManager::LoadEntry(scriptentry_t& e) {
  if (!e.executor) {
    e.executor = std::make_unique<THektExec>(importer_.get());
    e.executor->scriptname = e.id;
  }
  e.loaded = e.executor->LoadData(e.compiled);
  if (!e.loaded) {
    I_Warning("TPSExecManager.Add(): Internal error! Can not load script assembly.\r\n");
    I_Warning(LoadFailureText(*e.executor));
  }
  return e.loaded;
}

// Does nothing for an entry already loaded, so it may be called repeatedly. Failure is not
// returned: callers look at the entry's loaded flag.
void TPSExecManager::Add(int32_t index) {
  if (index < 0 || index >= Count()) return;
  scriptentry_t& e = *entries_[size_t(index)];
  if (e.loaded) return;
  if (!e.hassource) {
    LoadEntry(e);
    return;
  }
  std::string compiled;
  if (!compiler_->CompileScript(e.source, compiled)) {
    PS_WarnCompileFailure("TPSExecManager.Add(): Can not compile script:\r\n", e.source, *compiler_);
    return;
  }
  e.compiled = compiled;
  LoadEntry(e);
  if (devparm)
    for (const std::string& l : PS_NumberedListing(e.source)) PrintText(l);
}

void TPSExecManager::CompileAllScripts() {
  globalindex_ = IndexOf("GLOBAL");
  if (globalindex_ < 0) {
    I_Warning("TPSExecManager.CompileAllScripts(): GLOBAL Script not found.\r\n");
  } else {
    scriptentry_t& g = *entries_[size_t(globalindex_)];
    // With one unit this gives "uses all;", the interface lines, the implementation lines,
    // "begin", the initialization lines and "end.", so the units' start code becomes the main
    // block.
    g.source = "uses all;\r\n" + interface_ + implementation_ + "begin\r\n" + initialization_ + "end.\r\n";
    g.hassource = true;
    g.executor.reset();
    g.compiled.clear();
    // With the flag still set, Add would return at once and the new text would not be compiled.
    g.loaded = false;
  }
  for (int32_t i = 0; i < Count(); i++) {
    Add(i);
    const scriptentry_t& e = *entries_[size_t(i)];
    if (e.loaded) {
      PrintText(FormatText(" \"%s\"...success\r\n", e.id));
    } else {
      I_Warning(FormatText(" \"%s\"...failed\r\n", e.id));
      I_Warning(kSeparator);
      I_Warning("\r\n");
    }
  }
  // Taken after the loop because LoadEntry creates the executor; it is null when the GLOBAL script
  // did not compile.
  if (globalindex_ >= 0) globalexec_ = entries_[size_t(globalindex_)]->executor.get();
}

// Gives false for a bad index, an entry that is not loaded or a run ended by an exception;
// otherwise the executor's own result.
bool TPSExecManager::RunScript(mobj_t* actor, int32_t index) {
  if (index < 0 || index >= Count()) return false;
  scriptentry_t& e = *entries_[size_t(index)];
  if (!e.loaded || !e.executor) return false;
  // A run may start inside another (an action or event of a script's own
  // doing): the outer run keeps its actor.
  mobj_t* const outer = ps_currentactor;
  ps_currentactor = actor;
  bool result = false;
  try {
    TScriptCall call(*e.executor);
    result = e.executor->RunScript();
    const TPSExecErrorCode code = e.executor->ExceptionCode();
    const std::string limit =
        PS_RunLimitWarning("TPSExecManager.RunScript()", *e.executor, code, e.executor->ExceptionProcNo(), "");
    // A warning about a run limit takes the place of the general error text, and a script that was
    // stopped is not reported as an error.
    if (!limit.empty()) I_Warning(limit);
    else if (code != TPSExecErrorCode::None && code != TPSExecErrorCode::Stopped)
      I_Warning(e.executor->RuntimeErrorMessage() + "\r\n");
  } catch (const std::exception& ex) {
    I_Warning(FormatText("[Runtime Error] : %s in script \"%s\"\r\n", ex.what(), e.id));
  } catch (...) {
    I_Warning(FormatText("[Runtime Error] : unknown error in script \"%s\"\r\n", e.id));
  }
  // Reached after an exception too, since both handlers above fall through to here.
  ps_currentactor = outer;
  return result;
}

// Looks for the map's script in the table first and then in the pack: for "MAP01" the compiled
// "MAP01.phout", then the source "MAP01.phscript". A script found in the pack joins the table, so
// the next visit finds it there.
void TPSExecManager::LinkScriptEvents(const std::string& mapname) {
  // Comes first so that each early return below leaves no links from the previous map.
  events_->Clear();
  int32_t index = IndexOf(mapname);
  if (index < 0) {
    // Compiled scripts are binary: read byte for byte, not as text lines.
    const std::string compiled = LastEntryBytes(mapname + ".phout");
    const std::string source = PAK_GetLastEntryText(mapname + ".phscript");
    if (!compiled.empty()) {
      index = AddCompiledFile(mapname, compiled);
      Add(index);
      // A compiled file that does not load gives way to the source beside it.
      scriptentry_t& e = *entries_[size_t(index)];
      if (!e.loaded && !source.empty()) {
        e.source = source;
        // From here on Add takes the compiling path; the entry keeps its index and its bytes are
        // replaced if the compile succeeds.
        e.hassource = true;
        Add(index);
      }
    }
    if (index < 0 && !source.empty()) {
      index = AddNormalSourceFile(mapname, source);
      Add(index);
    }
    if (index < 0) {
      mapexec_->Clear();
      return;
    }
  }
  scriptentry_t& e = *entries_[size_t(index)];
  if (!e.loaded) return;
  mapexec_->scriptname = e.id;
  // The map executor gets its own load of the same bytes, apart from the entry's executor that
  // RunScript uses.
  if (!mapexec_->LoadData(e.compiled)) {
    I_Warning("TPSExecManager.LinkScriptEvents(): Internal error! Can not load script assembly.\r\n");
    I_Warning(LoadFailureText(*mapexec_));
    mapexec_->Clear();
    return;
  }
  // One global that can not be saved rejects the whole script: the executor is emptied and no
  // event is linked.
  for (int i = 0; i < mapexec_->GlobalVarCount(); i++) {
    const TPSTypeRec* t = mapexec_->GetGlobalType(i);
    if (PS_IsEngineObjectType(t)) continue;
    std::vector<std::string> problems;
    if (!PS_CheckSavableType(t, problems)) {
      for (const std::string& p : problems) I_Warning(p);
      mapexec_->Clear();
      return;
    }
  }
  events_->LinkEvents();
}

// ---- the console command ----------------------------------------------------------

namespace {

// Names that stay inside the current folder tree: no absolute path, no
// "..", no NUL.
bool IsPlainRelativeName(const std::string& name) {
  return name.find('\0') == std::string::npos && C_IsSafeUserPath(name);
}

// The file the name writes stays inside the current folder once symbolic
// links on the way are followed.
bool StaysInCurrentFolder(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path here = fs::canonical(fs::current_path(ec), ec);
  if (ec) return false;
  // The output file need not exist yet: weakly_canonical resolves the part of the path that does
  // and appends the rest.
  const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(I_ResolvePath(name)), ec), ec);
  if (ec) return false;
  // A link that leads nowhere is left as it stands by the resolution above.
  if (fs::is_symlink(fs::symlink_status(target, ec))) return false;
  // From /work, the target /work/out/a gives "out/a" and passes, while /tmp/a gives "../tmp/a" and
  // fails. "." is the folder itself, and an empty result means that no relative path exists.
  const fs::path rel = target.lexically_relative(here);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

}  // namespace

// Checks both names before reading the source, and writes the output only after a successful
// compile.
void CmdCompileScript(const std::string& source, const std::string& output) {
  if (C_RefuseFromData("compile")) return;
  if (source.empty()) {
    PrintText("Please specify the source file.\r\n");
    return;
  }
  if (output.empty()) {
    PrintText("Please specify the output file.\r\n");
    return;
  }
  // Compares full paths without regard to case, so two spellings of one file can not make the
  // output overwrite its source.
  if (UpperCaseText(GetFullPath(source)) == UpperCaseText(GetFullPath(output))) {
    PrintText("Source file and destination file can not be the same.\r\n");
    return;
  }
  if (!IsPlainRelativeName(output) || !StaysInCurrentFolder(output)) {
    I_Warning(FormatText("CmdCompileScript(): Output file %s must be a relative name inside the current folder.\r\n",
                         output));
    return;
  }
  if (!FileExists(source)) {
    I_Warning(FormatText("CmdCompileScript(): Source file %s not found.\r\n", source));
    return;
  }
  if (!ps_manager) {
    PrintText("Compiler not initialized.\r\n");
    return;
  }
  TKStringList lines;
  lines.LoadFromFile(source);
  const std::string text = lines.GetTextStr();
  std::string compiled;
  if (ps_manager->Compiler().CompileScript(text, compiled)) {
    if (!M_WriteFile(output, compiled.data(), int32_t(compiled.size()))) {
      I_Warning(FormatText("CmdCompileScript(): Can not write %s.\r\n", output));
      return;
    }
    PrintText(FormatText(" \"%s\"...success\r\n", source));
  } else {
    PS_WarnCompileFailure("pscomp: Can not compile script:\r\n", text, ps_manager->Compiler());
    I_Warning(FormatText(" \"%s\"...failed\r\n", source));
    I_Warning(kSeparator);
  }
}
