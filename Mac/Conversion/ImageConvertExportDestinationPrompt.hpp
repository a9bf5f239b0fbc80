#pragma once
// Turns the answer of the destination prompt into a usable destination, keeping a chosen folder for the
// next run. Main thread.

#include <filesystem>
#include <optional>

#include "Mac/Conversion/ImageConvertDestinationStore.hpp"
#include "Shared/Conversion/ImageConvertOptions.hpp"

namespace kelmora {

namespace ImageConvertExportDestinationPrompt {

// The user's answer: a folder, or beside each original (folder absent).
struct Choice {
  std::optional<std::filesystem::path> folder;
  static Choice besideOriginal() { return {}; }
  static Choice inFolder(std::filesystem::path path) { return {std::move(path)}; }
  bool isBesideOriginal() const { return !folder.has_value(); }
  bool operator==(const Choice&) const = default;
};

struct Resolved {
  ImageConvertDestinationMode mode = ImageConvertDestinationMode::besideOriginal;
  std::optional<std::filesystem::path> folder;  // the writable folder for chosenFolder
  bool operator==(const Resolved&) const = default;
};

// The user's Pictures folder, else the home folder.
std::filesystem::path localFallbackDirectory();

// Beside the originals: that mode, nothing stored. A folder: adopted as chosen by the user and saved
// under `kind` when it can be written now; nothing (and nothing stored) otherwise.
std::optional<Resolved> resolveConfirmed(const Choice& choice, ImageConvertDestinationStore::Kind kind,
                                         Defaults& defaults);

}  // namespace ImageConvertExportDestinationPrompt

}  // namespace kelmora
