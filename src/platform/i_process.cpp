/*
 * Starts child programs with posix_spawn, either waiting for them or leaving them to run.
 * I_RunProcess reads the child's output from a pipe until it closes, then collects the exit
 * status, with one deadline covering both stages. I_StartProcess only records the process id, and
 * each later call first collects the recorded children that have ended.
 */
#include "platform/i_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

std::vector<pid_t> startedchildren;

// Uses the monotonic clock, so setting the system time neither shortens nor stretches a time-out.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The pointers refer into argv's own strings, so argv must outlive their use. The closing null is
// the end mark that posix_spawn needs.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  p.push_back(nullptr);
  return p;
}

// Returns 0 or an error number rather than -1 with errno. The callers make sure that argv[0]
// exists and is not empty.
int Spawn(pid_t& pid, const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions,
          const posix_spawnattr_t* attr) {
  std::vector<char*> args = ArgPointers(argv);
  if (argv[0].find('/') != std::string::npos)
    return posix_spawn(&pid, argv[0].c_str(), actions, attr, args.data(), environ);
  return posix_spawnp(&pid, argv[0].c_str(), actions, attr, args.data(), environ);
}

void ReapStarted() {
  for (size_t i = 0; i < startedchildren.size();) {
    int status;
    // Zero means still running. An ended child and a failed wait are both dropped; the last entry
    // moves into the gap, so i stays put to check it.
    if (waitpid(startedchildren[i], &status, WNOHANG) != 0) {
      startedchildren[i] = startedchildren.back();
      startedchildren.pop_back();
    } else {
      i++;
    }
  }
}

}  // namespace

processresult_t I_RunProcess(const std::vector<std::string>& argv, int timeoutms,
                             const std::function<void(std::string_view)>& onoutput) {
  return I_RunProcess(argv, timeoutms, onoutput, nullptr);
}

processresult_t I_RunProcess(const std::vector<std::string>& argv, int timeoutms,
                             const std::function<void(std::string_view)>& onoutput,
                             const std::function<void()>& onwait) {
  processresult_t r;
  if (argv.empty() || argv[0].empty()) return r;
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the new program, which gets just the
  // copies made on 1 and 2.
  if (pipe2(fds, O_CLOEXEC) != 0) return r;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that a time-out stops whatever it started too.
  posix_spawnattr_setpgroup(&attr, 0);
  // Without this flag the group set above would be ignored, and the kill of the whole group below
  // would find none.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  int err = Spawn(pid, argv, &actions, &attr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's write end must go, or the read below would never see the end of the output.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return r;
  }
  r.started = true;

  int64_t deadline = timeoutms > 0 ? NowMs() + timeoutms : 0;
  // Gives -1 for no limit, which poll takes as wait forever, and 0 once the time is up.
  auto timeleft = [&]() -> int {
    if (!deadline) return -1;
    int64_t left = deadline - NowMs();
    return left > 0 ? int(left) : 0;
  };

  char buf[1024];
  for (;;) {
    int wait = timeleft();
    if (wait == 0) {
      r.timedout = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // With onwait the wait is cut into slices: 300 ms left polls for 50, 20 ms left polls for 20,
    // and no limit polls for 50. Without it, poll gets the whole remaining time.
    int n = poll(&p, 1, onwait && (wait < 0 || wait > 50) ? 50 : wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      if (onwait) onwait();
      continue;
    }
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    // The end comes when the last holder of the write end closes it, so a grandchild that
    // inherited the output keeps this loop going after the program has exited.
    if (got == 0) break;
    if (onoutput) onoutput(std::string_view(buf, size_t(got)));
  }
  close(fds[0]);

  // The output has ended; the program itself gets the rest of the time.
  int status = 0;
  for (;;) {
    // Without a time limit the wait simply blocks.
    pid_t w = r.timedout ? 0 : waitpid(pid, &status, deadline || onwait ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (r.timedout || timeleft() == 0) {
      r.timedout = true;
      // The negative id addresses the whole process group.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // The killed child still has to be collected, or it would stay behind as a zombie.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (onwait) onwait();
  }
  // A child ended by a signal leaves exited false and exitcode at -1.
  if (status != -1 && WIFEXITED(status)) {
    r.exited = true;
    r.exitcode = WEXITSTATUS(status);
  }
  return r;
}

// The child reads empty input but shares this process's output and error streams, and stays in its
// process group. It remains uncollected after ending until a later call here.
bool I_StartProcess(const std::vector<std::string>& argv) {
  ReapStarted();
  if (argv.empty() || argv[0].empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int err = Spawn(pid, argv, &actions, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  startedchildren.push_back(pid);
  return true;
}
