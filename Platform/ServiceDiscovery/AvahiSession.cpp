/*
 * Keeps an Avahi client running on its own poll thread and passes its state changes to the owner's
 * callbacks. In the waiting mode a failed client is not the end: the failure arms a timer, and the
 * timer frees the old client and connects a new one. Client, timer and the reported flag are
 * touched under the poll lock or while no poll thread runs. The helpers at the end convert TXT
 * records and error codes between Avahi's types and ours.
 */
#include "Platform/ServiceDiscovery/AvahiSession.hpp"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/timeval.h>

namespace kelmora::discovery_detail {

std::expected<std::unique_ptr<AvahiSession>, ServiceDiscoveryError> AvahiSession::make(
    StateCallback callback, Mode mode, UnavailableCallback unavailable) {
  // From here an early return destroys a half-built session, so the destructor checks each pointer
  // before freeing it.
  std::unique_ptr<AvahiSession> session(new AvahiSession);
  session->callback_ = std::move(callback);
  session->unavailable_ = std::move(unavailable);
  session->mode_ = mode;
  session->poll_ = avahi_threaded_poll_new();
  if (session->poll_ == nullptr) {
    return std::unexpected(
        ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, "no poll thread"});
  }
  if (mode == Mode::waitForDaemon) {
    session->connectWaitingUnlocked();
  } else {
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon is on the bus, and the client
    // reports failure when the daemon leaves later.
    session->client_ = avahi_client_new(avahi_threaded_poll_get(session->poll_), AvahiClientFlags(0),
                                        onClientState, session.get(), &error);
    if (session->client_ == nullptr) {
      return std::unexpected(
          ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, avahiMessage(error)});
    }
  }
  // Started last: until now no other thread could touch the session, so the setup above needs no
  // lock.
  if (avahi_threaded_poll_start(session->poll_) < 0) {
    return std::unexpected(
        ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, "no poll thread"});
  }
  return session;
}

AvahiSession::~AvahiSession() {
  if (poll_ != nullptr) {
    // Stopping waits for the poll thread to end, so the rest is freed without the lock. The timer
    // and the client are registered with the poll object, which therefore goes last.
    avahi_threaded_poll_stop(poll_);
  }
  if (reconnect_ != nullptr) {
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    api->timeout_free(reconnect_);
  }
  if (client_ != nullptr) {
    avahi_client_free(client_);  // frees the groups, browsers and resolvers made from it
  }
  if (poll_ != nullptr) {
    avahi_threaded_poll_free(poll_);
  }
}

void AvahiSession::connectWaitingUnlocked() {
  int error = 0;
  client_ =
      avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, onClientState, this, &error);
  if (client_ == nullptr) {
    // AVAHI_CLIENT_NO_FAIL waits for the daemon, not for the bus it would arrive on.
    reportUnavailableUnlocked({ServiceDiscoveryError::Kind::daemonUnavailable, avahiMessage(error)});
    scheduleReconnectUnlocked(busRetryInterval);
  }
}

void AvahiSession::scheduleReconnectUnlocked(std::chrono::milliseconds delay) {
  const AvahiPoll* api = avahi_threaded_poll_get(poll_);
  timeval when{};
  avahi_elapse_time(&when, static_cast<unsigned>(delay.count()), 0);
  // One timer serves every retry: it is created the first time and armed again afterwards.
  if (reconnect_ == nullptr) {
    reconnect_ = api->timeout_new(api, &when, onReconnect, this);
  } else {
    api->timeout_update(reconnect_, &when);
  }
}

void AvahiSession::onReconnect(AvahiTimeout* timeout, void* self) {
  auto* session = static_cast<AvahiSession*>(self);
  // Disarmed until scheduled again; freeing the failed client here, outside its own callback, is safe.
  avahi_threaded_poll_get(session->poll_)->timeout_update(timeout, nullptr);
  // Set when a client failed after it was made, null when the previous attempt found no bus.
  if (session->client_ != nullptr) {
    avahi_client_free(session->client_);
    session->client_ = nullptr;
  }
  session->connectWaitingUnlocked();
}

void AvahiSession::reportUnavailableUnlocked(ServiceDiscoveryError error) {
  // Retries without a bus come back here every 5000 ms, but only the first one is reported. The
  // flag is cleared when a daemon runs again.
  if (reportedUnavailable_) return;
  reportedUnavailable_ = true;
  if (unavailable_) unavailable_(error);
}

void AvahiSession::onClientState(AvahiClient* client, AvahiClientState state, void* self) {
  auto* session = static_cast<AvahiSession*>(self);
  if (session->mode_ == Mode::waitForDaemon) {
    if (state == AVAHI_CLIENT_S_RUNNING) session->reportedUnavailable_ = false;
    if (state == AVAHI_CLIENT_CONNECTING) {
      session->reportUnavailableUnlocked(
          {ServiceDiscoveryError::Kind::daemonUnavailable, "waiting for the mDNS daemon"});
    }
  }
  // Runs before the reconnect is scheduled, so the owner has let go of its objects by the time the
  // timer frees the client. It gets `client` as an argument because this can run inside
  // `avahi_client_new`, before `client_` is assigned.
  if (session->callback_) {
    session->callback_(client, state);
  }
  if (session->mode_ == Mode::waitForDaemon && state == AVAHI_CLIENT_FAILURE) {
    session->reportUnavailableUnlocked(
        {ServiceDiscoveryError::Kind::disconnected, avahiMessage(avahi_client_errno(client))});
    // The client cannot be freed inside its own callback, so the timer does it 250 ms later.
    session->scheduleReconnectUnlocked(reconnectDelay);
  }
}

// Not for use inside the session's callbacks: they run with the lock already held, and Avahi
// forbids locking from the poll thread.
AvahiSession::Lock::Lock(const AvahiSession& session) : poll_(session.poll_) {
  avahi_threaded_poll_lock(poll_);
}

AvahiSession::Lock::~Lock() {
  avahi_threaded_poll_unlock(poll_);
}

AvahiStringList* avahiTxt(const TxtRecord& txt) {
  AvahiStringList* list = nullptr;
  for (const auto& [key, value] : txt) {
    list = avahi_string_list_add_pair(list, key.c_str(), value.c_str());
  }
  return list;
}

TxtRecord txtFromAvahi(AvahiStringList* list) {
  TxtRecord txt;
  for (AvahiStringList* item = list; item != nullptr; item = avahi_string_list_get_next(item)) {
    char* key = nullptr;
    char* value = nullptr;
    // An entry without "=" has a null value and is stored with an empty one, so "flag" and "flag="
    // read the same afterwards.
    if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0) {
      txt.emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
      avahi_free(key);
      avahi_free(value);
    }
  }
  return txt;
}

std::string avahiMessage(int error) {
  return avahi_strerror(error);
}

}  // namespace kelmora::discovery_detail
