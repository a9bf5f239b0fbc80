#pragma once

namespace kelmora::testing {

// The avahi-daemon that tests/Platform/ServiceDiscovery/netns-avahi.sh runs inside the network
// namespace it made for the test (never the machine's own daemon).

// The test runs inside that namespace (the script sets KELMORA_AVAHI_NETNS=1).
bool insideAvahiNamespace();

// Stops the namespace's daemon and returns once it is gone (false when it would not go within ten
// seconds). Only inside the namespace.
bool stopNamespaceAvahi();

// Starts the daemon again with the script's configuration (KELMORA_AVAHI_CONF); returns once it runs.
bool startNamespaceAvahi();

}  // namespace kelmora::testing
