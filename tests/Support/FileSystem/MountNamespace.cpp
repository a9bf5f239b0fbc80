/*
 * Runs this test program a second time under unshare(1) and brings back its exit status and,
 * through a file, a reason for skipping. One environment variable does both jobs: its presence
 * marks a process as the child, and its value is the path the child writes its reason to. The
 * parent picks that path inside a TempDir, starts the child and reads the file once it has exited.
 */
#include "tests/Support/FileSystem/MountNamespace.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/Support/FileSystem/TempDir.hpp"

extern char** environ;

namespace kelmora::test {

namespace {

constexpr const char* kChildVariable = "KELMORA_MOUNT_NAMESPACE_CHILD";

// Returns the exit code, or -1 when the spawn fails or a signal ends the child. The arguments come
// by value because argv needs writable strings.
int runChild(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(extraEnvironment);
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool inMountNamespaceChild() {
  return std::getenv(kChildVariable) != nullptr;
}

void skipInChild(const std::string& reason) {
  if (const char* file = std::getenv(kChildVariable)) std::ofstream(file) << reason;
}

MountNamespaceRun runInMountNamespace(const std::string& gtestFilter) {
  MountNamespaceRun run;
  if (inMountNamespaceChild()) {
    run.skipReason = "already in the child";
    return run;
  }
  // A trial run of true tells a machine without namespaces from a failing case: here status stays
  // -1 and skipReason is set.
  if (runChild({"unshare", "-m", "--propagation", "private", "true"}, {}) != 0) {
    run.skipReason = "cannot make a mount namespace here (needs unshare(1) and CAP_SYS_ADMIN)";
    return run;
  }
  TempDir dir;
  const std::filesystem::path reason = dir.path() / "skip-reason";
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  run.status =
      runChild({"unshare", "-m", "--propagation", "private", self.string(), "--gtest_filter=" + gtestFilter},
               {std::string(kChildVariable) + "=" + reason.string()});
  if (std::filesystem::exists(reason)) {
    std::ifstream in(reason);
    run.skipReason = std::string((std::istreambuf_iterator<char>(in)), {});
  }
  return run;
}

}  // namespace kelmora::test
