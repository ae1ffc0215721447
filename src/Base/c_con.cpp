#include "Base/c_con.h"

#include <algorithm>

#include "Base/c_cmds.h"
#include "Base/c_con_internal.h"
#include "Base/d_event.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_startup.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"

int32_t consolestate = CST_CLOSED;
int32_t consolestep = 0, consolefullheight = 0, consolecolumns = 0, consoley = 0, consolevisiblelines = 0;
int32_t consoleviewpos = -1;
std::string consoleinput(1, CONSOLEPROMPT);
bool consolepaused = false;
int32_t consoleclosetimer = 0, consoleopentimer = 0;
bool consolecursorvisible = false;
bool consoleautoexecpending = true;

namespace {

// The characters a US keyboard gives with Shift held.
const char* BuildDefaultShiftTable() {
  static char table[128];
  for (int i = 0; i < 128; i++) table[i] = char(i);
  const char* plain = "1234567890-=[];',./`\\";
  const char* shifted = "!@#$%^&*()_+{}:\"<>?~|";
  for (int i = 0; plain[i]; i++) table[uint8_t(plain[i])] = shifted[i];
  for (int c = 'a'; c <= 'z'; c++) table[c] = char(c - 32);
  return table;
}

bool initialized = false;
conline_t lines[CONSOLELINES];
int32_t head = 0;
conscrollback_t* scrollback = nullptr;
TKStringList* commandqueue = nullptr;
std::string partial;
// The line C_AddLine builds, kept from line to line.
std::string addbuffer;
// The room that the ring's slots, the partial line and the line buffer
// take at start-up: the lines of play print without allocating.
constexpr size_t LINEROOM = 256;
std::string history[CONSOLEHISTORY];
int32_t historywrite = 0, historybrowse = 0;
std::string pausebuffer;
bool shiftheld = false;
bool fullredraw = false, cursorredraw = false;
int32_t blinkcounter = CONSOLEBLINKTICS;
// While C_Init replays the start-up log the terminal has shown it already.
bool replaying = false;

const std::string emptyline;

void ReserveLineRoom() {
  for (conline_t& l : lines) l.line.reserve(LINEROOM);
  partial.reserve(LINEROOM);
  addbuffer.reserve(LINEROOM);
}

// The console's font ("DFNTB" and the character code in three digits) and
// the border picture, when their lumps are present.
struct conglyph_t {
  const patch_t* patch = nullptr;
  int32_t size = 0;
  int32_t width = 0;
};
conglyph_t confont[128];
conglyph_t conborder;
int32_t cursorx = 8, cursory = 0;

conglyph_t LoadGlyph(const std::string& name) {
  conglyph_t g;
  const consolelinks_t& links = C_ConsoleLinks();
  if (!links.lumplength || !links.cachelump) return g;
  int32_t size = links.lumplength(name);
  if (size < 8) return g;
  const uint8_t* p = links.cachelump(name);
  g.patch = reinterpret_cast<const patch_t*>(p);
  g.size = size;
  g.width = int16_t(p[0] | p[1] << 8);
  return g;
}

void LoadFont() {
  for (conglyph_t& g : confont) g = conglyph_t();
  for (int c = 33; c <= 127; c++) confont[c] = LoadGlyph(FormatText("DFNTB%.3d", c));
  conborder = LoadGlyph("BORDERW");
}

// Glyphs exist only where the links read lumps, and those links come with
// the drawer.
void DrawGlyph(int32_t x, int32_t y, const conglyph_t& g) {
  if (C_ConsoleLinks().drawpatch) C_ConsoleLinks().drawpatch(x, y, g.patch, g.size);
}

bool IsCellChar(char c) { return c == '-' || c == '.' || c == '=' || (c >= '0' && c <= '9'); }

// Draws one character at x, y of the console screen; returns the advance.
int32_t DrawChar(char ch, int32_t x, int32_t y, bool draw) {
  uint8_t c = uint8_t(UpperCaseChar(ch));
  if (c < 33 || c > 127) return 8;
  const conglyph_t& g = confont[c];
  if (IsCellChar(char(c))) {
    if (draw && g.patch) DrawGlyph(x + 8 - g.width, y, g);
    return 8;
  }
  if (!g.patch) return 8;
  if (draw) DrawGlyph(x, y, g);
  return g.width + 1;
}

bool IsBorderLine(const std::string& line) {
  if (line.size() <= 3) return false;
  for (char c : line)
    if (c != '-' && c != '=') return false;
  return true;
}

int32_t Slot(int32_t index) { return (head + index) & (CONSOLELINES - 1); }

void ClearRing() {
  for (conline_t& l : lines) l.line.clear();
}

// Refills the ring with the newest lines of the scroll-back list.
void ReturnToLive() {
  ClearRing();
  int32_t n = scrollback ? scrollback->Count() : 0;
  for (int32_t i = 0; i < CONSOLELINES && n - 1 - i >= 0; i++) lines[Slot(i)].line = scrollback->Strings(n - 1 - i);
  lines[Slot(-1)].line.clear();
  consoleviewpos = -1;
  fullredraw = true;
}

// Shows `count` lines of the scroll-back list from `position` on, the last
// of them at the head (just above the input row).
void FillFrom(int32_t position, int32_t count) {
  ClearRing();
  int32_t n = scrollback->Count();
  for (int32_t i = 0; i < count && i < CONSOLELINES - 1; i++) {
    int32_t idx = position + count - 1 - i;
    if (idx >= 0 && idx < n) lines[Slot(i)].line = scrollback->Strings(idx);
  }
  fullredraw = true;
}

void PageUp() {
  int32_t v = consolevisiblelines, n = scrollback->Count();
  if (v <= 0 || n < v || consoleviewpos == 0) return;
  int32_t pos = consoleviewpos == -1 ? n - 2 * v : consoleviewpos - v;
  if (pos < 0) pos = 0;
  consoleviewpos = pos;
  FillFrom(pos, v);
}

// Inside the last page there is nothing further down: the live view.
void PageDown() {
  int32_t v = consolevisiblelines, n = scrollback->Count();
  if (v <= 0 || n < v || consoleviewpos == -1) return;
  if (consoleviewpos < n - v) {
    int32_t pos = consoleviewpos + v;
    if (pos < n - v) {
      consoleviewpos = pos;
      FillFrom(pos, v);
      return;
    }
  }
  ReturnToLive();
}

// Steps through the history from the browse index, passing over empty
// entries, so that browsing wraps round to the newest (or oldest) command.
void BrowseHistory(int32_t direction) {
  int32_t b = historybrowse;
  for (int32_t tries = 0; tries < CONSOLEHISTORY; tries++) {
    b += direction;
    if (b < 0) b = CONSOLEHISTORY - 1;
    if (b >= CONSOLEHISTORY) b = 0;
    if (!history[b].empty()) {
      consoleinput = history[b];
      historybrowse = b;
      return;
    }
  }
}

// The object of a queued line typed at the console (an unknown command is
// reported); lines of game data carry the queue itself, other lines nil.
char typedmarker;
void* const typedline = &typedmarker;

// The automatic commands are due: the first event has come.
bool autoexecdue = false;

void RunQueuedCommands() {
  if (!commandqueue) return;
  // Commands may queue further lines; those wait for the next tic.
  TKStringList pending;
  for (int32_t i = 0; i < commandqueue->Count(); i++)
    pending.AddObject(commandqueue->Strings(i), commandqueue->GetObject(i));
  commandqueue->Clear();
  for (int32_t i = 0; i < pending.Count(); i++) {
    const bool typed = pending.GetObject(i) == typedline;
    const bool fromdata = pending.GetObject(i) != nullptr && !typed;
    if (!C_ExecuteCmdFrom(pending.Strings(i), fromdata) && typed) C_UnknownCmd();
    if (!initialized) return;  // a command may have ended the console
  }
}

void EnterLine() {
  if (consoleinput.size() <= 1) return;
  C_Print(consoleinput + "\r\n");
  history[historywrite] = consoleinput;
  historybrowse = historywrite + 1;
  historywrite = (historywrite + 1) % CONSOLEHISTORY;
  history[historywrite].clear();
  std::string command = consoleinput.substr(1);
  consoleinput.assign(1, CONSOLEPROMPT);
  // The line runs at the next tic, never inside the event dispatch (which
  // the frame display may run while the view's positions are interpolated).
  commandqueue->AddObject(command, typedline);
}

}  // namespace

const char* consoleshiftxform = BuildDefaultShiftTable();

bool C_IsInitialized() { return initialized; }

void C_AdjustScreenSize() {
  int32_t w = 0, h = 0;
  C_ConsoleScreenSize(w, h);
  consolestep = h / 20;
  consolefullheight = consolestep * 11;
  consolecolumns = w / 8 - 2;
  consoley = 0;
}

void C_Init() {
  delete commandqueue;
  delete scrollback;
  commandqueue = new TKStringList;
  scrollback = new conscrollback_t(CONSOLESCROLLBACKLIMIT + 1, CONSOLESCROLLBACKLIMIT * CONSOLESCROLLBACKLINEBYTES);
  head = 0;
  consolestate = CST_CLOSED;
  ClearRing();
  ReserveLineRoom();
  consoleinput.assign(1, CONSOLEPROMPT);
  partial.clear();
  consoleviewpos = -1;
  consolepaused = false;
  pausebuffer.clear();
  shiftheld = false;
  consolevisiblelines = 0;
  consoleclosetimer = consoleopentimer = 0;
  C_AdjustScreenSize();
  for (std::string& h : history) h.clear();
  historywrite = historybrowse = 0;
  initialized = true;

  replaying = true;
  C_Print(I_OutputCache().GetTextStr());
  replaying = false;
  OutputHook = C_Print;

  C_RegisterBuiltInCommands();
  C_InitUtilCommands();
  C_RegisterLumpCommands();
  LoadFont();
}

void C_ShutDown() {
  initialized = false;
  C_FreeRunningFiles();
  FreeAndNil(commandqueue);
  FreeAndNil(scrollback);
  ClearRing();
  for (std::string& h : history) h.clear();
}

void C_Print(std::string_view text) {
  if (mirror_stdout) I_StdOutLogText(text);
  if (!replaying) I_TerminalText(text);
  if (!initialized) return;
  for (char c : text) {
    if (c == '\r')
      C_AddLine(partial, -1);
    else if (c == '\n')
      partial.clear();
    else
      partial += c;
  }
}

void C_AddLine(std::string_view text, int32_t count) {
  if (!initialized) return;
  size_t n = count < 0 ? text.size() : std::min(text.size(), size_t(count));
  std::string& line = addbuffer;
  line.clear();
  for (size_t i = 0; i < n; i++) {
    if (text[i] == '\b') {
      if (!line.empty()) line.pop_back();
    } else {
      line += text[i];
    }
  }
  if (line.empty()) line = " ";
  if (consolepaused) {
    pausebuffer += line + "\r\n";
    return;
  }
  if (consoleviewpos != -1) ReturnToLive();
  head = Slot(-1);
  lines[head].line = line;
  scrollback->Add(line);
  if (scrollback->Count() > CONSOLESCROLLBACKLIMIT) scrollback->DeleteOldest(CONSOLESCROLLBACKTRIM);
  lines[Slot(-1)].line.clear();
  fullredraw = true;
}

void C_AddCommand(const std::string& line, bool fromdata) {
  if (!initialized) return;
  commandqueue->AddObject(line, fromdata ? commandqueue : nullptr);
}

bool C_Responder(const event_t& ev) {
  if (!initialized) return false;
  if (consoleautoexecpending) {
    consoleautoexecpending = false;
    autoexecdue = true;
  }

  if (ev.type != ev_keydown && ev.type != ev_keyup) return false;
  int32_t key = ev.data1;
  bool down = ev.type == ev_keydown;
  if (key == 182) shiftheld = down;

  if (consolestate == CST_CLOSED || consolestate == CST_CLOSING) {
    if (down && key == CONSOLEKEY) {
      consolestate = CST_OPENING;
      return true;
    }
  } else if (down) {
    if (consolepaused) {
      consolepaused = false;
      std::string text;
      text.swap(pausebuffer);
      C_Print(text);
      return true;
    }
    switch (key) {
      case 13:
        EnterLine();
        return true;
      case 27:
        if (consoleinput.size() <= 1)
          consolestate = CST_CLOSING;
        else
          consoleinput.assign(1, CONSOLEPROMPT);
        return true;
      case CONSOLEKEY:
        consolestate = CST_CLOSING;
        return true;
      case 127:
        if (consoleinput.size() > 1) consoleinput.pop_back();
        return true;
      case 173:
        BrowseHistory(-1);
        return true;
      case 175:
        BrowseHistory(1);
        return true;
      case 198:
        PageUp();
        return true;
      case 197:
        PageDown();
        return true;
      default: {
        int32_t c = key;
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c >= 32 && c <= 126) {
          if (shiftheld) c = uint8_t(consoleshiftxform[c]);
          consoleinput += char(c);
        }
        return true;
      }
    }
  }
  if (down && (key == 217 || (key == 187 && devparm))) {
    C_TakeScreenShot();
    return true;
  }
  return false;
}

void C_Ticker() {
  if (!initialized) return;
  // Command lines run here, at the start of a tic: the automatic commands
  // after the first event, then the queued and typed lines.
  if (autoexecdue) {
    autoexecdue = false;
    C_RunAutoExec();
    if (!initialized) return;
  }
  RunQueuedCommands();
  if (!initialized) return;
  if (consoleclosetimer > 0 && --consoleclosetimer == 0) consolestate = CST_CLOSING;
  if (consoleopentimer > 0 && --consoleopentimer == 0) consolestate = CST_OPENING;
  if (consolestate == CST_CLOSING) {
    consoley -= consoley < consolefullheight / 5 ? consolestep : 2 * consolestep;
    if (consoley > 0) {
      consolevisiblelines = consoley / 8;
    } else {
      consolestate = CST_CLOSED;
      consoley = 0;
      consolevisiblelines = 0;
    }
    fullredraw = true;
  } else if (consolestate == CST_OPENING) {
    consoley += consolestep;
    if (consoley < consolefullheight) {
      consolevisiblelines = consoley / 8;
    } else {
      consolestate = CST_OPEN;
      consolefullheight = consoley = (consolevisiblelines + 1) * 8;
    }
    fullredraw = true;
  }
  if (--blinkcounter <= 0) {
    blinkcounter = CONSOLEBLINKTICS;
    consolecursorvisible = !consolecursorvisible;
    if (consolecursorvisible)
      cursorredraw = true;
    else
      fullredraw = true;
  }
}

bool C_IsConsoleActive() { return consolestate != CST_CLOSED; }

const std::string& C_ConsoleLine(int32_t index) {
  if (index < 0 || index >= CONSOLELINES) return emptyline;
  return lines[Slot(index)].line;
}

const conscrollback_t* C_ScrollBack() { return scrollback; }

conscrollback_t::conscrollback_t(int32_t lines, int32_t bytes)
    : text(new char[size_t(std::max(bytes, 1))]),
      spans(new span_t[size_t(std::max(lines, 1))]),
      textsize(uint32_t(std::max(bytes, 1))),
      ringsize(std::max(lines, 1)) {}

std::string_view conscrollback_t::Strings(int32_t index) const {
  if (index < 0 || index >= count) return {};
  const span_t& s = Span(index);
  return std::string_view(text.get() + s.start, s.length);
}

void conscrollback_t::DeleteOldest(int32_t n) {
  n = std::clamp(n, 0, count);
  first = (first + n) % ringsize;
  count -= n;
}

void conscrollback_t::Add(std::string_view line) {
  const uint32_t n = uint32_t(std::min<size_t>(line.size(), textsize));
  if (count == ringsize) DeleteOldest(1);
  // Lines lie in the storage in the order written, wrapping to its start:
  // after the newest line come the oldest. A line that does not fit before
  // the end starts over at 0, and the lines past the newest go first.
  uint32_t at = write;
  if (at + n > textsize) {
    while (count > 0 && Span(0).start >= write) DeleteOldest(1);
    at = 0;
  }
  // No line starts before `at` and reaches past it (the newest ends there,
  // or `at` is 0): the oldest lines that start inside the new one's room go.
  while (count > 0 && Span(0).start >= at && Span(0).start < at + n) DeleteOldest(1);
  if (n > 0) std::copy_n(line.data(), n, text.get() + at);
  spans[size_t((first + count) % ringsize)] = {at, n};
  count++;
  write = at + n;
}

const std::string& C_HistoryEntry(int32_t index) {
  if (index < 0 || index >= CONSOLEHISTORY) return emptyline;
  return history[index];
}


// The band is drawn at the bottom of the console screen (screen 2): the
// input line on the last row, older lines above it; then the lowest y rows
// are laid over the top of the frame.
void C_Drawer() {
  const consolelinks_t& links = C_ConsoleLinks();
  if (!initialized || consolevisiblelines <= 0 || !links.screensready || !links.screensready()) return;
  int32_t width = 0, height = 0;
  if (!links.screensize || !links.screensize(width, height)) return;
  const int32_t rightlimit = (consolecolumns + 1) * 8;
  const int32_t inputy = height - 8;
  if (fullredraw) {
    if (links.background) links.background(std::clamp(console_colormap, 0, 31));

    // Rows are counted upward from the row above the input line.
    const int32_t rows = consolevisiblelines;
    const bool live = consoleviewpos == -1;
    int32_t used = 0;
    for (int32_t i = 0; i < CONSOLELINES - 1 && used < rows; i++) {
      const std::string& line = C_ConsoleLine(i);
      if (line.empty()) break;
      int32_t need = live && consolecolumns > 0 ? (int32_t(line.size()) - 1) / consolecolumns + 1 : 1;
      int32_t row = used + need - 1;  // the line's first row
      used += need;
      int32_t y = inputy - 8 * (row + 1);
      if (IsBorderLine(line)) {
        if (row >= rows || !conborder.patch || conborder.width <= 0) continue;
        int32_t count = std::min<int32_t>(int32_t(line.size()), consolecolumns) * 3;
        for (int32_t k = 0, x = 8; k < count && x < width; k++, x += conborder.width)
          DrawGlyph(x, y, conborder);
        continue;
      }
      int32_t x = 8;
      for (char c : line) {
        if (row < 0) break;
        x += DrawChar(c, x, y, row < rows);
        if (x > rightlimit) {
          if (!live) break;
          x = 8;
          row--;
          y += 8;
        }
      }
    }
    int32_t x = 8;
    for (char c : consoleinput) {
      int32_t advance = DrawChar(c, x, inputy, false);
      if (x + advance > rightlimit) break;
      DrawChar(c, x, inputy, true);
      x += advance;
    }
    cursorx = x;
    cursory = inputy;
    if (consolecursorvisible && x + 8 <= rightlimit) DrawChar('_', x, inputy, true);
    fullredraw = cursorredraw = false;
  } else if (cursorredraw) {
    if (consolecursorvisible && cursorx + 8 <= rightlimit) DrawChar('_', cursorx, cursory, true);
    cursorredraw = false;
  }
  if (consoley > 0 && consolefullheight > 0) {
    int32_t y = std::min(consoley, height);
    int32_t factor = int32_t(int64_t(consolefullheight - consoley) * 65536 / consolefullheight);
    if (links.layband) links.layband(height - y, width, y, factor);
  }
}

void C_ClearVisibleLines() {
  ClearRing();
  consoleinput.assign(1, CONSOLEPROMPT);
  fullredraw = true;
}
