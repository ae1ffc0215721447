// Utility module d_pelkor: see d_pelkor.h.
//
// String lists. TKStrings is the abstract list of strings with attached
// object pointers; everything it offers is written in terms of a few
// operations that TKStringList, the list used all over the engine, gives.
// TKTextList is a plain list of short strings in fixed 256-byte slots.
//
// None of them fails on a bad index: reads give an empty text or null and
// changes are ignored. The lists never own the attached objects.
//
// Text is 8-bit. IndexOf compares without regard to case by ASCII folding
// (A-Z equal a-z, nothing else folds). Splitting a text into lines: a line
// ends at CR, at LF, or at CR LF (one break); LF CR is two breaks; a zero
// character ends the text; a final line break adds no empty line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Base/d_pelkor_text.h"

class TKStream;

class TKStrings {
 public:
  TKStrings() = default;
  virtual ~TKStrings() = default;
  TKStrings(const TKStrings&) = delete;
  TKStrings& operator=(const TKStrings&) = delete;

  // Empty outside 0..GetCount()-1.
  virtual std::string Get(int32_t index) const = 0;
  virtual int32_t GetCapacity() const { return GetCount(); }
  virtual int32_t GetCount() const = 0;
  virtual void* GetObject(int32_t index) const;
  // Every string followed by CR LF (the last one too).
  virtual std::string GetTextStr() const;
  // Replaces the string at an index inside the list, keeping its object.
  virtual void Put(int32_t index, std::string_view text);
  virtual void PutObject(int32_t index, void* object);
  virtual void SetCapacity(int32_t capacity);
  // Clear, then one string per line of the text.
  virtual void SetTextStr(std::string_view text);
  // The same over at most `length` characters of a buffer.
  virtual void SetTextBuf(const char* buffer, int32_t length);
  // Appends; returns the new string's index.
  virtual int32_t Add(std::string_view text);
  // Formats with the format language of FormatToString and adds the text.
  virtual void AddFmt(std::string_view format, TFormatArgs args = {});
  template <class... A>
    requires(sizeof...(A) > 0)
  void AddFmt(std::string_view format, const A&... args) {
    const TFormatArg list[] = {TFormatArg(args)...};
    AddFmt(format, TFormatArgs(list, sizeof...(A)));
  }
  virtual int32_t AddObject(std::string_view text, void* object);
  // Appends every string of the other list with its object.
  virtual void AddStrings(const TKStrings& other);
  virtual void Clear() = 0;
  virtual void Delete(int32_t index) = 0;
  // Swaps strings and objects of two entries inside the list.
  virtual void Exchange(int32_t index1, int32_t index2);
  // GetTextStr as a new zero-terminated block.
  virtual std::unique_ptr<char[]> GetText() const;
  // First index whose string equals the text without regard to case, -1
  // when none.
  virtual int32_t IndexOf(std::string_view text) const;
  // Inserts at 0..GetCount() with a null object; other indexes are ignored.
  virtual void Insert(int32_t index, std::string_view text) = 0;
  // Reads a whole text file (a file that starts with the UTF-16LE
  // byte-order mark keeps the low byte of every unit after it). False, and
  // the list unchanged, when it cannot be read.
  virtual bool LoadFromFile(std::string_view filename);
  // Reads the whole stream from its start the same way; true when no I/O
  // error is pending.
  virtual bool LoadFromStream(TKStream* stream);
  // Moves an entry; the new index counts in the list without the entry.
  // Both indexes must lie inside the list.
  virtual void Move(int32_t curindex, int32_t newindex);
  // Writes GetTextStr as 8-bit text, creating or emptying the file.
  virtual bool SaveToFile(std::string_view filename) const;
  // SetTextStr of a zero-terminated text (null is empty).
  virtual void SetText(const char* text);

  // name=value access. GetName: text before the first '=' (empty without
  // one). GetValue: the untrimmed text after name + '=' of the entry that
  // IndexOfName finds. GetValueAt: the text after the first '=' with
  // characters below 33 trimmed from both ends. IndexOfName: first entry
  // that begins with name + '=', compared with case.
  std::string GetName(int32_t index) const;
  std::string GetValue(std::string_view name) const;
  std::string GetValueAt(int32_t index) const;
  int32_t IndexOfName(std::string_view name) const;
  void InsertObject(int32_t index, std::string_view text, void* object);

  int32_t Count() const { return GetCount(); }
};

class TKStringList : public TKStrings {
 public:
  TKStringList() = default;
  ~TKStringList() override;

  std::string Get(int32_t index) const override;
  int32_t GetCapacity() const override { return FCapacity; }
  int32_t GetCount() const override { return FCount; }
  void* GetObject(int32_t index) const override;
  void Put(int32_t index, std::string_view text) override;
  void PutObject(int32_t index, void* object) override;
  // Resizes the entries; a capacity below the count is ignored.
  void SetCapacity(int32_t capacity) override;
  int32_t Add(std::string_view text) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Exchange(int32_t index1, int32_t index2) override;
  int32_t IndexOf(std::string_view text) const override;
  void Insert(int32_t index, std::string_view text) override;

  // The string itself, without a copy (an empty one outside the list);
  // valid until the list changes.
  const std::string& Strings(int32_t index) const;

 private:
  struct stringitem_t {
    std::string str;
    void* obj = nullptr;
  };
  void Grow();

  stringitem_t* FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// Short texts (up to 255 characters) in fixed 256-byte slots; the storage
// grows by one slot per Add.
class TKTextList {
 public:
  TKTextList() = default;
  virtual ~TKTextList();
  TKTextList(const TKTextList&) = delete;
  TKTextList& operator=(const TKTextList&) = delete;

  // Empty outside 0..Count()-1.
  virtual std::string Get(int32_t index) const;
  // Stores the text, cut to 255 characters, in an existing slot.
  virtual void Put(int32_t index, std::string_view text);
  virtual void Add(std::string_view text);
  virtual void AddRange(const TKTextList& other);
  // Exact (case-sensitive) match; -1 when none.
  int32_t IndexOf(std::string_view text) const;
  void Clear();

  int32_t Count() const { return FCount; }

 private:
  unsigned char* FList = nullptr;
  int32_t FCount = 0;
};
