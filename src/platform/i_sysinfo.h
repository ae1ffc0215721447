// Facts about the machine and the running program: the program's path and
// folder, the monotonic clock, the processor and the operating system.
#pragma once

#include <cstdint>
#include <string>

// Full path of the running program's file, and its folder (no final '/').
std::string I_ProgramPath();
std::string I_ProgramFolder();

// Nanoseconds of CLOCK_MONOTONIC; false when the clock cannot be read.
bool I_MonotonicNanoseconds(int64_t& ns);

// True when the folder exists and a file can be created in it.
bool I_FolderWritable(const std::string& folder);

struct osinfo_t {
  std::string sysname;  // "Linux"
  unsigned major = 0, minor = 0, build = 0;  // from the release "6.1.0-13-amd64"
  std::string version;  // the kernel's version text
};
osinfo_t I_QueryOS();

struct cpuinfo_t {
  bool probed = false;               // the processor could be asked at all
  uint32_t maxextended = 0;          // highest extended CPUID function
  uint32_t extendededx = 0;          // EDX of extended function 0x80000001
};
cpuinfo_t I_QueryCPU();
// The processors the process may run on (its affinity), at least 1.
int I_ProcessorCount();
