// The music converter: one song of tracks of MIDI-like events, its text
// properties, and the converter object with its log, track chooser and
// buttons. The converter's window is never shown: its state is kept as a
// plain model (log lines, track chooser items and selection, shown track,
// button states) that the routines below keep up to date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sound/converter/xmi_stream.h"

class TKStringList;

// One event.
struct Command {
  uint64_t Ticks = 0;    // delay since the previous event of the track
  uint8_t Status = 0;    // full status byte, channel included
  uint8_t Data1 = 0;     // first data byte; the meta type of a meta event
  uint8_t Data2 = 0;
  uint64_t Value = 0;    // pitch bend, song position, meta 0x00/0x20/0x21/0x51
  uint64_t Length = 0;   // SysEx and meta data length; XMI note duration
  std::vector<uint8_t> Data;
  std::string Text;      // meta 0x01..0x07
  bool RunningStatus = false;
};

// An event of the given status and data bytes.
inline Command XMI_Command(uint64_t ticks, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0, uint64_t length = 0) {
  Command c;
  c.Ticks = ticks;
  c.Status = status;
  c.Data1 = data1;
  c.Data2 = data2;
  c.Length = length;
  return c;
}

// One track.
struct Chunk {
  std::string Title;
  std::vector<Command> Commands;
};

// The song's properties: rows of key and value text, in the order in which
// each key was first set. Keys are compared without regard to case.
class TSongProperties {
 public:
  int IndexOf(const std::string& key) const;
  bool Get(const std::string& key, std::string& value) const;
  // The value of key, or null; valid until the list next changes.
  const std::string* Find(const std::string& key) const;
  void Set(const std::string& key, std::string value);
  // Room for this many rows without growing.
  void Reserve(size_t rows);
  bool Delete(const std::string& key);
  void Clear() {
    rows_.clear();
    index_.clear();
  }
  size_t Count() const { return rows_.size(); }
  const std::pair<std::string, std::string>& Row(size_t i) const { return rows_[i]; }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
  // Row number by lower-case key: songs of tens of thousands of numbered
  // rows (instrument lists) stay quick to build.
  std::unordered_map<std::string, size_t> index_;
};

// The song, module state of the converter.
extern std::vector<Chunk> Tracks;
extern TSongProperties SongProperties;
extern std::string FileKind;   // reader/writer kind: "smf", "rmi", "mids", "xmi", ...
extern std::string BaseKind;   // event family: "mid", "xmi", ...
extern std::string SongKind;   // kind of the events now in Tracks
extern std::string ViewKind;   // copy of SongKind for the event grid
extern bool SongLoaded;        // result of the last reader
extern bool LoopPlayback;      // playback loop flag (set by XMI_ExtractTrack)

// Typed property access; getters return false for a missing key or text that
// does not parse, and then leave their output unchanged.
void XMI_SetPropInt(const std::string& key, int64_t value);
void XMI_SetPropDWord(const std::string& key, uint32_t value);
void XMI_SetPropFloat(const std::string& key, double value);
void XMI_SetPropStr(const std::string& key, const std::string& text);
void XMI_SetPropBytes(const std::string& key, const std::vector<uint8_t>& bytes);
void XMI_SetPropBytes(const std::string& key, const uint8_t* bytes, size_t count);
void XMI_SetPropWords(const std::string& key, const std::vector<uint16_t>& words);
bool XMI_GetPropByte(const std::string& key, uint8_t& out);
bool XMI_GetPropShortInt(const std::string& key, int8_t& out);
bool XMI_GetPropInt(const std::string& key, int32_t& out);
bool XMI_GetPropWord(const std::string& key, uint16_t& out);
bool XMI_GetPropDWord(const std::string& key, uint32_t& out);
bool XMI_GetPropFloat(const std::string& key, double& out);
bool XMI_GetPropStr(const std::string& key, std::string& out);
// Fills at most out.size() items (the rest stay as they were).
bool XMI_GetPropBytes(const std::string& key, std::vector<uint8_t>& out);
bool XMI_GetPropWords(const std::string& key, std::vector<uint16_t>& out);
bool XMI_DeleteProp(const std::string& key);

// Error flag of the number readers.
enum : int { XMI_READ_OK = 0, XMI_READ_OVERFLOW = 1, XMI_READ_END = 2 };

uint64_t XMI_ReadVarLen(TXMIMemStream& s, int& error);
void XMI_WriteVarLen(TXMIMemStream& s, uint64_t value);
uint64_t XMI_ReadXMIDelay(TXMIMemStream& s, int& error);
void XMI_WriteXMIDelay(TXMIMemStream& s, uint64_t value);
uint64_t XMI_ReadMUSDelay(TXMIMemStream& s, int& error);
void XMI_WriteMUSDelay(TXMIMemStream& s, uint64_t value);

// Adds the full names (folder + name) of the files in the folder matching
// the mask ('*' and '?', without regard to case). `folder` ends with its
// separator. False without a list; else true when the list is not empty.
bool XMI_FindFiles(const std::string& folder, const std::string& mask, TKStringList* list);

// Criteria of the event search.
struct TSearchEvent {
  uint8_t DeltaCompare = 0;
  int64_t Delta = 0;
  uint8_t Channel = 255;
  uint8_t Kind = 0;
  uint8_t Param1Compare = 1;
  uint16_t Param1 = 48;
  uint8_t Param2Compare = 1;
  uint16_t Param2 = 127;
  std::string SearchText;
};
extern TSearchEvent SearchCriteria;

// The headless state of the converter's track chooser.
struct TXMITrackChooser {
  std::vector<std::string> Items;
  int ItemIndex = -1;
  bool Enabled = false;
};

// The headless state of the event grid: its size, fixed rows and
// columns, the rows in view and the texts of the cells filled so far. Only
// the rows in view are ever filled, so cells are kept by position.
class TXMIEventGrid {
 public:
  int ColCount = 1, RowCount = 1, FixedCols = 0, FixedRows = 0;
  int DefaultColWidth = 40;
  int TopRow = 0;            // first row in view below the fixed rows
  int VisibleRowCount = 20;  // rows in view below the fixed rows
  const std::string& Cell(int col, int row) const;
  void SetCell(int col, int row, std::string text);
  // New geometry; cells outside it are dropped and the top row kept in range.
  void SetSize(int cols, int rows, int fixedCols, int fixedRows, int defaultColWidth);
  void SetTopRow(int row);

 private:
  std::unordered_map<uint64_t, std::string> cells_;
};

// A message box of the converter's window: caption, text and icon kind.
struct TXMIMessage {
  std::string Caption, Text;
  enum { information, error } Icon = information;
};

class TXMICore {
 public:
  TXMICore();   // FormCreate
  ~TXMICore();  // FormDestroy
  TXMICore(const TXMICore&) = delete;
  TXMICore& operator=(const TXMICore&) = delete;

  // Window state.
  std::vector<std::string> Log;   // first line "File not opened"
  TXMITrackChooser TrkCh;
  int ShownTrack = -1;            // track shown in the event grid
  int GridRow = 0;                // selected grid row (event index + 1)
  bool PlayEnabled = false, PlayPosEnabled = false, StopEnabled = false;
  bool StepEnabled = false, RecordEnabled = false, EventsEnabled = false, Label1Enabled = false;
  TXMIEventGrid Events;
  // The message boxes shown, last one last (each also gets a log line).
  std::vector<TXMIMessage> Messages;
  // Answers the optimize question; anything but true does nothing.
  std::function<bool(const std::string& text, const std::string& caption)> AskYesNo;

  void AddToLog(const std::string& text);
  void LogSongInfo();
  // The closing lines of a reader: an empty line, the heading, the song
  // information and another empty line; then the track list is refilled.
  void LogReadSummary(const char* heading);
  void FillTrackList();
  void UpdateButtons();
  void ShowTrack(int track);
  void TrkChChange();
  void ProcessMessages() {}
  void ShowMessage(const std::string& text, const std::string& caption, int icon);
  // The grid's rows in view changed (the form grew or shrank), or it was
  // scrolled.
  void FormResize(int visibleRowCount);
  void EventsTopLeftChanged();
  void EventsClick() { UpdateButtons(); }
  void EventsKeyPress() { UpdateButtons(); }
  // The label of a program change on a channel, and the name of a program.
  std::string ProgramLabel(int channel) const;
  std::string ProgramName(int program, int channel) const;
  // Shows the song's length in ticks and time, and returns the text shown
  // (empty when it cannot be worked out).
  std::string MCalcLenClick();
  // MIDI output and input (the five buttons), the error box of the MIDI
  // layer, and the window's messages: the playback thread and the
  // recording post them from their threads; PumpMessages runs their
  // handlers on the window's thread.
  void bPlayClick();
  void bPlayPosClick();
  void bStopClick();
  void bStepClick();
  void bRecordClick();
  void ShowMidiError(int code);
  void PostMessage(int message, intptr_t param, const std::string& text = {});
  void PumpMessages();
  void WMPlayState(int state);
  void WMTrackChanged(int track);
  // A heap copy of the waiting step event (nullptr when none waits); the
  // waiting one is then no longer pending.
  struct TStepEvent* WMFetchStep();
  // The format commands: the song held converted into one kind.
  void MFormatMIDClick() { FormatCommand("mid"); }
  void MFormatMDIClick() { FormatCommand("mdi"); }
  void MFormatCMFClick() { FormatCommand("cmf"); }
  void MFormatXMIClick() { FormatCommand("xmi"); }
  void MFormatROLClick() { FormatCommand("rol"); }
  void MFormatMUSClick() { FormatCommand("mus"); }
  void MFormatIMSClick() { FormatCommand("ims"); }
  void MFormatSOPClick() { FormatCommand("sop"); }
  void MFormatHERADClick() { FormatCommand("herad"); }

  // Song editing.
  bool DeleteEvent(int track, size_t index, bool keepTime);
  void DeleteTrack(int track);
  void InsertEvent(int track, size_t index, uint8_t data1, uint8_t status);
  void ConvertEventTimes(bool toAbsolute, std::vector<Command>& events, ptrdiff_t high);
  void MergeTrackList(const std::vector<int>& list, Chunk& out, bool appendEndOfTrack);
  void MergeTracks();
  void MDelTracksClick();
  void Changechannel1Click();
  void MFindNextClick();
  void MOptimizeClick();
  void OptimizeSong();  // the passes of MOptimizeClick, without the question

  // Standard MIDI, RIFF MIDI and MIDI stream files.
  bool ReadMIDI(TXMIMemStream& s);
  bool ReadRIFFMIDI(TXMIMemStream& s);
  bool ReadMIDS(TXMIMemStream& s);
  void ParseMIDIEvents(TXMIMemStream& s, int track);
  void ParseMIDSEvents(TXMIMemStream& s, int track);
  bool WriteMIDI(TXMIMemStream& s);
  bool WriteRIFFMIDI(TXMIMemStream& s);
  void WriteMIDIEvents(TXMIMemStream& s, int track);

  // Extended MIDI files.
  bool ReadXMI(TXMIMemStream& s);
  void ParseXMIEvents(TXMIMemStream& s, int track);
  bool WriteXMI(TXMIMemStream& s);
  void WriteXMIEvents(TXMIMemStream& s, int track);

  // Conversions between the two.
  void ConvertXMIToMIDI();
  void ConvertMIDIToXMI();
  void ApplyInitTempo();

  // Opening, saving and converting by file kind.
  bool OpenFile(const std::string& name, const std::string& kind = {});
  void DetectFormat(TXMIMemStream& s, std::string& kind);
  bool DetectMIDI(TXMIMemStream& s);
  bool DetectRIFFMIDI(TXMIMemStream& s);
  bool DetectMIDS(TXMIMemStream& s);
  bool DetectXMI(TXMIMemStream& s);
  bool DetectCMF(TXMIMemStream& s);
  bool DetectROL(TXMIMemStream& s);
  bool DetectMUS(TXMIMemStream& s);
  bool DetectSOP(TXMIMemStream& s);
  bool SaveFile(const std::string& name, TXMIMemStream& s);
  bool SaveToBuffer(const std::string& name, uint8_t*& buffer, uint32_t& size);
  void Convert(const std::string& target);

  // AdLib-era and headerless formats. The file name of the ROL and MUS
  // readers and writers only serves to find or write the instrument bank
  // beside the song. Writers return false when they stopped early.
  bool ReadCMF(TXMIMemStream& s);
  bool WriteCMF(TXMIMemStream& s);
  bool ReadROL(TXMIMemStream& s, const std::string& fileName);
  bool WriteROL(TXMIMemStream& s, const std::string& fileName);
  bool ReadMUS(TXMIMemStream& s, const std::string& fileName);  // "mus" or "ims" by FileKind
  void ParseMUSEvents(TXMIMemStream& s, int track);
  bool WriteMUS(TXMIMemStream& s, const std::string& fileName);  // "mus" or "ims" by SongKind
  void WriteMUSEvents(TXMIMemStream& s, int track);
  bool ReadSOP(TXMIMemStream& s);
  void ParseSOPEvents(TXMIMemStream& s, int track);
  bool WriteSOP(TXMIMemStream& s);
  void WriteSOPEvents(TXMIMemStream& s, int track);
  bool ReadHERAD(TXMIMemStream& s);  // expands HSQ and SQX files in place first
  void ParseHERADEvents(TXMIMemStream& s, int track);
  bool WriteHERAD(TXMIMemStream& s);
  void WriteHERADEvents(TXMIMemStream& s, int track);
  bool ReadRaw(TXMIMemStream& s);
  bool ReadSysEx(TXMIMemStream& s);
  void ParseSysExEvents(TXMIMemStream& s, int track);
  bool WriteRaw(TXMIMemStream& s);
  bool WriteSysEx(TXMIMemStream& s);
  void WriteSysExEvents(TXMIMemStream& s, int track);

  // Conversions among AdLib MUS, AdLib MDI and standard MIDI; Convert picks
  // them by SongKind and the target.
  void ConvertMUSToMIDI();
  void ConvertMUSToMDI();
  void ConvertMDIToMIDI();
  void ConvertMIDIToMUS();
  void ConvertMDIToMUS();
  void ConvertCMFToMIDI();
  void ConvertCMFToMDI();
  void ConvertMDIToCMF();
  void ConvertHERADToMIDI();
  void ConvertHERADToV2();  // the song kind stays "herad"
  void ConvertSOPToMIDI();
  void ConvertSOPToMUS();
  void ConvertIMSToMIDI();
  // The selected track of an AdLib MUS, MDI or IMS song to the 45 tracks of
  // the ROL layout, and ROL to standard MIDI.
  void ConvertMUSToROL();
  void ConvertMDIToROL();
  void ConvertIMSToROL();
  void ConvertROLToMIDI();
  void LogTrackConverted(size_t track);

 private:
  void FormatCommand(const std::string& target);
  // The cells of one event row of the grid; `drum` is the rhythm flag of
  // the AdLib kinds, which some events change for the rows after them.
  void FillEventRow(int row, const Command& ev, bool& drum);
  int lastVisibleRows_ = 0;
  void StartPlayback(uint8_t mode);
  void PlayFrom(uint8_t mode);
  bool OpenOutput();
  struct posted_t {
    int message;
    intptr_t param;
    std::string text;
  };
  std::mutex postlock_;
  std::vector<posted_t> posted_;
  struct PlayerDeleter {
    void operator()(class TXMIPlayer* p) const;
  };
  std::unique_ptr<TXMIPlayer, PlayerDeleter> player_;
  void CMFTempoFrame(size_t track);
  void ConvertToROL(int sourceKind);
  void ConvertAdLibToMIDI(bool ims);

 public:

 private:
  // Shared by the standard MIDI and XMI parsers: the rest of a System
  // Exclusive or meta event; false when parsing of the track must stop.
  bool ParseSystemEvent(TXMIMemStream& s, int track, bool xmi);
  void WriteSystemEvent(TXMIMemStream& s, Command& ev);
};

// The song's length in ticks by its MIDI type: track 0 for type 0, the
// longest track for type 1, all tracks one after another for type 2.
uint64_t XMI_SongLengthTicks();

// Lower-case ASCII.
std::string XMI_LowerCase(const std::string& text);
