#pragma once
// A small stand-in for the workspace model that ShootingWorkspaceRemoval serves: a filmstrip, a
// selection, review flags, a transfer ledger and a session index in plain containers, over a real store
// on a library in an XDG sandbox (so the Trash is the sandbox's).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

inline void writeFile(const std::filesystem::path& file, const std::string& text = "x") {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The files the sandbox's Trash holds, by name.
inline std::set<std::string> trashedNames(const XdgSandbox& sandbox) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.dataHome() / "Trash/files", error))
    names.insert(entry.path().filename().string());
  return names;
}

struct RemovalTestModel {
  XdgSandbox sandbox;
  std::optional<LiveShootingStore> store;

  std::vector<ShootingFilmstripItem> items;
  std::vector<std::string> filmstrip;  // paths, arrival order
  std::optional<std::string> selected;
  std::optional<UUID> reviewing;
  std::optional<UUID> completed;
  std::optional<std::string> latestID;
  std::optional<std::string> latestPath;
  std::optional<std::string> inspection;
  std::vector<std::string> inspectionCleared;
  std::vector<std::filesystem::path> roots;
  MissingOriginalGate missing;
  std::map<std::string, ShootingReviewRecord> flags;
  std::vector<ShootingTransferRecord> ledger;
  std::vector<ShootingSessionRecord> sessions;
  std::set<UUID> runningSessions;  // canDeleteSession refuses these
  std::map<std::pair<std::string, std::string>, std::filesystem::path> destinations;  // (destID, device)
  int releasesRun = 0;
  int dismissed = 0;
  int liveRecordsChanged = 0;
  std::vector<std::set<std::string>> removalSelections;
  std::vector<std::string> droppedPreviews;
  std::vector<std::pair<std::string, std::string>> watched;
  std::vector<std::pair<std::string, std::string>> viewerSelections;
  std::vector<std::string> storedBitmaps;
  std::vector<std::string> reloadedThumbnails;
  std::map<std::string, bool> movedAccess;  // photo -> whether an access exists

  std::filesystem::path libraryRoot() const { return sandbox.root() / "Library"; }

  RemovalTestModel() {
    store.emplace(LiveShootingStore::Locations{libraryRoot(), std::nullopt, sandbox.root() / "Support"});
  }

  void addItem(const std::string& id, const std::filesystem::path& path) {
    ShootingFilmstripItem item;
    item.id = id;
    item.path = path.string();
    items.push_back(item);
    filmstrip.push_back(path.string());
    latestID = id;
    latestPath = path.string();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> list;
    for (const auto& item : items) list.push_back(item.id);
    return list;
  }
  const ShootingFilmstripItem* item(const std::string& id) const {
    for (const auto& candidate : items)
      if (candidate.id == id) return &candidate;
    return nullptr;
  }

  ShootingWorkspaceRemoval::Host host() {
    ShootingWorkspaceRemoval::Host h;
    h.store = [this]() -> LiveShootingStore& { return *store; };
    h.reviewingLiveSessionID = [this] { return reviewing; };
    h.completedSessionID = [this] { return completed; };
    h.selectedPhotoID = [this] { return selected; };
    h.filmstripItems = [this] { return items; };
    h.updateFilmstripItem = [this](const std::string& id,
                                   const std::function<void(ShootingFilmstripItem&)>& change) {
      for (auto& candidate : items)
        if (candidate.id == id) {
          change(candidate);
          return true;
        }
      return false;
    };
    h.removeFromFilmstrip = [this](const std::set<std::string>& removedIDs,
                                   const std::set<std::string>& paths) {
      std::erase_if(items, [&](const auto& candidate) { return removedIDs.contains(candidate.id); });
      std::erase_if(filmstrip, [&](const auto& path) { return paths.contains(path); });
    };
    h.visiblePhotoIDs = [this] { return ids(); };
    h.selectionTargets = [this](const std::set<std::string>& wanted) {
      std::vector<ShootingWorkspaceRemovalHost::PhotoTarget> targets;
      for (const auto& candidate : items)
        if (wanted.contains(candidate.id)) targets.emplace_back(candidate.id, candidate.path);
      return targets;
    };
    h.applyRemovalSelection = [this](const std::vector<std::string>&, const std::set<std::string>& removed) {
      removalSelections.push_back(removed);
    };
    h.latestReceivedPhotoID = [this] { return latestID; };
    h.setLatestReceived = [this](const std::optional<std::string>& id,
                                 const std::optional<std::string>& path) {
      latestID = id;
      latestPath = path;
    };
    h.inspectionIdentity = [this] { return inspection; };
    h.clearInspectionPreview = [this](const std::string& reason) {
      inspectionCleared.push_back(reason);
      inspection.reset();
    };
    h.beginViewerSelection = [this](const std::string& id, const std::string& path) {
      viewerSelections.emplace_back(id, path);
    };
    h.onLivePhotoRecordsChanged = [this] { ++liveRecordsChanged; };
    h.dismissCompletedReview = [this] { ++dismissed; };
    h.canDeleteSession = [this](const ShootingSessionRecord& record) {
      return !runningSessions.contains(record.sessionID);
    };
    h.removalRoots = [this] { return roots; };
    h.reviewAliases = [](const std::string& id, const std::string& path) {
      return std::vector<std::string>{id, std::filesystem::path(path).filename().string()};
    };
    h.dropPreviewCache = [this](const std::string& id) { droppedPreviews.push_back(id); };
    h.storeFilmstripBitmap = [this](const std::string& id, const ShootingDisplayImage&) {
      storedBitmaps.push_back(id);
    };
    h.reloadFilmstripThumbnail = [this](const std::string& id, const std::string&) {
      reloadedThumbnails.push_back(id);
    };
    h.missingOriginals = [this]() -> MissingOriginalGate& { return missing; };
    h.movedFolderAccess = [this](const std::string& id) {
      auto it = movedAccess.find(id);
      return it != movedAccess.end() && it->second;
    };
    h.watchExternalEdit = [this](const std::string& id, const std::string& path) {
      watched.emplace_back(id, path);
    };
    h.isUserDeleted = [this](const std::string& identity) {
      auto it = flags.find(identity);
      return it != flags.end() && it->second.userDeleted;
    };
    h.markUserDeleted = [this](const std::set<std::string>& identities) {
      for (const auto& identity : identities) flags[identity].userDeleted = true;
    };
    h.reviewRecord = [this](const std::string& identity) -> std::optional<ShootingReviewRecord> {
      auto it = flags.find(identity);
      if (it == flags.end()) return std::nullopt;
      return it->second;
    };
    h.ledgerRecords = [this] { return ledger; };
    h.sessionRecords = [this] { return sessions; };
    h.removeSessionsFromIndex = [this](const std::set<UUID>& removed) {
      std::erase_if(sessions, [&](const auto& record) { return removed.contains(record.sessionID); });
    };
    h.acquireDestination = [this](const std::string& destinationID,
                                  const std::string& device) -> std::optional<ShootingHeldDestination> {
      auto it = destinations.find({destinationID, device});
      if (it == destinations.end()) return std::nullopt;
      return ShootingHeldDestination{it->second, [this] { ++releasesRun; }};
    };
    return h;
  }

  // A finished save-to-folder session into `destination`, with a ledger row per received file.
  UUID addSession(const std::string& destinationID, const std::filesystem::path& destination,
                  const std::vector<std::pair<std::string, std::filesystem::path>>& received) {
    ShootingSessionRecord record;
    record.sessionID = UUID::random();
    record.sourceDeviceID = "phone";
    record.destinationID = destinationID;
    record.completed = true;
    sessions.push_back(record);
    destinations[{destinationID, "phone"}] = destination;
    for (const auto& [identity, path] : received) addLedgerRow(record.sessionID, identity, path);
    return record.sessionID;
  }
  void addLedgerRow(const UUID& sessionID, const std::string& identity, const std::filesystem::path& path,
                    ShootingPhotoTransferState status = ShootingPhotoTransferState::received) {
    ShootingTransferRecord row;
    row.sessionID = sessionID;
    row.sourcePhotoIdentity = identity;
    row.destinationPath = path.string();
    row.status = status;
    ledger.push_back(row);
  }
};

}  // namespace kelmora::test
