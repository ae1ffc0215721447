// Child programs: started with an argument vector, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct processresult_t {
  bool started = false;   // the program could be started
  bool exited = false;    // it ended by itself (not killed, not timed out)
  int exitcode = -1;      // its exit status when it exited
  bool timedout = false;  // it was stopped after the time-out
};

// Runs argv[0] (by path when it holds a '/', else found along PATH) with
// the arguments and waits for it. Its standard output and standard error
// come through `onoutput` block by block as they arrive (blocks of at most
// 1024 bytes); its standard input is empty. After `timeoutms` (0: no limit)
// the program and everything it started are killed.
processresult_t I_RunProcess(const std::vector<std::string>& argv, int timeoutms,
                             const std::function<void(std::string_view)>& onoutput);
// The same, calling `onwait` about every 50 ms while the program runs (to
// keep a window served meanwhile).
processresult_t I_RunProcess(const std::vector<std::string>& argv, int timeoutms,
                             const std::function<void(std::string_view)>& onoutput,
                             const std::function<void()>& onwait);

// Starts a program without waiting for it; ended children are collected on
// later calls. False when it cannot be started.
bool I_StartProcess(const std::vector<std::string>& argv);
