#include "Mac/Security/LocalHostName.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "Shared/Text/UnicodeText.hpp"

extern char** environ;

namespace kelmora {

namespace {

constexpr auto hostnamedBound = std::chrono::seconds(2);
constexpr std::size_t maximumOutput = 4096;

std::optional<std::string> prettyHostName() {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "hostnamectl";
  std::string argument = "--pretty";
  std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  std::string output;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + hostnamedBound;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd poller{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::array<char, 512> buffer{};
    const ssize_t n = ::read(pipeFds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      finished = true;
      break;
    }
    output.append(buffer.data(), static_cast<std::size_t>(n));
    if (output.size() > maximumOutput) break;
  }
  ::close(pipeFds[0]);
  if (!finished) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto name = trimmingWhitespaceAndNewlines(output);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> localizedHostName() {
  if (auto pretty = prettyHostName()) return pretty;
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  auto name = trimmingWhitespaceAndNewlines(buffer.data());
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace kelmora
