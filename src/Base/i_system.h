// The system layer: program entry, main window, time base in tics, machine
// set-up and the orderly shut-down, operating-system and processor
// detection, and a few small system services.
#pragma once

#include <cstdint>
#include <string>

constexpr int TICRATE = 35;

extern void* mainwindow;
extern int32_t desktopwidth, desktopheight;
extern bool windowinactive;
extern bool isvistaorlater;
extern bool mmxavailable, amd3dnowavailable;
extern int32_t numcpus;

// The program's main routine: floating-point and number-format set-up, the
// main window, then the engine. `programname` is "Zorv3D" or "GLZorv3D".
// Never returns.
[[noreturn]] void I_ProgramMain(int argc, char** argv, const char* programname);

// Creates the main window, then runs D_HektMain. Never returns.
[[noreturn]] void I_CreateMainWindow();

bool I_GameFinished();
// Pumps the window messages; a destroyed window, SIGINT or SIGTERM starts
// the orderly shut-down (I_Destroy with exit code 0).
void I_PumpMessages();
// SIGINT and SIGTERM ask for the orderly shut-down: the handler only notes
// the request, which the next message pump carries out; a wait that sleeps
// is cut short by the signal.
void I_InstallQuitSignals();
bool I_QuitRequested();
void I_PollEvents();
void I_PollInput();

// Time since the first query of any of these (so the first call gives 0).
long double I_GetSysTime();
int32_t I_GetTime();      // tics, 35 a second
int32_t I_GetFracTime();  // 16.16 fixed-point tics
uint32_t I_GetTickCount();  // milliseconds since the system started
void I_WaitMS(int32_t ms);
void I_Sleep(int32_t ms);

void I_Init();
[[noreturn]] void I_Destroy(int code);
void I_RestoreDesktop();

void I_DetectOS();
void I_DetectCPU();
int32_t I_GetNumCPUs();

void I_RaiseThreadPriority();
void I_RestoreThreadPriority();

int32_t I_GetWindowDPI(void* window);
int32_t I_ScreenWidth();
int32_t I_ScreenHeight();
// The version text of the running program (null or empty name), or empty
// for any other file (Linux programs carry no version block).
std::string I_GetExeVersion(const char* filename);
// The image size in the optional header of a 32-bit Windows program; 0 for
// any other file and for the running program.
uint32_t I_GetExeImageSize(const char* filename);
bool I_DirectoryExists(const std::string& path);
// The counterpart of "the program runs from a CD-ROM drive": its folder
// cannot be written. A drive letter other than 0 names no drive here.
bool I_IsCDRomDrive(char drive);
void I_SetDiskBusy();
extern bool diskbusy;

// The 64 KB block of the old zone heap.
int32_t I_ZoneHeapSize();
void* I_ZoneBase(int32_t& size);
void I_FreeZoneBase(void*& base);

// Console command routines "usemmx, mmx" and "halt".
void Cmd_usemmx(const std::string& parm, const std::string&);
void Cmd_halt(const std::string&, const std::string&);

// Forget the time base (tests only).
void I_ResetTimeForTesting();
