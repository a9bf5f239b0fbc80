#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Keeps recorded paths stable: the plain, normalised form of a saved file's path and its folder.
namespace ReceivedHistoryPath {

// The lexically normal absolute form of `file` ("" for an empty path).
std::string persistedFile(const std::filesystem::path& file);

// The folder of a recorded file path: nothing for an empty path or a file-reference path ("/.file/...").
std::optional<std::string> folderPath(std::string_view path);

}  // namespace ReceivedHistoryPath

}  // namespace kelmora
