#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// Where this program keeps its files, after the XDG base-directory rules. The environment is read at
// every call, so a changed HOME or XDG variable takes effect at once. Relative XDG values are ignored,
// as the XDG rules say. Thread-safe as long as nobody changes the environment meanwhile.
class Paths {
 public:
  // The folder name below each base directory.
  static constexpr std::string_view applicationFolder = "Kelmora";

  // $HOME, else the password database's home folder.
  static std::filesystem::path home();

  // $XDG_CONFIG_HOME/Kelmora (default ~/.config/Kelmora): user defaults. Not created here.
  static std::filesystem::path configDirectory();
  // $XDG_DATA_HOME/Kelmora (default ~/.local/share/Kelmora): the application's own data (libraries
  // index, keychain, ledgers). Not created here.
  static std::filesystem::path dataDirectory();
  // $XDG_CACHE_HOME/Kelmora (default ~/.cache/Kelmora): data that can be rebuilt. Not created here.
  static std::filesystem::path cacheDirectory();

  // The user's Pictures and Downloads folders as XDG_PICTURES_DIR / XDG_DOWNLOAD_DIR in
  // $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs) name them, read as that file's
  // format is written and never through a shell, so any HOME (spaces, a tab, a newline, `*`) is taken as
  // it stands; ~/Pictures and ~/Downloads when the file is missing, the folder is not configured there or
  // is set to the home folder itself (disabled).
  static std::filesystem::path picturesDirectory();
  static std::filesystem::path downloadsDirectory();

  // $XDG_RUNTIME_DIR/Kelmora, or, without a runtime folder, "runtime" in temporaryRoot(). Created with
  // mode 0700 and checked to be ours (sockets, locks).
  static std::expected<std::filesystem::path, FileSystemError> runtimeDirectory();

  // The per-user temporary folder "kelmora-<uid>" in $TMPDIR (default /tmp), created 0700. A folder of
  // that name that is a symbolic link or belongs to someone else fails with `permission`.
  static std::expected<std::filesystem::path, FileSystemError> temporaryRoot();

  // A new, empty folder "<prefix>-XXXXXX" of mode 0700 in temporaryRoot(); the caller removes it.
  static std::expected<std::filesystem::path, FileSystemError> makeTemporaryDirectory(
      std::string_view prefix = "tmp");

  // Creates `path` (its parent must exist) with mode 0700, or accepts an existing folder that is ours
  // and no symbolic link, tightening its mode to 0700. Anything else fails with `permission`.
  static std::expected<void, FileSystemError> ensurePrivateDirectory(const std::filesystem::path& path);
};

}  // namespace kelmora
