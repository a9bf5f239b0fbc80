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
};

}  // namespace kelmora
