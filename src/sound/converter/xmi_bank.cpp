/*
 * Moves instrument banks between files and numbered rows of the song's property list, where row n
 * of each prefix describes the same entry. The loaders check the header, offsets and sizes against
 * the file before they set the first property, so a rejected file changes nothing. The savers
 * count the rows, build the whole image in memory, with fallbacks for most missing values, and
 * write it out in one go at the end.
 */
#include "sound/converter/xmi_bank.h"

#include <algorithm>
#include <vector>

#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

std::string XMI_Key(const char* prefix, size_t n) { return std::string(prefix) + std::to_string(n); }

size_t XMI_CountRows(const char* prefix) {
  // The first gap ends the count: with rows 0, 1 and 3 the result is 2, and row 3 is not seen.
  size_t n = 0;
  while (SongProperties.IndexOf(XMI_Key(prefix, n)) >= 0) n++;
  return n;
}

namespace {

uint8_t ByteOr(const std::string& key, uint8_t fallback) {
  // v has no initial value, so it may be used only when the getter reports success.
  uint8_t v;
  return XMI_GetPropByte(key, v) ? v : fallback;
}

uint16_t WordOr(const std::string& key, uint16_t fallback) {
  uint16_t v;
  return XMI_GetPropWord(key, v) ? v : fallback;
}

std::string StrOr(const std::string& key, const std::string& fallback) {
  std::string v;
  return XMI_GetPropStr(key, v) ? v : fallback;
}

// ASCII comparison without regard to case.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only A to Z are folded, whatever the locale. Comparing as unsigned bytes puts characters
    // from 0x80 up after ASCII, even where char is signed.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    return uint8_t(lower(x)) < uint8_t(lower(y));
  });
}

}  // namespace

bool XMI_LoadBNK(const std::string& name) {
  std::vector<uint8_t> file;
  if (!XMI_LoadWholeFile(name, file)) return false;
  const uint64_t size = file.size();
  if (size < 28) return false;
  XMIByteReader r(file);
  const uint16_t version = r.U16();
  // The signature fills its six bytes without a closing zero, so it is taken straight from the
  // file image and the reader is moved past it.
  const std::string signature(file.begin() + 2, file.begin() + 8);
  r.Seek(8);
  const uint16_t used = r.U16();
  const uint16_t count = r.U16();
  const uint32_t nameOffset = r.U32();
  const uint32_t dataOffset = r.U32();
  if (version > 1 || signature != "ADLIB-") return false;
  if (nameOffset >= size || dataOffset >= size) return false;
  // A name entry has 12 bytes (2 + 1 + 9) and a data record 30 (1 + 1 + 28). Adding in 64 bits
  // keeps a large offset from wrapping and passing the check.
  if (uint64_t(nameOffset) + 12u * count > size || uint64_t(dataOffset) + 30u * count > size) return false;

  XMI_SetPropInt("BNK_Version", version);
  XMI_SetPropStr("BNK_Signature", signature);
  XMI_SetPropInt("BNK_Used", used);
  r.Seek(nameOffset);
  for (size_t i = 0; i < count; i++) {
    XMI_SetPropInt(XMI_Key("BNK_Idx#", i), r.U16());
    XMI_SetPropInt(XMI_Key("BNK_Flags#", i), r.U8());
    XMI_SetPropStr(XMI_Key("BNK_Name#", i), r.Text(9));
  }
  r.Seek(dataOffset);
  for (size_t i = 0; i < count; i++) {
    XMI_SetPropInt(XMI_Key("BNK_Perc#", i), r.U8());
    XMI_SetPropInt(XMI_Key("BNK_Chan#", i), r.U8());
    XMI_SetPropBytes(XMI_Key("BNK_Data#", i), r.Bytes(28));
  }
  return true;
}

bool XMI_SaveBNK(const std::string& name) {
  const size_t n = XMI_CountRows("BNK_Idx#");
  if (n == 0 || n > 0xFFFF) return false;
  TXMIMemStream s;
  s.WriteU16LE(WordOr("BNK_Version", 1));
  XMI_WriteTextField(s, StrOr("BNK_Signature", "ADLIB-"), 6, 6);
  s.WriteU16LE(WordOr("BNK_Used", uint16_t(n)));
  s.WriteU16LE(uint16_t(n));
  s.WriteU32LE(28);
  // A placeholder for the data offset at byte 16, patched when the name list is complete.
  s.WriteU32LE(0);
  const uint8_t zeros[8] = {};
  s.Write(zeros, 8);

  std::vector<std::string> names(n);
  for (size_t k = 0; k < n; k++) names[k] = StrOr(XMI_Key("BNK_Name#", k), "");
  std::vector<std::string> sorted = names;
  // Only the name list is sorted; the data records below stay in row order. A stable sort keeps
  // names that differ only in case in their row order.
  std::stable_sort(sorted.begin(), sorted.end(), LessNoCase);
  for (const std::string& nm : sorted) {
    // Finds the row behind a sorted name, to fetch the index and flags stored with it.
    size_t k = size_t(std::find(names.begin(), names.end(), nm) - names.begin());
    s.WriteU16LE(WordOr(XMI_Key("BNK_Idx#", k), 0));
    s.WriteByte(ByteOr(XMI_Key("BNK_Flags#", k), 0));
    XMI_WriteTextField(s, nm, 9, 9);
  }
  // The records start right after the names: with 10 entries at 28 + 12 * 10 = 148.
  XMI_PatchU32LE(s, 16, uint32_t(s.Size()));
  for (size_t k = 0; k < n; k++) {
    s.WriteByte(ByteOr(XMI_Key("BNK_Perc#", k), 0));
    s.WriteByte(ByteOr(XMI_Key("BNK_Chan#", k), 0));
    std::vector<uint8_t> data(28, 0);
    XMI_GetPropBytes(XMI_Key("BNK_Data#", k), data);
    s.Write(data.data(), data.size());
  }
  return XMI_SaveWholeFile(name, s.Bytes());
}

bool XMI_LoadSND(const std::string& name) {
  std::vector<uint8_t> file;
  if (!XMI_LoadWholeFile(name, file)) return false;
  if (file.size() < 6) return false;
  XMIByteReader r(file);
  const uint16_t version = r.U16();
  const uint16_t count = r.U16();
  const uint16_t dataOffset = r.U16();
  // An entry takes 65 bytes: 9 for the name and 28 words of data. The data must follow the names
  // directly, so 10 entries need an offset of 96 and at least 656 bytes.
  if (version != 1 || file.size() < 6 + 65u * count || dataOffset != 6 + 9u * count) return false;
  XMI_SetPropInt("SND_Version", version);
  for (size_t i = 0; i < count; i++) XMI_SetPropStr(XMI_Key("SND_Name#", i), r.Text(9));
  for (size_t i = 0; i < count; i++) {
    std::vector<uint16_t> words(28);
    for (uint16_t& w : words) w = r.U16();
    XMI_SetPropWords(XMI_Key("SND_Data#", i), words);
  }
  return true;
}

bool XMI_SaveSND(const std::string& name) {
  // An entry counts only if it has both a name and data; the first incomplete one ends the bank.
  size_t n = 0;
  while (SongProperties.IndexOf(XMI_Key("SND_Name#", n)) >= 0 && SongProperties.IndexOf(XMI_Key("SND_Data#", n)) >= 0)
    n++;
  // The data offset 6 + 9·N must fit its 16-bit field.
  if (n == 0 || 6 + 9 * n > 0xFFFF) return false;
  TXMIMemStream s;
  s.WriteU16LE(WordOr("SND_Version", 1));
  s.WriteU16LE(uint16_t(n));
  // The largest bank that fits has 7281 entries: 6 + 9 * 7281 = 65535.
  s.WriteU16LE(uint16_t(6 + 9 * n));
  for (size_t i = 0; i < n; i++) XMI_WriteTextField(s, StrOr(XMI_Key("SND_Name#", i), ""), 9, 9);
  for (size_t i = 0; i < n; i++) {
    std::vector<uint16_t> words(28, 0);
    XMI_GetPropWords(XMI_Key("SND_Data#", i), words);
    for (uint16_t w : words) s.WriteU16LE(w);
  }
  return XMI_SaveWholeFile(name, s.Bytes());
}
