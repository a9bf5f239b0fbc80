#pragma once

#include <optional>
#include <set>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class ShootingRecordWriter;

// Brings a shooting's selection back in line with what exists, reached through
// LiveShootingStore::selectionRepair(): selected references that are gone, culling marks of photos that
// are gone and cursors past them; and selects a reference made for the shooting. Each takes the store's
// lock from the lookup through the write.
// Thread-safe; lives as long as its store.
class ShootingSelectionRepair {
 public:
  ShootingSelectionRepair(ShootingRecordsView records, ShootingRecordWriter& writer)
      : records_(records), writer_(writer) {}
  ShootingSelectionRepair(const ShootingSelectionRepair&) = delete;
  ShootingSelectionRepair& operator=(const ShootingSelectionRepair&) = delete;

  // Drops selected references that no longer exist (and an active one among them) and writes the
  // shooting when that changed anything. Without `existingIDs` the library's References folder is listed
  // first, outside the lock; when that folder cannot be read the repair is skipped and the shooting is
  // returned as it stands. None for an unknown shooting.
  std::optional<LiveShootingSession> repairReferenceSelection(
      const UUID& sessionID, const std::optional<std::set<UUID>>& existingIDs = std::nullopt);
  // Appends `referenceID` to the shooting's selected references unless it is among them already, and
  // writes the shooting then: a reference selected for a shooting goes along when the shooting is copied
  // into another library. The active reference stays as it is. False for an unknown shooting or when the
  // write failed (the change then stays held and the shooting unsaved, as with every change).
  bool selectReference(const UUID& sessionID, const UUID& referenceID);
  // Removes culling marks of photos that are gone and repairs every cursor against the photos it still
  // covers; true when that changed anything and the shooting was written.
  bool reconcileDanglingSelection(const UUID& sessionID);

  // Brings the selection maps of `session` in line with its photos; empty maps become absent. Neither
  // writes nor stamps updatedAt.
  static void stripDanglingSelection(LiveShootingSession& session);

 private:
  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
};

}  // namespace kelmora
