#include "Mac/Store/ShootingIntakeAdoption.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingIntakeChecks.hpp"
#include "Mac/Store/ShootingIntakeJournal.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using Outcome = ShootingIntakeOutcome;
using CommitRequest = ShootingIntakeRequest;

const Logger& intakeLog() {
  static const Logger log("app.kelmora", "files");
  return log;
}

// The hidden leftovers of a stopped run in Originals: its staging copies, and how many temporaries.
struct StoppedRunLeftovers {
  std::vector<fs::path> staging;
  std::size_t temporaries = 0;
};

StoppedRunLeftovers listStoppedRunLeftovers(const fs::path& originals) {
  StoppedRunLeftovers leftovers;
  if (DIR* folder = ::opendir(originals.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (!name.starts_with('.') || name == "." || name == "..") continue;
      if (ShootingCopyBatch::isStagingName(name)) leftovers.staging.push_back(originals / name);
      leftovers.temporaries += FileSystem::isTemporaryName(name) ? 1 : 0;
    }
    ::closedir(folder);
  }
  return leftovers;
}

// Each file of the batch is under its committed name when the stop came after its install, else still
// in its staging copy (synced before the journal was written); a name a record holds is someone's.
std::optional<fs::path> journaledFileOf(const fs::path& originals, const std::set<std::string>& named,
                                        const ShootingIntakeJournal::Entry& entry) {
  const fs::path committed = originals / entry.committedName;
  if (!named.contains(normalizedNFC(entry.committedName)) &&
      intake_detail::regularFileSize(committed).value_or(0) > 0)
    return committed;
  if (intake_detail::regularFileSize(entry.request.sourceURL).value_or(0) > 0) return entry.request.sourceURL;
  return std::nullopt;
}

// The commits that record a journal's photos not yet recorded, in the journal's order, each from the
// files of it still found.
std::vector<CommitRequest> requestsOfJournal(const fs::path& originals,
                                             const std::vector<ShootingIntakeJournal::Entry>& entries,
                                             const std::set<std::string>& named,
                                             const std::set<std::string>& recorded) {
  std::vector<CommitRequest> requests;
  std::map<std::string, std::vector<const ShootingIntakeJournal::Entry*>> byPhoto;
  std::vector<std::string> order;
  for (const auto& entry : entries) {
    if (!byPhoto.contains(entry.request.photoID)) order.push_back(entry.request.photoID);
    byPhoto[entry.request.photoID].push_back(&entry);
  }
  for (const auto& photoID : order) {
    if (recorded.contains(photoID)) continue;
    std::vector<CommitRequest> found;
    for (const auto* entry : byPhoto[photoID]) {
      if (auto file = journaledFileOf(originals, named, *entry)) {
        found.push_back(entry->request);
        found.back().sourceURL = *file;
      }
    }
    const bool whole = found.size() == byPhoto[photoID].size();
    if (!whole && found.size() == 1) {
      // What is left of a Live Photo is a photo of its own: the still alone, or the video alone.
      CommitRequest& single = found.front();
      single.resourceRole = ShootingResourceRole::primary;
      single.resourceCount = 1;
      single.mediaType = ShootingMediaRules::singleFileType(single.filename);
    }
    std::ranges::move(found, std::back_inserter(requests));
  }
  return requests;
}

}  // namespace

ShootingIntakeAdoption::ShootingIntakeAdoption(ShootingRecordsView records, ShootingIntake& intake)
    : records_(records), intake_(intake) {}

std::size_t ShootingIntakeAdoption::adoptInterruptedBatches() {
  std::vector<UUID> ids;
  {
    MutexLock lock(records_.mutex());
    for (const auto& [id, session] : records_.sessionsUnlocked()) ids.push_back(id);
  }
  std::size_t adopted = 0;
  for (const UUID& id : ids) adopted += adoptInterruptedBatch(id);
  return adopted;
}

std::size_t ShootingIntakeAdoption::adoptInterruptedBatch(const UUID& sessionID) {
  fs::path originals;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr) return 0;
    auto container = records_.containerUnlocked(*it);
    if (!container) return 0;
    originals = *container / intake_detail::kOriginalsFolder;
  }
  // What a stopped process left half written (the journal's or the record's temporary file) is never read:
  // a file is only ever read under its own name. Left there, it would count in the shooting's listed size
  // and keep the shooting from being deleted, as a file that is not part of it. Only files older than this
  // process go, so no write of its own is touched. One that cannot be removed now is tried again at the
  // next start, which asks this of every shooting.
  (void)FileSystem::removeStaleTemporaries(originals.parent_path());
  // Originals can hold tens of thousands of files: it is listed only when a run's marker says a run was
  // stopped there, once, for both kinds of leftover (both hidden), making no path for any other name.
  const fs::path runMarker = originals / ShootingCopyBatch::kRunMarker;
  const bool stoppedRun = ::access(runMarker.c_str(), F_OK) == 0;
  StoppedRunLeftovers leftovers = stoppedRun ? listStoppedRunLeftovers(originals) : StoppedRunLeftovers{};
  const std::vector<fs::path>& staging = leftovers.staging;
  const std::size_t temporaries = leftovers.temporaries;
  // A temporary this process may still be writing stays, and with it the marker, for the next start.
  const bool temporariesLeft = temporaries > 0 && FileSystem::removeStaleTemporaries(originals) < temporaries;
  // Nothing copies into the shooting now (the store is opening, or its one import is about to start), so
  // the staging copies of a stopped run are no one's once no journal still records them (those it
  // recorded have taken their names by then).
  // Only the marker makes a start look for them, so a copy that cannot be removed now keeps it for the
  // next start; a marker that cannot be removed costs that start one listing more. The list was taken
  // before the journal's commits renamed the copies it records into place: a copy no longer there is one
  // of those (or gone by other hands), not one left behind.
  auto removeStaging = [&staging, &runMarker, stoppedRun, temporariesLeft] {
    bool stagingLeft = false;
    for (const auto& path : staging) {
      const auto removed = FileSystem::remove(path);
      if (!removed && removed.error() != FileSystemError::notFound) stagingLeft = true;
    }
    // A run marker that stays makes the next start look at the staging again, which finds nothing left.
    if (stoppedRun && !temporariesLeft && !stagingLeft) (void)FileSystem::remove(runMarker);
  };
  // Every start asks this of every shooting: after a run that ended it costs a look for its marker, one
  // failed open of the journal and a listing of the container's few top-level entries.
  auto entries = ShootingIntakeJournal::read(originals, sessionID);
  if (!entries) {
    removeStaging();
    return 0;
  }
  std::set<std::string> named;
  std::set<std::string> recorded;  // photo keys
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr || !records_.isWritableUnlocked(*it)) return 0;
    named = intake_detail::namedOriginals(*it);
    for (const auto& photo : it->photos) recorded.insert(photo.photoID);
  }
  const std::vector<CommitRequest> requests = requestsOfJournal(originals, *entries, named, recorded);
  std::size_t adopted = 0;
  bool everyoneRecorded = true;
  if (!requests.empty()) {
    const auto answers = intake_.commitOriginals(requests);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (answers[i] && answers[i]->kind == Outcome::Kind::received) ++adopted;
      if (!answers[i]) everyoneRecorded = false;
    }
  }
  // A journal still to be finished keeps the staging copies it records for the next try.
  if (everyoneRecorded) {
    ShootingIntakeJournal::remove(originals);
    removeStaging();
  }
  intakeLog().notice("STORE interrupted batch recorded",
                     {logPublic("shooting", sessionID.string()), logPublic("photos", adopted),
                      logPublic("complete", everyoneRecorded)});
  return adopted;
}

}  // namespace kelmora
