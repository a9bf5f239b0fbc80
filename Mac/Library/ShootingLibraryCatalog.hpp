#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Library/KnownLibrariesWriter.hpp"
#include "Mac/Library/LibraryStoreAccess.hpp"
#include "Mac/Library/ShootingLibraryCatalogError.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Library/KelmoraLibraryManifest.hpp"
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"
#include "Shared/Library/ShootingLibraryCatalogMerge.hpp"
#include "Shared/Library/ShootingLibraryCatalogRecord.hpp"

namespace kelmora {

// The libraries this user has created, opened or registered, kept in known-libraries.json, published as
// sorted entries, and the one place that moves the shooting store between libraries. One per process;
// main queue only (it reads manifests and resolves bookmarks there). `store` outlives the catalog.
// A known-libraries.json that cannot be read in full is kept aside before it is ever rewritten.
class ShootingLibraryCatalog : public ObservableObject {
 public:
  struct Entry {
    UUID libraryID;
    std::string name;
    std::optional<std::filesystem::path> url;
    KelmoraLibraryVolumeKind kind = KelmoraLibraryVolumeKind::unknown;
    bool available = false;
    bool isLocalDefault = false;
    bool isActive = false;

    // `name`, plus " · " and the offline text when the library is not available.
    std::string title() const;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  using Record = ShootingLibraryCatalogRecord;

  // Reads `directory`/known-libraries.json, merges identities, adds the default package, brings the
  // store to the remembered active library (or adopts the store's own) and publishes.
  ShootingLibraryCatalog(LibraryStoreAccess& store, std::filesystem::path directory,
                         std::filesystem::path localDefaultURL);

  Published<std::vector<Entry>> entries{*this};
  Published<std::optional<UUID>> activeLibraryID{*this};

  std::optional<std::filesystem::path> activeURL() const;
  std::string activeName() const;
  KelmoraLibraryVolumeKind activeKind() const;

  // Rebuilds entries, follows the store's open library and saves.
  void publish();

  std::expected<void, ShootingLibraryCatalogError> createLibrary(const std::filesystem::path& url);
  std::expected<void, ShootingLibraryCatalogError> openLibrary(const std::filesystem::path& url);
  std::expected<void, ShootingLibraryCatalogError> registerLibrary(const std::filesystem::path& url);
  std::expected<void, ShootingLibraryCatalogError> activate(const UUID& libraryID);
  std::expected<void, ShootingLibraryCatalogError> activateLocalDefault();
  // Never removes the local default or any file. Forgetting the open library first moves the store to
  // the local default; when that cannot be reached the library is kept (unavailable).
  std::expected<void, ShootingLibraryCatalogError> forget(const UUID& libraryID);
  std::expected<void, ShootingLibraryCatalogError> renameActiveLibrary(const std::string& name);
  // The url of an available, inactive library from the last publish.
  std::optional<std::filesystem::path> transferURL(const UUID& libraryID) const;

  // Tests and shutdown: waits until every save so far is on disk.
  void flushSaves() const { writer_.flush(); }
  const std::vector<Record>& records() const { return records_; }
  const std::map<UUID, std::filesystem::path>& accessed() const { return accessed_; }

  // Trimmed of white space and line breaks; absent when absent or empty.
  static std::optional<std::string> normalized(const std::optional<std::string>& text);

  static constexpr std::size_t maxNameLength = 200;

 private:
  void load();
  void applyIdentityReconcile();
  void ensureLocalDefault();
  void restoreActiveLibrary();
  void remember(const std::filesystem::path& url, bool isLocalDefault);
  std::optional<std::filesystem::path> resolve(const Record& record);
  bool isLocalDefaultPackage(const std::filesystem::path& url) const;
  void save();
  ShootingLibraryCatalogMerge::Probe makeProbe(const Record& record) const;
  static std::string presentationName(const Record& record,
                                      const std::optional<KelmoraLibraryManifest>& manifest);

  LibraryStoreAccess& store_;
  std::filesystem::path directory_;
  std::filesystem::path localDefaultURL_;
  std::vector<Record> records_;
  std::map<UUID, std::filesystem::path> accessed_;
  KnownLibrariesWriter writer_;
  // Set when an unreadable file could not be kept aside: it is then never overwritten.
  bool saveBlocked_ = false;
};

}  // namespace kelmora
