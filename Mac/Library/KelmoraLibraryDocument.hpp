#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Judges a library package the user opened from the file manager against the active library. Opening a
// package never switches libraries. Reads the package's manifest; stateless; any thread.
struct KelmoraLibraryDocument {
  struct Consideration {
    enum class Decision { activeLibrary, alternateIgnored, rejected };
    Decision decision = Decision::rejected;
    std::optional<UUID> libraryID;
    std::optional<std::string> diagnostic;  // fixed English text when it is not the active library
    bool operator==(const Consideration&) const = default;
  };

  static constexpr std::string_view kNotAPackage = "not a Kelmora Library package";
  static constexpr std::string_view kManifestRejected = "library.json rejected";
  static constexpr std::string_view kAlternateIgnored = "alternate library was not adopted";

  static Consideration consider(const std::filesystem::path& url, const std::optional<UUID>& activeLibraryID,
                                const std::optional<std::filesystem::path>& activeRoot);
};

}  // namespace kelmora
