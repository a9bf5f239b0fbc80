#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct LiveShootingSession;

// The store's reads that the library listing builds on: its root, the shootings it holds, and the
// library's shootings as the store checks them against the disk with the revisions that say which
// changed. The store implements it and hands itself to the listing as this, so the listing reads what
// any caller reads and reaches none of the store's changes. Each member takes the store's lock itself.
class ShootingLibraryReads {
 public:
  // For a directory of the library's shootings that rebuilds only what changed: each library shooting
  // (its shooting.json inside this library, as for librarySessions) with a number that changes with
  // every change of its record.
  struct ShootingRevision {
    UUID sessionID;
    std::uint64_t revision = 0;
    Date createdAt;
  };

  virtual std::filesystem::path root() const = 0;
  // Every stored shooting, latest createdAt first.
  virtual std::vector<LiveShootingSession> sessions() const = 0;
  virtual std::set<UUID> sessionIDs() const = 0;
  // The library's shootings as they are on disk (read without the lock), latest createdAt first.
  virtual std::vector<LiveShootingSession> librarySessions() const = 0;
  // Nothing else is copied and nothing is read.
  virtual std::vector<ShootingRevision> libraryShootingRevisions() const = 0;

 protected:
  ~ShootingLibraryReads() = default;
};

}  // namespace kelmora
