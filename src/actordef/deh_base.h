// Helpers of the patch parser: the line reader, splitting of lines, number
// forms, and the table of the program's replaceable texts with the coding of
// line breaks in text values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TKStrings;

// Reads the next line of the patch from index on: trimmed when skipblank,
// blank lines (with skipblank) and comment lines ('#' or '//' after leading
// blanks) passed over, the result in upper case. False at the end.
bool DEH_NextPatchLine(const TKStrings& text, std::string& line, int32_t& index, bool skipblank);

// A text with '.' or ',' read as a float: times 65536 rounded when its size
// is at most limit, else rounded as it is. Other texts are taken as already
// scaled.
int32_t DEH_FixedValue(std::string_view text, int32_t limit);

// Text without characters below 33 at both ends.
std::string DEH_Trim(std::string_view text);
// ASCII upper case.
std::string DEH_Upper(std::string_view text);
// Splits at the first c into the trimmed left and right parts; without c
// the whole text is the left part.
void DEH_Split(std::string_view text, char c, std::string& left, std::string& right);
// Whether the text is an integer in canonical decimal form (no leading
// zeros, no '+', no other number form).
bool DEH_IsCanonicalInt(std::string_view text);

// --- replaceable texts ------------------------------------------------------

struct dehtext_t {
  std::string* text;  // the variable; owned by the module that shows it
  char name[25];      // upper case, at most 24 characters
};

extern dehtext_t* dehtexts;
extern int32_t numdehtexts;
extern int32_t maxdehtexts;

void DEH_AddText(std::string* text, std::string_view name);
// Fills the table with the program's texts, from an empty table.
void DEH_InitTexts();
void DEH_FreeTexts();
// First entry of that name (the name upper-cased), -1 when none.
int32_t DEH_FindTextByName(std::string_view name);
// First entry whose current text has the same key, -1 when none.
int32_t DEH_FindTextByKey(std::string_view key);

// '\N' a line break (CR LF), '\R' nothing, a line feed CR LF.
std::string DEH_UnescapeText(std::string_view value);
// CR dropped, LF written as '\n'.
std::string DEH_EscapeText(std::string_view text);
// Upper case, only 'A'..'Z' and '0'..'9'.
std::string DEH_TextKey(std::string_view text);
