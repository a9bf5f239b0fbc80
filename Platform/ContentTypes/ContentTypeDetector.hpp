#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// A file's content type as the desktop's shared MIME database knows it.
struct DetectedContentType {
  std::string mimeType;                // e.g. "image/jpeg"
  std::vector<std::string> ancestors;  // the types it is a kind of, nearest first
  std::string description;             // localized, e.g. "JPEG image"; may be empty
};

// By name and, where the name says nothing, by content. None for a type the database does not know
// (it answers the generic "application/octet-stream"). Reads the file; any thread.
std::optional<DetectedContentType> detectContentType(const std::filesystem::path& file);

}  // namespace kelmora
