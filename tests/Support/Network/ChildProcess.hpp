#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <optional>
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

// A child the test talks to and may kill at a moment of its choosing (e.g. a host program killed in the
// middle of its work): its standard output is read line by line, its standard error goes to a file.
// Killed and reaped when destroyed if still running.
class InteractiveProcess {
 public:
  InteractiveProcess(const std::vector<std::string>& argv, const std::filesystem::path& errorLog);
  ~InteractiveProcess();
  InteractiveProcess(const InteractiveProcess&) = delete;
  InteractiveProcess& operator=(const InteractiveProcess&) = delete;

  // The next line of standard output without its newline; none once output ended or `timeout` passed.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Sends `signal` and reaps the child; its status as ProcessResult::exitCode says (128 + signal when
  // the signal ended it). -1 when it was reaped already.
  int stop(int signal);
  // Sends `signal` and leaves the child running; false once it was reaped.
  bool signal(int signal);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace kelmora::testing
