/*
 * Watches the network for instances of one service type through an Avahi client and passes on what
 * it finds as events. The session reports client states to onClientState, which opens a browser
 * once the client runs; onBrowse then opens a resolver for a new instance, and onResolve posts the
 * resolved data. The Avahi callbacks reach their shared state, Impl, through the user data
 * pointer. Results leave through the event sink, which is closed before the session ends at
 * teardown.
 */
#include "Platform/ServiceDiscovery/ServiceBrowser.hpp"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>

#include <map>
#include <tuple>

#include "Platform/ServiceDiscovery/AvahiSession.hpp"

namespace kelmora {

using discovery_detail::AvahiSession;
using Kind = ServiceDiscoveryError::Kind;

// Must stay at one address for its whole life, because the session's callback and Avahi's user
// data both hold a raw pointer to it.
struct ServiceBrowser::Impl {
  Impl(std::string type_, CallbackExecutor executor, EventHandler handler)
      : type(std::move(type_)), events(std::move(executor), std::move(handler)) {}
  // A callback may still be running on the poll thread when this begins. Resetting the session
  // here, before member destruction starts, keeps the sink and the map alive until that thread has
  // stopped.
  ~Impl() {
    events.close();
    session.reset();  // stops the poll thread; freeing the client frees browser and resolvers
  }

  // Poll lock held for all of these.
  void onClientState(AvahiClient* client, AvahiClientState state);
  static void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags flags, void* self);
  static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                        const char* hostName, const AvahiAddress* address, uint16_t port,
                        AvahiStringList* txt, AvahiLookupResultFlags flags, void* self);

  const std::string type;
  discovery_detail::EventSink<Event> events;
  // Null until browsing has started, which is how onClientState tells whether a browser exists.
  // The client owns it.
  AvahiServiceBrowser* browser = nullptr;
  // One running resolver per instance, interface and family: it stays open so that a replaced TXT
  // record is reported again, and is freed when the instance goes away.
  using InstanceKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;
  std::map<InstanceKey, AvahiServiceResolver*> resolvers;
  std::unique_ptr<AvahiSession> session;  // last: destroyed first
};

void ServiceBrowser::Impl::onClientState(AvahiClient* client, AvahiClientState state) {
  // Avahi can report the running state while the client is still being created, before make has
  // stored the session, so this works with the client passed in and not with the session member.
  // The state can also come back later, for example after a host name collision; the null check
  // then keeps a second browser from being opened.
  if (state == AVAHI_CLIENT_S_RUNNING && browser == nullptr) {
    browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                        AvahiLookupFlags(0), onBrowse, this);
    if (browser == nullptr) {
      events.post(Failed{{Kind::browseFailed, discovery_detail::avahiMessage(avahi_client_errno(client))}});
    }
  } else if (state == AVAHI_CLIENT_FAILURE) {
    events.post(Failed{{Kind::disconnected, discovery_detail::avahiMessage(avahi_client_errno(client))}});
  }
}

void ServiceBrowser::Impl::onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                                    AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                                    const char* type, const char* domain, AvahiLookupResultFlags,
                                    void* self) {
  auto* impl = static_cast<Impl*>(self);
  switch (event) {
    case AVAHI_BROWSER_NEW: {
      // Interface and protocol are part of the key because the browser covers all of them:
      // "studio" seen over IPv4 and IPv6 on interface 2 gives two keys and two resolvers.
      const Impl::InstanceKey key{interface, protocol, name, domain};
      if (impl->resolvers.count(key) != 0) {
        break;
      }
      AvahiClient* client = avahi_service_browser_get_client(browser);
      // If no resolver can be created, no entry is stored, so a later NEW event for the same key
      // tries again.
      if (auto* resolver =
              avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                         AvahiLookupFlags(0), onResolve, impl)) {
        impl->resolvers.emplace(key, resolver);
      }
      break;
    }
    case AVAHI_BROWSER_REMOVE: {
      // Freeing the resolver ends its callbacks, and erasing the entry lets the instance be
      // resolved afresh if it returns. Removed is posted even without an entry, so it can name an
      // instance that was never reported as resolved.
      const auto found = impl->resolvers.find(Impl::InstanceKey{interface, protocol, name, domain});
      if (found != impl->resolvers.end()) {
        avahi_service_resolver_free(found->second);
        impl->resolvers.erase(found);
      }
      impl->events.post(Removed{name, type, domain, interface});
      break;
    }
    case AVAHI_BROWSER_FAILURE:
      impl->events.post(Failed{{Kind::browseFailed, discovery_detail::avahiMessage(avahi_client_errno(
                                                        avahi_service_browser_get_client(browser)))}});
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      break;
  }
}

void ServiceBrowser::Impl::onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                                     AvahiResolverEvent event, const char* name, const char* type,
                                     const char* domain, const char* hostName, const AvahiAddress* address,
                                     uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags flags,
                                     void* self) {
  auto* impl = static_cast<Impl*>(self);
  if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
    char numeric[AVAHI_ADDRESS_STR_MAX];
    avahi_address_snprint(numeric, sizeof numeric, address);
    // The strings, address and TXT list belong to Avahi and are valid only during this callback,
    // while the event may be handled later; hence the copies.
    ResolvedService service;
    service.name = name;
    service.type = type;
    service.domain = domain;
    service.hostName = hostName != nullptr ? hostName : "";
    service.address = numeric;
    service.port = port;
    service.txt = discovery_detail::txtFromAvahi(txt);
    service.interfaceIndex = interface;
    service.isLocal = (flags & AVAHI_LOOKUP_RESULT_LOCAL) != 0;
    impl->events.post(Resolved{std::move(service)});
  }
  // A failed resolve (the service left meanwhile, or timed out) is not reported: nothing was found.
  // The resolver stays registered until the browser reports the instance removed.
  (void)resolver;
}

std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError> ServiceBrowser::make(
    std::string type, CallbackExecutor executor, EventHandler handler) {
  auto impl = std::make_unique<Impl>(std::move(type), std::move(executor), std::move(handler));
  // The raw pointer stays valid when impl is moved into the browser below, since moving a
  // unique_ptr does not move the object. Impl owns the session, so the callback does not outlive
  // it.
  auto session = AvahiSession::make(
      [raw = impl.get()](AvahiClient* client, AvahiClientState state) { raw->onClientState(client, state); });
  if (!session) {
    return std::unexpected(session.error());
  }
  impl->session = std::move(*session);
  return std::unique_ptr<ServiceBrowser>(new ServiceBrowser(std::move(impl)));
}

ServiceBrowser::ServiceBrowser(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServiceBrowser::~ServiceBrowser() = default;

}  // namespace kelmora
