#pragma once

#include <chrono>
#include <cstddef>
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

// The one way this program runs another: an argument vector (argv[0] looked up in PATH), never a
// shell, standard input from /dev/null, standard error discarded.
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

}  // namespace ChildProcess

}  // namespace kelmora
