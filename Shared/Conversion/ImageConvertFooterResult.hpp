#pragma once
// The outcome of a finished conversion run as the workspace footer shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace kelmora {

enum class ImageConvertExportUIPhase { settings, running, finished };

struct ImageConvertFooterResult {
  std::int64_t succeeded = 0;
  std::int64_t failed = 0;
  std::int64_t total = 0;
  bool cancelled = false;
  std::vector<std::string> outputPaths;  // absolute, in the order the run wrote them

  bool operator==(const ImageConvertFooterResult&) const = default;

  bool showsFinder() const { return !outputPaths.empty(); }
  bool showsSuccessMark() const { return !cancelled && failed == 0 && succeeded > 0 && succeeded == total; }

  // The parent folders of the paths (normalised lexically), each once, in order of first occurrence.
  static std::vector<std::string> uniqueParentPaths(const std::vector<std::string>& paths);
  // The folder's components without the root and a leading "Volumes", joined by " › "; the last
  // component of the path itself when none is left ("/" for the root).
  static std::string displayPath(const std::string& path);

  struct Headline {
    enum class Kind { success, partial, cancelled, failed };
    Kind kind = Kind::failed;
    std::int64_t succeeded = 0;
    std::int64_t total = 0;
    std::int64_t failed = 0;
    bool operator==(const Headline&) const = default;
  };
  Headline headline() const;

  // Where the outputs went: one folder (its display text and full path), none, or several.
  struct FolderLine {
    enum class Kind { single, none, multiple };
    Kind kind = Kind::none;
    std::string display;
    std::string fullPath;
    bool operator==(const FolderLine&) const = default;
  };
  FolderLine folderLine() const;
};

}  // namespace kelmora
