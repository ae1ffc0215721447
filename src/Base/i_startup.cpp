/*
 * Keeps a redrawn progress line below the log on stdout. Text given to I_StartUpWriter goes to the
 * output cache, then is either held back or passed to I_TerminalText, which erases the progress
 * line, writes the text and draws the line again. Changes of progress or title redraw it too, but
 * only while the form is open. During a network wait SIGINT just sets a flag, so the waiting code
 * has to call I_StartUpCheckAbort regularly for Ctrl+C to take effect.
 */
#include "Base/i_startup.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/i_system.h"

namespace {

bool startupopen = false;
int progress = 0;
std::string gametitle;
bool memorefresh = true;
bool memoreload = false;
std::string heldback;  // terminal text held back while the memo refresh is off
int subcount = 0;
int subposition = 0;

bool netpanel = false;
std::atomic<bool> abortrequested{false};
struct sigaction savedsigint;

// The progress line is drawn only on an interactive terminal.
bool progressdrawn = false;
// False after text without a line end; drawing the progress line then would wipe that unfinished
// line.
bool atlinestart = true;

// Decided once, on the first call. An unset TERM still counts as a terminal; only "dumb" is
// refused.
bool IsTerminal() {
  static const bool tty = [] {
    if (!::isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    return !(term && std::string(term) == "dumb");
  }();
  return tty;
}

// Runs as a signal handler, where printing or I_Error could not be called safely, so it only
// records the request.
void OnSigInt(int) { abortrequested.store(true); }

void RawWrite(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// Division rounds down: 45 of 100 at width 30 fills 13 places. The clamps keep both string lengths
// from going negative when value is out of range.
std::string Bar(int value, int max, int width) {
  int filled = max > 0 ? value * width / max : 0;
  if (filled < 0) filled = 0;
  if (filled > width) filled = width;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

void EraseProgress() {
  if (!progressdrawn) return;
  RawWrite("\r\033[K");
  progressdrawn = false;
}

void DrawProgress() {
  if (!startupopen || !IsTerminal() || !atlinestart) return;
  std::string line = Bar(progress, 100, 30) + FormatText(" %3d%%", progress);
  if (subcount > 0) line += " " + Bar(subposition, 100, 10);
  if (!gametitle.empty()) line += "  " + gametitle;
  if (netpanel) line += "  (Ctrl+C: Abort)";
  RawWrite("\r\033[K" + line);
  progressdrawn = true;
}

}  // namespace

void I_TerminalLineEnds(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  // CR LF counts as one line end, so it gives no extra empty line; a lone LF passes unchanged.
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      out += c;
    }
  }
}

std::string I_TerminalLineEnds(std::string_view text) {
  std::string out;
  I_TerminalLineEnds(text, out);
  return out;
}

void I_OpenStartUpConsole() {
  startupopen = true;
  progress = 0;
  memorefresh = true;
  memoreload = false;
  subcount = 0;
}

void I_CloseStartUpConsole() {
  if (!startupopen) return;
  // Text held back while the memo was off is written now, as no later writer call may bring it
  // out.
  if (!heldback.empty()) {
    std::string t;
    t.swap(heldback);
    I_TerminalText(t);
  }
  EraseProgress();
  I_StartUpHideNetPanel();
  startupopen = false;
}

bool I_StartUpConsoleOpen() { return startupopen; }
void* I_StartUpConsoleHandle() { return nullptr; }

void I_TerminalText(std::string_view text) {
  if (text.empty()) return;
  // Kept from text to text: the messages of play print without allocating.
  thread_local std::string out;
  I_TerminalLineEnds(text, out);
  if (out.empty()) return;
  EraseProgress();
  RawWrite(out);
  atlinestart = out.back() == '\n';
  DrawProgress();
}

void I_StartUpWriter(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  // With line feeds gone a line ends in a bare CR, which is what I_CacheOutputText tests to see
  // whether the line is complete.
  for (char c : text)
    if (c != '\b' && c != '\n') t += c;
  I_CacheOutputText(t);
  if (memorefresh) {
    if (memoreload) {
      memoreload = false;
      // Held text goes first, so the terminal shows everything in the order it was printed.
      t = heldback + t;
      heldback.clear();
    }
    I_TerminalText(t);
  } else {
    heldback += t;
    memoreload = true;
  }
}

void I_StartUpProgress(int position) {
  progress = position;
  DrawProgress();
}
int I_StartUpProgressPosition() { return progress; }

void I_StartUpSetGameTitle(const std::string& title) {
  gametitle = title;
  DrawProgress();
}
const std::string& I_StartUpGameTitle() { return gametitle; }

void I_EnableStartUpMemo() { memorefresh = true; }
void I_DisableStartUpMemo() { memorefresh = false; }

void I_StartUpSubProgressBegin(int count) {
  if (count == 0) return;
  subcount = count;
  subposition = 0;
  DrawProgress();
}

void I_StartUpSubProgress(int step) {
  if (subcount == 0) return;
  // Step 2 of 3 gives 67. A step that leaves the rounded percentage unchanged causes no redraw.
  int value = int(std::lround(double(step) * 100 / subcount));
  if (value > 100) value = 100;
  if (value != subposition) {
    subposition = value;
    DrawProgress();
  }
}

void I_StartUpSubProgressEnd() {
  subcount = 0;
  subposition = 0;
  DrawProgress();
}

int I_StartUpSubProgressPosition() { return subcount == 0 ? -1 : subposition; }

void I_StartUpNetMessage(const std::string& text) {
  PrintText(text + "\r\n");
  // Only the first message installs the handler; doing it again would save OnSigInt as the
  // previous action, and hiding the panel could not bring back the real one.
  if (!netpanel) {
    struct sigaction sa = {};
    sa.sa_handler = OnSigInt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &savedsigint);
    netpanel = true;
  }
  DrawProgress();
}

void I_StartUpHideNetPanel() {
  if (!netpanel) return;
  sigaction(SIGINT, &savedsigint, nullptr);
  netpanel = false;
  DrawProgress();
}

bool I_StartUpNetPanelShown() { return netpanel; }

void I_StartUpCheckAbort() {
  if (!netpanel || !abortrequested.exchange(false)) return;
  // Must come before I_Error, which does not return: it gives SIGINT its earlier action back.
  I_StartUpHideNetPanel();
  I_Error("D_CheckAbort(): Network game synchronization aborted.");
}

void I_StartUpRequestAbortForTesting() { abortrequested.store(true); }

bool I_StartUpIsValidDataFile(const std::string& name) {
  TFile f(name, fOpenRead);
  if (!f.IsOpen() || f.Size() < 25) return false;
  char head[21] = {};
  if (f.Read(head, 21) != 21) return false;
  // The length is explicit because head has no terminating zero; 21 bytes cover the longest tag,
  // which has 19.
  std::string_view h(head, 21);
  return h.substr(0, 4) == "IWAD" || h.substr(0, 4) == "PWAD" || h.substr(0, 6) == "CD&RRR" ||
         h.substr(0, 19) == "WORLD&ART&DIRECTORY";
}

std::string I_StartUpPromptDataFile(std::istream& in, std::ostream& out) {
  for (;;) {
    out << "Locate data file (ZORV.ZVD, ZORVDEMO.ZVD, *.zvd, *.wad; empty to cancel): " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) return "";
    answer = TrimText(answer);
    if (answer.empty()) return "";
    if (!FileExists(answer)) {
      out << "File not found: " << answer << std::endl;
      continue;
    }
    if (I_StartUpIsValidDataFile(answer)) return answer;
    out << "Invalid data file" << std::endl;
  }
}

namespace {

// The terminal's input for the prompt. It waits in short steps and looks for
// a stop signal between them, so that a signal that comes just before the
// wait begins is not missed; a stop signal ends the input.
class StopAwareInput : public std::streambuf {
 protected:
  int_type underflow() override {
    while (I_StopSignal() == 0) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // A timeout and an interrupted wait both return to the stop check, so a stop is noticed
      // within about 100 ms.
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      setg(buffer, buffer, buffer + n);
      // The character is returned but not consumed: setg leaves the read position on it, as
      // underflow requires.
      return traits_type::to_int_type(buffer[0]);
    }
    return traits_type::eof();
  }

 private:
  char buffer[256];
};

}  // namespace

std::string I_StartUpLocateDataFile() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return "";
  // Clears the progress line so that the prompt does not start behind it; it is drawn again after
  // the answer.
  EraseProgress();
  StopAwareInput input;
  std::istream in(&input);
  std::string name = I_StartUpPromptDataFile(in, std::cout);
  // A stop signal ends the wait for an answer; the program then ends in order.
  I_CheckStopSignal();
  DrawProgress();
  return name;
}
