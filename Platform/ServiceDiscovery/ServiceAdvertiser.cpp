/*
 * Keeps one wanted service registered with the mDNS daemon across renames, daemon restarts and
 * republishing. Callers change `wanted` under the poll lock; it is registered at once if the
 * client is running, otherwise when the client next reports that it runs. The daemon's answer
 * comes later through the group callback, which marks the service established or tries another
 * name. Results travel to the caller's handler through the event sink.
 */
#include "Platform/ServiceDiscovery/ServiceAdvertiser.hpp"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include "Platform/ServiceDiscovery/AvahiSession.hpp"

namespace kelmora {

using discovery_detail::AvahiSession;
using Kind = ServiceDiscoveryError::Kind;

// The state shared by the public methods, which take the poll lock, and the Avahi callbacks, which
// already hold it. It lives on the heap at a fixed address because the callbacks keep a raw
// pointer to it.
struct ServiceAdvertiser::Impl {
  Impl(CallbackExecutor executor, EventHandler handler) : events(std::move(executor), std::move(handler)) {}
  ~Impl() {
    // Closed first, so events already queued on the executor are dropped as well as those the
    // stopping session might still post.
    events.close();
    session.reset();  // stops the poll thread before the fields below go away
  }

  // Poll lock held for all of these.
  void onClientState(AvahiClient* client, AvahiClientState state);
  static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  std::optional<ServiceDiscoveryError> registerUnlocked(AvahiClient* client);
  void takeAlternativeNameUnlocked();

  discovery_detail::EventSink<Event> events;
  // Belongs to the client and is freed with it. Null before the first registration and after a
  // client failure.
  AvahiEntryGroup* group = nullptr;
  std::optional<ServiceDescription> wanted;  // name is the one currently tried (after renames)
  // Tells `publish` whether to register now or leave it to the next AVAHI_CLIENT_S_RUNNING.
  bool clientRunning = false;
  // True only once the daemon has confirmed the group; a successful commit alone does not set it.
  bool established = false;
  std::unique_ptr<AvahiSession> session;  // last: destroyed first
};

void ServiceAdvertiser::Impl::onClientState(AvahiClient* client, AvahiClientState state) {
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      clientRunning = true;
      if (wanted) {
        // `wanted` is kept on failure, so the next time the daemon runs the service is tried
        // again. The client comes from the argument because the session may not have stored it
        // yet.
        if (auto error = registerUnlocked(client)) {
          events.post(Failed{*error});
        }
      }
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The daemon is (re)naming its host; our records return once it runs again.
      clientRunning = false;
      established = false;
      if (group != nullptr) {
        // Besides withdrawing the records, this empties the group; `registerUnlocked` leaves a
        // group that still has entries alone.
        avahi_entry_group_reset(group);
      }
      break;
    case AVAHI_CLIENT_FAILURE:
      // The session reports the daemon unavailable and frees this client with its group; a new
      // client registers `wanted` again once a daemon runs.
      clientRunning = false;
      established = false;
      group = nullptr;
      break;
    case AVAHI_CLIENT_CONNECTING:
      clientRunning = false;
      established = false;
      break;
  }
}

void ServiceAdvertiser::Impl::onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto* impl = static_cast<Impl*>(self);
  switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      impl->established = true;
      if (impl->wanted) {
        impl->events.post(Registered{impl->wanted->name});
      }
      break;
    case AVAHI_ENTRY_GROUP_COLLISION:
      impl->established = false;
      impl->takeAlternativeNameUnlocked();
      // The group still holds the entry with the lost name. Without the reset, `registerUnlocked`
      // would find it filled and return without registering the new name.
      avahi_entry_group_reset(group);
      if (auto error = impl->registerUnlocked(avahi_entry_group_get_client(group))) {
        impl->events.post(Failed{*error});
      }
      break;
    case AVAHI_ENTRY_GROUP_FAILURE:
      impl->established = false;
      impl->events.post(Failed{{Kind::registrationFailed, discovery_detail::avahiMessage(avahi_client_errno(
                                                              avahi_entry_group_get_client(group)))}});
      break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
      break;
  }
}

// Expects `wanted` to be set. The new name replaces the old one there, so later registrations and
// TXT updates use it: "Desk" becomes "Desk #2", and a further collision makes it "Desk #3".
void ServiceAdvertiser::Impl::takeAlternativeNameUnlocked() {
  char* alternative = avahi_alternative_service_name(wanted->name.c_str());
  Renamed renamed{wanted->name, alternative};
  avahi_free(alternative);
  wanted->name = renamed.newName;
  events.post(std::move(renamed));
}

// Fills the group with the wanted service and commits it. Returning nothing means the daemon
// accepted the request, not that the name is established; that, or a collision on the network,
// arrives in `onGroupState`.
std::optional<ServiceDiscoveryError> ServiceAdvertiser::Impl::registerUnlocked(AvahiClient* client) {
  if (group == nullptr) {
    group = avahi_entry_group_new(client, onGroupState, this);
    if (group == nullptr) {
      return ServiceDiscoveryError{Kind::registrationFailed,
                                   discovery_detail::avahiMessage(avahi_client_errno(client))};
    }
  }
  // The service is already in the group, and adding it again would collide with itself.
  if (!avahi_entry_group_is_empty(group)) {
    return std::nullopt;
  }
  // A name taken by another service of this daemon is refused at once; the collision callback only
  // covers names taken elsewhere on the network. Bounded, as each step appends or raises a number.
  for (int attempt = 0;; ++attempt) {
    AvahiStringList* txt = discovery_detail::avahiTxt(wanted->txt);
    const int result = avahi_entry_group_add_service_strlst(
        group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), wanted->name.c_str(),
        wanted->type.c_str(), nullptr, nullptr, wanted->port, txt);
    avahi_string_list_free(txt);
    // Attempts 0 to 99 may each take a new name and post `Renamed`; a collision on attempt 100
    // falls through and is returned as `registrationFailed`.
    if (result == AVAHI_ERR_COLLISION && attempt < 100) {
      takeAlternativeNameUnlocked();
      continue;
    }
    if (result < 0) {
      // Leaves the group empty, so that a later call does not take it for a finished registration.
      avahi_entry_group_reset(group);
      // These codes mean the description itself is unacceptable, which the caller can correct;
      // other codes are reported as a failed registration.
      const bool refused = result == AVAHI_ERR_INVALID_SERVICE_NAME ||
                           result == AVAHI_ERR_INVALID_SERVICE_TYPE || result == AVAHI_ERR_INVALID_RECORD ||
                           result == AVAHI_ERR_INVALID_PORT;
      return ServiceDiscoveryError{refused ? Kind::invalidArgument : Kind::registrationFailed,
                                   discovery_detail::avahiMessage(result)};
    }
    break;
  }
  const int committed = avahi_entry_group_commit(group);
  if (committed < 0) {
    avahi_entry_group_reset(group);
    return ServiceDiscoveryError{Kind::registrationFailed, discovery_detail::avahiMessage(committed)};
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<ServiceAdvertiser>, ServiceDiscoveryError> ServiceAdvertiser::make(
    CallbackExecutor executor, EventHandler handler) {
  auto impl = std::make_unique<Impl>(std::move(executor), std::move(handler));
  // Stays valid when the `unique_ptr` is moved into the advertiser. The callbacks can run before
  // `impl->session` is set, so they work with the client they are given.
  auto* raw = impl.get();
  auto session = AvahiSession::make(
      [raw](AvahiClient* client, AvahiClientState state) { raw->onClientState(client, state); },
      AvahiSession::Mode::waitForDaemon,
      [raw](const ServiceDiscoveryError& error) { raw->events.post(Unavailable{error}); });
  if (!session) {
    return std::unexpected(session.error());
  }
  impl->session = std::move(*session);
  return std::unique_ptr<ServiceAdvertiser>(new ServiceAdvertiser(std::move(impl)));
}

ServiceAdvertiser::ServiceAdvertiser(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServiceAdvertiser::~ServiceAdvertiser() = default;

std::expected<void, ServiceDiscoveryError> ServiceAdvertiser::publish(ServiceDescription service) {
  AvahiSession::Lock lock(*impl_->session);
  impl_->wanted = std::move(service);
  impl_->established = false;
  // Withdraws the earlier service and empties the group for the new one. The group object itself
  // is reused.
  if (impl_->group != nullptr) {
    avahi_entry_group_reset(impl_->group);
  }
  // Counts as success: `wanted` is stored, and `onClientState` registers it once a daemon runs. It
  // also keeps `client()` from being used while the session has none.
  if (!impl_->clientRunning) {
    return {};
  }
  if (auto error = impl_->registerUnlocked(impl_->session->client())) {
    // Forgotten, unlike after a failure in `onClientState`: the caller learns of the error here,
    // so a daemon restart must not bring the service back.
    impl_->wanted.reset();
    return std::unexpected(*error);
  }
  return {};
}

std::expected<void, ServiceDiscoveryError> ServiceAdvertiser::updateTxt(TxtRecord txt) {
  AvahiSession::Lock lock(*impl_->session);
  if (!impl_->wanted) {
    return std::unexpected(ServiceDiscoveryError{Kind::invalidArgument, "nothing is published"});
  }
  impl_->wanted->txt = std::move(txt);
  if (impl_->group == nullptr || avahi_entry_group_is_empty(impl_->group)) {
    return {};  // the registration still to come carries the new record
  }
  AvahiStringList* list = discovery_detail::avahiTxt(impl_->wanted->txt);
  // The daemon finds the entry by interface, protocol, name and type, so these must match the
  // registration. The name is the current one, after any renames.
  const int result = avahi_entry_group_update_service_txt_strlst(
      impl_->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), impl_->wanted->name.c_str(),
      impl_->wanted->type.c_str(), nullptr, list);
  avahi_string_list_free(list);
  if (result < 0) {
    return std::unexpected(ServiceDiscoveryError{
        result == AVAHI_ERR_INVALID_RECORD ? Kind::invalidArgument : Kind::registrationFailed,
        discovery_detail::avahiMessage(result)});
  }
  return {};
}

void ServiceAdvertiser::withdraw() {
  AvahiSession::Lock lock(*impl_->session);
  // Without this, the next AVAHI_CLIENT_S_RUNNING would register the service again.
  impl_->wanted.reset();
  impl_->established = false;
  if (impl_->group != nullptr) {
    avahi_entry_group_reset(impl_->group);
  }
}

std::optional<std::string> ServiceAdvertiser::registeredName() const {
  AvahiSession::Lock lock(*impl_->session);
  // While a name is still being tried there is no answer, even though `wanted` already holds it.
  if (!impl_->established || !impl_->wanted) {
    return std::nullopt;
  }
  return impl_->wanted->name;
}

}  // namespace kelmora
