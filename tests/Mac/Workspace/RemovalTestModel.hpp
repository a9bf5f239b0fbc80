/*
 * Gives a removal test plain containers to fill, a host that lets the component read and change
 * them, and counters to check afterwards. The test adds items, sessions and ledger rows to the
 * model, sets the host's slots, and builds the component on the host. The overrides work through a
 * raw pointer, so a change made by the component shows in the model at once. Some overrides change
 * state, such as the filmstrip, the latest photo, the session list and the deleted flags. Others
 * just append to a list or raise a counter, and a few do nothing.
 */
#pragma once
// A small stand-in for the workspace model that ShootingWorkspaceRemoval serves: a filmstrip, a
// selection, review flags, a transfer ledger and a session index in plain containers, over a real store
// on a library in an XDG sandbox (so the Trash is the sandbox's).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// Missing parent folders are made first because ofstream does not create them. An existing file is
// replaced, not appended to.
inline void writeFile(const std::filesystem::path& file, const std::string& text = "x") {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The files the sandbox's Trash holds, by name.
inline std::set<std::string> trashedNames(const XdgSandbox& sandbox) {
  std::set<std::string> names;
  // With the error code, a Trash folder that does not exist yet yields an empty set instead of an
  // exception, so a test can ask before anything was trashed.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.dataHome() / "Trash/files", error))
    names.insert(entry.path().filename().string());
  return names;
}

// Declared ahead because host() names the type before its definition; the body of host() therefore
// stands at the end, where the type is complete.
struct RemovalTestHost;

struct RemovalTestModel {
  // Declared before the store, so it is built first and destroyed last: the store's folders lie
  // inside it.
  XdgSandbox sandbox;
  std::optional<LiveShootingStore> store;

  // Items and filmstrip describe the same photos, one by record and one by path. addItem extends
  // both, but removal erases items by id and paths by path, so a caller must pass matching sets to
  // keep them in step.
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
  // Counts runs of the release closure, not acquisitions, so a test can tell that a held folder
  // was given back and how often.
  int releasesRun = 0;
  int accessOffMain = 0;  // folder access taken or given back off the main thread
  int dismissed = 0;
  int liveRecordsChanged = 0;
  // One entry per applyRemovalSelection call, holding the removed ids.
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

  // The photo added last becomes the latest received one. Ids are not checked for duplicates, and
  // item() returns the first match.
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
  // The pointer leads into the items vector, so adding or removing an item can invalidate it. An
  // unknown id gives null.
  const ShootingFilmstripItem* item(const std::string& id) const {
    for (const auto& candidate : items)
      if (candidate.id == id) return &candidate;
    return nullptr;
  }

  std::shared_ptr<RemovalTestHost> host();

  // A finished save-to-folder session into `destination`, with a ledger row per received file.
  UUID addSession(const std::string& destinationID, const std::filesystem::path& destination,
                  const std::vector<std::pair<std::string, std::filesystem::path>>& received) {
    // Only records are made, no files. For example, destination "d" with one received pair adds
    // one session, the folder under ("d", "phone") and one ledger row. Using "d" again replaces
    // the folder for both sessions.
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

// The removal component's host over a RemovalTestModel, which outlives it. A test sets the slots it
// needs (the opener, the chooser) before it makes a component.
struct RemovalTestHost : ShootingWorkspaceRemovalHost {
  RemovalTestModel* m;
  explicit RemovalTestHost(RemovalTestModel& model) : m(&model) {
    // Captures the model pointer by value rather than the host, so the slot and its release
    // closures depend on the model's lifetime alone.
    acquireDestination = [m = m](const std::string& destinationID,
                                 const std::string& device) -> std::optional<ShootingHeldDestination> {
      auto it = m->destinations.find({destinationID, device});
      // An unknown destination returns before the thread check and counts nothing.
      if (it == m->destinations.end()) return std::nullopt;
      if (!DispatchQueue::main().isCurrent()) ++m->accessOffMain;
      // Taking and releasing are checked separately: doing both off the main thread adds 2 to
      // accessOffMain and 1 to releasesRun.
      return ShootingHeldDestination{it->second, [m] {
                                       if (!DispatchQueue::main().isCurrent()) ++m->accessOffMain;
                                       ++m->releasesRun;
                                     }};
    };
  }

  LiveShootingStore& store() override { return *m->store; }
  std::optional<UUID> reviewingLiveSessionID() override { return m->reviewing; }
  std::optional<UUID> completedSessionID() override { return m->completed; }
  std::optional<std::string> selectedPhotoID() override { return m->selected; }
  std::vector<ShootingFilmstripItem> filmstripItems() override { return m->items; }
  bool updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    for (auto& candidate : m->items)
      if (candidate.id == id) {
        // The change is applied in place to the first match; false means no item had the id and
        // the callback never ran.
        change(candidate);
        return true;
      }
    return false;
  }
  void removeFromFilmstrip(const std::set<std::string>& removedIDs,
                           const std::set<std::string>& paths) override {
    std::erase_if(m->items, [&](const auto& candidate) { return removedIDs.contains(candidate.id); });
    std::erase_if(m->filmstrip, [&](const auto& path) { return paths.contains(path); });
  }
  std::vector<std::string> visiblePhotoIDs() override { return m->ids(); }
  std::vector<PhotoTarget> selectionTargets(const std::set<std::string>& wanted) override {
    std::vector<PhotoTarget> targets;
    // Targets come out in item order, not in the order of the wanted set, and ids without an item
    // are dropped.
    for (const auto& candidate : m->items)
      if (wanted.contains(candidate.id)) targets.emplace_back(candidate.id, candidate.path);
    return targets;
  }
  void applyRemovalSelection(const std::vector<std::string>&, const std::set<std::string>& removed) override {
    // Records the removed ids and leaves the model's selected photo as it was.
    m->removalSelections.push_back(removed);
  }
  std::optional<std::string> latestReceivedPhotoID() override { return m->latestID; }
  void setLatestReceived(const std::optional<std::string>& id,
                         const std::optional<std::string>& path) override {
    m->latestID = id;
    m->latestPath = path;
  }
  std::optional<std::string> inspectionIdentity() override { return m->inspection; }
  void clearInspectionPreview(const std::string& reason) override {
    // The reason is logged even when no inspection was set.
    m->inspectionCleared.push_back(reason);
    m->inspection.reset();
  }
  void beginViewerSelection(const std::string& id, const std::string& path) override {
    m->viewerSelections.emplace_back(id, path);
  }
  void onLivePhotoRecordsChanged() override { ++m->liveRecordsChanged; }
  void dismissCompletedReview() override { ++m->dismissed; }
  bool canDeleteSession(const ShootingSessionRecord& record) override {
    return !m->runningSessions.contains(record.sessionID);
  }
  std::vector<std::filesystem::path> removalRoots() override { return m->roots; }
  std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) override {
    // Photo "a" stored as Originals/a.NEF has the aliases "a" and "a.NEF".
    return std::vector<std::string>{id, std::filesystem::path(path).filename().string()};
  }
  void dropPreviewCache(const std::string& id) override { m->droppedPreviews.push_back(id); }
  void removeDevelopedThumbnails(const std::string&) override {}
  void forgetFileStamp(const std::string&) override {}
  void storeFilmstripBitmap(const std::string& id, const ShootingDisplayImage&) override {
    m->storedBitmaps.push_back(id);
  }
  void reloadFilmstripThumbnail(const std::string& id, const std::string&) override {
    m->reloadedThumbnails.push_back(id);
  }
  MissingOriginalGate& missingOriginals() override { return m->missing; }
  bool movedFolderAccess(const std::string& id) override {
    auto it = m->movedAccess.find(id);
    return it != m->movedAccess.end() && it->second;
  }
  void watchExternalEdit(const std::string& id, const std::string& path) override {
    m->watched.emplace_back(id, path);
  }
  bool isUserDeleted(const std::string& identity) override {
    // Uses find, so asking about an unknown identity adds no record to the flags.
    auto it = m->flags.find(identity);
    return it != m->flags.end() && it->second.userDeleted;
  }
  void markUserDeleted(const std::set<std::string>& identities) override {
    // Indexing creates a default record for an identity that had none, so a photo never reviewed
    // can still be marked.
    for (const auto& identity : identities) m->flags[identity].userDeleted = true;
  }
  std::optional<ShootingReviewRecord> reviewRecord(const std::string& identity) override {
    auto it = m->flags.find(identity);
    if (it == m->flags.end()) return std::nullopt;
    return it->second;
  }
  std::vector<ShootingTransferRecord> ledgerRecords() override { return m->ledger; }
  std::vector<ShootingSessionRecord> sessionRecords() override { return m->sessions; }
  void removeSessionsFromIndex(const std::set<UUID>& removed) override {
    // Ledger rows and destinations of the removed sessions stay in the model.
    std::erase_if(m->sessions, [&](const auto& record) { return removed.contains(record.sessionID); });
  }
};

inline std::shared_ptr<RemovalTestHost> RemovalTestModel::host() {
  return std::make_shared<RemovalTestHost>(*this);
}

}  // namespace kelmora::test
