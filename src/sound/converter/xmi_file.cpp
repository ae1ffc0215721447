// The converter's switchboard: which reader opens a file, which conversion
// and writer a save runs, and which converter rewrites the song.
#include <cstdlib>
#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_iff.h"

namespace {

// Maps a key, either an extension or a kind name, to three kinds: `file` picks the reader or
// writer, `base` is the value for BaseKind, and `song` is the form that Convert works from or
// towards.
struct KindRow {
  const char* key;
  const char* file;
  const char* base;
  const char* song;
};

// Keys are lower case with the dot, as ExtensionOf returns them. A .mdi file goes through the MIDI
// reader but gets "mdi" as its song kind, which selects other conversions.
const KindRow kOpenExtensions[] = {
    {".mid", "smf", "mid", "mid"},   {".midi", "smf", "mid", "mid"}, {".kar", "smf", "mid", "mid"},
    {".mdi", "smf", "mid", "mdi"},   {".rmi", "rmi", "mid", "mid"},  {".rmid", "rmi", "mid", "mid"},
    {".orc", "rmi", "mid", "mid"},   {".mds", "mids", "mid", "mid"}, {".mids", "mids", "mid", "mid"},
    {".xmi", "xmi", "xmi", "xmi"},
    // The AdLib kinds, HERAD, raw MIDI data and System Exclusive files.
    {".cmf", "cmf", "mid", "cmf"},   {".rol", "rol", "rol", "rol"},  {".mus", "mus", "mus", "mus"},
    {".ims", "ims", "mus", "ims"},   {".sop", "sop", "sop", "sop"},  {".hsq", "herad", "herad", "herad"},
    {".sqx", "herad", "herad", "herad"}, {".sdb", "herad", "herad", "herad"},
    {".agd", "herad", "herad", "herad"}, {".m32", "herad", "herad", "herad"},
    {".ha2", "herad", "herad", "herad"}, {".raw", "raw", "mid", "mid"},
    {".syx", "syx", "mid", "mid"},
};

// DetectFormat addresses rows 0 to 3 by position, so their order must stay.
const KindRow kOpenKindNames[] = {
    {"smf", "smf", "mid", "mid"},   {"rmi", "rmi", "mid", "mid"}, {"mids", "mids", "mid", "mid"},
    {"xmi", "xmi", "xmi", "xmi"},   {"mdi", "smf", "mid", "mdi"}, {"cmf", "cmf", "mid", "cmf"},
    {"rol", "rol", "rol", "rol"},   {"mus", "mus", "mus", "mus"}, {"ims", "ims", "mus", "ims"},
    {"sop", "sop", "sop", "sop"},   {"herad", "herad", "herad", "herad"},
    {"raw", "raw", "mid", "mid"},   {"syx", "syx", "mid", "mid"},
};

// The kinds that the content tests after the MIDI family find.
const KindRow kDetectedAdLib[] = {
    {"cmf", "cmf", "mid", "cmf"}, {"rol", "rol", "rol", "rol"},
    {"mus", "mus", "mus", "mus"}, {"sop", "sop", "sop", "sop"},
};

// An extension missing here, such as .mids or .hsq, makes SaveFile fall back on the kinds of the
// loaded song. The .ha2 row differs from the one for opening: "herad_v2" asks Convert for a
// conversion of its own.
const KindRow kSaveExtensions[] = {
    {".mid", "smf", "mid", "mid"},  {".midi", "smf", "mid", "mid"}, {".kar", "smf", "mid", "mid"},
    {".rmi", "rmi", "mid", "mid"},  {".rmid", "rmi", "mid", "mid"}, {".mdi", "smf", "mid", "mdi"},
    {".xmi", "xmi", "xmi", "xmi"},
    {".rol", "rol", "rol", "rol"},  {".mus", "mus", "mus", "mus"},  {".ims", "ims", "mus", "ims"},
    {".cmf", "cmf", "mid", "cmf"},  {".sop", "sop", "sop", "sop"},  {".sdb", "herad", "herad", "herad"},
    {".agd", "herad", "herad", "herad"}, {".m32", "herad", "herad", "herad"},
    {".ha2", "herad", "herad", "herad_v2"}, {".raw", "raw", "mid", "mid"},
    {".syx", "syx", "mid", "mid"},
};

template <size_t N>
const KindRow* FindRow(const KindRow (&rows)[N], const std::string& key) {
  // Exact comparison, first match wins. The pointer refers to a constant table, so it stays valid
  // after the call.
  for (const KindRow& r : rows)
    if (key == r.key) return &r;
  return nullptr;
}

// The extension of a file name, dot included, in lower case; empty without.
std::string ExtensionOf(const std::string& name) {
  size_t slash = name.find_last_of("/\\:");
  size_t dot = name.rfind('.');
  // In "a.b/song" the dot belongs to the folder, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return XMI_LowerCase(name.substr(dot));
}

bool LoadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
  TFile f(name, fOpenRead);
  if (!f.IsOpen()) return false;
  int32_t size = f.Size();
  if (size < 0) return false;
  out.resize(size_t(size));
  // An empty file counts as loaded; a read that comes up short does not.
  return size == 0 || f.Read(out.data(), size) == size;
}

bool HasRIFFForm(const std::vector<uint8_t>& buf, const char* form) {
  IFFNodes nodes;
  IFF_ReadChunks("RIFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  return IFF_CountChunks(nodes, "RIFF", form) > 0;
}

}  // namespace

bool TXMICore::DetectMIDI(TXMIMemStream& s) {
  const std::vector<uint8_t>& b = s.Bytes();
  // The size test comes first, so memcmp stays inside the buffer. 14 bytes make a complete MThd
  // chunk, 8 of header and 6 of data; data that starts directly with a track chunk is accepted
  // too.
  return b.size() >= 14 && (std::memcmp(b.data(), "MThd", 4) == 0 || std::memcmp(b.data(), "MTrk", 4) == 0);
}

bool TXMICore::DetectRIFFMIDI(TXMIMemStream& s) { return HasRIFFForm(s.Bytes(), "RMID"); }
bool TXMICore::DetectMIDS(TXMIMemStream& s) { return HasRIFFForm(s.Bytes(), "MIDS"); }

bool TXMICore::DetectXMI(TXMIMemStream& s) {
  const std::vector<uint8_t>& buf = s.Bytes();
  IFFNodes nodes;
  IFF_ReadChunks("IFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  return IFF_CountChunks(nodes, "CAT ", "XMID") > 0 || IFF_CountChunks(nodes, "FORM", "XMID") > 0;
}

bool TXMICore::DetectCMF(TXMIMemStream& s) {
  const std::vector<uint8_t>& b = s.Bytes();
  return b.size() >= 36 && std::memcmp(b.data(), "CTMF", 4) == 0;
}

bool TXMICore::DetectROL(TXMIMemStream& s) {
  const std::vector<uint8_t>& b = s.Bytes();
  // The size also covers the text read below, which ends at offset 43 at the latest.
  if (b.size() < 182 || b[0] != 0 || b[1] != 0 || b[2] != 4 || b[3] != 0) return false;
  // The text of up to 40 bytes at offset 4, ending at its first zero.
  size_t n = 0;
  while (n < 40 && b[4 + n] != 0) n++;
  return std::string(reinterpret_cast<const char*>(b.data() + 4), n) == "\\roll\\default";
}

bool TXMICore::DetectMUS(TXMIMemStream& s) {
  const std::vector<uint8_t>& b = s.Bytes();
  // Two bytes and a size make a loose test, so DetectFormat tries it after the MIDI, XMI, CMF and
  // ROL signatures.
  return b.size() >= 70 && b[0] == 1 && b[1] == 0;
}

bool TXMICore::DetectSOP(TXMIMemStream& s) {
  const std::vector<uint8_t>& b = s.Bytes();
  return b.size() >= 76 && std::memcmp(b.data(), "sopepos", 7) == 0 && b[7] == 0 && b[8] == 1 && b[9] == 0;
}

// Hands the file kind back through `kind` but sets BaseKind and SongKind directly. Without a match
// `kind` is empty and those two keep their values. The ims, herad, raw and syx kinds are not found
// by content; they need an extension or a kind name.
void TXMICore::DetectFormat(TXMIMemStream& s, std::string& kind) {
  kind.clear();
  const KindRow* row = nullptr;
  if (DetectMIDI(s)) row = &kOpenKindNames[0];
  else if (DetectRIFFMIDI(s)) row = &kOpenKindNames[1];
  else if (DetectMIDS(s)) row = &kOpenKindNames[2];
  else if (DetectXMI(s)) row = &kOpenKindNames[3];
  else if (DetectCMF(s)) row = &kDetectedAdLib[0];
  else if (DetectROL(s)) row = &kDetectedAdLib[1];
  else if (DetectMUS(s)) row = &kDetectedAdLib[2];
  else if (DetectSOP(s)) row = &kDetectedAdLib[3];
  if (!row) return;
  kind = row->file;
  BaseKind = row->base;
  SongKind = row->song;
}

// A kind name replaces the extension, and the content is examined only when neither yields a row.
// An unknown kind name therefore leads to the content tests, not to the extension.
bool TXMICore::OpenFile(const std::string& name, const std::string& kind) {
  AddToLog("[*] Opening file " + name + " ...");
  FileKind.clear();
  const KindRow* row = kind.empty() ? FindRow(kOpenExtensions, ExtensionOf(name))
                                    : FindRow(kOpenKindNames, XMI_LowerCase(kind));
  if (row) {
    FileKind = row->file;
    BaseKind = row->base;
    SongKind = row->song;
  }
  std::vector<uint8_t> bytes;
  if (!LoadWholeFile(name, bytes)) {
    AddToLog("[-] Load file failed.");
    return false;
  }
  TXMIMemStream s(std::move(bytes));
  if (FileKind.empty()) DetectFormat(s, FileKind);
  ViewKind = SongKind;
  if (FileKind.empty()) {
    AddToLog("[-] Unknown file format.");
    return false;
  }
  // Cleared just before the reader runs, so a file that cannot be loaded or identified leaves the
  // previous song's properties in place. A failed read clears them once more.
  SongProperties.Clear();
  bool ok = false;
  if (FileKind == "smf") ok = ReadMIDI(s);
  else if (FileKind == "rmi") ok = ReadRIFFMIDI(s);
  else if (FileKind == "mids") ok = ReadMIDS(s);
  else if (FileKind == "xmi") ok = ReadXMI(s);
  else if (FileKind == "cmf") ok = ReadCMF(s);
  else if (FileKind == "rol") ok = ReadROL(s, name);
  else if (FileKind == "mus" || FileKind == "ims") ok = ReadMUS(s, name);
  else if (FileKind == "sop") ok = ReadSOP(s);
  else if (FileKind == "herad") ok = ReadHERAD(s);
  else if (FileKind == "raw") ok = ReadRaw(s);
  else if (FileKind == "syx") ok = ReadSysEx(s);
  SongLoaded = ok;
  if (!ok) SongProperties.Clear();
  return ok;
}

// Takes writer and target from the extension, or else from the loaded song. Convert works on the
// song in memory, not on a copy, so the song stays converted after the save.
bool TXMICore::SaveFile(const std::string& name, TXMIMemStream& s) {
  AddToLog("[*] Saving to " + name + "...");
  std::string writer = FileKind, model = BaseKind, target = SongKind;
  if (const KindRow* row = FindRow(kSaveExtensions, ExtensionOf(name))) {
    writer = row->file;
    model = row->base;
    target = row->song;
  }
  if (writer == "smf") {
    // Convert reports no result, and a pair it does not know leaves the song as it is; the writer
    // runs in either case.
    if (target == "mid" || target == "mdi") Convert(target);
    return WriteMIDI(s);
  }
  if (writer == "rmi") {
    if (target == "mid") Convert("mid");
    return WriteRIFFMIDI(s);
  }
  if (writer == "xmi") {
    if (target == "xmi") Convert("xmi");
    return WriteXMI(s);
  }
  if (writer == "cmf") {
    if (target == "cmf") Convert("cmf");
    return WriteCMF(s);
  }
  if (writer == "rol") {
    if (target == "rol") Convert("rol");
    return WriteROL(s, name);
  }
  if (writer == "mus") {
    if (target == "mus") Convert("mus");
    return WriteMUS(s, name);
  }
  if (writer == "ims") {
    if (model == "mus") BaseKind = "mus";
    if (target == "ims") Convert("ims");
    return WriteMUS(s, name);
  }
  if (writer == "sop") {
    if (model == "sop") BaseKind = "sop";
    if (target == "sop") Convert("sop");
    return WriteSOP(s);
  }
  if (writer == "herad") {
    if (model == "herad") BaseKind = "herad";
    if (target == "herad" || target == "herad_v2") Convert(target);
    return WriteHERAD(s);
  }
  if (writer == "raw") {
    if (model == "mid") BaseKind = "mid";
    if (target == "mid") Convert("mid");
    return WriteRaw(s);
  }
  if (writer == "syx") return WriteSysEx(s);
  return false;
}

// On success the caller owns a block from malloc and has to release it with free. On failure
// `buffer` and `size` are left untouched.
bool TXMICore::SaveToBuffer(const std::string& name, uint8_t*& buffer, uint32_t& size) {
  const int remembered = TrkCh.ItemIndex;
  TXMIMemStream s;
  bool ok = SaveFile(name, s);
  if (ok) {
    const size_t n = s.Size();
    // An empty result still asks for 1 byte, because malloc(0) may return null and that would
    // count as a failure. A size beyond 32 bits is refused.
    uint8_t* block = n <= UINT32_MAX ? static_cast<uint8_t*>(std::malloc(n ? n : 1)) : nullptr;
    if (!block) {
      ok = false;
    } else {
      if (n) std::memcpy(block, s.Bytes().data(), n);
      buffer = block;
      size = uint32_t(n);
    }
  }
  AddToLog(ok ? "[+] Saved." : "[-] Save failed.");
  // Needed after a failure too, since SaveFile may have converted the song before its writer gave
  // up. The old selection returns if its number still exists; otherwise the first entry is taken.
  FillTrackList();
  TrkCh.ItemIndex = remembered < int(TrkCh.Items.size()) ? remembered : -1;
  if (!TrkCh.Items.empty() && TrkCh.ItemIndex < 0) TrkCh.ItemIndex = 0;
  ShowTrack(TrkCh.ItemIndex);
  UpdateButtons();
  return ok;
}

// Takes the song from SongKind to `target` in a single step. Rows are not chained, so cmf to rol,
// which has none, does nothing. SongKind changes after the converter has run, so the converter
// still sees the old kind.
void TXMICore::Convert(const std::string& target) {
  if (SongKind == "mid" && (target == "mid" || target == "mdi")) {
    // The kind stays "mid" here, even with "mdi" as the target.
    ApplyInitTempo();
  } else if (SongKind == "mid" && target == "xmi") {
    ConvertMIDIToXMI();
    SongKind = ViewKind = "xmi";
  } else if (SongKind == "xmi" && target == "mid") {
    ConvertXMIToMIDI();
    SongKind = ViewKind = "mid";
  } else {
    struct Row {
      const char* from;
      const char* to;
      void (TXMICore::*convert)();
    };
    static const Row kAdLib[] = {
        {"mus", "mid", &TXMICore::ConvertMUSToMIDI}, {"mus", "mdi", &TXMICore::ConvertMUSToMDI},
        {"mdi", "mid", &TXMICore::ConvertMDIToMIDI}, {"mid", "mus", &TXMICore::ConvertMIDIToMUS},
        {"mdi", "mus", &TXMICore::ConvertMDIToMUS},   {"cmf", "mid", &TXMICore::ConvertCMFToMIDI},
        {"cmf", "mdi", &TXMICore::ConvertCMFToMDI},   {"mdi", "cmf", &TXMICore::ConvertMDIToCMF},
        {"herad", "mid", &TXMICore::ConvertHERADToMIDI}, {"herad", "herad_v2", &TXMICore::ConvertHERADToV2},
        {"sop", "mid", &TXMICore::ConvertSOPToMIDI},  {"sop", "mus", &TXMICore::ConvertSOPToMUS},
        {"ims", "mid", &TXMICore::ConvertIMSToMIDI},  {"mus", "rol", &TXMICore::ConvertMUSToROL},
        {"mdi", "rol", &TXMICore::ConvertMDIToROL},   {"ims", "rol", &TXMICore::ConvertIMSToROL},
        {"rol", "mid", &TXMICore::ConvertROLToMIDI},
    };
    for (const Row& r : kAdLib)
      if (SongKind == r.from && target == r.to) {
        (this->*r.convert)();
        // "herad_v2" exists as a target name only; the song remains of kind "herad", so the later
        // comparisons still match.
        SongKind = ViewKind = target == "herad_v2" ? std::string("herad") : target;
        return;
      }
  }
}
