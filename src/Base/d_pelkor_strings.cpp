/*
 * Keeps ordered lists of text and converts them to and from line-broken text, files and streams.
 * TKStrings builds its operations on a few basic ones such as Get, Insert, Delete and Clear, so a
 * derived list works once it supplies those. TKStringList overrides many of them with an array of
 * string and object pairs, and TKTextList is a separate list with fixed-size slots. Loading reads
 * all bytes, reduces UTF-16 to single bytes, then splits the result into lines. Incoming text may
 * be a view into the list itself, so it is copied before entries are moved or freed.
 */
#include "Base/d_pelkor_strings.h"

#include <cstring>
#include <new>
#include <utility>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"

namespace {

// Equal without regard to case, by ASCII folding (no locale).
bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i] && UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return true;
}

// Splits text[0..length) (or up to its first zero character) into lines
// and hands each to `add`.
template <typename F>
void SplitLines(const char* text, size_t length, F&& add) {
  if (!text) return;
  // Text ends at the first zero byte even when a longer length was given.
  const void* zero = std::memchr(text, 0, length);
  if (zero) length = size_t(static_cast<const char*>(zero) - text);
  size_t i = 0;
  while (i < length) {
    size_t start = i;
    while (i < length && text[i] != '\r' && text[i] != '\n') i++;
    add(std::string_view(text + start, i - start));
    if (i < length) {
      // CR LF counts as one break, while a lone CR or LF is a break too. "a", CR LF, CR LF, "b",
      // LF gives the lines "a", "" and "b"; a break at the very end adds no empty line.
      if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
        i += 2;
      else
        i++;
    }
  }
}

// The text of a file or stream body: a UTF-16LE body (byte-order mark FF FE)
// keeps the low byte of each unit after the mark. A file keeps every byte
// at an even offset, so a lone last byte counts; a stream takes whole units.
std::string BodyText(std::string bytes, bool wholeunits) {
  if (bytes.size() > 1 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    // Five bytes, the mark plus three more, give (5 - 1) / 2 = 2 characters for a file and (5 - 2)
    // / 2 = 1 for a stream.
    size_t units = wholeunits ? (bytes.size() - 2) / 2 : (bytes.size() - 1) / 2;
    std::string low(units, '\0');
    for (size_t u = 0; u < units; u++) low[u] = bytes[2 + 2 * u];
    return low;
  }
  return bytes;
}

// Reads the whole of a stream from its start; false on a short read or a
// pending I/O error.
bool ReadWholeStream(TKStream* stream, std::string& out) {
  stream->Seek(0, sFromBeginning);
  int32_t size = stream->Size();
  if (size <= 0) {
    out.clear();
    // A size of -1 is how a closed or failing file reports itself. It passes here with no data,
    // and the caller learns of the failure from IOResult.
    return size == 0 || size == -1;
  }
  out.assign(size_t(size), '\0');
  int32_t got = stream->Read(out.data(), size);
  if (got < 0) got = 0;
  // After a short read the bytes that did arrive are kept, and LoadFromStream makes use of them.
  out.resize(size_t(got));
  return got == size;
}

// Strings returns a reference, so an index out of range needs an object that outlives the call.
const std::string kEmpty;

}  // namespace

// ---------------------------------------------------------------------------
// TKStrings

void* TKStrings::GetObject(int32_t) const { return nullptr; }
// This base stores no object pointers: PutObject drops them and GetObject answers null. AddObject
// and InsertObject therefore work on lists that hold text alone.
void TKStrings::PutObject(int32_t, void*) {}
void TKStrings::SetCapacity(int32_t) {}

// The last line gets a break as well. SplitLines adds no empty line for it, so text written here
// loads back as the same entries, provided no entry contains a break or a zero byte.
std::string TKStrings::GetTextStr() const {
  std::string result;
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; i++) {
    result += Get(i);
    result += "\r\n";
  }
  return result;
}

// The extra byte holds the terminating zero. The caller owns the block.
std::unique_ptr<char[]> TKStrings::GetText() const {
  std::string text = GetTextStr();
  std::unique_ptr<char[]> block(new char[text.size() + 1]);
  std::memcpy(block.get(), text.c_str(), text.size() + 1);
  return block;
}

// Replaces an entry by deleting and reinserting it. The object is fetched first, because Delete
// would lose it.
void TKStrings::Put(int32_t index, std::string_view text) {
  if (index < 0 || index >= GetCount()) return;
  std::string copy(text);  // the text may be a view of this very entry
  void* obj = GetObject(index);
  Delete(index);
  InsertObject(index, copy, obj);
}

void TKStrings::SetTextStr(std::string_view text) {
  // Clear could free the characters that text points at, so they are copied first.
  std::string copy(text);
  Clear();
  SplitLines(copy.data(), copy.size(), [this](std::string_view line) { Add(line); });
}

void TKStrings::SetTextBuf(const char* buffer, int32_t length) {
  std::string copy(buffer && length > 0 ? std::string(buffer, size_t(length)) : std::string());
  Clear();
  SplitLines(copy.data(), copy.size(), [this](std::string_view line) { Add(line); });
}

void TKStrings::SetText(const char* text) { SetTextStr(text ? std::string_view(text) : std::string_view()); }

// Appends by inserting at the current count, so Insert must accept an index equal to the count.
int32_t TKStrings::Add(std::string_view text) {
  int32_t index = GetCount();
  Insert(index, text);
  return index;
}

void TKStrings::AddFmt(std::string_view format, TFormatArgs args) {
  std::string text;
  FormatToString(text, format, args);
  Add(text);
}

int32_t TKStrings::AddObject(std::string_view text, void* object) {
  int32_t index = Add(text);
  PutObject(index, object);
  return index;
}

void TKStrings::AddStrings(const TKStrings& other) {
  int32_t n = other.GetCount();  // counted first: adding a list to itself doubles it once
  for (int32_t i = 0; i < n; i++) AddObject(other.Get(i), other.GetObject(i));
}

void TKStrings::Exchange(int32_t index1, int32_t index2) {
  int32_t n = GetCount();
  if (index1 < 0 || index1 >= n || index2 < 0 || index2 >= n || index1 == index2) return;
  std::string s1 = Get(index1);
  void* o1 = GetObject(index1);
  // Put keeps the object already at index1, so objects have to be exchanged separately. The old
  // text and object of index1 were saved above because both are overwritten here.
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s1);
  PutObject(index2, o1);
}

int32_t TKStrings::IndexOf(std::string_view text) const {
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; i++)
    if (SameTextNoCase(Get(i), text)) return i;
  return -1;
}

// newindex is the place the entry has after the move. Moving 0 to 2 in A B C D deletes A, then
// inserts it at 2 in B C D, giving B C A D.
void TKStrings::Move(int32_t curindex, int32_t newindex) {
  if (curindex == newindex) return;
  int32_t n = GetCount();
  // An index outside the list would lose the entry or insert a blank one.
  if (curindex < 0 || curindex >= n || newindex < 0 || newindex >= n) return;
  std::string text = Get(curindex);
  void* obj = GetObject(curindex);
  Delete(curindex);
  InsertObject(newindex, text, obj);
}

void TKStrings::InsertObject(int32_t index, std::string_view text, void* object) {
  // Insert ignores a bad index, but PutObject would then change the object of whichever entry the
  // index named, so the range is checked up front.
  if (index < 0 || index > GetCount()) return;
  Insert(index, text);
  PutObject(index, object);
}

bool TKStrings::LoadFromFile(std::string_view filename) {
  TFile f(filename, fOpenRead);
  if (!f.IsOpen()) return false;
  std::string bytes;
  // The list is replaced only after the whole file has been read, so a failed load keeps the old
  // entries.
  if (!ReadWholeStream(&f, bytes) || f.IOResult() != 0) return false;
  std::string text = BodyText(std::move(bytes), false);
  SetTextStr(text);
  return true;
}

bool TKStrings::LoadFromStream(TKStream* stream) {
  if (!stream) return false;
  std::string bytes;
  // The return value is not used: a short read still replaces the list with what arrived, and the
  // result of this method reflects the I/O code alone.
  ReadWholeStream(stream, bytes);
  if (bytes.empty()) {
    Clear();
  } else {
    std::string text = BodyText(std::move(bytes), true);
    SetTextBuf(text.data(), int32_t(text.size()));
  }
  return stream->IOResult() == 0;
}

bool TKStrings::SaveToFile(std::string_view filename) const {
  TFile f(filename, fCreate);
  if (!f.IsOpen()) return false;
  std::string text = GetTextStr();
  int32_t put = f.Write(text.data(), int32_t(text.size()));
  return f.IOResult() == 0 && put == int32_t(text.size());
}

std::string TKStrings::GetName(int32_t index) const {
  std::string s = Get(index);
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

// Returns everything after the '=' unchanged: "key= 5" gives " 5", whereas GetValueAt trims it to
// "5". The name length plus one is a valid start because IndexOfName found the '=' exactly there.
std::string TKStrings::GetValue(std::string_view name) const {
  int32_t i = IndexOfName(name);
  if (i < 0) return std::string();
  return Get(i).substr(name.size() + 1);
}

std::string TKStrings::GetValueAt(int32_t index) const {
  std::string s = Get(index);
  size_t eq = s.find('=');
  if (eq == std::string::npos) return std::string();
  // Trims blanks and control characters at both ends. The unsigned cast matters where char is
  // signed, since bytes from 128 up would be negative and would be trimmed as well.
  size_t b = eq + 1, e = s.size();
  while (b < e && uint8_t(s[b]) < 33) b++;
  while (e > b && uint8_t(s[e - 1]) < 33) e--;
  return s.substr(b, e - b);
}

// Names match with regard to case, unlike IndexOf, and spaces before the '=' belong to the name.
int32_t TKStrings::IndexOfName(std::string_view name) const {
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; i++) {
    std::string s = Get(i);
    // The length test comes first so that the character at name.size() exists.
    if (s.size() > name.size() && s[name.size()] == '=' && std::string_view(s).substr(0, name.size()) == name)
      return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// TKStringList

TKStringList::~TKStringList() {
  // Slots below FCount hold constructed items and those from FCount to FCapacity are raw memory,
  // so just the first group is destroyed. The byte size passed to MemFree must match the one
  // SetCapacity allocated, or MemAllocatedBytes drifts.
  for (int32_t i = 0; i < FCount; i++) FList[i].~stringitem_t();
  FCount = 0;
  MemFree(FList, FCapacity * int32_t(sizeof(stringitem_t)));
  FCapacity = 0;
}

std::string TKStringList::Get(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index].str : std::string();
}

const std::string& TKStringList::Strings(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index].str : kEmpty;
}

void* TKStringList::GetObject(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index].obj : nullptr;
}

void TKStringList::Put(int32_t index, std::string_view text) {
  if (index >= 0 && index < FCount) FList[index].str.assign(text.data(), text.size());
}

void TKStringList::PutObject(int32_t index, void* object) {
  if (index >= 0 && index < FCount) FList[index].obj = object;
}

void TKStringList::SetCapacity(int32_t capacity) {
  // A capacity below the count is refused, so this cannot drop entries.
  if (capacity < FCount || capacity == FCapacity) return;
  stringitem_t* items = nullptr;
  if (capacity > 0) {
    items = static_cast<stringitem_t*>(MemAlloc(capacity * int32_t(sizeof(stringitem_t))));
    for (int32_t i = 0; i < FCount; i++) {
      // Items hold std::string, which cannot be relocated by copying bytes as MemRealloc might.
      // Each is move-constructed in the new block and its old copy destroyed.
      new (&items[i]) stringitem_t(std::move(FList[i]));
      FList[i].~stringitem_t();
    }
  }
  MemFree(FList, FCapacity * int32_t(sizeof(stringitem_t)));
  FList = items;
  FCapacity = capacity;
}

void TKStringList::Grow() {
  // From empty the capacity goes 4, 8, 12, 28, 44, 60, 76, then grows by a quarter: 76 + 19 = 95.
  int32_t delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + delta);
}

int32_t TKStringList::Add(std::string_view text) {
  int32_t index = FCount;
  Insert(index, text);
  return index;
}

void TKStringList::Insert(int32_t index, std::string_view text) {
  if (index < 0 || index > FCount) return;
  std::string copy(text);  // before growing: the text may live in this list
  if (FCount == FCapacity) Grow();
  // The slot past the end is raw memory, and the shift below assigns into it, so it needs a
  // constructed item first.
  new (&FList[FCount]) stringitem_t();
  for (int32_t i = FCount; i > index; i--) FList[i] = std::move(FList[i - 1]);
  FList[index].str = std::move(copy);
  // The shift leaves the old object pointer in this slot, and a new entry must start without one.
  FList[index].obj = nullptr;
  FCount++;
}

void TKStringList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) return;
  for (int32_t i = index; i < FCount - 1; i++) FList[i] = std::move(FList[i + 1]);
  FCount--;
  // After the shift the last slot is a moved-from but still constructed item, which has to be
  // destroyed before it counts as raw memory.
  FList[FCount].~stringitem_t();
}

void TKStringList::Clear() {
  // An empty list returns early and keeps any capacity reserved beforehand; otherwise the block is
  // released.
  if (FCount == 0) return;
  for (int32_t i = 0; i < FCount; i++) FList[i].~stringitem_t();
  FCount = 0;
  SetCapacity(0);
}

// Swaps text and object together in place, with no deletion or reinsertion as in the base method.
void TKStringList::Exchange(int32_t index1, int32_t index2) {
  if (index1 < 0 || index1 >= FCount || index2 < 0 || index2 >= FCount) return;
  std::swap(FList[index1], FList[index2]);
}

int32_t TKStringList::IndexOf(std::string_view text) const {
  for (int32_t i = 0; i < FCount; i++)
    if (SameTextNoCase(FList[i].str, text)) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// TKTextList

namespace {
// Each slot is one length byte followed by room for 255 bytes of text, which makes the address of
// an entry a plain multiplication.
constexpr int32_t kSlot = 256;
}

TKTextList::~TKTextList() { Clear(); }

std::string TKTextList::Get(int32_t index) const {
  if (index < 0 || index >= FCount) return std::string();
  const unsigned char* slot = FList + size_t(index) * kSlot;
  return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
}

void TKTextList::Put(int32_t index, std::string_view text) {
  if (index < 0 || index >= FCount) return;
  unsigned char* slot = FList + size_t(index) * kSlot;
  // Longer text is cut to 255 bytes, the largest value the length byte can hold: 300 bytes are
  // stored as the first 255.
  size_t n = text.size() < 255 ? text.size() : 255;
  slot[0] = uint8_t(n);
  std::memcpy(slot + 1, text.data(), n);
}

void TKTextList::Add(std::string_view text) {
  std::string copy(text);
  // The block grows by one slot for each entry, so its size is FCount * kSlot at all times, and
  // Clear relies on that. The copy above is needed because the block may move.
  MemRealloc(FList, FCount * kSlot, (FCount + 1) * kSlot);
  FCount++;
  FList[size_t(FCount - 1) * kSlot] = 0;
  Put(FCount - 1, copy);
}

void TKTextList::AddRange(const TKTextList& other) {
  // The count is taken first, so adding a list to itself doubles it and then stops.
  int32_t n = other.Count();
  for (int32_t i = 0; i < n; i++) Add(other.Get(i));
}

// The comparison is exact, including case. A text longer than 255 bytes never matches, since
// stored entries are cut to that length.
int32_t TKTextList::IndexOf(std::string_view text) const {
  for (int32_t i = 0; i < FCount; i++)
    if (Get(i) == text) return i;
  return -1;
}

void TKTextList::Clear() {
  // The size is computed from FCount, so the block must be freed before the count is reset.
  // MemFree also nulls FList, which lets the next Add start from an empty block.
  MemFree(FList, FCount * kSlot);
  FCount = 0;
}
