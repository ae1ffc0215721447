// The system layer: program entry, main window, time base in tics, machine
// set-up and the orderly shut-down, operating-system and processor
// detection, and a few small system services.
#pragma once

#include <atomic>

#include <cstdint>
#include <string>

constexpr int TICRATE = 35;

extern void* mainwindow;
extern int32_t desktopwidth, desktopheight;
// The screen size asked for, after the switches (the settings' -1 replaced
// by the desktop's size and held to 320..4096 x 200..3072).
extern int requestedscreenwidth, requestedscreenheight;
extern bool windowinactive;
extern bool isvistaorlater;
extern bool mmxavailable, amd3dnowavailable;
extern int32_t numcpus;

// The engine above the system layer: what the program runs once its main
// window exists, and the parts of the orderly shut-down that belong to the
// layers above. The program's entry registers them before I_ProgramMain
// (D_InstallSystemHooks); a routine left null is passed over, line and all.
struct enginehooks_t {
  void (*main)() = nullptr;              // the start-up sequence and the main loop; never returns
  void (*shutdown)() = nullptr;          // the engine's shut-down, a step of I_Destroy
  void (*shutdowngraphics)() = nullptr;  // the video output's shut-down, a step of I_Destroy
  std::string (*title)() = nullptr;      // the main window's title
  // The program creates its window itself, at the graphics step of the
  // start-up (the OpenGL program): I_CreateMainWindow only starts video.
  bool windowatgraphics = false;
};
void I_SetEngineHooks(const enginehooks_t& hooks);
const enginehooks_t& I_EngineHooks();

// The program's main routine: floating-point and number-format set-up, the
// main window, then the engine. `programname` is "Zorv3D" or "GLZorv3D".
// Never returns.
[[noreturn]] void I_ProgramMain(int argc, char** argv, const char* programname);

// Creates the main window, then runs the engine's start routine (enginehooks_t). Never returns.
[[noreturn]] void I_CreateMainWindow();

bool I_GameFinished();
void I_PumpMessages();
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
// The sound output's start and shut-down, run by I_Init and I_Destroy; the
// sound module registers them at start-up.
void I_SetSoundOutput(void (*init)(), void (*shutdown)());
// The music players' start-up and shut-down, run by I_Init and I_Destroy,
// and their service once per pass of the event pump; the sound module
// registers them at start-up.
void I_SetMusicPlayers(void (*init)(), void (*shutdown)(), void (*update)());
// Leaving the network game and the transport's shut-down, run by I_Destroy;
// the network start-up registers them.
void I_SetNetworkShutDown(void (*quit)(), void (*shutdown)());
[[noreturn]] void I_Destroy(int code);

// Stop signals. SIGINT and SIGTERM do not end the program where it stands:
// once I_CatchStopSignals has run, the handler only records the signal, and
// the program ends through the orderly shut-down (I_Destroy, which saves the
// settings and closes the logs) at the next place that calls
// I_CheckStopSignal: the data-file prompt, between the rows of the start-up,
// once a pass in the main loop and in every turn of the tic runner's wait
// for the other machines' commands. The handlers are installed without
// SA_RESTART, so a blocking read or wait returns early (EINTR) and the check
// after it comes at once. A second signal before the shut-down has begun
// ends the process at once, as without the handler. The exit code of such a
// shut-down is 128 + the signal's number, as a shell reports a process that
// a signal ended. A message box that is up when the signal comes is taken
// down, and the program goes on ending.
// A wait of the frame display (a buffer swap, a read of the frame, a fence
// of the driver) cannot hold a stop signal: the main thread marks its frame
// display, and a watcher started here ends the program in order in its
// place when the display does not return within seconds of the signal (the
// steps of the window and the graphics left out).
void I_CatchStopSignals();
// Around the frame display of the main loop. A main thread that comes back
// after the watcher took over waits there for the process to end.
void I_BeginFrameDisplay();
void I_EndFrameDisplay();
// The stop signal received (SIGINT or SIGTERM), 0 when none.
int I_StopSignal();
// When a stop signal was received: prints the line that says so and takes
// the orderly shut-down. Otherwise does nothing.
void I_CheckStopSignal();
void I_RestoreDesktop();

void I_DetectOS();
void I_DetectCPU();
int32_t I_GetNumCPUs();

// Raise the calling thread to real-time priority where permitted, and put
// back what it had; a restore without a raise does nothing.
void I_RaiseThreadPriority();
void I_RestoreThreadPriority();
// Whether the last raise really changed the thread's scheduling class.
bool I_ThreadPriorityRaised();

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
// Raised by reads of streams, also on the music decoder's thread.
extern std::atomic<bool> diskbusy;

// The 64 KB block of the old zone heap.
int32_t I_ZoneHeapSize();
void* I_ZoneBase(int32_t& size);
void I_FreeZoneBase(void*& base);

// Console command routines "usemmx, mmx" and "halt".
void Cmd_usemmx(const std::string& parm, const std::string&);
void Cmd_halt(const std::string&, const std::string&);

// Forget the time base (tests only).
void I_ResetTimeForTesting();
