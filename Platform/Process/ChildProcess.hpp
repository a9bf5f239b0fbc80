#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// What a finished child process left behind.
struct ChildProcessResult {
  int exitCode = -1;       // -1 when it was killed or ended by a signal
  std::string output;      // its standard output, at most the asked-for number of bytes
  bool timedOut = false;   // killed because it ran past its time
  bool outputCut = false;  // killed because it wrote more than the asked-for bytes

  bool succeeded() const { return exitCode == 0 && !timedOut && !outputCut; }
};

// A program run with everything it sees spelled out: which file is executed (no PATH lookup), its
// arguments, its whole environment and its working folder.
struct ChildProcessSpec {
  std::filesystem::path executable;          // absolute; argv[0] is this path
  std::vector<std::string> arguments;        // argv[1...], each passed as one argument
  std::vector<std::string> environment;      // "NAME=value" entries: all the child gets, nothing inherited
  std::filesystem::path workingDirectory;    // empty: ours
  std::chrono::milliseconds timeout{30000};  // killed (with every process it started) past this
  std::size_t maxOutput = 1 << 20;           // per stream; killed past it
};

// What such a run left behind.
struct ChildProcessRun {
  int exitCode = -1;           // -1 when it was killed or ended by a signal
  std::string standardOutput;  // at most maxOutput bytes
  std::string standardError;   // at most maxOutput bytes
  bool timedOut = false;
  bool outputCut = false;

  bool succeeded() const { return exitCode == 0 && !timedOut && !outputCut; }
};

// The one way this program runs another: an argument vector, never a shell, standard input from
// /dev/null. `run` and `launch` look argv[0] up in PATH, pass our environment on and discard standard
// error; `runProgram` takes nothing from us that its spec does not name.
namespace ChildProcess {

// Runs `argv` and waits for it on the calling thread (blocking: keep it off the main queue). A child that
// runs past `timeout` or writes more than `maxOutput` bytes is killed. Returns nothing when it could not
// be started.
std::optional<ChildProcessResult> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                      std::size_t maxOutput = 1 << 20);

// Starts `argv` for a program that starts another and ends (a launcher such as `gio launch`): its
// standard streams all on /dev/null, in a session of its own, so what it starts keeps no pipe of ours
// open and lives on after it. Waits for the launcher itself up to `timeout` (killed then) and returns its
// exit code, -1 when it was killed or ended by a signal; nothing when it could not be started. Blocking.
std::optional<int> launch(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Runs `spec` and waits for it on the calling thread (blocking), both output streams drained while it
// runs so a talkative child never stalls. The child leads a process group of its own, so a kill at the
// time or output limit also ends what it started. Fails with the errno of the start (ENOENT, EACCES,
// ENOEXEC, or the working folder's), EINVAL for an executable path that is not absolute.
std::expected<ChildProcessRun, int> runProgram(const ChildProcessSpec& spec);

}  // namespace ChildProcess

}  // namespace kelmora
