/*
 * Turns a definition text into one text with its includes expanded in place. SC_Preprocess strips
 * the text to 7-bit characters and hands it to a fresh preprocessor_t, whose Expand goes line by
 * line and calls itself for each included text. Those texts come from the installed reader, or
 * from the pack files when none is set. The include stack, depth and size count last for one call,
 * while the reader and vanillademooff persist between calls.
 */
#include "resources/sc_preprocess.h"

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "resources/w_pak.h"

bool vanillademooff = false;

namespace {

sc_includereader_t includereader;

std::string PackReader(const std::string& name, bool all);

// State shared by all nested Expand calls of one run: stack holds the upper-cased names of the
// includes still open, and produced adds up the sizes of the included texts and never goes down.
struct preprocessor_t {
  TKStringList stack;
  int32_t depth = 0;
  bool listing = false;
  size_t produced = 0;

  std::string Expand(const std::string& text);
};

bool StartsWithAny(const std::string& s, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (TextStartsWith(s, p)) return true;
  return false;
}

std::string preprocessor_t::Expand(const std::string& text) {
  depth++;
  // The outermost text is depth 1, so 30 levels of includes are expanded; a text one level deeper
  // is inserted with its own include lines untouched.
  if (depth >= SC_MAXINCLUDEDEPTH) {
    I_Warning("SC_Preprocess(): Include file maximum depth(%d) exceeded\r\n", depth);
    depth--;
    return text;
  }
  TKStringList lines;
  lines.SetTextStr(text);
  std::string result;
  for (int32_t i = 0; i < lines.Count(); i++) {
    const std::string& line = lines.Strings(i);
    const size_t comment = line.find("//");
    const std::string code = comment == std::string::npos ? line : line.substr(0, comment);
    const std::string directive = UpperCaseText(TrimText(code));
    // The prefixes end in a space, which keeps #INCLUDE from matching #INCLUDE_ALL. A bare
    // #include loses its trailing space to the trim, matches neither and stays in the output as an
    // ordinary line.
    const bool includeall = StartsWithAny(directive, {"#INCLUDE_ALL ", "{$INCLUDE_ALL ", "{$INCLUDE_ALL} "});
    const bool include = !includeall && StartsWithAny(directive, {"#INCLUDE ", "{$INCLUDE ", "{$INCLUDE} "});
    if (include || includeall) {
      const std::string trimmed = TrimText(code);
      std::string arg = TrimText(std::string_view(trimmed).substr(trimmed.find(' ') + 1));
      for (char& c : arg)
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '{' || c == '}') c = ' ';
      arg = TrimText(arg);
      if (arg.empty()) continue;
      const std::string key = UpperCaseText(arg);
      const std::string included = includereader ? includereader(arg, includeall) : PackReader(arg, includeall);
      // Only includes still open are on the stack, so a file may be included twice in a row but
      // not from within itself. A missing or empty text gets the same warning, and the line is
      // dropped.
      if (included.empty() || stack.IndexOf(key) >= 0) {
        I_Warning("SC_Preprocess(): Invalid recoursive call of include file %s\r\n", key);
        continue;
      }
      if (produced + included.size() > SC_MAXPREPROCESSSIZE) {
        I_Warning("SC_Preprocess(): Include file %s exceeds the size limit of %d bytes, skipped\r\n", key,
                  int32_t(SC_MAXPREPROCESSSIZE));
        continue;
      }
      produced += included.size();
      stack.Add(key);
      const std::string expanded = Expand(included);
      // Nested calls remove their own names, so the last entry here is the one added above.
      stack.Delete(stack.Count() - 1);
      if (listing) result += "//---->" + code + "\r\n";
      result += expanded;
      result += "\r\n";
      if (listing) result += "//---->" + code + " + <--- end of include\r\n";
      continue;
    }
    if (directive == "VANILLA_DEMO_OFF" || directive == "#VANILLA_DEMO_OFF" || directive == "{$VANILLA_DEMO_OFF}") {
      vanillademooff = true;
      continue;
    }
    // The whole line is kept, // comment included; code was cut only to recognise directives.
    result += line;
    result += "\r\n";
  }
  depth--;
  return result;
}

std::string PackReader(const std::string& name, bool all) {
  return all ? PAK_JoinEntryTexts(name) : PAK_GetLastEntryText(name);
}

}  // namespace

void SC_SetIncludeReader(sc_includereader_t reader) { includereader = std::move(reader); }

std::string SC_Preprocess(const std::string& text, bool listing) {
  std::string filtered;
  filtered.reserve(text.size());
  for (char c : text)
    if (uint8_t(c) <= 127) filtered += c;
  preprocessor_t p;
  p.listing = listing;
  return p.Expand(filtered);
}
