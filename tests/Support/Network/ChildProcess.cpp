/*
 * Starts child programs with their standard streams redirected, and reaps them. All three ways of
 * running a child go through spawn, and those that report an exit code share statusCode.
 * runProcess collects output until end of file or the deadline, BackgroundProcess discards it, and
 * InteractiveProcess hands it out by lines while the child runs. Pipes are opened close-on-exec,
 * so a child keeps just the copies made for its standard streams.
 */
#include "tests/Support/Network/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace kelmora::testing {

namespace {

// The descriptors stay the caller's to close. argv needs at least the program name, which is
// looked up on PATH.
pid_t spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, int stderrFd) {
  std::vector<char*> arguments;
  for (const auto& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  // posix_spawnp finds the end of the argument list by this null pointer.
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    throw std::runtime_error("cannot start " + argv.front());
  }
  return pid;
}

// Turns a wait status into one number as shells do: exit(3) gives 3, death by SIGKILL (9) gives
// 128 + 9 = 137.
int statusCode(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const pid_t pid = spawn(argv, in[0], out[1], out[1]);
  // The parent must drop its copy of the write end (out[1]), or the read below would never see end
  // of file after the child exits.
  close(in[0]);
  close(out[1]);
  if (!input.empty()) {
    // Small inputs only: they fit the pipe buffer, so this cannot block.
    [[maybe_unused]] const auto written = write(in[1], input.data(), input.size());
  }
  // Closing the pipe gives the child end of file after the input, or at once when there is none.
  close(in[1]);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd descriptor{out[0], POLLIN, 0};
    const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      // A poll that ran out of time returns to the top, where the deadline check kills the child.
      continue;
    }
    const ssize_t count = read(out[0], buffer, sizeof buffer);
    if (count <= 0) {
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(count));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = statusCode(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_ = spawn(argv, devNull, devNull, devNull);
  close(devNull);
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so it does not linger as a zombie.
    waitpid(pid_, &status, 0);
  }
}

InteractiveProcess::InteractiveProcess(const std::vector<std::string>& argv,
                                       const std::filesystem::path& errorLog) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (devNull < 0 || log < 0) throw std::runtime_error("cannot open the child's standard files");
  pid_ = spawn(argv, devNull, out[1], log);
  close(devNull);
  close(log);
  close(out[1]);
  output_ = out[0];
}

InteractiveProcess::~InteractiveProcess() {
  stop(SIGKILL);
  if (output_ >= 0) close(output_);
}

std::optional<std::string> InteractiveProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One read can bring several lines, so the buffer is searched before polling: after "a\nb"
    // arrives, this call returns "a" and "b" stays until its newline comes.
    if (auto newline = buffered_.find('\n'); newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd descriptor{output_, POLLIN, 0};
    const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[1024];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    // At end of file, text without a final newline is not returned as a line.
    if (count <= 0) return std::nullopt;
    buffered_.append(buffer, static_cast<std::size_t>(count));
  }
}

int InteractiveProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Once reaped, the pid may be reused by the system; clearing it makes a later stop, such as the
  // destructor's, return -1 without signalling.
  pid_ = -1;
  return statusCode(status);
}

bool InteractiveProcess::signal(int signal) {
  return pid_ > 0 && kill(pid_, signal) == 0;
}

}  // namespace kelmora::testing
