#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

// The running USB session as it survives a restart ("usb-shooting-session.json" beside the session
// index): the session's eight fields, the file-name keys the session knows, and whether it finished.
// Every key but `subfolder` and `filenamePrefix` is required; a file that lacks one, or whose date has
// another form, reads as no snapshot.
struct USBSessionSnapshot {
  static constexpr std::string_view fileName = "usb-shooting-session.json";

  ShootingSessionWire session;  // its state is not stored
  std::set<std::string> filenames;
  bool completed = false;

  // None when the file is missing, unreadable or does not decode.
  static std::optional<USBSessionSnapshot> read(const std::filesystem::path& file);
  // Atomically, creating the folder when missing. A failure is returned; the session runs on in memory.
  std::expected<void, FileSystemError> write(const std::filesystem::path& file) const;
};

// What the restart does with an unfinished snapshot.
enum class ICBGRestoreAction { restoreQuietly, retire };
struct ICBGRestorePolicy {
  static ICBGRestoreAction action(std::size_t snapshotFilenames, std::size_t received,
                                  std::size_t outstanding);
};

}  // namespace kelmora
