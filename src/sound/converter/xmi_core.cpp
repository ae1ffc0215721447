/*
 * Holds the song as module state and gives the converter its basic tools. Properties are stored as
 * text: the typed setters format numbers into SongProperties, and the getters parse them back on
 * each call. The delay readers and writers work in pairs on a stream, one pair for each encoding,
 * and the readers report trouble through an error code beside the value. Creating or destroying a
 * TXMICore clears the shared properties, so two converters cannot hold separate songs. After
 * Tracks changes, the track list and the buttons follow only when FillTrackList and UpdateButtons
 * are called.
 */
#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_play.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "Base/d_pelkor_strings.h"
#include "platform/i_path.h"

std::vector<Chunk> Tracks;
TSongProperties SongProperties;
std::string FileKind;
std::string BaseKind;
std::string SongKind;
std::string ViewKind;
bool SongLoaded = false;
bool LoopPlayback = false;
TSearchEvent SearchCriteria;

namespace {

// ASCII letters only, whatever the locale, so key and mask comparison does not vary between
// systems.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Integer text: an optional sign, then decimal digits, or hexadecimal digits
// after "0x" or "$". The whole text must be the number.
bool ParseInt64(std::string_view text, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '$') {
    base = 16;
    i++;
  }
  // A sign or a prefix without digits, such as "-" or "0x", is not a number.
  if (i >= text.size()) return false;
  uint64_t v = 0;
  // The negative side reaches one further, so that the lowest 64-bit value parses.
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < text.size(); i++) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tested before the multiplication, which could wrap. For a positive decimal,
    // 922337203685477580 may be followed by 7 but not by 8.
    if (v > (limit - uint64_t(d)) / uint64_t(base)) return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  // Negated as unsigned, because the lowest value has no positive counterpart in int64_t.
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

bool GetInt64(const std::string& key, int64_t& out) {
  std::string text;
  if (!SongProperties.Get(key, text)) return false;
  return ParseInt64(text, out);
}

// Parses the blank-separated numbers of text into out, as many as it holds;
// an item that is not a number gives 0.
template <class T>
void ParseNumberList(const std::string& text, std::vector<T>& out) {
  // A view into the caller's text, so the items are parsed without copying the list.
  const std::string_view all(text);
  size_t at = 0;
  for (size_t i = 0; i < out.size(); i++) {
    while (at < all.size() && all[at] == ' ') at++;
    if (at >= all.size()) break;
    size_t end = all.find(' ', at);
    if (end == std::string_view::npos) end = all.size();
    int64_t v;
    // A number too large for the item type keeps its low bits: 300 read as a byte gives 44.
    out[i] = ParseInt64(all.substr(at, end - at), v) ? T(v) : 0;
    at = end;
  }
}

// Compares character by character and recurses at a star; both texts must be used up together for
// a match.
bool MaskMatches(const char* mask, const char* name) {
  while (*mask) {
    if (*mask == '*') {
      while (*mask == '*') mask++;
      if (!*mask) return true;
      // Tries the rest of the mask at each position of the name. The empty end need not be tried,
      // since the rest begins with something that needs a character. For "*.mid" and "SONG.MID"
      // the match is found at the dot.
      for (; *name; name++)
        if (MaskMatches(mask, name)) return true;
      return false;
    }
    if (!*name) return false;
    if (*mask != '?' && LowerChar(*mask) != LowerChar(*name)) return false;
    mask++;
    name++;
  }
  return !*name;
}

}  // namespace

std::string XMI_LowerCase(const std::string& text) {
  std::string r = text;
  for (char& c : r) c = LowerChar(c);
  return r;
}

// --- Property list -------------------------------------------------------

int TSongProperties::IndexOf(const std::string& key) const {
  auto it = index_.find(XMI_LowerCase(key));
  return it == index_.end() ? -1 : int(it->second);
}

// The pointer leads into rows_, so it spares a copy but must not be kept across a Set or Delete.
const std::string* TSongProperties::Find(const std::string& key) const {
  int i = IndexOf(key);
  return i < 0 ? nullptr : &rows_[size_t(i)].second;
}

bool TSongProperties::Get(const std::string& key, std::string& value) const {
  const std::string* v = Find(key);
  if (!v) return false;
  value = *v;
  return true;
}

void TSongProperties::Set(const std::string& key, std::string value) {
  // The next free row number is offered to the index, which takes it only for a new key. A known
  // key keeps its row and its first spelling, and just the value is replaced.
  auto [it, added] = index_.emplace(XMI_LowerCase(key), rows_.size());
  if (added) rows_.emplace_back(key, std::move(value));
  else rows_[it->second].second = std::move(value);
}

void TSongProperties::Reserve(size_t rows) {
  rows_.reserve(rows);
  index_.reserve(rows);
}

bool TSongProperties::Delete(const std::string& key) {
  auto it = index_.find(XMI_LowerCase(key));
  if (it == index_.end()) return false;
  // Copied before the index entry that holds it is erased.
  const size_t row = it->second;
  index_.erase(it);
  rows_.erase(rows_.begin() + ptrdiff_t(row));
  // The rows behind the deleted one have moved up, so their numbers follow: with rows 0, 1 and 2,
  // deleting 1 turns 2 into 1. This walks the whole index, so deletion costs time in proportion to
  // the list.
  for (auto& entry : index_)
    if (entry.second > row) entry.second--;
  return true;
}

void XMI_SetPropInt(const std::string& key, int64_t value) { SongProperties.Set(key, std::to_string(value)); }
void XMI_SetPropDWord(const std::string& key, uint32_t value) { SongProperties.Set(key, std::to_string(value)); }

void XMI_SetPropFloat(const std::string& key, double value) {
  char buf[64];
  // Writes the shortest text that reads back as the same double, with a point as decimal sign in
  // any locale.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  SongProperties.Set(key, std::string(buf, r.ptr));
}

void XMI_SetPropStr(const std::string& key, const std::string& text) { SongProperties.Set(key, text); }

namespace {
// Decimal numbers, each followed by one blank.
template <class T>
std::string NumberList(const T* items, size_t n) {
  std::string t;
  // Five digits and a blank are the longest item, as the lists hold bytes or 16-bit words; the
  // buffer of 8 suffices for the same reason.
  t.reserve(n * 6);
  char buf[8];
  for (size_t i = 0; i < n; i++) {
    const T v = items[i];
    auto r = std::to_chars(buf, buf + sizeof buf, unsigned(v));
    t.append(buf, r.ptr);
    t += ' ';
  }
  return t;
}
}  // namespace

void XMI_SetPropBytes(const std::string& key, const std::vector<uint8_t>& bytes) {
  SongProperties.Set(key, NumberList(bytes.data(), bytes.size()));
}

void XMI_SetPropBytes(const std::string& key, const uint8_t* bytes, size_t count) {
  SongProperties.Set(key, NumberList(bytes, count));
}

void XMI_SetPropWords(const std::string& key, const std::vector<uint16_t>& words) {
  SongProperties.Set(key, NumberList(words.data(), words.size()));
}

// Keeps the low 8 bits without a range check: "300" gives 44 and "-1" gives 255.
bool XMI_GetPropByte(const std::string& key, uint8_t& out) {
  int64_t v;
  if (!GetInt64(key, v)) return false;
  out = uint8_t(v);
  return true;
}

bool XMI_GetPropShortInt(const std::string& key, int8_t& out) {
  int64_t v;
  if (!GetInt64(key, v)) return false;
  // Passes through the unsigned byte, so a value stored as 231 reads as -25, just as "-25" does.
  out = int8_t(uint8_t(v));
  return true;
}

bool XMI_GetPropInt(const std::string& key, int32_t& out) {
  int64_t v;
  // Unlike the narrower getters, this one refuses a value outside its range instead of cutting it.
  if (!GetInt64(key, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  return true;
}

bool XMI_GetPropWord(const std::string& key, uint16_t& out) {
  int64_t v;
  if (!GetInt64(key, v)) return false;
  out = uint16_t(v);
  return true;
}

bool XMI_GetPropDWord(const std::string& key, uint32_t& out) {
  int64_t v;
  if (!GetInt64(key, v)) return false;
  // Keeps the low 32 bits, so "-1" reads as 4294967295.
  out = uint32_t(uint64_t(v));
  return true;
}

bool XMI_GetPropFloat(const std::string& key, double& out) {
  std::string text;
  if (!SongProperties.Get(key, text) || text.empty()) return false;
  double v;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be the number; trailing characters, even a blank, make it fail.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

bool XMI_GetPropStr(const std::string& key, std::string& out) { return SongProperties.Get(key, out); }

// The caller sizes out beforehand: an empty vector receives nothing, yet the result is true when
// the key exists.
bool XMI_GetPropBytes(const std::string& key, std::vector<uint8_t>& out) {
  const std::string* text = SongProperties.Find(key);
  if (!text) return false;
  ParseNumberList(*text, out);
  return true;
}

bool XMI_GetPropWords(const std::string& key, std::vector<uint16_t>& out) {
  const std::string* text = SongProperties.Find(key);
  if (!text) return false;
  ParseNumberList(*text, out);
  return true;
}

bool XMI_DeleteProp(const std::string& key) { return SongProperties.Delete(key); }

// --- Number helpers ------------------------------------------------------

uint64_t XMI_ReadVarLen(TXMIMemStream& s, int& error) {
  error = XMI_READ_OK;
  uint8_t b;
  if (!s.ReadByte(b)) {
    error = XMI_READ_END;
    return 0;
  }
  uint64_t value = b & 0x7F;
  int added = 0;
  while (b & 0x80) {
    if (!s.ReadByte(b)) {
      error = XMI_READ_END;
      return value;
    }
    // The first byte and eight more fill 63 bits. A further byte has already been read when the
    // overflow is reported, so the stream stands behind it.
    if (added == 8) {
      error = XMI_READ_OVERFLOW;
      return value;
    }
    value = (value << 7) | (b & 0x7F);
    added++;
  }
  return value;
}

void XMI_WriteVarLen(TXMIMemStream& s, uint64_t value) {
  // Ten groups of seven bits hold any 64-bit value. They are collected lowest first and written in
  // reverse.
  uint8_t groups[10];
  int n = 0;
  // Runs at least once, so a zero still gives one byte.
  do {
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n > 1) s.WriteByte(uint8_t(groups[--n] | 0x80));
  s.WriteByte(groups[0]);
}

// Adds up bytes below 0x80, going on while they are 0x7F: 0x7F 0x49 gives 127 + 73 = 200.
uint64_t XMI_ReadXMIDelay(TXMIMemStream& s, int& error) {
  error = XMI_READ_OK;
  uint8_t b;
  if (!s.ReadByte(b)) {
    error = XMI_READ_END;
    return 0;
  }
  uint64_t sum = 0;
  while (b == 0x7F) {
    sum += 127;
    if (!s.ReadByte(b)) {
      error = XMI_READ_END;
      return sum;
    }
  }
  // This is already the status byte of the next event, so it is put back for the caller. A missing
  // delay thus reads as 0, and a lone 0x7F as 127.
  if (b >= 0x80) {
    s.StepBack();
    return sum;
  }
  return sum + b;
}

void XMI_WriteXMIDelay(TXMIMemStream& s, uint64_t value) {
  // Exactly 127 is left to the final write, as one 0x7F. A zero writes nothing, so the reader
  // depends on a byte of 0x80 or above coming next.
  while (value > 127) {
    s.WriteByte(0x7F);
    value -= 127;
  }
  if (value) s.WriteByte(uint8_t(value));
}

// Each 0xF8 stands for 240 ticks, and the first other byte ends the delay: 0xF8 0xF8 0x14 gives
// 500.
uint64_t XMI_ReadMUSDelay(TXMIMemStream& s, int& error) {
  error = XMI_READ_OK;
  uint8_t b;
  if (!s.ReadByte(b)) {
    error = XMI_READ_END;
    return 0;
  }
  uint64_t sum = 0;
  while (b == 0xF8) {
    sum += 240;
    if (!s.ReadByte(b)) {
      error = XMI_READ_END;
      return sum;
    }
  }
  return sum + b;
}

void XMI_WriteMUSDelay(TXMIMemStream& s, uint64_t value) {
  while (value >= 240) {
    s.WriteByte(0xF8);
    value -= 240;
  }
  // Written even when 0, because the reader expects a closing byte: 240 becomes 0xF8 0x00.
  s.WriteByte(uint8_t(value));
}

bool XMI_FindFiles(const std::string& folder, const std::string& mask, TKStringList* list) {
  if (!list) return false;
  std::string real;
  if (I_ResolveExisting(folder.empty() ? std::string(".") : folder, real)) {
    std::error_code ec;
    std::vector<std::string> names;
    // The forms with an error code end the scan on a failure instead of throwing. The order of the
    // names is whatever the file system gives.
    for (auto it = std::filesystem::directory_iterator(real, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // Has its own error code, so an entry that cannot be examined is skipped without ending the
      // scan.
      std::error_code fec;
      if (!it->is_regular_file(fec)) continue;
      std::string name = it->path().filename().string();
      if (MaskMatches(mask.c_str(), name.c_str())) names.push_back(name);
    }
    // Uses the folder as the caller wrote it, not the resolved path.
    for (const std::string& n : names) list->Add(folder + n);
  }
  // Entries already in the list count too, so true does not prove that this call found a file.
  return list->GetCount() > 0;
}

// --- The converter object ------------------------------------------------

TXMICore::TXMICore() {
  Log.push_back("File not opened");
  SongProperties.Clear();
  SearchCriteria = TSearchEvent{};
  UpdateButtons();
}

TXMICore::~TXMICore() {
  // Playing or recording is stopped before the song is emptied below.
  if (PlayThreadId.load() != 0 || PlayMode.load() == XMI_RECORD || player_) bStopClick();
  PlayMode = XMI_PLAY;
  // The song lives as long as its converter.
  SongProperties.Clear();
  Tracks.clear();
  FileKind.clear();
  BaseKind.clear();
  SongKind.clear();
  ViewKind.clear();
  SongLoaded = false;
}

void TXMICore::AddToLog(const std::string& text) { Log.push_back(text); }

void TXMICore::LogSongInfo() {
  std::string type, division;
  XMI_GetPropStr("MIDIType", type);
  XMI_GetPropStr("Division", division);
  int8_t smpte = 0;
  XMI_GetPropShortInt("SMPTE", smpte);
  AddToLog("MIDI Type   " + type);
  AddToLog("Track count " + std::to_string(Tracks.size()));
  // A negative SMPTE value means time-code timing: -25 is logged as 25 FPS, with the division as
  // ticks per frame. A missing property leaves 0 and selects ticks per quarter note.
  if (smpte < 0) {
    AddToLog("Division    " + division + " TPF");
    AddToLog("SMPTE       " + std::to_string(-int(smpte)) + " FPS");
  } else {
    AddToLog("Division    " + division + " PPQN");
  }
}

void TXMICore::LogReadSummary(const char* heading) {
  AddToLog("");
  AddToLog(heading);
  LogSongInfo();
  AddToLog("");
  FillTrackList();
}

void TXMICore::FillTrackList() {
  TrkCh.Items.clear();
  // Pads the numbers to the width of the track count, so 12 tracks are listed as 00 to 11.
  int digits = int(std::to_string(Tracks.size()).size());
  for (size_t i = 0; i < Tracks.size(); i++) {
    char num[32];
    std::snprintf(num, sizeof num, "%.*zu", digits, i);
    std::string item = num;
    item += Tracks[i].Title.empty() ? " |" : " | " + Tracks[i].Title;
    TrkCh.Items.push_back(item);
  }
  // A selection beyond the new end is dropped; one still in range stays, even if another track now
  // has that number.
  if (TrkCh.ItemIndex >= int(TrkCh.Items.size())) TrkCh.ItemIndex = -1;
}

void TXMICore::UpdateButtons() {
  // The thread and the mode are read once, so the buttons all follow the same state.
  const bool loaded = SongLoaded, running = PlayThreadId.load() != 0;
  const int mode = PlayMode.load();
  PlayEnabled = PlayPosEnabled = RecordEnabled = loaded && !running && mode != 3;
  StopEnabled = loaded && (running || mode == 3);
  // Stepping stays possible during playback only in mode 2, and mode 3 rules it out altogether.
  StepEnabled = loaded && (!running || mode == 2) && mode != 3;
  EventsEnabled = TrkCh.Enabled = Label1Enabled = !Tracks.empty();
  // Without tracks the grid shrinks to a single cell holding a notice.
  if (Tracks.empty()) {
    ShownTrack = -1;
    Events.SetSize(1, 1, 0, 0, 64);
    Events.SetCell(0, 0, "No tracks");
  }
}

void TXMICore::TrkChChange() {
  ShowTrack(TrkCh.ItemIndex);
  UpdateButtons();
}

bool TXMICore::DeleteEvent(int track, size_t index, bool keepTime) {
  if (track < 0 || track >= int(Tracks.size())) return false;
  std::vector<Command>& ev = Tracks[size_t(track)].Commands;
  if (index >= ev.size()) return false;
  // Read before the erase, after which the same index names the following event. With delays 10,
  // 20 and 30, deleting the second with keepTime leaves 10 and 50, so later events keep their
  // moments. Behind a deleted last event there is nothing to take the delay, and it is dropped.
  uint64_t ticks = ev[index].Ticks;
  ev.erase(ev.begin() + ptrdiff_t(index));
  if (keepTime && index < ev.size()) ev[index].Ticks += ticks;
  return true;
}

void TXMICore::DeleteTrack(int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  // Copied because the log line needs the title after the track is gone.
  std::string title = Tracks[size_t(track)].Title;
  Tracks.erase(Tracks.begin() + track);
  if (!title.empty())
    AddToLog("[*] Track " + std::to_string(track) + " (" + title + ") deleted.");
  else
    AddToLog("[*] Track " + std::to_string(track) + " deleted.");
}
