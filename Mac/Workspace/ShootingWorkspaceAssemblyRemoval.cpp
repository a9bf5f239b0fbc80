/*
 * Connects the removal component to the rest of the workspace: one host object answers its
 * questions and carries out its changes, and a builder creates the component over that host and
 * records it in the shared state. Each call locks the weak model, viewer or thumbnails pointer for
 * its own duration, so a target that is gone becomes an empty answer or a no-op. Changes to the
 * filmstrip, the latest photo and the review go through the model's topics, while flags, ledger
 * and session index are the caller's stores. The thumbnails must be recorded in the state before
 * the builder runs.
 */
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

// The removal component's host: the model's filmstrip, selection, session and review state, the
// viewer's and thumbnails' caches, the outside edit monitor, the caller's review flags, ledger and
// session index. The members marked "any thread" in the interface read the stores (which lock
// themselves) or the assembly's locked copy of the session shown.
class RemovalHost final : public ShootingWorkspaceRemoval::Host {
 public:
  // The store is the caller's and outlives the assembly; the model only hands it on. The missing-original
  // gate is handed out by reference, so it must stay good: this host holds the thumbnails strongly (they
  // hold nothing of the removal component).
  RemovalHost(AssemblyState state, LiveShootingStore& store,
              std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails, std::shared_ptr<Defaults> defaults)
      : s_(std::move(state)), store_(store), thumbnails_(std::move(thumbnails)) {
    // The four callables set here are inherited members that the component calls directly. The
    // lambdas among them capture the shared state and not this host, so a copy of one stays usable
    // on its own.
    lightroomHandoff = lightroomHandoffThroughAdobe(std::move(defaults));
    // Copied once, so the state must already carry its acquireDestination when the host is made; a
    // later change there would not reach this copy, although removalRoots would see it.
    acquireDestination = s_->acquireDestination;
    // Drops the reason for a failure: "noSession", "noDestination" and "destinationUnavailable"
    // all arrive as nullopt. On success the held destination moves to the component, and the duty
    // to call its release goes with it.
    prepareDestination = [s = s_]() -> std::optional<ShootingHeldDestination> {
      auto held = s->prepareDestination();
      return held ? std::optional(std::move(*held)) : std::nullopt;
    };
    chooseApplication = [s = s_](std::function<void(std::optional<std::filesystem::path>)> answer) {
      // With no chooser set, the answer is never called, so whoever asks must not depend on
      // hearing back.
      if (s->applicationChooser) s->applicationChooser(std::move(answer));
    };
  }

  // ---- the model ----
  LiveShootingStore& store() override { return store_; }
  // Empty both when no live session is under review and when the model is gone; the caller cannot
  // tell the two apart.
  std::optional<UUID> reviewingLiveSessionID() override {
    auto m = s_->model.lock();
    return m ? m->history().reviewingLiveSessionID.value() : std::nullopt;
  }
  std::optional<UUID> completedSessionID() override {
    auto m = s_->model.lock();
    // Only the presence of a session is tested, not its state. Whether it may be deleted is
    // decided separately in canDeleteSession.
    if (!m || !m->session.value()) return std::nullopt;
    return m->session.value()->sessionID;
  }
  std::optional<std::string> selectedPhotoID() override {
    auto m = s_->model.lock();
    return m ? m->selection().selectedPhotoID.value() : std::nullopt;
  }
  // Returns a copy, so the component can walk it while removeFromFilmstrip changes the real list.
  std::vector<ShootingFilmstripItem> filmstripItems() override {
    auto m = s_->model.lock();
    return m ? m->selection().filmstripItems.value() : std::vector<ShootingFilmstripItem>{};
  }
  bool updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    auto selection = s_->topics.selection();
    if (!selection) return false;
    const auto& items = selection->filmstripItems.value();
    // An unknown ID returns false before reviseItems is reached, so the list is not revised for
    // nothing. This check is also what allows the search below to be dereferenced without
    // comparing it with the end.
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.id == id; }))
      return false;
    selection->reviseItems([&](std::vector<ShootingFilmstripItem>& all) {
      const auto found =
          std::find_if(all.begin(), all.end(), [&](const auto& item) { return item.id == id; });
      // Changes the first item with the ID only, whereas updateItem in the shared state changes
      // each match.
      change(*found);
    });
    return true;
  }
  // The filmstrip keeps items and files in two lists with different keys, so a removal needs both
  // sets: with only the IDs, the photo's path would stay behind in the file list. Paths match by
  // exact text, so "/a/b.jpg" does not remove "/a/./b.jpg".
  void removeFromFilmstrip(const std::set<std::string>& ids, const std::set<std::string>& paths) override {
    auto selection = s_->topics.selection();
    if (!selection) return;
    selection->reviseItems([&](std::vector<ShootingFilmstripItem>& all) {
      std::erase_if(all, [&](const ShootingFilmstripItem& item) { return ids.contains(item.id); });
    });
    selection->reviseFiles([&](std::vector<std::filesystem::path>& all) {
      std::erase_if(all, [&](const std::filesystem::path& path) { return paths.contains(path.string()); });
    });
  }
  std::vector<std::string> visiblePhotoIDs() override {
    auto m = s_->model.lock();
    return m ? m->filters().visiblePhotoIDs() : std::vector<std::string>{};
  }
  // Reduces the model's items to pairs of ID and path, so the component works on values that stay
  // usable after the items leave the filmstrip.
  std::vector<PhotoTarget> selectionTargets(const std::set<std::string>& ids) override {
    std::vector<PhotoTarget> targets;
    if (auto m = s_->model.lock()) {
      for (const auto& item : m->selection().selectionTargets(ids)) targets.emplace_back(item.id, item.path);
    }
    return targets;
  }
  void applyRemovalSelection(const std::vector<std::string>& visibleBefore,
                             const std::set<std::string>& removed) override {
    if (auto selection = s_->topics.selection()) selection->applyRemovalSelection(visibleBefore, removed);
  }
  std::optional<std::string> latestReceivedPhotoID() override {
    auto m = s_->model.lock();
    return m ? m->intake().latestReceivedPhotoID.value() : std::nullopt;
  }
  void setLatestReceived(const std::optional<std::string>& id,
                         const std::optional<std::string>& path) override {
    auto intake = s_->topics.intake();
    if (!intake) return;
    // A missing path is passed on as missing and not as an empty path, so the intake can tell "no
    // photo" from a photo with an odd path.
    intake->noteLatest(id, path ? std::optional<std::filesystem::path>(*path) : std::nullopt);
  }
  void onLivePhotoRecordsChanged() override {
    auto m = s_->model.lock();
    if (m) m->noteLivePhotoRecordsChanged();
  }
  void dismissCompletedReview() override {
    if (auto history = s_->topics.history()) history->dismissCompletedReview();
  }
  // Any thread: off the main queue the session shown is read from the assembly's copy.
  bool canDeleteSession(const ShootingSessionRecord& record) override {
    // On the main queue the model itself can be asked, and without a model the answer is no.
    if (DispatchQueue::main().isCurrent()) {
      auto m = s_->model.lock();
      return m && m->history().canDeleteSession(record);
    }
    // The main queue may be replacing the copy at this moment, so both the comparison and the
    // state are read under one lock.
    std::lock_guard lock(s_->shownSessionLock);
    // For the session shown, its own state outranks the record. If it is interrupted while
    // record.completed is still false, it may go; if it is in a state other than completed or
    // interrupted, it may not, even with record.completed true. Any other session is judged by its
    // record alone.
    if (s_->shownSession && s_->shownSession->sessionID == record.sessionID)
      return s_->shownSession->state == ShootingSessionState::completed ||
             s_->shownSession->state == ShootingSessionState::interrupted;
    return record.completed;
  }
  // The shown save-to-folder session's destination root: its photos may be trashed from the workspace.
  std::vector<std::filesystem::path> removalRoots() override {
    std::vector<std::filesystem::path> roots;
    auto m = s_->model.lock();
    // Without a model, a session shown or a way to acquire destinations the list stays empty,
    // which allows no extra root.
    if (!m || !m->session.value() || !s_->acquireDestination) return roots;
    const UUID shown = m->session.value()->sessionID;
    for (const auto& record : s_->index().records()) {
      // The index is searched for the shown session's records because they carry the destination
      // and device IDs. Each matching record adds its own root, so the same root can appear twice.
      if (record.sessionID != shown) continue;
      if (auto held = s_->acquireDestination(record.destinationID, record.sourceDeviceID)) {
        // Only the path is wanted, so it is copied out first and the hold is given back at once.
        // The component must acquire the destination again for the actual file work.
        roots.push_back(held->rootPath);
        if (held->release) held->release();
      }
    }
    return roots;
  }
  std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) override {
    auto m = s_->model.lock();
    return m ? m->reviewAliases(id, path) : std::vector<std::string>{};
  }
  bool movedFolderAccess(const std::string& id) override {
    auto m = s_->model.lock();
    if (!m) return false;
    const auto& access = m->movedFolderAccess();
    const auto found = access.find(id);
    // The order of the tests matters: the entry must exist before its pointer is read, and the
    // pointer must be set before it is asked for a writing URL. An access that cannot give one
    // counts as none.
    return found != access.end() && found->second && found->second->urlForWriting().has_value();
  }
  // Called before the photo leaves the filmstrip, so its original is still listed there.
  void removeDevelopedThumbnails(const std::string& id) override {
    auto m = s_->model.lock();
    if (!m) return;
    // The cache removes by original path and ID together, and the path comes from the filmstrip
    // item. With no item left for the ID, nothing is removed.
    for (const auto& item : m->selection().filmstripItems.value()) {
      if (item.id == id) ShootingDevelopedThumbnailCache::remove(item.path, id);
    }
  }

  // ---- the viewer ----
  std::optional<std::string> inspectionIdentity() override {
    auto v = s_->viewer.lock();
    return v ? v->inspectionIdentity() : std::nullopt;
  }
  void clearInspectionPreview(const std::string& reason) override {
    if (auto v = s_->viewer.lock()) v->clearInspectionPreview(reason);
  }
  void beginViewerSelection(const std::string& id, const std::string& path) override {
    if (auto v = s_->viewer.lock()) v->beginViewerSelection(id, path);
  }
  void dropPreviewCache(const std::string& id) override {
    if (auto v = s_->viewer.lock()) v->dropPreviewCache(id);
  }
  // Reading past the viewer's stamp memory drops the entry; a file gone leaves none behind.
  void forgetFileStamp(const std::string& path) override {
    if (auto v = s_->viewer.lock()) (void)v->currentOriginalStamp(path, true);
  }

  // ---- the thumbnails and the outside edit monitor ----
  void storeFilmstripBitmap(const std::string& id, const ShootingDisplayImage& image) override {
    if (auto t = s_->thumbnails.lock()) t->bitmapCache().set(id, image);
  }
  void reloadFilmstripThumbnail(const std::string& id, const std::string& path) override {
    if (auto t = s_->thumbnails.lock()) {
      // The old bitmap goes first, so the request that follows cannot find it in the cache. The
      // request carries the current thumbnail generation.
      t->bitmapCache().remove(id);
      t->requestThumbnail(id, path, true, t->thumbGeneration(), false);
    }
  }
  // Uses the strong pointer and not the state's weak one, because a reference cannot express
  // "gone". It is not checked for null, so the host must be built with live thumbnails.
  MissingOriginalGate& missingOriginals() override { return thumbnails_->missingOriginals(); }
  void watchExternalEdit(const std::string& id, const std::string& path) override {
    if (auto monitor = s_->externalEdits.lock()) monitor->watch(id, path);
  }

  // ---- the caller's stores; each reads as empty when the caller gave none ----
  bool isUserDeleted(const std::string& identity) override {
    return s_->flags && s_->flags->isUserDeleted(identity);
  }
  // Without flags the mark is not kept, and isUserDeleted goes on answering false for these
  // photos.
  void markUserDeleted(const std::set<std::string>& identities) override {
    if (s_->flags) s_->flags->markUserDeleted(identities);
  }
  std::optional<ShootingReviewRecord> reviewRecord(const std::string& identity) override {
    if (!s_->flags) return std::nullopt;
    return s_->flags->record(identity);
  }
  std::vector<ShootingTransferRecord> ledgerRecords() override {
    return s_->ledger ? s_->ledger->allRecords() : std::vector<ShootingTransferRecord>{};
  }
  // Looked up when used: the shared index is made by its first user, never by the assembly.
  std::vector<ShootingSessionRecord> sessionRecords() override { return s_->index().records(); }
  // Finds the index the same way as sessionRecords, so listing and removing work on one index,
  // whether given or shared.
  void removeSessionsFromIndex(const std::set<UUID>& sessionIDs) override { s_->index().remove(sessionIDs); }

 private:
  // Strong, and free of a cycle, because the state refers back to the removal component only
  // weakly.
  const AssemblyState s_;
  LiveShootingStore& store_;
  const std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails_;
};

}  // namespace

std::shared_ptr<ShootingWorkspaceRemoval> makeAssemblyRemoval(const AssemblyState& state,
                                                              LiveShootingStore& store,
                                                              std::shared_ptr<Defaults> defaults) {
  auto removal = ShootingWorkspaceRemoval::make(
      std::make_shared<RemovalHost>(state, store, state->thumbnails.lock(), std::move(defaults)));
  // The state keeps a weak pointer only. The returned pointer is what keeps the component and its
  // host alive, so the caller has to store it.
  state->removal = removal;
  return removal;
}

}  // namespace kelmora
