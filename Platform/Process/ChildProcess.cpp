/*
 * Runs other programs through posix_spawn with standard input from /dev/null, and reaps each
 * started child before returning, so that no zombie stays behind. run collects standard output
 * alone, launch discards all output and waits for the exit, and runProgram collects both output
 * streams under an environment and folder of the caller's choice. A failed start is reported apart
 * from the exit code: as nullopt, or from runProgram as an errno value.
 */
#include "Platform/Process/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace kelmora::ChildProcess {

std::optional<ChildProcessResult> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                      std::size_t maxOutput) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlive the spawn; the cast only fits the C
  // signature, which does not write to them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both ends out of programs spawned meanwhile on other threads, whose copy
  // of the write end would delay the end of output. The dup2 below gives the child a standard
  // output without that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Searches PATH when the name has no slash, and returns the error number instead of setting
  // errno.
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }

  ChildProcessResult result;
  bool endOfOutput = false;
  // Fixed once, so a child that keeps trickling output cannot extend its time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!endOfOutput) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd poller{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    // Nothing arrived in the time left; the next pass finds the deadline reached and sets
    // timedOut.
    if (ready == 0) continue;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(pipeFds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means that every copy of the write end is closed, including those inherited by
    // processes the child started.
    if (n <= 0) {
      endOfOutput = true;
      break;
    }
    result.output.append(buffer.data(), static_cast<std::size_t>(n));
    // Output of exactly maxOutput bytes is not cut. With a limit of 10000 and full reads of 4096,
    // the third read makes 12288, which is trimmed to 10000 and flagged.
    if (result.output.size() > maxOutput) {
      result.output.resize(maxOutput);
      result.outputCut = true;
      break;
    }
  }
  ::close(pipeFds[0]);
  // A child still running here has outlived its time or its output budget; it must not linger.
  if (!endOfOutput) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as the SIGKILL above, has no exit status and gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<int> launch(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own detaches the child from the caller's terminal, so a Ctrl-C there does not
  // reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;

  // A process descriptor lets the wait end at the deadline without polling.
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd >= 0) {
    pollfd poller{pidFd, POLLIN, 0};
    int ready = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The descriptor turns readable when the child itself exits, whatever its descendants do.
      // Time already used up counts as a poll timeout, 0, which leads to the kill below.
      ready = left.count() > 0 ? ::poll(&poller, 1, static_cast<int>(left.count())) : 0;
    } while (ready < 0 && errno == EINTR);
    ::close(pidFd);
    if (ready == 0) ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Reads what is there into `into`; false at the end of the stream or on an error.
bool drain(int fd, std::string& into, std::size_t limit, bool& cut) {
  std::array<char, 16384> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  // Nothing was read but the stream is still open, so the caller polls it again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  into.append(buffer.data(), static_cast<std::size_t>(n));
  // The limit holds for each stream separately. A cut stream still returns true and so counts as
  // open, which makes runProgram kill the child.
  if (into.size() > limit) {
    into.resize(limit);
    cut = true;
  }
  return true;
}

}  // namespace

std::expected<ChildProcessRun, int> runProgram(const ChildProcessSpec& spec) {
  // posix_spawn does not search PATH, so a bare name is refused before any descriptor is opened.
  if (!spec.executable.is_absolute()) return std::unexpected(EINVAL);
  const std::string program = spec.executable.string();
  std::vector<char*> args;
  args.reserve(spec.arguments.size() + 2);
  args.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : spec.arguments) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child gets exactly these entries and nothing from this process's own environment.
  std::vector<char*> env;
  env.reserve(spec.environment.size() + 1);
  for (const auto& e : spec.environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno);
  if (::pipe2(err, O_CLOEXEC) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::unexpected(error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  const std::string folder = spec.workingDirectory.string();
  // Changes the folder in the child only; an empty one leaves the child in the caller's folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's pid, which is what the kill of -pid below
  // relies on to reach the child's descendants.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return std::unexpected(spawned);
  }

  ChildProcessRun result;
  bool outOpen = true;
  bool errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other, once full.
  while ((outOpen || errOpen) && !result.outputCut) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    // poll skips an entry whose descriptor is -1; a finished stream left in would report its
    // hang-up at once on every pass and keep the loop spinning.
    pollfd pollers[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    const int ready = ::poll(pollers, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (outOpen && (pollers[0].revents & (POLLIN | POLLHUP | POLLERR)))
      outOpen = drain(out[0], result.standardOutput, spec.maxOutput, result.outputCut);
    if (errOpen && (pollers[1].revents & (POLLIN | POLLHUP | POLLERR)))
      errOpen = drain(err[0], result.standardError, spec.maxOutput, result.outputCut);
  }
  ::close(out[0]);
  ::close(err[0]);
  // A child that closed both streams may still run on: its exit is awaited up to the same deadline.
  if (!outOpen && !errOpen) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
      int ready = 0;
      do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{pidFd, POLLIN, 0};
        ready = left.count() > 0 ? ::poll(&poller, 1, static_cast<int>(left.count())) : 0;
      } while (ready < 0 && errno == EINTR);
      ::close(pidFd);
      // Here the output is complete but the child has not exited; it is kept, with exit code -1.
      if (ready == 0) result.timedOut = true;
    }
  }
  // Past its time or its output budget the child and whatever it started must not linger.
  if (outOpen || errOpen || result.timedOut) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  // Reaping comes after the kills: until then the pid stays reserved, so the signals cannot hit an
  // unrelated process that was given the same number.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A run that timed out or was cut gives -1 even if the child managed to exit with 0 just before
  // the kill.
  result.exitCode = WIFEXITED(status) && !result.timedOut && !result.outputCut ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kelmora::ChildProcess
