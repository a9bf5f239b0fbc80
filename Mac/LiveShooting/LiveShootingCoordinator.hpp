#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/LiveShooting/LiveShootingLibraryWireContext.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/MessageType.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Transfer/LibraryShootTransferReport.hpp"
#include "Shared/Transfer/ShootingFileImportReport.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"

namespace kelmora {

class LiveShootingCoordinatorPeer;
class LiveShootingEncodedPhonePush;
class LiveShootingPhonePush;
class LiveShootingStore;

// The computer's end of the live-shooting protocol: turns the phones' joins and requests and the
// computer's own operations into changes of the shooting store, and tells the phones and the computer's
// interface what changed. It never touches a connection or a view: everything leaves through the
// pushes and the peer below, which the receiver attaches once before the first call. One not installed
// (or gone) skips only its own step. A received photo is not committed here but by the live commit
// (LiveShootingCommit), a part of its own over the same store that the receiver's live bridge holds.
//
// Threads: every operation runs on the main queue. No lock of its own; the pushes and the peer are set
// once (attach) and never replaced.
class LiveShootingCoordinator {
 public:
  // `store` is not owned and must outlive the coordinator.
  explicit LiveShootingCoordinator(LiveShootingStore& store);
  LiveShootingCoordinator(const LiveShootingCoordinator&) = delete;
  LiveShootingCoordinator& operator=(const LiveShootingCoordinator&) = delete;

  // Where everything the coordinator says leaves it; each held weakly and locked per message or call
  // (none or gone: that step is skipped).
  struct Pushes {
    // The pushes to the phones, one per message kind.
    std::weak_ptr<LiveShootingPhonePush> phones;
    // Bodies already encoded. When installed, a directory publication sends each shooting's kinds 31,
    // 34, 41, 42 and 33 through it instead of `phones`, from bodies encoded once per revision of the
    // shooting (and, for 31, per library context); the announcement and kind 44 still go through
    // `phones`.
    std::weak_ptr<LiveShootingEncodedPhonePush> encodedPhones;
    // The device connections, the library context and the change notices (gone: no device connected,
    // no library, nobody told).
    std::weak_ptr<LiveShootingCoordinatorPeer> peer;
  };
  // Installs the pushes and the peer, all at once and once for the coordinator's life, so none is
  // swapped while an operation runs: a second call is refused (false) and the first ones stay.
  bool attach(Pushes pushes);

  // "<UPPER-CASE shooting UUID>|<trimmed device ID>": the key of a phone's capture-attribute record.
  static std::string deviceKey(const UUID& sessionID, std::string_view deviceID);

  // --- Links and joins ---------------------------------------------------------------------------
  // A paired device's link became authorized: rejoins it to the active shooting when it already takes
  // part in it, then publishes the directory to that device alone.
  void noteAuthorizedPeer(const std::string& deviceID, const std::string& displayName);
  // Kind 32 from an authenticated session. A body that does not decode and a refused join are dropped
  // without an answer; an accepted join is broadcast with its new participant list.
  void handleJoin(const std::string& authenticatedDeviceID, const std::string& displayName,
                  std::span<const std::uint8_t> payload);
  // A link session of the device was dropped; marks it disconnected in the active shooting unless the
  // device still has another authorized session.
  void notePeerDisconnected(const std::string& deviceID);
  // The announcement of the active library and the state of each of its shootings (ended ones first,
  // older first), to one device or, without one, to all. Publishing to all also drops the capture-
  // attribute records of shootings the store no longer holds.
  void publishDirectory(const std::optional<std::string>& deviceID);

  // --- Requests from phones (never answered; their effect reaches the phones as pushed state) --------
  void handleActiveGroupRequest(const std::string& authenticatedDeviceID,
                                std::span<const std::uint8_t> payload);  // kind 39
  void handleCreateGroupRequest(const std::string& authenticatedDeviceID,
                                std::span<const std::uint8_t> payload);  // kind 40
  void handleAddAttributeValueRequest(const std::string& authenticatedDeviceID,
                                      std::span<const std::uint8_t> payload);  // kind 45
  void handleActiveAttributesRequest(const std::string& authenticatedDeviceID,
                                     std::span<const std::uint8_t> payload);  // kind 43
  // Broadcasts the shooting's attribute catalog (kind 42); nothing for a shooting the store lacks.
  void publishAttributeCatalog(const UUID& sessionID);

  // --- Operations of the computer's interface ----------------------------------------------------
  // A new ended shooting; not pushed (it is not live).
  std::optional<LiveShootingSession> createDormantSession(std::string_view name, Date date);
  // None when the store refuses (missing shooting, or an ended one asked to activate) or the shooting
  // is gone afterwards. An active shooting is pushed to all phones.
  std::optional<LiveShootingGroup> createGroup(const UUID& sessionID, std::string_view name, bool makeActive);
  // None when the store refuses (another shooting is live, the folder cannot be written).
  std::optional<LiveShootingSession> reactivateSession(const UUID& sessionID);
  // True when the computer's capture value changed; an active shooting is then pushed.
  bool setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                 const std::optional<UUID>& valueID);
  // Ends the live shooting, if any, and pushes it so that the phones see it ended.
  void endSession();
  // The committed original's file, when it exists.
  std::optional<std::filesystem::path> originalURL(const UUID& sessionID,
                                                   std::string_view committedName) const;
  // The phones' capture-attribute records of a shooting, by device ID (code-point order).
  std::vector<LiveShootingActiveAttributesPayload> activeAttributes(const UUID& sessionID) const;

  // Imports files into a shooting through the store (ShootingImports::startImageImport); when it
  // ends, the peer's liveShootingChanged runs first (unless the coordinator is gone by then), then
  // `completion`, both on the main queue. Progress and imported photos pass through on the store's import
  // queue.
  std::shared_ptr<ShootingImportCancellation> startImageImport(
      const UUID& sessionID, std::vector<std::filesystem::path> fileURLs, std::optional<UUID> groupID,
      std::function<void(const ShootingImportProgress&)> onProgress,
      std::function<void(const LiveShootingPhoto&)> onImported,
      std::function<void(const ShootingFileImportReport&)> completion);
  // Copies photos between shootings through the store (ShootingImports::startShootingTransfer); when
  // it ends, the peer's liveShootingChanged runs only if a photo was transferred (and the coordinator still
  // exists), then `completion`, on the main queue.
  std::shared_ptr<ShootingImportCancellation> startShootingTransfer(
      const UUID& from, const UUID& to, std::vector<std::string> photoIDs,
      std::function<void(const LibraryShootTransferProgress&)> onProgress,
      std::function<void(const LibraryShootTransferReport&)> completion);

  // Keep the records bounded: a deleted shooting's records go with it, and a library switch drops all.
  void forgetActiveAttributes(const UUID& sessionID);
  void forgetAllActiveAttributes();

 private:
  void push(const LiveShootingSession& session, const std::optional<std::string>& deviceID);
  void push(const LiveShootingSession& session, const LiveShootingLibraryWireContext& context,
            const std::optional<std::string>& deviceID);
  void announceActiveLibrary(const std::vector<UUID>& sessionIDs,
                             const LiveShootingLibraryWireContext& context,
                             const std::optional<std::string>& deviceID);
  LiveShootingLibraryWireContext currentLibraryContext() const;
  // Copies the library context into a shooting-form or announcement-form state message.
  static void applyLibraryContext(LiveShootingSessionStatePayload& state,
                                  const LiveShootingLibraryWireContext& context);
  // Reads the shooting back and pushes it to all phones; false when it is gone.
  bool pushStoredToAll(const UUID& sessionID);
  void notifyChanged() const;

  LiveShootingStore& store_;
  bool attached_ = false;
  std::weak_ptr<LiveShootingPhonePush> phones_;
  std::weak_ptr<LiveShootingEncodedPhonePush> encodedPhones_;
  std::weak_ptr<LiveShootingCoordinatorPeer> peer_;
  // Runs that outlive the coordinator hold this weakly and tell the peer nothing once it is gone. It goes
  // with the coordinator, which lives on the main queue, where those runs call back.
  std::shared_ptr<LiveShootingCoordinator*> alive_ = std::make_shared<LiveShootingCoordinator*>(this);
  // Main queue only.
  std::map<std::string, LiveShootingActiveAttributesPayload> deviceActiveAttributes_;
  // The directory's shootings without their photos, each at the store revision it was copied at, so a
  // publication after a commit copies the one shooting that changed and no other.
  // Its encoded bodies are made at the first publication through `sendEncoded` that needs them and
  // kept while the revision (and, for the state, the library context) stays: an unchanged shooting is
  // not encoded again. A body that did not encode is kept as none and not sent.
  struct EncodedBodies {
    LiveShootingLibraryWireContext context;  // the one `state` was made with
    std::optional<std::string> state, group, catalog, attributeCatalog, participants;
  };
  struct DirectoryEntry {
    std::uint64_t revision = 0;
    LiveShootingSession head;
    std::optional<EncodedBodies> encoded;
  };
  void pushEncoded(DirectoryEntry& entry, const LiveShootingLibraryWireContext& context,
                   const std::optional<std::string>& deviceID);
  std::map<UUID, DirectoryEntry> directory_;
  std::uint64_t directoryCopies_ = 0;
  std::uint64_t directoryEncodings_ = 0;

 public:
  // How many shootings publications copied from the store so far (for tests).
  std::uint64_t directoryCopies() const { return directoryCopies_; }
  // How many shootings' bodies publications encoded so far (for tests).
  std::uint64_t directoryEncodings() const { return directoryEncodings_; }
};

}  // namespace kelmora
