#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "Shared/Text/StringCatalog.hpp"

// The process's interface texts: where the catalogue files are and which catalogue `L` reads.
// Any thread.
namespace kelmora::AppStringCatalog {

// The folder of the catalogue files: $KELMORA_STRINGS_DIR when it is set and not empty; else
// "share/kelmora/strings" beside the running program or one folder above it (the build tree puts it
// beside the application and one folder above the test programs; an installation under a prefix has
// bin/ and share/ side by side). None when no such folder exists; an override naming a missing folder
// also gives none (a mistyped override shows keys, not texts from somewhere else).
std::optional<std::filesystem::path> directory();

// The catalogue of `locale` from `folder`: its tables from most specific to English. A table file
// that is missing is skipped; one that cannot be read or parsed is skipped with an error line, so a
// broken translation falls back to English instead of blanking the interface.
StringCatalog load(const std::filesystem::path& folder, std::string_view locale);

// The catalogue `L` reads. On first use it is loaded from directory() for the user's locale; without
// a folder every key reads as itself (and an error line says so once).
std::shared_ptr<const StringCatalog> current();

// Replaces the current catalogue (a locale switch, or a test's own catalogue).
void install(std::shared_ptr<const StringCatalog> catalog);

}  // namespace kelmora::AppStringCatalog
