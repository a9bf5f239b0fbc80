/*
 * Starts external programs without a shell, captures both of their output streams, and checks that
 * the programs tests rely on are present. runTool reports through one ToolResult, whose exitCode
 * leaves -1 only when the child ends by exiting. toolsInstalled looks a name up in the setupTools
 * table first and searches PATH only for names found there, so an unlisted program fails even
 * where it is installed.
 */
#include "tests/Support/ImageIO/ExternalTool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace kelmora::testing {

ToolResult runTool(const std::vector<std::string>& argv) {
  ToolResult result;
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the original pipe ends out of spawned programs, while the dup2 copies on 1 and
  // 2 lose the flag and stay open. A write end leaked into another child would hold back end of
  // file here.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // These pointers borrow the strings in argv, which needs at least one element because args[0]
  // names the program.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends must be closed by now, or the reads below would never see end of file.
  if (spawned == 0) {
    // Drain both pipes together so a chatty tool never blocks on a full one.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // Hang-ups and errors also set revents, so a closed pipe still reaches the read. A retired
        // pipe has fd -1, which poll skips.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal fails this test and keeps -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  return result;
}

bool toolAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

const std::vector<SetupTool>& setupTools() {
  static const std::vector<SetupTool> tools = {
      {"avahi-browse", "avahi-utils"},
      {"avahi-daemon", "avahi-daemon"},
      {"convert", "imagemagick"},
      {"exiftool", "libimage-exiftool-perl"},
      {"exiv2", "exiv2"},
      {"ffmpeg", "ffmpeg"},
      {"heif-enc", "libheif-examples"},
      {"heif-info", "libheif-examples"},
      {"openssl", "openssl"},
      {"qrencode", "qrencode"},
      {"setxkbmap", "x11-xkb-utils"},
      {"vips", "libvips-tools"},
      {"vipsheader", "libvips-tools"},
      {"Xvfb", "xvfb"},
      {"xmllint", "libxml2-utils"},
      {"zbarimg", "zbar-tools"},
  };
  return tools;
}

::testing::AssertionResult toolsInstalled(std::initializer_list<std::string_view> programs) {
  // Gathers every missing program before failing, so one run names them all.
  std::string missing;
  for (const auto program : programs) {
    const auto& tools = setupTools();
    const auto known =
        std::find_if(tools.begin(), tools.end(), [&](const auto& t) { return t.program == program; });
    if (known == tools.end()) {
      missing += std::string(program) + " (not in the test tools' table of packages); ";
    } else if (!toolAvailable(std::string(program))) {
      missing += std::string(program) + " (package " + std::string(known->package) + "); ";
    }
  }
  if (missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing: " << missing << "run tools/setup.sh, which installs them";
}

}  // namespace kelmora::testing
