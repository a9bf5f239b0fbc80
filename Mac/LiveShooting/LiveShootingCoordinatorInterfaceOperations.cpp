// The coordinator's operations that the computer's own interface starts on the live side: each changes
// the store, pushes the shooting to the phones where they must learn of it, and tells the interface. A
// refusal of the store sends and notifies nothing.

#include <algorithm>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

std::optional<LiveShootingSession> LiveShootingCoordinator::createDormantSession(std::string_view name,
                                                                                 Date date) {
  // Not live, so nothing is pushed: the phones see it in the next directory.
  LiveShootingSession created = store_.lifecycle().createDormant(name, date);
  // The store returns a session here, not an optional, so there is no refusal to check and the
  // notice always goes out.
  notifyChanged();
  return created;
}

std::optional<LiveShootingGroup> LiveShootingCoordinator::createGroup(const UUID& sessionID,
                                                                      std::string_view name,
                                                                      bool makeActive) {
  auto group = store_.lifecycle().createGroup(sessionID, name, makeActive);
  if (!group) return std::nullopt;
  // Read again after the change, because the push takes a whole shooting and must carry the new
  // group. If the shooting is gone by now, the caller gets none and no notice, even though the
  // store did make the group.
  auto session = store_.session(sessionID);
  if (!session) return std::nullopt;
  // A group added to an ended shooting skips the push but still reaches the interface through the
  // notice below.
  if (session->state == LiveShootingLifecycle::active) push(*session, std::nullopt);
  notifyChanged();
  return group;
}

std::optional<LiveShootingSession> LiveShootingCoordinator::reactivateSession(const UUID& sessionID) {
  auto session = store_.lifecycle().reactivate(sessionID);
  if (!session) return std::nullopt;
  // The store hands back the shooting it has just made live, so no second read and no state check
  // are needed before the push, unlike in createGroup.
  push(*session, std::nullopt);
  notifyChanged();
  return session;
}

bool LiveShootingCoordinator::setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                                        const std::optional<UUID>& valueID) {
  if (!store_.attributes().setActiveCaptureAttribute(sessionID, attributeID, valueID)) return false;
  // The store has already changed at this point, so only the push depends on the shooting being
  // found and live. For an ended one the phones hear nothing, while the notice and the true result
  // still follow.
  if (auto session = store_.session(sessionID); session && session->state == LiveShootingLifecycle::active) {
    push(*session, std::nullopt);
  }
  notifyChanged();
  return true;
}

void LiveShootingCoordinator::endSession() {
  // The ID has to be taken before the shooting ends, since afterwards it is no longer the active
  // one.
  auto active = store_.currentActive();
  if (!active) return;
  store_.lifecycle().end(active->sessionID);
  // Reads the shooting back instead of pushing `active`, a copy from before the end that would
  // still show it as live. The result is ignored, so the interface is told even when the shooting
  // is gone.
  pushStoredToAll(active->sessionID);
  notifyChanged();
}

std::optional<std::filesystem::path> LiveShootingCoordinator::originalURL(
    const UUID& sessionID, std::string_view committedName) const {
  return store_.places().originalURL(sessionID, committedName);
}

std::vector<LiveShootingActiveAttributesPayload> LiveShootingCoordinator::activeAttributes(
    const UUID& sessionID) const {
  std::vector<LiveShootingActiveAttributesPayload> records;
  // Scans the records of all shootings and compares the record's own shooting ID, not the text of
  // the key. The result holds copies, so it does not follow later requests from phones.
  for (const auto& [key, record] : deviceActiveAttributes_) {
    if (record.sessionID == sessionID) records.push_back(record);
  }
  // std::string compares bytes, which for UTF-8 is code-point order.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.sourceDeviceID < b.sourceDeviceID; });
  return records;
}

std::shared_ptr<ShootingImportCancellation> LiveShootingCoordinator::startImageImport(
    const UUID& sessionID, std::vector<std::filesystem::path> fileURLs, std::optional<UUID> groupID,
    std::function<void(const ShootingImportProgress&)> onProgress,
    std::function<void(const LiveShootingPhoto&)> onImported,
    std::function<void(const ShootingFileImportReport&)> completion) {
  // A local copy, because naming `alive_` inside the lambda would capture `this`, which may be
  // destroyed before the import ends.
  std::weak_ptr<LiveShootingCoordinator*> alive = alive_;
  return store_.imports().startImageImport(
      sessionID, std::move(fileURLs), groupID, std::move(onProgress), std::move(onImported),
      [alive, completion = std::move(completion)](const ShootingFileImportReport& report) {
        // The lock keeps only the pointer cell alive, not the coordinator. The call holds because
        // the coordinator lives on the main queue, where this runs, so it cannot go away in
        // between.
        if (auto self = alive.lock()) (*self)->notifyChanged();
        // Runs even when the coordinator is gone. Calling an empty std::function would throw,
        // hence the check.
        if (completion) completion(report);
      });
}

std::shared_ptr<ShootingImportCancellation> LiveShootingCoordinator::startShootingTransfer(
    const UUID& from, const UUID& to, std::vector<std::string> photoIDs,
    std::function<void(const LibraryShootTransferProgress&)> onProgress,
    std::function<void(const LibraryShootTransferReport&)> completion) {
  std::weak_ptr<LiveShootingCoordinator*> alive = alive_;
  return store_.imports().startShootingTransfer(
      from, to, std::move(photoIDs), std::move(onProgress),
      [alive, completion = std::move(completion)](const LibraryShootTransferReport& report) {
        // Nothing copied, nothing for the interface to refresh.
        if (!report.transferred.empty()) {
          if (auto self = alive.lock()) (*self)->notifyChanged();
        }
        // Outside the condition above, so the caller also hears of a run that copied nothing: with
        // 0 of 3 photos transferred only this runs, with 1 of 3 the notice comes first.
        if (completion) completion(report);
      });
}

}  // namespace kelmora
