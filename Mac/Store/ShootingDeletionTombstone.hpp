#pragma once

#include <filesystem>
#include <optional>
#include <set>

#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The remembered UUIDs of removed shootings, kept in deleted-shooting-ids.json (a sorted JSON array of
// upper-case UUID texts), so a removed shooting does not come back through a side route. UUIDs are only
// added. Thread-safe; file work is blocking. A file that does not parse is kept aside before it is
// replaced; one that could not be read or kept aside is never replaced, and is looked at again at each
// write until it is taken in or kept aside.
class ShootingDeletionTombstone {
 public:
  static constexpr std::string_view kFileName = "deleted-shooting-ids.json";

  // Loads the file in `directory`.
  explicit ShootingDeletionTombstone(std::filesystem::path directory);

  // The process-wide instance, in the application's data folder.
  static ShootingDeletionTombstone& shared();

  bool contains(const UUID& id) const;
  std::set<UUID> ids() const;
  // Adds the UUIDs and writes the file when the set grew; false when that write failed or the file in
  // place could not be taken in (the UUIDs are still remembered for this run and written with the next
  // change).
  [[nodiscard]] bool remember(const std::set<UUID>& ids);

 private:
  // Takes the file's UUIDs into the set, keeping aside one that does not parse; false when a file stays in
  // place that could not be taken in.
  bool loadUnlocked() REQUIRES(mutex_);
  // Expects `mutex_` held.
  [[nodiscard]] bool persistUnlocked() REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::set<UUID> stored_ GUARDED_BY(mutex_);
  std::filesystem::path file_;
  // The file in place could not be taken in: writing now would lose the UUIDs it holds.
  bool untaken_ GUARDED_BY(mutex_) = false;
};

}  // namespace kelmora
