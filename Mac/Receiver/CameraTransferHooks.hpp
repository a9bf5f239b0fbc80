#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

// What the receiver needs of the camera transfer service, which runs the save-to-folder sessions: the
// current session, the capability and sync answers, the commits of received photos, and the link's
// up/down notices. The camera transfer service implements it; until it exists the receiver runs with
// `makeInert()`, which only remembers the current session.
//
// Main queue, except `noteMainConnection` (any queue) and the hooks, which the service fires where it
// likes; the receiver hops to the main queue itself where it must.
class CameraTransferHooks {
 public:
  struct Callbacks {
    std::function<void()> onStatusChanged;
    std::function<void(const ShootingTransferRecord&)> onPhotoReceived;
    std::function<void(const ShootingTransportLease&)> onTransportLease;
    std::function<bool()> currentRelayConnected;
    // Each change notice of the service (what its views show changed); any thread.
    std::function<void()> onChanged;
  };

  virtual ~CameraTransferHooks() = default;

  virtual void setCallbacks(Callbacks callbacks) = 0;
  // The current save-to-folder session, if any.
  virtual std::optional<ShootingSessionWire> session() const = 0;
  // Makes `wire` the current session (or refreshes it when it is the current one).
  virtual void begin(const ShootingSessionWire& wire, bool presentWorkspace) = 0;
  virtual ShootingCapabilityPayload capability() const = 0;
  virtual ShootingSessionProgress currentProgress() const = 0;
  virtual ShootingSessionSyncPayload syncPayload(const UUID& sessionID) const = 0;
  // The device that runs or ran the session (from the current session or the session index); none for
  // a session nobody knows.
  virtual std::optional<std::string> sessionOwner(const UUID& sessionID) const = 0;
  // Ends the current session when it has this id and is starting or active.
  virtual void requestSessionEnd(const UUID& sessionID) = 0;
  virtual void logCatalogSnapshot(const std::string& reason) = 0;
  virtual void noteKelmoraCameraRollFile(const std::string& cameraRollFilename) = 0;
  // Records a photo of the current session that arrived over the link.
  virtual void recordDirectCommit(const std::string& fileName, std::int64_t size,
                                  const std::string& savedPath,
                                  const std::optional<std::string>& captureID) = 0;
  // Whether at least one authorized phone is connected. Any queue.
  virtual void noteMainConnection(bool connected, const std::string& reason) = 0;
  virtual bool sourceRelayConnected() const = 0;

  // Keeps the current session and the connection flag; commits are counted, nothing else happens.
  static std::shared_ptr<CameraTransferHooks> makeInert();
};

}  // namespace kelmora
