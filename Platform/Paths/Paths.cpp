#include "Platform/Paths/Paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Process/ChildProcess.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path baseDirectory(const char* variable, const char* fallbackBelowHome) {
  if (auto value = absoluteVariable(variable)) return *value;
  return Paths::home() / fallbackBelowHome;
}

// Runs `xdg-user-dir <name>` with an argument vector and returns its one line of output.
std::optional<std::string> runXdgUserDir(const char* name) {
  const auto result = ChildProcess::run({"xdg-user-dir", name}, std::chrono::seconds(5), 65536);
  if (!result || !result->succeeded()) return std::nullopt;
  std::string output = result->output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// Everything `xdg-user-dir` answers from: the variables it reads, where it is found, and the stamp of
// the user-dirs.dirs file it sources. While these stay the same, so does its answer.
std::string userDirectoryKey(const char* name) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* path = std::getenv("PATH");
  const fs::path home = Paths::home();
  const fs::path file =
      (configHome != nullptr && configHome[0] == '/' ? fs::path(configHome) : home / ".config") /
      "user-dirs.dirs";
  struct stat info {};
  const bool exists = ::stat(file.c_str(), &info) == 0;
  return fmt::format("{}\x1e{}\x1e{}\x1e{}\x1e{}:{}:{}:{}:{}", name, home.native(),
                     configHome ? configHome : "", path ? path : "", exists, info.st_ino, info.st_size,
                     info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

// An unconfigured user folder is reported as the home folder itself, which the XDG rules read as
// "not set"; the conventional folder name is used then. Answers are kept while their key holds: the
// folder checks of every received file ask for them, and a child process per check costs more than
// the file.
fs::path userDirectory(const char* name, const char* fallback) {
  static std::mutex lock;
  static std::map<std::string, fs::path> answers;
  const std::string key = userDirectoryKey(name);
  {
    std::lock_guard guard(lock);
    if (auto found = answers.find(key); found != answers.end()) return found->second;
  }
  const fs::path home = Paths::home();
  fs::path answer = home / fallback;
  if (auto reported = runXdgUserDir(name); reported && !reported->empty() && (*reported)[0] == '/') {
    const fs::path path = fs::path(*reported).lexically_normal();
    if (path != home.lexically_normal() && path != (home / "").lexically_normal()) answer = path;
  }
  std::lock_guard guard(lock);
  if (answers.size() > 64) answers.clear();
  answers[key] = answer;
  return answer;
}

}  // namespace

fs::path Paths::home() {
  if (auto value = absoluteVariable("HOME")) return *value;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return fs::path("/");
}

fs::path Paths::configDirectory() {
  return baseDirectory("XDG_CONFIG_HOME", ".config") / applicationFolder;
}

fs::path Paths::dataDirectory() {
  return baseDirectory("XDG_DATA_HOME", ".local/share") / applicationFolder;
}

fs::path Paths::cacheDirectory() {
  return baseDirectory("XDG_CACHE_HOME", ".cache") / applicationFolder;
}

fs::path Paths::picturesDirectory() {
  return userDirectory("PICTURES", "Pictures");
}

fs::path Paths::downloadsDirectory() {
  return userDirectory("DOWNLOAD", "Downloads");
}

std::expected<void, FileSystemError> Paths::ensurePrivateDirectory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return std::unexpected(fileSystemErrorFromErrno(errno));
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::unexpected(FileSystemError::permission);
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return std::unexpected(fileSystemErrorFromErrno(errno));
  }
  return {};
}

std::expected<fs::path, FileSystemError> Paths::temporaryRoot() {
  const fs::path base = absoluteVariable("TMPDIR").value_or(fs::path("/tmp"));
  const fs::path root = base / fmt::format("kelmora-{}", ::geteuid());
  if (auto made = ensurePrivateDirectory(root); !made) return std::unexpected(made.error());
  return root;
}

std::expected<fs::path, FileSystemError> Paths::runtimeDirectory() {
  fs::path folder;
  if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
    folder = *runtime / applicationFolder;
  } else {
    auto root = temporaryRoot();
    if (!root) return root;
    folder = *root / "runtime";
  }
  if (auto made = ensurePrivateDirectory(folder); !made) return std::unexpected(made.error());
  return folder;
}

std::expected<fs::path, FileSystemError> Paths::makeTemporaryDirectory(std::string_view prefix) {
  if (!FileSystem::isSafeComponent(prefix)) return std::unexpected(FileSystemError::unsafeName);
  auto root = temporaryRoot();
  if (!root) return root;
  std::string pattern = (*root / (std::string(prefix) + "-XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(fileSystemErrorFromErrno(errno));
  return fs::path(pattern);
}

}  // namespace kelmora
