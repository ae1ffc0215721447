#include "Base/i_system.h"

#include "Base/i_fractime.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_memory.h"
#include "Base/i_input.h"
#include "Base/i_io.h"
#include "Base/i_startup.h"
#include "Base/i_tmp.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "platform/i_audio.h"
#include "platform/i_sysinfo.h"
#include "platform/i_video_sdl.h"

void* mainwindow = nullptr;
int32_t desktopwidth = 0, desktopheight = 0;
int requestedscreenwidth = 640, requestedscreenheight = 480;
bool windowinactive = false;
bool isvistaorlater = true;
bool mmxavailable = false, amd3dnowavailable = false;
int32_t numcpus = 0;
std::atomic<bool> diskbusy{false};

namespace {

// The file version the build text names.
constexpr const char ZORV_FILE_VERSION[] = "2.0.6.0";

std::atomic<bool> gamefinished{false};

// The stop signal received; set only by its handler.
volatile sig_atomic_t stopsignal = 0;
// The handler's word to the stop watcher (a byte down a pipe).
int stoppipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  if (stopsignal != 0) {
    // Asked twice: end at once, as without the handler.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  stopsignal = sig;
  if (stoppipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stoppipe[1], &byte, 1);
  }
}

// The main thread in the frame display: 0 not, 1 in it, 2 the stop watcher
// has ended the program while it was.
std::atomic<int> displaystate{0};
// How long a frame display may hold the main thread after a stop signal
// before the stop watcher ends the program without it.
constexpr auto DISPLAYGRACE = std::chrono::seconds(10);

[[noreturn]] void DisplayLostShutDown(int code);

// Waits for a stop signal; then, while the main thread stays in the frame
// display (a driver that never finishes a frame), ends the program in its
// place once the grace time is over. A main thread that comes out in time
// takes the signal itself at its next check.
void StopWatcher() {
  char byte = 0;
  while (read(stoppipe[0], &byte, 1) < 0 && errno == EINTR) {}
  const auto start = std::chrono::steady_clock::now();
  while (!gamefinished) {
    if (displaystate.load() != 1) return;
    if (std::chrono::steady_clock::now() - start >= DISPLAYGRACE) {
      int expected = 1;
      if (displaystate.compare_exchange_strong(expected, 2)) DisplayLostShutDown(128 + stopsignal);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Time base. The counter is CLOCK_MONOTONIC in nanoseconds; when it cannot
// be read the millisecond tick count takes over for good.
int64_t counterfrequency = 1000000000;
int64_t basecount = 0;
bool basetaken = false;

bool priorityraised = false;

#if defined(__x86_64__) || defined(__i386__)
uint16_t savedcontrolword = 0;
void SaveAndSetControlWord() {
  __asm__ volatile("fnstcw %0" : "=m"(savedcontrolword));
  // All exceptions masked, 64-bit (extended) precision, round to nearest.
  uint16_t cw = 0x133F;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  std::fesetround(FE_TONEAREST);
}
void RestoreControlWord() { __asm__ volatile("fldcw %0" : : "m"(savedcontrolword)); }
#else
void SaveAndSetControlWord() { std::fesetround(FE_TONEAREST); }
void RestoreControlWord() {}
#endif

void OnWindowEvent(windowevent_t e) {
  if (gamefinished) return;
  switch (e) {
    case we_destroy:
      I_VideoHideWindow(mainwindow);
      I_Destroy(0);
    case we_activate:
      windowinactive = false;
      I_SetInputActive(true);
      break;
    case we_deactivate:
      windowinactive = true;
      I_SetInputActive(false);
      break;
    default:
      break;
  }
}

// One step of a start-up or shut-down list: the line printed before it and
// the routine. Steps whose module is not part of the program yet have no
// routine and are left out, line and all.
struct systemstep_t {
  const char* line;
  void (*proc)();
};

enginehooks_t engine;

void SaveDefaultsStep() { M_SaveDefaults(); }
void ShutDownGraphicsStep() { engine.shutdowngraphics(); }
void EngineShutDownStep() { engine.shutdown(); }

// The sound output lives above this layer; it registers its two routines.
void (*soundinit)() = nullptr;
void (*soundshutdown)() = nullptr;
void InitSoundStep() { soundinit(); }
// So does the network game: leaving it, and the transport's shut-down.
void (*netquit)() = nullptr;
void (*netshutdown)() = nullptr;
void QuitNetGameStep() { netquit(); }
void ShutDownNetworkStep() { netshutdown(); }
void ShutDownSoundStep() { soundshutdown(); }
// So do the music players.
void (*musicinit)() = nullptr;
void (*musicshutdown)() = nullptr;
void (*musicupdate)() = nullptr;
void InitMusicStep() { musicinit(); }
void ShutDownMusicStep() { musicshutdown(); }

// A step that runs a routine registered by the layers above is left out
// when that routine was not registered.
bool StepMissing(const systemstep_t& s) {
  return !s.proc || (s.proc == InitSoundStep && !soundinit) || (s.proc == ShutDownSoundStep && !soundshutdown) ||
         (s.proc == InitMusicStep && !musicinit) || (s.proc == ShutDownMusicStep && !musicshutdown) ||
         (s.proc == QuitNetGameStep && !netquit) || (s.proc == ShutDownNetworkStep && !netshutdown) ||
         (s.proc == ShutDownGraphicsStep && !engine.shutdowngraphics) || (s.proc == EngineShutDownStep && !engine.shutdown);
}

// I_Init: machine state.
const systemstep_t initsteps[] = {
    {"I_DetectOS: Detecting operating system.\r\n", I_DetectOS},
    {"I_InitSound: Initializing DirectSound.\r\n", InitSoundStep},
    {"I_InitMusic: Initializing music.\r\n", InitMusicStep},
    {"I_InitInput: Initializing Input Devices.\r\n", I_InitInput},
};

// I_Destroy, between the "Game finished" line and the closing of the logs.
const systemstep_t destroysteps[] = {
    {"D_QuitNetGame: Quit network game.\r\n", QuitNetGameStep},
    {"I_ShutDownSound: Shut down sound.\r\n", ShutDownSoundStep},
    {"I_ShutDownMusic: Shut down music.\r\n", ShutDownMusicStep},
    {"I_ShutDownInput: Shut down input.\r\n", I_ShutDownInput},
    {"M_SaveDefaults: Saving defaults.\r\n", SaveDefaultsStep},
    {"I_ShutDownGraphics: Shut down graphics.\r\n", ShutDownGraphicsStep},
    {"D_ShutDown: Shut down hekt engine.\r\n", EngineShutDownStep},
    {"I_ShutDownNetwork: Shut down network.\r\n", ShutDownNetworkStep},
    {"I_RestoreDesktop: Restoring desktop.\r\n", I_RestoreDesktop},
    {"I_ShutDownTempFiles: Shut down temporary file managment.\r\n", I_ShutDownTempFiles},
};

}  // namespace

// ---------------------------------------------------------------------------
// Program entry and main window

void I_ProgramMain(int argc, char** argv, const char* programname) {
  I_SetProgramName(programname);
  M_SetProcessArgs(argc, argv);
  SaveAndSetControlWord();
  std::setlocale(LC_NUMERIC, "C");
  try {
    I_CreateMainWindow();
  } catch (const std::exception& e) {
    std::string msg = std::string("Unhandled exception: ") + e.what();
    try {
      if (errorinprogress || gamefinished) I_FatalExit(msg);
      I_Error(msg);
    } catch (...) {
      I_FatalExit(msg);
    }
  } catch (...) {
    std::string msg = "Unhandled exception";
    try {
      if (errorinprogress || gamefinished) I_FatalExit(msg);
      I_Error(msg);
    } catch (...) {
      I_FatalExit(msg);
    }
  }
  RestoreControlWord();
  std::exit(0);
}

void I_CreateMainWindow() {
  std::string error;
  if (!I_VideoInit(error)) {
    std::fprintf(stderr, "I_CreateMainWindow(): Can not start the video driver: %s\n", error.c_str());
    std::exit(1);
  }
  desktopwidth = I_ScreenWidth();
  desktopheight = I_ScreenHeight();
  if (engine.windowatgraphics) {
    if (engine.main) engine.main();
    I_Destroy(0);
  }
  std::string title = engine.title ? engine.title() : I_ProgramName();
  mainwindow = I_VideoCreateWindow(title, soft_windowxpos, soft_windowypos, soft_fullscreen == 1, error);
  if (!mainwindow) {
    std::fprintf(stderr, "I_CreateMainWindow(): Can not create the main window: %s\n", error.c_str());
    std::exit(1);
  }
  I_VideoHideCursor();
  if (engine.main) engine.main();
  I_Destroy(0);
}

bool I_GameFinished() { return gamefinished; }

void I_PumpMessages() { I_VideoPumpEvents(OnWindowEvent); }

void I_PollEvents() {
  I_PumpMessages();
  if (musicupdate) musicupdate();
  // What went wrong on an audio thread ends the program here, on the main
  // thread, where the shut-down may join those threads.
  std::string audiofatal;
  if (I_AudioTakeFatal(audiofatal)) I_Error(audiofatal);
  I_ReadInput();
}

void I_PollInput() {
  I_StartUpCheckAbort();
  if (!windowinactive) I_ReadInput();
}

// ---------------------------------------------------------------------------
// Time

uint32_t I_GetTickCount() {
  int64_t ns;
  if (!I_MonotonicNanoseconds(ns)) return 0;
  return uint32_t(ns / 1000000);
}

namespace {
// ZORV_TEST_CLOCK_SLOWDOWN=<n>: the program's clock runs n times slower than
// real time (1 when unset), so that a test sees frames between tics however
// slow the machine draws them.
long double ClockSlowdown() {
  static const long double slowdown = [] {
    const char* v = std::getenv("ZORV_TEST_CLOCK_SLOWDOWN");
    if (!v || !*v) return 1.0L;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n > 1 && n <= 1000) ? (long double)n : 1.0L;
  }();
  return slowdown;
}
}  // namespace

long double I_GetSysTime() {
  int64_t now;
  if (counterfrequency == 1000) {
    now = I_GetTickCount();
  } else if (!I_MonotonicNanoseconds(now)) {
    now = I_GetTickCount();
    counterfrequency = 1000;
    basecount = 0;
    basetaken = false;
    I_Warning("QueryPerformanceCounter() failed, basetime reset.\r\n");
  }
  if (!basetaken) {
    basecount = now;
    basetaken = true;
  }
  return (long double)(now - basecount) / (long double)counterfrequency / ClockSlowdown();
}

int32_t I_GetTime() { return int32_t(I_GetSysTime() * TICRATE); }

int32_t I_FracTicsOfSeconds(long double seconds) {
  // Wraps instead of sticking at the converted limit.
  return int32_t(uint32_t(uint64_t(int64_t(seconds * TICRATE * 65536))));
}

int32_t I_GetFracTime() { return I_FracTicsOfSeconds(I_GetSysTime()); }

void I_WaitMS(int32_t ms) {
  long double until = I_GetSysTime() + (long double)ms / 1000;
  // Sleep through most of the wait, then give the processor up until the
  // moment has come; it yields at least once.
  do {
    long double left = until - I_GetSysTime();
    if (left > 0.002L)
      std::this_thread::sleep_for(std::chrono::microseconds(int64_t((left - 0.001L) * 1e6L)));
    else
      std::this_thread::yield();
  } while (I_GetSysTime() < until);
}

void I_Sleep(int32_t ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    std::this_thread::yield();
}

void I_ResetTimeForTesting() {
  counterfrequency = 1000000000;
  basecount = 0;
  basetaken = false;
}

// ---------------------------------------------------------------------------
// Machine set-up and shut-down

void I_SetNetworkShutDown(void (*quit)(), void (*shutdown)()) {
  netquit = quit;
  netshutdown = shutdown;
}

void I_SetSoundOutput(void (*init)(), void (*shutdown)()) {
  soundinit = init;
  soundshutdown = shutdown;
}

void I_SetMusicPlayers(void (*init)(), void (*shutdown)(), void (*update)()) {
  musicinit = init;
  musicshutdown = shutdown;
  musicupdate = update;
}

void I_Init() {
  for (const systemstep_t& s : initsteps) {
    if (StepMissing(s)) continue;
    PrintText(s.line);
    s.proc();
  }
  C_AddCmd("usemmx, mmx", Cmd_usemmx);
}

void I_Destroy(int code) {
  if (gamefinished) {
    // Shut-down runs once; a second request ends the process at once.
    std::fflush(stdout);
    _exit(code);
  }
  PrintText("\r\nI_Destroy: Game finished.\r\n\r\n");
  gamefinished = true;
  bool savedefaults = M_FindParam("-dontsavedefaults") == 0;
  for (const systemstep_t& s : destroysteps) {
    if (StepMissing(s)) continue;
    if (s.proc == SaveDefaultsStep && !savedefaults) continue;
    PrintText(s.line);
    s.proc();
  }
  PrintText(FormatText("I_ShutDownIO: Shut down input/output.\r\nHalt(%d)\r\n", code));
  I_ShutDownIO();
  I_VideoDestroyWindow(mainwindow);
  mainwindow = nullptr;
  I_VideoShutDown();
  RestoreControlWord();
  std::fflush(stdout);
  std::exit(code);
}

namespace {

// I_Destroy on the stop watcher's thread, while the main thread is held in
// the frame display: every step but those of the window and the graphics,
// whose calls would wait on the display that holds the main thread (the
// input layer's and the engine's shut-down among them: the renderer frees
// what the driver may still be using). The process then ends without the
// library destructors, which wait for the same display.
void DisplayLostShutDown(int code) {
  const int sig = stopsignal;
  PrintText(FormatText("\r\nI_CheckStopSignal: %s received, shutting down.\r\n", sig == SIGINT ? "SIGINT" : "SIGTERM"));
  PrintText(
      "I_CheckStopSignal: The frame display does not return; the graphics are left to the end of the process.\r\n");
  PrintText("\r\nI_Destroy: Game finished.\r\n\r\n");
  gamefinished = true;
  const bool savedefaults = M_FindParam("-dontsavedefaults") == 0;
  for (const systemstep_t& s : destroysteps) {
    if (StepMissing(s)) continue;
    if (s.proc == I_ShutDownInput || s.proc == ShutDownGraphicsStep || s.proc == EngineShutDownStep ||
        s.proc == I_RestoreDesktop)
      continue;
    if (s.proc == SaveDefaultsStep && !savedefaults) continue;
    PrintText(s.line);
    s.proc();
  }
  PrintText(FormatText("I_ShutDownIO: Shut down input/output.\r\nHalt(%d)\r\n", code));
  I_ShutDownIO();
  std::fflush(stdout);
  _exit(code);
}

}  // namespace

void I_SetEngineHooks(const enginehooks_t& hooks) { engine = hooks; }
const enginehooks_t& I_EngineHooks() { return engine; }

void I_BeginFrameDisplay() { displaystate.store(1); }

void I_EndFrameDisplay() {
  int expected = 1;
  if (displaystate.compare_exchange_strong(expected, 0)) return;
  // The stop watcher is ending the program: nothing more happens here.
  for (;;) pause();
}

void I_CatchStopSignals() {
  static bool watching = false;
  if (!watching && pipe(stoppipe) == 0) {
    watching = true;
    std::thread(StopWatcher).detach();
  }
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: blocking calls return early
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A message box that is up gives way to a stop signal.
  I_VideoSetStopCheck(I_StopSignal);
}

int I_StopSignal() { return stopsignal; }

void I_CheckStopSignal() {
  const int sig = stopsignal;
  if (sig == 0 || gamefinished) return;
  PrintText(FormatText("\r\nI_CheckStopSignal: %s received, shutting down.\r\n", sig == SIGINT ? "SIGINT" : "SIGTERM"));
  I_Destroy(128 + sig);
}

void I_RestoreDesktop() {
  // Other windows repaint by themselves; the main window goes.
  I_VideoHideWindow(mainwindow);
}

// ---------------------------------------------------------------------------
// Detection

void I_DetectOS() {
  osinfo_t os = I_QueryOS();
  isvistaorlater = true;
  PrintText(FormatText(" OS: %s %u.%u (Build %u)\r\n", os.sysname, os.major, os.minor, os.build));
  if (!os.version.empty()) PrintText(FormatText("     %s\r\n", os.version));
}

void I_DetectCPU() {
  cpuinfo_t cpu = I_QueryCPU();
  mmxavailable = cpu.probed && cpu.maxextended > 0x80000000u;
  // No processor this program runs on has 3DNow!.
  amd3dnowavailable = false;
  MemUseBlockStores = mmxavailable ? 1 : 0;
  if (mmxavailable) PrintText(" MMX extentions detected\r\n");
  if (amd3dnowavailable) PrintText(" AMD 3D Now! extentions detected\r\n");
  numcpus = I_ProcessorCount();
  if (numcpus > 1) PrintText(FormatText(" Multi-core system detected (%d CPUs)\r\n", numcpus));
  if (firstrun) usemultithread = numcpus > 1;
  if (usemultithread)
    PrintText(" Multithreading mode ON\r\n");
  else if (numcpus > 1)
    PrintText(" Multithreading mode OFF (will not use all cores)\r\n");
  else
    PrintText(" Multithreading mode OFF\r\n");
}

int32_t I_GetNumCPUs() { return numcpus; }

void Cmd_usemmx(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    bool value = C_StrToBool(parm, usemmx ? 1 : 0) != 0;
    if (value != usemmx) {
      usemmx = value;
      if (usemmx) {
        I_DetectCPU();
      } else {
        mmxavailable = false;
        amd3dnowavailable = false;
        MemUseBlockStores = 0;
      }
    }
  }
  PrintText(FormatText("Current setting: usemmx = %s.\r\n", usemmx ? "TRUE" : "FALSE"));
}

void Cmd_halt(const std::string&, const std::string&) { I_VideoPostDestroy(); }

// The calling thread goes to the real-time FIFO class (its lowest priority,
// which is still above every ordinary thread) where the system permits it:
// with CAP_SYS_NICE or an RLIMIT_RTPRIO above 0. Elsewhere it keeps its
// priority; the pair stays balanced either way.
namespace {
int savedpolicy = SCHED_OTHER;
sched_param savedparam{};
bool raisedtofifo = false;
}  // namespace

void I_RaiseThreadPriority() {
  if (priorityraised) return;
  priorityraised = true;
  raisedtofifo = false;
  if (pthread_getschedparam(pthread_self(), &savedpolicy, &savedparam) != 0) return;
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO);
  raisedtofifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

void I_RestoreThreadPriority() {
  if (!priorityraised) return;
  priorityraised = false;
  if (raisedtofifo) pthread_setschedparam(pthread_self(), savedpolicy, &savedparam);
  raisedtofifo = false;
}

bool I_ThreadPriorityRaised() { return raisedtofifo; }

// ---------------------------------------------------------------------------
// Small services

int32_t I_GetWindowDPI(void*) { return 96; }

int32_t I_ScreenWidth() {
  int w, h;
  I_VideoDesktopSize(w, h);
  return w;
}

int32_t I_ScreenHeight() {
  int w, h;
  I_VideoDesktopSize(w, h);
  return h;
}

std::string I_GetExeVersion(const char* filename) {
  if (filename && *filename) return "";
  return ZORV_FILE_VERSION;
}

uint32_t I_GetExeImageSize(const char* filename) {
  std::string path = filename && *filename ? std::string(filename) : I_ProgramPath();
  std::ifstream f(path, std::ios::binary);
  if (!f) return 0;
  auto readat = [&](uint64_t pos, unsigned char* buf, size_t n) -> bool {
    f.clear();
    f.seekg(std::streamoff(pos));
    f.read(reinterpret_cast<char*>(buf), std::streamsize(n));
    return size_t(f.gcount()) == n;
  };
  auto u16 = [](const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; };
  auto u32 = [](const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  unsigned char mz[64];
  if (!readat(0, mz, sizeof mz) || mz[0] != 'M' || mz[1] != 'Z') return 0;
  uint32_t pe = u32(mz + 60);
  unsigned char sig[4], filehdr[20], opt[224];
  if (!readat(pe, sig, 4) || sig[0] != 'P' || sig[1] != 'E' || sig[2] != 0 || sig[3] != 0) return 0;
  if (!readat(uint64_t(pe) + 4, filehdr, 20) || u16(filehdr + 16) != 224) return 0;
  if (!readat(uint64_t(pe) + 24, opt, 224) || u16(opt) != 0x10B) return 0;
  return u32(opt + 56);
}

bool I_DirectoryExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool I_IsCDRomDrive(char drive) {
  if (drive != 0) return false;
  return !I_FolderWritable(I_ProgramFolder());
}

void I_SetDiskBusy() { diskbusy = true; }

int32_t I_ZoneHeapSize() { return 65536; }

void* I_ZoneBase(int32_t& size) {
  size = 65536;
  return MemAlloc(size);
}

void I_FreeZoneBase(void*& base) {
  if (base) MemFree(base, 65536);
  base = nullptr;
}
