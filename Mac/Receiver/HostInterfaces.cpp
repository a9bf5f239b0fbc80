/*
 * Reads the machine's interface addresses and works out which ones a phone may use and what link
 * each interface is. currentAddresses takes a snapshot, media classifies the interfaces in it, and
 * addressLists combines the two without touching the system. interfaceForAddress goes the other
 * way, from an address to the interface holding it, whose name medium accepts. Nothing is cached
 * between calls, so a later call sees changed interfaces.
 */
#include "Mac/Receiver/HostInterfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace kelmora::HostInterfaces {
namespace {

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Link-local addresses first: a phone on a cable link reaches us only through them.
std::vector<std::string> ordered(const std::vector<std::string>& addresses) {
  std::vector<std::string> ipv4LinkLocal;
  std::vector<std::string> ipv6LinkLocal;
  std::vector<std::string> rest;
  std::set<std::string> seen;
  for (const auto& address : addresses) {
    if (!seen.insert(address).second) continue;
    if (startsWith(address, "169.254.")) {
      ipv4LinkLocal.push_back(address);
    } else if (startsWith(address, "fe80:")) {
      ipv6LinkLocal.push_back(address);
    } else {
      rest.push_back(address);
    }
  }
  for (auto* group : {&ipv4LinkLocal, &ipv6LinkLocal, &rest}) {
    std::sort(group->begin(), group->end());
  }
  std::vector<std::string> result = std::move(ipv4LinkLocal);
  result.insert(result.end(), ipv6LinkLocal.begin(), ipv6LinkLocal.end());
  result.insert(result.end(), rest.begin(), rest.end());
  return result;
}

std::optional<std::string> numericHost(const sockaddr* address) {
  const socklen_t length =
      address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : static_cast<socklen_t>(sizeof(sockaddr_in));
  char buffer[1025];
  // NI_NUMERICHOST keeps this to formatting, with no name lookup. An IPv6 link-local address can
  // come back with its zone, as in "fe80::1%eth0", which is why callers cut at '%'.
  if (getnameinfo(address, length, buffer, sizeof(buffer), nullptr, 0, NI_NUMERICHOST) != 0) {
    return std::nullopt;
  }
  return std::string(buffer);
}

std::string readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string text;
  // getline drops the newline, so a file holding 1 and a line end reads as "1"; a file that cannot
  // be opened reads as empty.
  std::getline(in, text);
  return text;
}

bool hasEntry(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace

AddressLists addressLists(const std::vector<InterfaceAddress>& entries,
                          const std::map<std::string, LinkMedium>& media) {
  std::vector<std::string> all;
  std::vector<std::string> wired;
  for (const auto& entry : entries) {
    if (!entry.up || entry.loopback || !entry.numericHost) continue;
    std::string text = *entry.numericHost;
    if (entry.family == InterfaceAddress::Family::ipv6) {
      // Cut before the de-duplication in ordered: "fe80::1%eth0" and "fe80::1%eth1" both become
      // "fe80::1" and are listed once.
      if (const auto zone = text.find('%'); zone != std::string::npos) text.erase(zone);
      if (text == "::1") continue;
    } else if (entry.family == InterfaceAddress::Family::ipv4) {
      if (startsWith(text, "127.")) continue;
    } else {
      continue;
    }
    all.push_back(text);
    const auto found = media.find(entry.interfaceName);
    if (found != media.end() && found->second == LinkMedium::wired) wired.push_back(text);
  }
  return {ordered(all), ordered(wired)};
}

std::vector<std::string> typeableAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> typeable;
  for (const auto& address : addresses) {
    in6_addr v6{};
    const std::string host = address.substr(0, address.find('%'));
    // fe80::/10 fixes the first ten bits, so the second byte may run from 0x80 to 0xbf: fe9a::1 is
    // dropped (0x9a & 0xc0 is 0x80), fec0::1 is kept. IPv4 text fails inet_pton and is kept.
    const bool linkLocal = inet_pton(AF_INET6, host.c_str(), &v6) == 1 && v6.s6_addr[0] == 0xfe &&
                           (v6.s6_addr[1] & 0xc0) == 0x80;
    if (!linkLocal) typeable.push_back(address);
  }
  return typeable;
}

std::vector<InterfaceAddress> currentAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> entries;
  for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    InterfaceAddress entry;
    entry.interfaceName = item->ifa_name != nullptr ? item->ifa_name : "";
    entry.up = (item->ifa_flags & IFF_UP) != 0;
    entry.loopback = (item->ifa_flags & IFF_LOOPBACK) != 0;
    // An interface can be listed without an address; its entry stays, with family other and no
    // host.
    if (item->ifa_addr != nullptr) {
      const int family = item->ifa_addr->sa_family;
      entry.family = family == AF_INET    ? InterfaceAddress::Family::ipv4
                     : family == AF_INET6 ? InterfaceAddress::Family::ipv6
                                          : InterfaceAddress::Family::other;
      if (entry.family != InterfaceAddress::Family::other) entry.numericHost = numericHost(item->ifa_addr);
    }
    entries.push_back(std::move(entry));
  }
  freeifaddrs(list);
  return entries;
}

std::optional<std::string> interfaceForAddress(const std::string& host) {
  std::string wanted = host;
  if (startsWith(lowercased(wanted), "::ffff:") && wanted.find('.') != std::string::npos) wanted.erase(0, 7);
  if (const auto zone = wanted.find('%'); zone != std::string::npos) wanted.erase(zone);
  for (const auto& entry : currentAddresses()) {
    if (!entry.numericHost) continue;
    std::string text = *entry.numericHost;
    if (const auto zone = text.find('%'); zone != std::string::npos) text.erase(zone);
    if (text == wanted) return entry.interfaceName;
  }
  return std::nullopt;
}

LinkMedium medium(const std::string& interfaceName, const std::filesystem::path& root) {
  // The name becomes one path component: a slash or ".." could lead to a folder outside root, and
  // an empty name or "." would read root itself.
  if (interfaceName.empty() || interfaceName.find('/') != std::string::npos || interfaceName == "." ||
      interfaceName == "..") {
    return LinkMedium::unknown;
  }
  const std::filesystem::path folder = root / interfaceName;
  // Wi-Fi interfaces are of the Ethernet type too; "phy80211" is a link, so its target need not exist.
  if (hasEntry(folder / "wireless") || hasEntry(folder / "phy80211")) return LinkMedium::wifi;
  return readSmallFile(folder / "type") == "1" ? LinkMedium::wired : LinkMedium::unknown;
}

std::map<std::string, LinkMedium> media(const std::vector<InterfaceAddress>& entries,
                                        const std::filesystem::path& root) {
  std::map<std::string, LinkMedium> result;
  for (const auto& entry : entries) {
    // An interface with both IPv4 and IPv6 addresses appears more than once. Checking first avoids
    // reading its folder again, since the arguments of emplace are evaluated even when the key
    // exists.
    if (!result.contains(entry.interfaceName))
      result.emplace(entry.interfaceName, medium(entry.interfaceName, root));
  }
  return result;
}

}  // namespace kelmora::HostInterfaces
