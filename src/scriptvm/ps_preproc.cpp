/*
 * Expands Pascal-style compiler directives in a script's main text, pulling in include files,
 * dropping inactive conditional branches and recording where each surviving piece came from.
 * PreProcess resets the per-run state and calls ProcessFile, which recurses for each include and
 * appends to one shared output string. Each copied run adds an entry to segments_, and after the
 * run MapPosition and AdjustMessages use those entries to turn output offsets back into file, row
 * and column. SetMainFile and any Define calls have to come before PreProcess.
 */
#include "scriptvm/ps_preproc.h"

#include <algorithm>

#include "scriptvm/ps_types.h"

namespace {

// Cuts every byte up to 32, so control characters go along with spaces. The uint8_t cast keeps
// bytes above 127 from comparing as negative and being trimmed where char is signed.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= 32) a++;
  while (b > a && uint8_t(s[b - 1]) <= 32) b--;
  return s.substr(a, b - a);
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void TPSPreProcessor::Clear() {
  defines_.clear();
  mainName_.clear();
  mainText_.clear();
  files_.clear();
  segments_.clear();
  conds_.clear();
  stack_.clear();
  includes_ = 0;
  error_ = TPSCompilerMessage();
}

// Symbols are stored trimmed and passed through PS_UpperCase, and the lookups do the same, so all
// three methods must normalise alike. Empty names and duplicates are ignored.
void TPSPreProcessor::Define(const std::string& symbol) {
  std::string u = PS_UpperCase(Trim(symbol));
  if (!u.empty() && !IsDefined(u)) defines_.push_back(u);
}

void TPSPreProcessor::Undefine(const std::string& symbol) {
  std::string u = PS_UpperCase(Trim(symbol));
  defines_.erase(std::remove(defines_.begin(), defines_.end(), u), defines_.end());
}

bool TPSPreProcessor::IsDefined(const std::string& symbol) const {
  std::string u = PS_UpperCase(Trim(symbol));
  return std::find(defines_.begin(), defines_.end(), u) != defines_.end();
}

void TPSPreProcessor::SetMainFile(const std::string& name, const std::string& text) {
  mainName_ = name;
  mainText_ = text;
}

// Finds the last line start at or before pos; row and col are 1-based. For "ab\ncd" lineStarts is
// {0, 3}, so pos 4 gives row 2, col 2. The file's lineStarts must already be filled by
// ProcessFile.
void TPSPreProcessor::FileRowCol(int file, int pos, int& row, int& col) const {
  const File& f = files_[file];
  auto it = std::upper_bound(f.lineStarts.begin(), f.lineStarts.end(), pos);
  int line = int(it - f.lineStarts.begin()) - 1;
  if (line < 0) line = 0;
  row = line + 1;
  col = pos - f.lineStarts[line] + 1;
}

// Always returns false so that callers can write return Fail(...). A negative file leaves the
// message without a source position.
bool TPSPreProcessor::Fail(TPSErrorCode code, const std::string& text, int file, int pos) {
  error_ = TPSCompilerMessage();
  error_.kind = TPSMessageKind::Error;
  error_.code = code;
  error_.param = text;
  if (file >= 0) {
    error_.fileName = files_[file].name;
    error_.pos = pos;
    FileRowCol(file, pos, error_.row, error_.col);
  }
  return false;
}

bool TPSPreProcessor::PreProcess(std::string& output) {
  output.clear();
  // defines_ is left alone here, so symbols set earlier through Define apply to this run.
  files_.clear();
  segments_.clear();
  conds_.clear();
  stack_.clear();
  includes_ = 0;
  error_ = TPSCompilerMessage();
  File f;
  f.name = mainName_;
  f.text = mainText_;
  files_.push_back(std::move(f));
  if (!ProcessFile(0, 0, output)) return false;
  if (!conds_.empty()) return Fail(TPSErrorCode::ConditionalError, "Missing {$ENDIF}", 0, int(mainText_.size()));
  return true;
}

bool TPSPreProcessor::ProcessFile(int file, int depth, std::string& out) {
  {
    File& f = files_[file];
    // The line table is built before any scanning because Fail needs it to report a row and
    // column.
    f.lineStarts.clear();
    f.lineStarts.push_back(0);
    for (size_t i = 0; i < f.text.size(); i++)
      if (f.text[i] == '\n') f.lineStarts.push_back(int(i + 1));
  }
  stack_.push_back(file);
  // Conditionals below this level belong to the including files; this file may neither close them
  // nor leave extra ones open.
  const size_t condBase = conds_.size();
  // Copies of the text: files_ may grow (and move) while including.
  const std::string text = files_[file].text;
  const int n = int(text.size());
  int segStart = 0;
  // Copies the pending text [segStart, end) to the output if the current branch is active. It must
  // run before a directive changes the conditional state, since Active() is judged at the moment
  // of the call.
  auto flush = [&](int end) -> bool {
    if (end > segStart && Active()) {
      if (out.size() + size_t(end - segStart) > maxOutput)
        return Fail(TPSErrorCode::IncludeTooDeep, "Preprocessed text too large", file, segStart);
      segments_.push_back({int(out.size()), end - segStart, file, segStart});
      out.append(text, segStart, end - segStart);
    }
    return true;
  };
  int i = 0;
  while (i < n) {
    char c = text[i];
    // Skips string literals so that a brace or slash inside one starts no comment or directive. A
    // literal also ends at the line break, which keeps a missing quote from swallowing the
    // following lines.
    if (c == '\'') {
      i++;
      while (i < n && text[i] != '\'' && text[i] != '\n') i++;
      if (i < n && text[i] == '\'') i++;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') i++;
      continue;
    }
    int ds = -1, de = -1, bodyStart = 0, bodyEnd = 0;
    if (c == '{') {
      size_t e = text.find('}', i + 1);
      // An unclosed comment ends the scan, and the final flush passes the remaining text on
      // unchanged.
      if (e == std::string::npos) { i = n; break; }
      if (i + 1 < n && text[i + 1] == '$') { ds = i; de = int(e) + 1; bodyStart = i + 2; bodyEnd = int(e); }
      else { i = int(e) + 1; continue; }
    } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {
      size_t e = text.find("*)", i + 2);
      if (e == std::string::npos) { i = n; break; }
      if (i + 2 < n && text[i + 2] == '$') { ds = i; de = int(e) + 2; bodyStart = i + 3; bodyEnd = int(e); }
      else { i = int(e) + 2; continue; }
    } else {
      i++;
      continue;
    }
    // A directive at [ds, de).
    if (!flush(ds)) return false;
    // The next run starts after the directive, so the directive itself never reaches the output,
    // while ordinary comments do.
    segStart = de;
    i = de;
    std::string body = text.substr(bodyStart, bodyEnd - bodyStart);
    size_t k = 0;
    while (k < body.size() && IsWordChar(body[k])) k++;
    std::string name = PS_UpperCase(body.substr(0, k));
    std::string param = Trim(body.substr(k));
    const bool active = Active();
    // {$I+} and {$I-} are switches rather than includes, so they take the unknown-directive path.
    bool known = name == "IFDEF" || name == "IFNDEF" || name == "ELSE" || name == "ENDIF" ||
                 name == "DEFINE" || name == "UNDEF" ||
                 ((name == "I" || name == "INCLUDE") && param != "+" && param != "-");
    if (!known) {
      if (!active) continue;
      if (OnProcessUnknownDirective) {
        bool handled = true;
        OnProcessUnknownDirective(*this, active, name, param, handled);
        continue;
      }
      return Fail(TPSErrorCode::UnknownDirective, "Unknown directive '" + name + "'", file, ds);
    }
    bool handled = false;
    // The hook also sees directives in inactive branches. Setting handled suppresses only DEFINE,
    // UNDEF and includes; conditionals are still processed to keep conds_ balanced.
    if (OnProcessDirective) OnProcessDirective(*this, active, name, param, handled);
    std::string sym = param;
    {
      size_t sp = 0;
      while (sp < sym.size() && IsWordChar(sym[sp])) sp++;
      sym = sym.substr(0, sp);
    }
    if (name == "IFDEF" || name == "IFNDEF") {
      if (sym.empty()) return Fail(TPSErrorCode::ConditionalError, "Symbol expected after {$" + name + "}", file, ds);
      if (conds_.size() >= 256) return Fail(TPSErrorCode::TooDeep, "Conditionals nested too deep", file, ds);
      bool cond = IsDefined(sym) == (name == "IFDEF");
      // An entry is pushed even inside an inactive branch, so that the nested {$ENDIF} pairs with
      // it and not with the outer conditional.
      conds_.push_back({active, active && cond, cond, false});
    } else if (name == "ELSE") {
      if (conds_.size() <= condBase) return Fail(TPSErrorCode::ConditionalError, "{$ELSE} without {$IFDEF}", file, ds);
      Cond& t = conds_.back();
      if (t.elseSeen) return Fail(TPSErrorCode::ConditionalError, "Second {$ELSE}", file, ds);
      t.elseSeen = true;
      // The else branch runs only if the enclosing code is active and the first branch's condition
      // was false. Within a skipped region parentActive is false, so both branches stay off.
      t.active = t.parentActive && !t.taken;
    } else if (name == "ENDIF") {
      if (conds_.size() <= condBase) return Fail(TPSErrorCode::ConditionalError, "{$ENDIF} without {$IFDEF}", file, ds);
      conds_.pop_back();
    } else if (!active || handled) {
      continue;
    } else if (name == "DEFINE") {
      if (sym.empty()) return Fail(TPSErrorCode::ConditionalError, "Symbol expected after {$DEFINE}", file, ds);
      Define(sym);
    } else if (name == "UNDEF") {
      if (sym.empty()) return Fail(TPSErrorCode::ConditionalError, "Symbol expected after {$UNDEF}", file, ds);
      Undefine(sym);
    } else {  // I, INCLUDE
      std::string inc = param;
      if (inc.size() >= 2 && inc.front() == '\'' && inc.back() == '\'') inc = inc.substr(1, inc.size() - 2);
      inc = Trim(inc);
      if (inc.empty()) return Fail(TPSErrorCode::IncludeNotFound, "File name expected", file, ds);
      if (depth + 1 > maxIncludeDepth)
        return Fail(TPSErrorCode::IncludeTooDeep, "Includes nested too deep at '" + inc + "'", file, ds);
      // Counts includes over the whole run, unlike the depth check, so many sequential includes
      // are limited too.
      if (++includes_ > maxIncludes)
        return Fail(TPSErrorCode::IncludeTooDeep, "Too many include files", file, ds);
      // stack_ holds only the files currently being expanded, so including the same file twice in
      // a row is allowed, while a cycle is refused.
      for (int s : stack_)
        if (PS_SameText(files_[s].name, inc))
          return Fail(TPSErrorCode::IncludeTooDeep, "Include file '" + inc + "' includes itself", file, ds);
      std::string itext;
      bool found = OnNeedFile && OnNeedFile(*this, files_[file].name, inc, itext);
      if (!found) return Fail(TPSErrorCode::IncludeNotFound, "Unable to find file '" + inc + "'", file, ds);
      File nf;
      nf.name = inc;
      nf.text = std::move(itext);
      files_.push_back(std::move(nf));
      // Text before the directive is already flushed, so the included text lands exactly in its
      // place. The entry in files_ stays afterwards because segments refer to it by index.
      if (!ProcessFile(int(files_.size()) - 1, depth + 1, out)) return false;
    }
  }
  if (!flush(n)) return false;
  if (conds_.size() != condBase) {
    if (file == 0) return Fail(TPSErrorCode::ConditionalError, "Missing {$ENDIF}", file, n);
    return Fail(TPSErrorCode::ConditionalError, "Missing {$ENDIF} in '" + files_[file].name + "'", file, n);
  }
  stack_.pop_back();
  return true;
}

// Segments are in ascending outStart order, which the binary search relies on. For "a{$DEFINE X}b"
// the output is "ab" with segments starting at source 0 and 12, so output offset 1 maps to source
// offset 12, column 13. Returns false for a negative offset or when nothing was output.
bool TPSPreProcessor::MapPosition(int outPos, TPSLineInfo& info) const {
  if (segments_.empty() || outPos < 0) return false;
  auto it = std::upper_bound(segments_.begin(), segments_.end(), outPos,
                             [](int p, const Segment& s) { return p < s.outStart; });
  if (it == segments_.begin()) return false;
  --it;
  int off = outPos - it->outStart;
  if (off > it->length) off = it->length;  // past the end: the end of the segment
  info.fileName = files_[it->file].name;
  info.pos = it->srcStart + off;
  FileRowCol(it->file, info.pos, info.row, info.col);
  return true;
}

// Expects m.pos to be an offset into the preprocessed output and overwrites it with the source
// offset, so it must be applied only once per message. Messages that cannot be mapped stay
// unchanged.
void TPSPreProcessor::AdjustMessages(std::vector<TPSCompilerMessage>& messages) const {
  for (auto& m : messages) {
    TPSLineInfo li;
    if (MapPosition(m.pos, li)) {
      m.fileName = li.fileName;
      m.pos = li.pos;
      m.row = li.row;
      m.col = li.col;
    }
  }
}
