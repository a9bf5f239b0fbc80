#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace kelmora::testing {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  bool timedOut = false;
  std::string output;  // standard output and standard error together
};

// Runs `argv` (an argument vector, never a shell line; argv[0] looked up in PATH) with `input` on its
// standard input and waits at most `timeout`; a process still running then is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input = {});

// A child left running while the test works (e.g. a publisher); killed and reaped when destroyed.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace kelmora::testing
