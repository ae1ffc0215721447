// Utility module d_pelkor: see d_pelkor.h.
//
// String and file helpers: ASCII case, trimming, splitting, tokens and
// quotes, path and file-name parts, file and folder tests, file searches,
// the environment, date and time text, and the boxes that attach a string,
// an integer or a float to a list entry.
//
// Texts are 8-bit; positions are 1-based where a routine returns one.
// Blanks (for trimming) are all characters below code 33. File names are
// Windows-style ('\' separates folders, '/' is accepted too, any case) and
// are found on disk through the path resolver.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

class TKStringList;

// ---------------------------------------------------------------------------
// Case and blanks (ASCII only: only 'a'..'z' and 'A'..'Z' change)
// ---------------------------------------------------------------------------

inline char UpperCaseChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char LowerCaseChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);
void UpperCaseInPlace(std::string& text);
// Without leading and trailing characters below code 33.
std::string TrimText(std::string_view text);
void TrimInPlace(std::string& text);
void TrimUpperInPlace(std::string& text);
// Without its ' ' characters (other blanks stay).
std::string RemoveSpaces(std::string_view text);
// Lower case, then upper case for the first character and every character
// after an occurrence of the (lower-cased) separator.
std::string CapitalizeWords(std::string_view text, char separator);

// ---------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------

// A set of 8-bit characters.
using charset_t = std::bitset<256>;
charset_t CharSetOf(std::string_view chars);

// At the first occurrence of the separator: the trimmed text before it and
// the trimmed text after it. Without the separator: the whole text,
// untrimmed, and an empty second part.
void SplitText(std::string_view text, std::string_view separator, std::string& first,
               std::string& second);
void SplitTextAtChar(std::string_view text, std::string& first, std::string& second, char c);
void SplitTextAtCharSet(std::string_view text, std::string& first, std::string& second,
                        const charset_t& set);
std::string TextBefore(std::string_view text, std::string_view separator);
std::string TextAfter(std::string_view text, std::string_view separator);
std::string TextBeforeCharSet(std::string_view text, const charset_t& set);
// The characters before the first occurrence of the character, untrimmed;
// the whole text when it is absent.
std::string TextBeforeChar(std::string_view text, char c);
// The characters after the last occurrence of the separator; the whole text
// when it is absent.
std::string TextAfterLast(std::string_view text, std::string_view separator);
// Of the trimmed text: a leading quoted part (up to the next '"' or the
// end), else the part before the first ' ', else the whole trimmed text.
std::string FirstToken(std::string_view text);
// Without one leading and one trailing '"' (each when present).
std::string RemoveQuotes(std::string_view text);
// The pieces between characters of the set; a piece that ends at a set
// character is trimmed, the last piece is kept as it is; empty pieces are
// skipped. The caller frees the list.
TKStringList* SplitTextToList(std::string_view text, const charset_t& set);
std::string TextLeft(std::string_view text, int32_t n);
std::string TextRight(std::string_view text, int32_t n);

// ---------------------------------------------------------------------------
// Paths and files
// ---------------------------------------------------------------------------

std::string SlashesToBackslashes(std::string_view path);
// '/' as '\' and every run of several '\' as one.
std::string NormalizePath(std::string_view path);
// The part after the last '/' or '\'.
std::string PathFileName(std::string_view path);
// File-name parts; folders end at '\', '/' or a drive ':'.
std::string GetFileName(std::string_view path);  // without the folder
std::string GetFilePath(std::string_view path);  // the folder, with its final separator
std::string GetFileExt(std::string_view path);   // the extension with its '.'
// The name as a full path from the current folder, with '/' separators and
// the "." and ".." steps taken.
std::string GetFullPath(std::string_view path);

bool FileExists(std::string_view name);  // a file (not a folder)
bool DirExists(std::string_view name);
void DeleteFileIfExists(std::string_view name);
// Creates one folder; true on success.
bool MakeDirectory(std::string_view name);
// Creates the folder and any missing parents; errors are ignored.
void EnsureDirectory(std::string_view name);

// The mask, or "*.*" when it is empty.
std::string FileMaskOrAll(std::string_view mask);
// Entries of the mask's folder whose names match its last part ('*' and '?'
// wildcards, any case; "*.*" matches every name): files and folders, "."
// and ".." included. They come "." and ".." first, then by name compared
// in upper case, so the order is the same on every file system.
std::string FindFirstMatch(std::string_view mask);  // empty when none
TKStringList* FindAllMatches(std::string_view mask);  // the caller frees the list

// A low-level file, read and written a byte at a time (record size 1).
// Closed when it goes.
struct filerec_t {
  int handle = -1;

  filerec_t() = default;
  ~filerec_t();
  filerec_t(const filerec_t&) = delete;
  filerec_t& operator=(const filerec_t&) = delete;
  bool IsOpen() const { return handle >= 0; }
};

// Open modes of OpenFileRec: 0 creates or empties the file for reading and
// writing, 1 opens an existing file for reading, 2 for reading and writing.
// Any other mode fails without opening. A record that was open is closed
// first.
bool OpenFileRec(filerec_t& file, std::string_view name, int32_t mode);
void CloseFileRec(filerec_t& file);
// Bytes read or written at the file position; -1 when the file is not open
// or the platform call fails.
int32_t FileRecRead(filerec_t& file, void* buffer, int32_t count);
int32_t FileRecWrite(filerec_t& file, const void* buffer, int32_t count);
// The file's size in bytes; -1 when it is not open.
int32_t FileRecSize(filerec_t& file);
// Moves to a byte position; false when it is not open or the call fails.
bool FileRecSeek(filerec_t& file, int32_t position);

// The size of a file in bytes, 0 when it cannot be opened.
int32_t FileSizeOf(std::string_view name);

template <class T>
void FreeAndNil(T*& variable) {
  T* object = variable;
  variable = nullptr;
  delete object;
}

// ---------------------------------------------------------------------------
// Environment, date and time, file-name text
// ---------------------------------------------------------------------------

// The variable's value, trimmed; empty when it is not set or has 2047
// characters or more.
std::string GetEnvValue(std::string_view name);

// A local date and time.
struct datetime_t {
  int32_t year = 0, month = 0, day = 0;  // month 1..12, day 1..31
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

datetime_t CurrentDateTime();

// Text by date and time format letters:
//   yyyy year, yy its last two digits;  m, mm month;  d, dd day;
//   h, hh hour;  n, nn minute (m, mm right after an hour are minutes too);
//   s, ss second;  z millisecond, zzz with three digits;
//   text in '...' or "..." is copied without its quotes; other characters
//   are copied.
// "yyyymmdd" gives 8 digits of year, month and day; "hhnnsszzz" hours,
// minutes, seconds and milliseconds.
std::string DateTimeToText(std::string_view format, const datetime_t& when);

// Each letter in upper case and each digit unchanged; every other byte as
// two upper-case hexadecimal digits ("ab-1" gives "AB2D1").
std::string SafeFileNameText(std::string_view text);

// ---------------------------------------------------------------------------
// Boxes for list entries; the owner of the list frees them.
// ---------------------------------------------------------------------------

class TString {
 public:
  explicit TString(std::string_view text) : str(text) {}
  std::string str;
};

class TInteger {
 public:
  explicit TInteger(int32_t value) : intnum(value) {}
  int32_t intnum;
};

class TFloat {
 public:
  explicit TFloat(float value) : floatnum(value) {}
  float floatnum;
};
