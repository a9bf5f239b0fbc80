#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What a deletion of finished save-to-folder sessions will do: the sessions it may delete and one entry
// per distinct received file, sorted by path. Two ledger rows name the same file when their standardized
// paths are equal, letter case included: on a case-sensitive file system "IMG.JPG" and "img.jpg" are two
// files. A value; any thread.
struct ShootingFileDeletionPlan {
  struct File {
    std::string path;  // as the first ledger row naming it gives it
    std::set<std::string> identities;
    std::set<UUID> ownerSessionIDs;
    std::optional<std::vector<std::uint8_t>> bookmark;  // of the file's folder, from a review record
    bool userDeleted = false;                // every identity (at least one) is flagged user-deleted
    bool sharedWithRetainedSession = false;  // a session that stays also received this file
    friend bool operator==(const File&, const File&) = default;
  };

  std::set<UUID> eligibleSessionIDs;
  std::vector<File> files;

  friend bool operator==(const ShootingFileDeletionPlan&, const ShootingFileDeletionPlan&) = default;
};

}  // namespace kelmora
