// The start-up form, on the terminal: while the engine initialises, its
// writer is the program's text output; every line goes into the output
// cache and to the terminal. On an interactive terminal a progress line
// (progress, the second bar of long sub-steps, the game edition and, while a
// network game waits for its players, the hint that Ctrl+C aborts) is
// redrawn in place below the log; otherwise the log comes as plain lines.
// The data-file dialog is a prompt on an interactive terminal; without one
// it counts as cancelled.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

void I_OpenStartUpConsole();
void I_CloseStartUpConsole();
bool I_StartUpConsoleOpen();
// The form's window; null (there is no separate window).
void* I_StartUpConsoleHandle();
void I_StartUpWriter(std::string_view text);
void I_StartUpProgress(int position);
int I_StartUpProgressPosition();
void I_StartUpSetGameTitle(const std::string& title);
const std::string& I_StartUpGameTitle();
// Memo refresh: while it is off nothing new reaches the terminal; the next
// output after it is turned on again brings everything held back at once.
void I_EnableStartUpMemo();
void I_DisableStartUpMemo();
// The second bar: a step count of 0 leaves it unused.
void I_StartUpSubProgressBegin(int count);
void I_StartUpSubProgress(int step);
void I_StartUpSubProgressEnd();
// -1 while the second bar is not in use.
int I_StartUpSubProgressPosition();
// Prints the text and shows the network-wait panel: Ctrl+C becomes its
// Abort until the panel is hidden.
void I_StartUpNetMessage(const std::string& text);
void I_StartUpHideNetPanel();
bool I_StartUpNetPanelShown();
// The Abort: when Ctrl+C was pressed while the panel was shown, hides it and
// ends with the fatal error of an aborted network start. Called while the
// program waits for the other players.
void I_StartUpCheckAbort();
// Test seam: acts as if Ctrl+C had been pressed.
void I_StartUpRequestAbortForTesting();
// Asks for the game's data file; empty when cancelled.
std::string I_StartUpLocateDataFile();
// The dialog on the given streams: asks until the answer is a valid data
// file or empty (a cancel).
std::string I_StartUpPromptDataFile(std::istream& in, std::ostream& out);
// The dialog's check of a chosen file: at least 25 bytes, beginning with
// "IWAD", "PWAD", "CD&RRR" or "WORLD&ART&DIRECTORY".
bool I_StartUpIsValidDataFile(const std::string& name);

// The engine's line ends as the terminal wants them: CR LF and a lone CR
// become a line feed.
std::string I_TerminalLineEnds(std::string_view text);
// The same into `out`, which keeps its room.
void I_TerminalLineEnds(std::string_view text, std::string& out);
// Writes program text to the terminal (line ends as the terminal wants
// them), keeping the progress line below it.
void I_TerminalText(std::string_view text);
