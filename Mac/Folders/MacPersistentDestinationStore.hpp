#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class Defaults;

// A folder below a transfer location that a phone chose as its destination; the phone keeps `id`.
struct MacPersistentDestinationRecord {
  UUID id;
  UUID rootID;
  std::string displayName;
  std::string breadcrumb;
  std::optional<std::vector<std::uint8_t>> folderBookmark;
  std::vector<std::string> relativeComponents;
  std::optional<std::vector<std::uint8_t>> fileResourceIdentity;
  friend bool operator==(const MacPersistentDestinationRecord&,
                         const MacPersistentDestinationRecord&) = default;
};
void to_json(nlohmann::json& j, const MacPersistentDestinationRecord& value);
void from_json(const nlohmann::json& j, MacPersistentDestinationRecord& value);

// The remembered destinations, under "macPersistentDestinations.v1" (records that do not decode are
// skipped). Thread-safe (one lock, never held across file-system work).
class MacPersistentDestinationStore {
 public:
  static constexpr std::string_view storageKey = "macPersistentDestinations.v1";

  explicit MacPersistentDestinationStore(std::shared_ptr<Defaults> defaults);

  // The record of this folder (same root and names, or same file identity), updated; else a new one.
  MacPersistentDestinationRecord upsertMatching(const UUID& rootID,
                                                const std::vector<std::string>& relativeComponents,
                                                const std::filesystem::path& resolvedURL,
                                                const std::string& displayName, const std::string& breadcrumb,
                                                std::optional<std::vector<std::uint8_t>> folderBookmark);
  std::optional<MacPersistentDestinationRecord> record(const UUID& id) const;
  void remove(const UUID& rootID);

  // The folder's device and inode as bytes; nothing when it cannot be read.
  static std::optional<std::vector<std::uint8_t>> fileResourceIdentity(const std::filesystem::path& url);

 private:
  void persist();

  std::shared_ptr<Defaults> defaults_;
  mutable std::mutex lock_;
  std::vector<MacPersistentDestinationRecord> records_;
};

}  // namespace kelmora
