#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Mac/Store/ActiveLibraryShootingListing.hpp"
#include "Mac/Store/ShootingLibraryReads.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/TransferTargetAudit.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/TransferPickerSession.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Transfer/LibraryShootTransferChoices.hpp"

namespace kelmora {

// What the active library's Shootings folder holds, beside what the store holds, reached through
// LiveShootingStore::listing(): the listing the transfer picker offers (read afresh) and the window's
// list of shootings (from the held records, summarised once per revision). File work runs without the
// store's lock. Thread-safe; lives as long as its store.
class ShootingLibraryListing {
 public:
  // `store`: the store's reads the listing is made of; `records`: the held records it summarises.
  ShootingLibraryListing(const ShootingLibraryReads& store, ShootingRecordsView records)
      : store_(store), records_(records) {}
  ShootingLibraryListing(const ShootingLibraryListing&) = delete;
  ShootingLibraryListing& operator=(const ShootingLibraryListing&) = delete;

  // What the library's Shootings folder holds, read and decoded afresh (file work outside the lock).
  ActiveLibraryShootingListing activeLibraryShootingListing() const;
  // The summaries (ShootingHistoryCatalog::summaryOf, storage fields left at their defaults) of the
  // listing's shootings, in its order, made without reading the files of the shootings the store holds:
  // a held shooting whose shooting.json lies in this library is summarised from the record it holds,
  // once per revision. A folder of a shooting the store does not hold is classified as the listing does,
  // read again only when its file changed. So the list after a commit costs no file reads.
  std::vector<ShootingHistoryLiveSummary> activeLibraryShootingSummaries() const;
  // True when <root>/Shootings/<UUID>/shooting.json decodes to this shooting at its canonical place.
  bool isSessionBackedByActiveLibrary(const UUID& sessionID) const;
  // That shooting.json decoded, when it backs the shooting; none otherwise.
  static std::optional<LiveShootingSession> librarySessionOnDisk(const UUID& sessionID,
                                                                 const std::filesystem::path& root);

  // What the transfer picker of a workspace offers, with the diagnostic that explains it.
  struct TransferTargets {
    TransferPickerSession picker;
    std::optional<TransferTargetAudit> audit;  // none without a resolved source
    std::vector<LibraryShootTransferChoice> choices;
  };
  TransferTargets transferTargets(const std::optional<UUID>& workspaceSessionID,
                                  const std::optional<UUID>& presenterSourceSessionID) const;
  TransferTargetAudit transferTargetAudit(const ActiveLibraryShootingListing& listing,
                                          const UUID& excluding) const;

 private:
  const ShootingLibraryReads& store_;
  ShootingRecordsView records_;
  // activeLibraryShootingSummaries' memory: each held shooting's summary at a revision, and each folder
  // of a shooting not held with the identity of its file and what it was found to be (none: left out).
  struct FolderSummary {
    std::optional<std::array<std::int64_t, 5>> identity;
    std::optional<ShootingHistoryLiveSummary> summary;
  };
  mutable Mutex summariesMutex_;
  mutable std::map<UUID, std::pair<std::uint64_t, ShootingHistoryLiveSummary>> heldSummaries_
      GUARDED_BY(summariesMutex_);
  mutable std::map<UUID, FolderSummary> folderSummaries_ GUARDED_BY(summariesMutex_);
};

}  // namespace kelmora
