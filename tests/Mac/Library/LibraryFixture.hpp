/*
 * Puts small files on disk for the library tests and reads them back as strings. The writers
 * create missing folders first, and writeManifest also returns the manifest it encoded, so a test
 * can compare it with what the code under test reads.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Mac/Library/LibraryManifestStorage.hpp"

namespace kelmora::test {

// Writes a library.json with the given ID and updatedAt (format `version`) into `root`, creating it.
inline KelmoraLibraryManifest writeManifest(const std::filesystem::path& root, UUID id = UUID::random(),
                                            Date updatedAt = Date::fromSecondsSince1970(1700000000),
                                            std::int64_t version = 1) {
  KelmoraLibraryManifest manifest;
  manifest.formatVersion = version;
  manifest.libraryID = id;
  manifest.createdAt = Date::fromSecondsSince1970(1690000000);
  manifest.updatedAt = updatedAt;
  std::filesystem::create_directories(root);
  std::ofstream(root / "library.json") << *encodeLibraryManifest(manifest);
  return manifest;
}

inline void writeText(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A file that cannot be opened gives an empty string, not an error, so a missing file and an empty
// one look alike here.
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kelmora::test
