/*
 * Asks the system for facts about the process and its machine through /proc, POSIX calls and, on
 * x86, the CPUID instruction. A failed query gives a fallback value or false. The functions share
 * no state, and only I_ProgramFolder builds on another, I_ProgramPath.
 */
#include "platform/i_sysinfo.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

std::string I_ProgramPath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "zorv3d";
  return p.string();
}

std::string I_ProgramFolder() {
  std::string p = I_ProgramPath();
  // "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and the fallback name without a slash gives
  // ".".
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

bool I_MonotonicNanoseconds(int64_t& ns) {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  ns = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return true;
}

bool I_FolderWritable(const std::string& folder) {
  std::string probe = folder + "/.zorv3d-write-probe-" + std::to_string(getpid());
  // O_EXCL refuses a name that already exists, so the unlink below removes only a file created
  // here.
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

osinfo_t I_QueryOS() {
  osinfo_t info;
  struct utsname u;
  if (uname(&u) != 0) {
    info.sysname = "Unknown OS";
    return info;
  }
  info.sysname = u.sysname;
  info.version = u.version;
  unsigned* parts[3] = {&info.major, &info.minor, &info.build};
  const char* s = u.release;
  // "6.1.0-13-amd64" fills 6, 1 and 0, while "6.1-rc3" stops at the '-' and leaves build at 0.
  for (int i = 0; i < 3 && *s; i++) {
    char* end;
    unsigned long v = std::strtoul(s, &end, 10);
    if (end == s) break;
    *parts[i] = unsigned(v);
    s = end;
    if (*s != '.') break;
    s++;
  }
  return info;
}

cpuinfo_t I_QueryCPU() {
  cpuinfo_t info;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d)) {
    info.probed = true;
    info.maxextended = a;
    // Function 0x80000000 returns the highest extended function in EAX, which must be known before
    // the next one is asked.
    if (a >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) info.extendededx = d;
  }
#endif
  return info;
}

int I_ProcessorCount() {
  // The processors this process may run on (taskset, cgroup cpusets), not
  // every processor of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Reached when the affinity cannot be read, for instance because the kernel's mask is larger
  // than cpu_set_t.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}
