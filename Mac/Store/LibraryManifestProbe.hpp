#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The two fields of a package's library.json the store needs: which library it is and its format.
struct LibraryManifestProbe {
  UUID libraryID;
  std::int64_t formatVersion = 0;

  // Reads root/library.json; none when it is missing, unreadable or lacks a valid libraryID.
  static std::optional<LibraryManifestProbe> read(const std::filesystem::path& root);
};

}  // namespace kelmora
