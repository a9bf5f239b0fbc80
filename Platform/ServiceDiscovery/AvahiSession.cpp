#include "Platform/ServiceDiscovery/AvahiSession.hpp"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace kelmora::discovery_detail {

std::expected<std::unique_ptr<AvahiSession>, ServiceDiscoveryError> AvahiSession::make(
    StateCallback callback) {
  std::unique_ptr<AvahiSession> session(new AvahiSession);
  session->callback_ = std::move(callback);
  session->poll_ = avahi_threaded_poll_new();
  if (session->poll_ == nullptr) {
    return std::unexpected(
        ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, "no poll thread"});
  }
  int error = 0;
  // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon is on the bus, and the client
  // reports failure when the daemon leaves later.
  session->client_ = avahi_client_new(avahi_threaded_poll_get(session->poll_), AvahiClientFlags(0),
                                      onClientState, session.get(), &error);
  if (session->client_ == nullptr) {
    return std::unexpected(
        ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, avahiMessage(error)});
  }
  if (avahi_threaded_poll_start(session->poll_) < 0) {
    return std::unexpected(
        ServiceDiscoveryError{ServiceDiscoveryError::Kind::daemonUnavailable, "no poll thread"});
  }
  return session;
}

AvahiSession::~AvahiSession() {
  if (poll_ != nullptr) {
    avahi_threaded_poll_stop(poll_);
  }
  if (client_ != nullptr) {
    avahi_client_free(client_);  // frees the groups, browsers and resolvers made from it
  }
  if (poll_ != nullptr) {
    avahi_threaded_poll_free(poll_);
  }
}

void AvahiSession::onClientState(AvahiClient* client, AvahiClientState state, void* self) {
  auto* session = static_cast<AvahiSession*>(self);
  if (session->callback_) {
    session->callback_(client, state);
  }
}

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
