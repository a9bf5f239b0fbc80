#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Library/KelmoraLibraryManifest.hpp"

namespace kelmora {

enum class LibraryManifestError {
  manifestRejected,  // a library.json exists but cannot be read or decoded; it is left untouched
  writeFailed,       // creating the root or writing library.json failed
};

// The manifest operations on a library root. Stateless; any thread. Blocking file I/O.
struct LibraryManifestStorage {
  static std::filesystem::path manifestPath(const std::filesystem::path& root);

  // The manifest of `root`, whatever its formatVersion; writes a fresh one (format 1) when nothing is
  // at library.json. An unreadable or undecodable file (or a folder of that name) is never replaced.
  static std::expected<KelmoraLibraryManifest, LibraryManifestError> ensure(const std::filesystem::path& root,
                                                                            Date now = Date::now());

  // Creates `root` and its parents, then replaces library.json atomically.
  static std::expected<void, LibraryManifestError> write(const KelmoraLibraryManifest& manifest,
                                                         const std::filesystem::path& root);

  // The accepting read: the manifest only when library.json reads, decodes and has formatVersion 1.
  static std::optional<KelmoraLibraryManifest> read(const std::filesystem::path& root);
  // The manifest when library.json reads and decodes, whatever its formatVersion: for naming a library
  // that is already open (its libraryID), never for deciding whether to open one.
  static std::optional<KelmoraLibraryManifest> readAnyFormat(const std::filesystem::path& root);
};

}  // namespace kelmora
