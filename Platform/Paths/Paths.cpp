#include "Platform/Paths/Paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Platform/FileSystem/FileSystem.hpp"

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

// Far above what any user-dirs.dirs holds; a larger file is no such file and configures nothing.
constexpr std::size_t kLargestUserDirsFile = 64 * 1024;

// The value of `XDG_<name>_DIR` in the text of a user-dirs.dirs file, as xdg-user-dirs-update writes
// that file and the freedesktop readers take it (read as text, never by a shell, so that no character of
// HOME or of the file is expanded or split): one `XDG_<NAME>_DIR="<value>"` per line, `#` opening a comment
// line, `\` taking the next character as it stands, and a value that is either "$HOME" followed by "/"
// and a path below it, or an absolute path. A line of any other form is ignored; of several lines for the
// same name, the last one that has this form holds, as the last assignment would in a shell.
std::optional<fs::path> userDirsValue(std::string_view text, std::string_view name, const fs::path& home) {
  const std::string key = fmt::format("XDG_{}_DIR", name);
  std::optional<fs::path> found;
  auto skipBlanks = [](std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    skipBlanks(line);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    skipBlanks(line);
    if (!line.starts_with('=')) continue;
    line.remove_prefix(1);
    skipBlanks(line);
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    while (!line.empty()) {
      char c = line.front();
      line.remove_prefix(1);
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\' && !line.empty()) {
        c = line.front();
        line.remove_prefix(1);
      }
      value.push_back(c);
    }
    if (!closed || value.find('\0') != std::string::npos) continue;
    constexpr std::string_view homeVariable = "$HOME";
    if (value.starts_with(homeVariable) &&
        (value.size() == homeVariable.size() || value[homeVariable.size()] == '/')) {
      std::string_view below = std::string_view(value).substr(homeVariable.size());
      while (below.starts_with('/')) below.remove_prefix(1);
      found = below.empty() ? home : home / below;
    } else if (value.starts_with('/')) {
      found = fs::path(value);
    }
  }
  return found;
}

// The user's `name` folder from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs when that is
// unset or relative). A folder that is not configured, or set to the home folder itself, which the
// user-dirs rules read as "disabled", is the conventional `fallback` below the home folder. The file is
// read afresh at every call, so an edit takes effect at once; it is a few hundred bytes.
fs::path userDirectory(const char* name, const char* fallback) {
  const fs::path home = Paths::home();
  const fs::path file = baseDirectory("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs";
  if (auto text = FileSystem::readTextFile(file, kLargestUserDirsFile)) {
    if (auto configured = userDirsValue(*text, name, home)) {
      const fs::path path = configured->lexically_normal();
      if (path != home.lexically_normal() && path != (home / "").lexically_normal()) return path;
    }
  }
  return home / fallback;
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
