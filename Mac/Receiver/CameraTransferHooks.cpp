#include "Mac/Receiver/CameraTransferHooks.hpp"

#include <atomic>

#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {
namespace {

class InertCameraTransfer final : public CameraTransferHooks {
 public:
  // The callbacks are not covered by lock_; setting and firing them relies on the interface's main
  // queue rule.
  void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }

  std::optional<ShootingSessionWire> session() const override {
    MutexLock guard(lock_);
    return session_;
  }

  void begin(const ShootingSessionWire& wire, bool) override {
    {
      MutexLock guard(lock_);
      // Replaces whatever session was held, in any state.
      session_ = wire;
    }
    if (callbacks_.onStatusChanged) callbacks_.onStatusChanged();
  }

  ShootingCapabilityPayload capability() const override {
    ShootingCapabilityPayload capability;
    MutexLock guard(lock_);
    if (session_) capability.sessionID = session_->sessionID;
    capability.selectedTransport = ShootingTransport::photoKitBackgroundUpload;
    return capability;
  }

  ShootingSessionProgress currentProgress() const override { return ShootingSessionProgress::zero(); }

  // The session is included only if the identifier matches, but the capability describes the
  // current one: with A current, asking for B gives no session and a capability that names A.
  ShootingSessionSyncPayload syncPayload(const UUID& sessionID) const override {
    ShootingSessionSyncPayload payload;
    {
      MutexLock guard(lock_);
      if (session_ && session_->sessionID == sessionID) payload.session = session_;
    }
    // Called outside the block above because capability() takes the same lock itself.
    payload.capability = capability();
    return payload;
  }

  std::optional<std::string> sessionOwner(const UUID& sessionID) const override {
    MutexLock guard(lock_);
    if (session_ && session_->sessionID == sessionID) return session_->sourceDeviceID;
    return std::nullopt;
  }

  // Moves the session to `ending` and leaves it there, still answering queries, until begin()
  // replaces it. A repeated request finds `ending`, returns early and sends no second notice.
  void requestSessionEnd(const UUID& sessionID) override {
    {
      MutexLock guard(lock_);
      if (!session_ || session_->sessionID != sessionID) return;
      if (session_->state != ShootingSessionState::starting &&
          session_->state != ShootingSessionState::active) {
        return;
      }
      session_->state = ShootingSessionState::ending;
    }
    if (callbacks_.onStatusChanged) callbacks_.onStatusChanged();
  }

  void logCatalogSnapshot(const std::string&) override {}
  void noteKelmoraCameraRollFile(const std::string&) override {}
  void recordDirectCommit(const std::string&, std::int64_t, const std::string&,
                          const std::optional<std::string>&) override {}

  void noteMainConnection(bool connected, const std::string&) override { connected_ = connected; }
  bool sourceRelayConnected() const override { return connected_; }

 private:
  Callbacks callbacks_;
  mutable Mutex lock_;
  std::optional<ShootingSessionWire> session_ GUARDED_BY(lock_);
  // Atomic because the connection notice may come on any queue; it is independent of the session,
  // so it needs no lock.
  std::atomic<bool> connected_ = false;
};

}  // namespace

std::shared_ptr<CameraTransferHooks> CameraTransferHooks::makeInert() {
  return std::make_shared<InertCameraTransfer>();
}

}  // namespace kelmora
