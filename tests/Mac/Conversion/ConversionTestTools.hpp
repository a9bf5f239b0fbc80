#pragma once
// Helpers of the conversion tests: listing a folder and running outside tools (vipsheader,
// exiftool, webpmux, heif-info, ImageMagick) with an argument vector, never a shell.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::testing {

// File names in `folder`, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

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
