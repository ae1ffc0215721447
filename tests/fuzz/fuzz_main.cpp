// The fuzz driver: runs every registered target (or the ones named) for a
// number of mutated inputs each.
//
//   zorv_fuzz [options] [target...]
//     --runs N           mutated inputs per target after its seeds (default 10000)
//     --max-time SEC     a target stops its mutated inputs after SEC seconds
//                        (for long campaigns over many targets)
//     --seed S           generator seed of the run (default 1)
//     --first I          number of the first mutated input (to resume or repeat one)
//     --time-limit MS    most processor time one input may take (default 5000)
//     --malloc-limit MB  largest single allocation (default 128)
//     --memory-limit MB  most memory in use beyond the start of the target (default 1024)
//     --jobs J           targets run in J processes at a time
//     --progress SEC     a progress line per target every SEC seconds
//     --save-dir DIR     where a failing input is written (default: current folder)
//     --corpus DIR       more seeds: every file of DIR/<target>/ (in name order)
//                        joins the target's own seeds (tests/fuzz/make-corpus.sh
//                        writes such a folder from a build)
//     --replay FILE...   runs the one named target on these files instead
//     --list             prints the targets' names
//
// A failing input is written to <save-dir>/fuzz-<target>-<number>.bin and
// is repeated with --replay, or with --first <number> --runs 1 and the same
// seed. A seed from a corpus folder is named by its file.
//
// The run works in a temporary folder of its own (TMPDIR points into it),
// which a parent process removes when the run ends, however it ends.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Base/i_io.h"
#include "fuzz.h"
#include "support/capture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own entry points (its headers do not come with
// every compiler).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
void __sanitizer_set_death_callback(void (*callback)(void));
void __sanitizer_print_stack_trace();
}
#define ZFUZZ_ASAN 1
#else
#include <malloc.h>
#define ZFUZZ_ASAN 0
#endif

// An undefined-behaviour report ends the run through abort, so that the
// input is written like that of any other fault (the environment's
// UBSAN_OPTIONS still override).
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:abort_on_error=1"; }

namespace zfuzz {

namespace {

std::map<std::string, setup_t>& Registry() {
  static std::map<std::string, setup_t> r;
  return r;
}

struct Options {
  uint64_t runs = 10000;
  int64_t maxtime = 0;
  uint64_t seed = 1;
  uint64_t first = 0;
  int64_t timelimitms = 5000;
  size_t malloclimit = size_t(128) << 20;
  size_t memorylimit = size_t(1024) << 20;
  int jobs = 1;
  int progress = 0;
  std::string savedir = ".";
  std::vector<std::string> corpora;
  std::vector<std::string> replay;
  std::vector<std::string> targets;
  bool list = false;
};

// What the handlers need, prepared before each input so that they allocate
// nothing.
struct Current {
  std::atomic<int64_t> startedns{0};   // 0: no input running
  std::atomic<int64_t> startedcpu{0};  // the running thread's processor time then
  clockid_t cpuclock = CLOCK_MONOTONIC;
  std::atomic<bool> armed{false};
  const uint8_t* data = nullptr;
  size_t size = 0;
  char label[256] = {0};  // "<target> input <number>"
  char savepath[1024] = {0};
  size_t mallocLimit = 0;
  size_t memoryLimit = 0;
  size_t memoryBase = 0;
};
Current g_cur;
uint64_t g_accepted = 0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WriteErr(const char* s) {
  ssize_t r = write(2, s, strlen(s));
  (void)r;
}

// Writes the running input to its file and names it on the error output.
void SaveCurrent(const char* why) {
  WriteErr("\nfuzz: ");
  WriteErr(why);
  WriteErr(" on ");
  WriteErr(g_cur.label);
  WriteErr("\n");
  if (!g_cur.data && g_cur.size) return;
  const int fd = open(g_cur.savepath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < g_cur.size) {
    const ssize_t n = write(fd, g_cur.data + done, g_cur.size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  WriteErr("fuzz: input written to ");
  WriteErr(g_cur.savepath);
  WriteErr("\n");
}

size_t MemoryInUse() {
#if ZFUZZ_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

#if ZFUZZ_ASAN
void MallocHook(const volatile void*, size_t size) {
  if (g_cur.armed.load(std::memory_order_relaxed) && size > g_cur.mallocLimit) {
    g_cur.armed = false;
    char msg[128];
    snprintf(msg, sizeof(msg), "allocation of %zu bytes over the limit", size);
    SaveCurrent(msg);
    __sanitizer_print_stack_trace();
    _exit(71);
  }
}
void FreeHook(const volatile void*) {}
void DeathCallback() {
  if (g_cur.startedns.load()) SaveCurrent("sanitizer report");
}
#endif

void CrashSignal(int sig) {
  if (g_cur.startedns.load()) SaveCurrent(sig == SIGABRT ? "abort" : "crash");
  _exit(128 + sig);
}

int64_t CpuNs() {
  timespec ts;
  clock_gettime(g_cur.cpuclock, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The limit is on the processor time the input takes, so that a busy
// machine does not fail a target; a stall of twenty times the limit in
// wall time is a fault too.
void Watchdog(int64_t limitns) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t started = g_cur.startedns.load();
    if (!started) continue;
    if (CpuNs() - g_cur.startedcpu.load() > limitns || NowNs() - started > 20 * limitns) {
      SaveCurrent("time limit exceeded");
      _exit(72);
    }
    if (g_cur.armed.load() && MemoryInUse() > g_cur.memoryBase + g_cur.memoryLimit) {
      SaveCurrent("memory in use over the limit");
      _exit(73);
    }
  }
}

uint64_t NameHash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

uint64_t Mix(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t x = a * 0x9E3779B97F4A7C15ull ^ b;
  x ^= c + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return x | 1;
}

enum class Outcome { ok, fatal };

// Runs one input; returns on success or a handled fatal error, exits the
// process on anything else.
Outcome RunOne(const Target& t, const bytes_t& input, const std::string& label, const Options& o) {
  snprintf(g_cur.label, sizeof(g_cur.label), "%s", label.c_str());
  std::string safe = label;
  std::replace(safe.begin(), safe.end(), ' ', '-');
  snprintf(g_cur.savepath, sizeof(g_cur.savepath), "%s/fuzz-%s.bin", o.savedir.c_str(), safe.c_str());
  g_cur.data = input.data();
  g_cur.size = input.size();
  // A copy of its own, so that reads past the end hit the sanitizer.
  std::vector<uint8_t> copy(input);
  Outcome result = Outcome::ok;
  g_cur.memoryBase = MemoryInUse();
  g_cur.startedcpu = CpuNs();
  g_cur.startedns = NowNs();
  g_cur.armed = true;
  try {
    t.run(copy.empty() ? nullptr : copy.data(), copy.size());
  } catch (const FatalError&) {
    result = Outcome::fatal;
  } catch (const std::exception& e) {
    g_cur.armed = false;
    char msg[512];
    snprintf(msg, sizeof(msg), "exception escaped the loader (%s)", e.what());
    SaveCurrent(msg);
    _exit(74);
  } catch (...) {
    g_cur.armed = false;
    SaveCurrent("unknown exception escaped the loader");
    _exit(74);
  }
  g_cur.armed = false;
  g_cur.startedns = 0;
  return result;
}

int RunTarget(const std::string& name, const Options& o) {
  Target t;
  t.name = name;
  Registry().at(name)(t);
  g_cur.mallocLimit = o.malloclimit;
  g_cur.memoryLimit = o.memorylimit;

  PrintCapture quiet;
  FatalErrorsThrow fatal;
  if (t.setup) t.setup();
  std::vector<bytes_t> corpus = t.seeds ? t.seeds() : std::vector<bytes_t>{};
  const size_t ownseeds = corpus.size();
  std::vector<std::string> seednames;
  for (const std::string& dir : o.corpora) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(dir) / name;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      corpus.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      seednames.push_back(f.filename().string());
      // Mutations keep a real-shaped seed whole.
      t.maxsize = std::max(t.maxsize, corpus.back().size());
    }
  }
  const int64_t begin = NowNs();
  uint64_t count = 0, fatals = 0;
  g_accepted = 0;
  // The slowest input in wall time, and the one that took the most
  // processor time (the limit's measure), by label.
  int64_t slowest = 0, mostcpu = 0;
  std::string slowestlabel, mostcpulabel;
  int64_t lastreport = begin;

  auto one = [&](const bytes_t& input, const std::string& label) {
    const int64_t s = NowNs(), c = CpuNs();
    if (RunOne(t, input, label, o) == Outcome::fatal) fatals++;
    const int64_t wall = NowNs() - s, cpu = CpuNs() - c;
    if (wall > slowest) {
      slowest = wall;
      slowestlabel = label;
    }
    if (cpu > mostcpu) {
      mostcpu = cpu;
      mostcpulabel = label;
    }
    count++;
    if ((count & 1023) == 0) quiet.take();
    if (o.progress > 0 && (count & 255) == 0 && NowNs() - lastreport > int64_t(o.progress) * 1000000000) {
      lastreport = NowNs();
      fprintf(stderr, "fuzz: %s: %llu inputs so far (%.0f s)\n", name.c_str(), (unsigned long long)count,
              double(lastreport - begin) / 1e9);
    }
  };

  if (!o.replay.empty()) {
    for (const std::string& f : o.replay) {
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        fprintf(stderr, "fuzz: cannot read %s\n", f.c_str());
        return 2;
      }
      bytes_t b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      one(b, name + " file " + f.substr(f.find_last_of('/') + 1));
    }
  } else {
    if (o.first == 0)
      for (size_t i = 0; i < corpus.size(); i++)
        one(corpus[i], i < ownseeds ? name + " seed " + std::to_string(i) : name + " corpus " + seednames[i - ownseeds]);
    const uint64_t h = NameHash(name);
    for (uint64_t i = o.first; i < o.first + o.runs; i++) {
      Rng rng(Mix(o.seed, h, i));
      bytes_t input = corpus.empty() ? bytes_t{} : corpus[rng.below(corpus.size())];
      Mutate(input, corpus, t.dictionary, t.maxsize, rng);
      if (t.fixup && rng.below(4) != 0) t.fixup(input);
      one(input, name + " input " + std::to_string(i));
      if (o.maxtime > 0 && NowNs() - begin > o.maxtime * 1000000000) break;
    }
  }
  if (t.teardown) t.teardown();
  const double secs = double(NowNs() - begin) / 1e9;
  fprintf(stderr, "fuzz: %s: %llu inputs (%llu accepted, %llu refused with a fatal error) in %.1f s, slowest %.1f ms\n",
          name.c_str(), (unsigned long long)count, (unsigned long long)g_accepted, (unsigned long long)fatals, secs,
          double(slowest) / 1e6);
  if (count)
    fprintf(stderr, "fuzz: %s: slowest in wall time: %s; most processor time %.1f ms: %s\n", name.c_str(),
            slowestlabel.c_str(), double(mostcpu) / 1e6, mostcpulabel.c_str());
  return 0;
}

// Runs each target in a child process of its own, jobs at a time.
int RunParallel(const std::vector<std::string>& names, int jobs, char** argv, int argc) {
  std::vector<std::string> base;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--jobs") {
      i++;
      continue;
    }
    if (Registry().count(a)) continue;
    base.push_back(a);
  }
  size_t next = 0;
  int running = 0, failed = 0;
  std::map<pid_t, std::string> children;
  while (next < names.size() || running > 0) {
    while (running < jobs && next < names.size()) {
      std::vector<std::string> args = {argv[0]};
      args.insert(args.end(), base.begin(), base.end());
      args.push_back(names[next]);
      const pid_t pid = fork();
      if (pid == 0) {
        std::vector<char*> cargs;
        for (auto& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(argv[0], cargs.data());
        _exit(127);
      }
      children[pid] = names[next++];
      running++;
    }
    int status = 0;
    const pid_t pid = wait(&status);
    if (pid < 0) break;
    running--;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "fuzz: target %s failed\n", children[pid].c_str());
      failed++;
    }
  }
  return failed ? 1 : 0;
}

volatile pid_t g_child = 0;

void PassOn(int sig) {
  if (g_child > 0) kill(g_child, sig);
}

// Makes a temporary folder for the run and runs the rest of it in a child
// process; the parent waits, removes the folder (what a failing input left
// in it too) and returns the child's exit code, or 128 + its signal. The
// child returns -1 and goes on.
int RunInTemporaryFolder() {
  const char* base = getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zorvfuzz-XXXXXX";
  if (!mkdtemp(folder.data())) {
    fprintf(stderr, "fuzz: cannot make a temporary folder in %s\n", base ? base : "/tmp");
    return 2;
  }
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    rmdir(folder.c_str());
    fprintf(stderr, "fuzz: cannot start the run\n");
    return 2;
  }
  if (pid == 0) {
    setenv("TMPDIR", folder.c_str(), 1);
    return -1;
  }
  g_child = pid;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, PassOn);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

uint64_t Number(const char* s) { return strtoull(s, nullptr, 10); }

}  // namespace

void Accepted() { g_accepted++; }

int Register(const char* name, setup_t setup) {
  Registry()[name] = setup;
  return 0;
}

}  // namespace zfuzz

int main(int argc, char** argv) {
  using namespace zfuzz;
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "fuzz: %s needs a value\n", a.c_str());
        exit(2);
      }
      return argv[++i];
    };
    if (a == "--runs")
      o.runs = Number(value());
    else if (a == "--max-time")
      o.maxtime = int64_t(Number(value()));
    else if (a == "--seed")
      o.seed = Number(value());
    else if (a == "--first")
      o.first = Number(value());
    else if (a == "--time-limit")
      o.timelimitms = int64_t(Number(value()));
    else if (a == "--malloc-limit")
      o.malloclimit = size_t(Number(value())) << 20;
    else if (a == "--memory-limit")
      o.memorylimit = size_t(Number(value())) << 20;
    else if (a == "--jobs")
      o.jobs = std::max(1, int(Number(value())));
    else if (a == "--progress")
      o.progress = int(Number(value()));
    else if (a == "--save-dir")
      o.savedir = value();
    else if (a == "--corpus")
      o.corpora.push_back(value());
    else if (a == "--list")
      o.list = true;
    else if (a == "--replay") {
      while (i + 1 < argc && argv[i + 1][0] != '-' && !Registry().count(argv[i + 1])) o.replay.push_back(argv[++i]);
    } else if (Registry().count(a))
      o.targets.push_back(a);
    else {
      fprintf(stderr, "fuzz: unknown option or target %s\n", a.c_str());
      return 2;
    }
  }
  if (o.list) {
    for (auto& [name, setup] : Registry()) printf("%s\n", name.c_str());
    return 0;
  }
  if (o.targets.empty())
    for (auto& [name, setup] : Registry()) o.targets.push_back(name);
  if (!o.replay.empty() && o.targets.size() != 1) {
    fprintf(stderr, "fuzz: --replay needs exactly one target\n");
    return 2;
  }
  // Targets write their inputs to files: into memory when the system has it.
  if (!getenv("TMPDIR") && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  if (int rc = RunInTemporaryFolder(); rc >= 0) return rc;
  if (o.jobs > 1 && o.targets.size() > 1) return RunParallel(o.targets, o.jobs, argv, argc);
#if ZFUZZ_ASAN
  __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
  __sanitizer_set_death_callback(DeathCallback);
#else
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, CrashSignal);
#endif
  signal(SIGABRT, CrashSignal);
  pthread_getcpuclockid(pthread_self(), &g_cur.cpuclock);
  std::thread(Watchdog, o.timelimitms * 1000000).detach();
  for (const std::string& name : o.targets)
    if (int rc = RunTarget(name, o)) return rc;
  return 0;
}
