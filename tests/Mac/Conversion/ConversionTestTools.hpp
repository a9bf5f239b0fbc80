#pragma once
// Helpers of the conversion tests: a per-test temporary folder and running outside tools (vipsheader,
// exiftool, webpmux, heif-info, ImageMagick) with an argument vector, never a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::testing {

// A fresh folder under the system temporary directory, removed with its contents on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // File names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

struct ToolResult {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
};

// Runs argv[0] found on PATH; gives exit code -1 when it cannot be started.
ToolResult runTool(const std::vector<std::string>& argv);

bool toolAvailable(const std::string& name);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kelmora::testing
