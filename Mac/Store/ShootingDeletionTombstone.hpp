#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The remembered UUIDs of removed shootings, kept in deleted-shooting-ids.json (a sorted JSON array of
// upper-case UUID texts), so a removed shooting does not come back through a side route. UUIDs are only
// added. Thread-safe; file work is blocking. An unreadable file is kept aside before it is replaced.
class ShootingDeletionTombstone {
 public:
  static constexpr std::string_view kFileName = "deleted-shooting-ids.json";

  // Loads the file in `directory`.
  explicit ShootingDeletionTombstone(std::filesystem::path directory);

  // The process-wide instance, in the application's data folder.
  static ShootingDeletionTombstone& shared();

  bool contains(const UUID& id) const;
  std::set<UUID> ids() const;
  // Adds the UUIDs and writes the file when the set grew; false when that write failed (the UUIDs are
  // still remembered for this run and written with the next change).
  bool remember(const std::set<UUID>& ids);

 private:
  // Expects `mutex_` held.
  bool persistUnlocked();

  mutable std::mutex mutex_;
  std::set<UUID> stored_;
  std::filesystem::path file_;
};

}  // namespace kelmora
