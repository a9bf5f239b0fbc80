#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmora {

class StringCatalog;

// The kinds of place a phone's transfer can go to, in display order.
enum class TransferDestinationKind { mac, iPhone, files };

// The storage provider that holds a folder picked in a phone's Files app. A `named` provider carries the
// name the phone showed; every other kind has an empty name, so two providers are equal exactly when
// they are the same kind with the same name. Titles that are interface texts come from `catalog`.
struct FilesStorageProvider {
  enum class Kind { named, onThisIPhone, iCloudDrive, dropbox, googleDrive, oneDrive, sharePoint, other };

  Kind kind = Kind::other;
  std::string name;

  static FilesStorageProvider named(std::string name) { return {Kind::named, std::move(name)}; }
  static FilesStorageProvider of(Kind kind) { return {kind, {}}; }

  // Rebuilds a provider from its stored kind text and name; never fails (anything unknown is `other`).
  static FilesStorageProvider fromStored(std::optional<std::string_view> kindRaw,
                                         std::optional<std::string_view> displayName);

  std::string sectionTitle(const StringCatalog& catalog) const;
  // The names that, leading a breadcrumb, only repeat the provider.
  std::vector<std::string> namesToStripFromBreadcrumb(const StringCatalog& catalog) const;
  // The stored kind text ("onThisIPhone", ..., "named").
  std::string kindRaw() const;
  // The name stored beside kindRaw: the carried name for `named`, absent for the others.
  std::optional<std::string> persistedDisplayName() const;
  // Section order: onThisIPhone, iCloudDrive, dropbox, googleDrive, oneDrive, sharePoint, named, other.
  int sortRank() const;

  // The providers a user may assign by hand to a folder whose provider was not recognised.
  static std::vector<FilesStorageProvider> manualDisplayChoices();

  // The entries by sortRank; several named providers by section title, case-insensitively.
  template <class Map>
  static std::vector<std::pair<FilesStorageProvider, typename Map::mapped_type>> sortedSections(
      const Map& sections, const StringCatalog& catalog) {
    std::vector<std::pair<FilesStorageProvider, typename Map::mapped_type>> out(sections.begin(),
                                                                                sections.end());
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      if (a.first.sortRank() != b.first.sortRank()) return a.first.sortRank() < b.first.sortRank();
      return sectionTitleLess(a.first, b.first, catalog);
    });
    return out;
  }

  // Every fixed provider's names to strip, in the order of the kinds above (named excluded).
  static std::vector<std::string> knownTitlesToStripFromStoredBreadcrumbs(const StringCatalog& catalog);

  friend bool operator==(const FilesStorageProvider&, const FilesStorageProvider&) = default;

 private:
  static bool sectionTitleLess(const FilesStorageProvider& a, const FilesStorageProvider& b,
                               const StringCatalog& catalog);
};

}  // namespace kelmora

template <>
struct std::hash<kelmora::FilesStorageProvider> {
  std::size_t operator()(const kelmora::FilesStorageProvider& provider) const noexcept {
    return std::hash<std::string>{}(provider.name) * 31 + static_cast<std::size_t>(provider.kind);
  }
};
