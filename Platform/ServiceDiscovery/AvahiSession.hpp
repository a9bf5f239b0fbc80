#pragma once

// Internal to Platform/ServiceDiscovery: one Avahi client on a threaded poll, and the plumbing that
// carries events to the caller's executor.

#include <avahi-client/client.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>

#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/ServiceDiscovery/ServiceDiscoveryError.hpp"
#include "Platform/ServiceDiscovery/TxtRecord.hpp"

namespace kelmora::discovery_detail {

class AvahiSession {
 public:
  // Called on the poll thread with the poll lock held (and from `make` itself, before it returns, on
  // the calling thread), with the client the state belongs to. After AVAHI_CLIENT_FAILURE every object
  // made from that client is invalid: forget it, the client that goes with it is freed.
  using StateCallback = std::function<void(AvahiClient*, AvahiClientState)>;
  // Called like StateCallback, once each time the daemon stops being reachable: no system bus, no
  // daemon on it yet, or the daemon left. The next AVAHI_CLIENT_S_RUNNING means it is back.
  using UnavailableCallback = std::function<void(const ServiceDiscoveryError&)>;

  // failAtOnce: `make` fails with `daemonUnavailable` when no daemon answers, and a daemon that leaves
  // later ends the client for good (AVAHI_CLIENT_FAILURE).
  // waitForDaemon: `make` fails only without a poll thread. The client waits for the daemon
  // (AVAHI_CLIENT_NO_FAIL); a client whose daemon left is replaced by a new one that waits again;
  // without a system bus a new client is tried every `busRetryInterval`.
  enum class Mode { failAtOnce, waitForDaemon };
  static constexpr std::chrono::milliseconds busRetryInterval{5000};
  static constexpr std::chrono::milliseconds reconnectDelay{250};

  static std::expected<std::unique_ptr<AvahiSession>, ServiceDiscoveryError> make(
      StateCallback callback, Mode mode = Mode::failAtOnce, UnavailableCallback unavailable = {});

  // Stops the poll thread first, so no callback runs during or after destruction. Never destroy it
  // from inside one of its callbacks.
  ~AvahiSession();

  // The current client; nullptr while waitForDaemon has none (no system bus). Poll lock held.
  AvahiClient* client() const { return client_; }

  // Holds the poll lock; required for every Avahi call made outside the poll thread's callbacks.
  class Lock {
   public:
    explicit Lock(const AvahiSession& session);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    AvahiThreadedPoll* poll_;
  };

 private:
  AvahiSession() = default;
  static void onClientState(AvahiClient* client, AvahiClientState state, void* self);
  static void onReconnect(AvahiTimeout* timeout, void* self);
  // Poll lock held, or before the poll thread runs.
  void connectWaitingUnlocked();
  void scheduleReconnectUnlocked(std::chrono::milliseconds delay);
  void reportUnavailableUnlocked(ServiceDiscoveryError error);

  StateCallback callback_;
  UnavailableCallback unavailable_;
  Mode mode_ = Mode::failAtOnce;
  bool reportedUnavailable_ = false;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiTimeout* reconnect_ = nullptr;
};

// Hands events to the caller's executor and drops the ones still queued once `close` was called.
template <typename Event>
class EventSink {
 public:
  EventSink(CallbackExecutor executor, std::function<void(const Event&)> handler)
      : executor_(std::move(executor)),
        handler_(std::move(handler)),
        open_(std::make_shared<std::atomic<bool>>(true)) {}
  ~EventSink() { close(); }

  void post(Event event) const {
    if (!executor_) {
      return;
    }
    executor_([open = open_, handler = handler_, event = std::move(event)] {
      if (open->load() && handler) {
        handler(event);
      }
    });
  }
  void close() { open_->store(false); }

 private:
  CallbackExecutor executor_;
  std::function<void(const Event&)> handler_;
  std::shared_ptr<std::atomic<bool>> open_;
};

// A new Avahi string list for `txt`, or nullptr for an empty record; the caller frees it.
AvahiStringList* avahiTxt(const TxtRecord& txt);
TxtRecord txtFromAvahi(AvahiStringList* list);

// The daemon's message for an Avahi error code.
std::string avahiMessage(int error);

}  // namespace kelmora::discovery_detail
