#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The computer's network interfaces as the receiver needs them: the addresses a phone may connect to
// (offered in the hello answer, cable links apart) and how a connection reached us (cable or Wi-Fi).
namespace kelmora::HostInterfaces {

// One entry of the interface address list.
struct InterfaceAddress {
  enum class Family { ipv4, ipv6, other };
  std::string interfaceName;
  bool up = false;
  bool loopback = false;
  Family family = Family::other;
  std::optional<std::string> numericHost;  // none when the entry has no address or it cannot be printed

  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

struct AddressLists {
  std::vector<std::string> all;
  std::vector<std::string> wired;  // addresses of cable links (Ethernet-type interfaces that are not Wi-Fi)

  friend bool operator==(const AddressLists&, const AddressLists&) = default;
};

// Where the kernel lists the network interfaces, one folder each; tests read a folder of their own.
inline constexpr std::string_view sysfsNetRoot = "/sys/class/net";

enum class LinkMedium { wifi, wired, unknown };

// How an interface reaches the network, from its folder under `root`: Wi-Fi when the folder has a
// "wireless" or "phy80211" entry; wired when its "type" is 1 (ARPHRD_ETHER) and it is not Wi-Fi, which
// covers cables, USB tethering, Thunderbolt networking, bridges and veth alike; unknown for loopback,
// tunnels, other link types, names that are not a single file name, and interfaces without a folder.
LinkMedium medium(const std::string& interfaceName, const std::filesystem::path& root = sysfsNetRoot);

// `medium` of every interface named in `entries`, each read once.
std::map<std::string, LinkMedium> media(const std::vector<InterfaceAddress>& entries,
                                        const std::filesystem::path& root = sysfsNetRoot);

// The address rule, pure: usable addresses of interfaces that are up and not loopback (no "::1", no
// "127.", IPv6 zones cut) go to `all`; those of interfaces whose medium in `media` is wired also go to
// `wired` (an interface missing from `media` counts as unknown). Each list is de-duplicated and ordered
// 169.254 first, then fe80:, then the rest, each group in plain text order.
AddressLists addressLists(const std::vector<InterfaceAddress>& entries,
                          const std::map<std::string, LinkMedium>& media);

// The addresses of `addresses` a user can type on a phone: IPv6 link-local ones (fe80::/10) are left
// out, since they reach nothing without the interface's zone, which a phone cannot know. Order kept.
std::vector<std::string> typeableAddresses(const std::vector<std::string>& addresses);

// The machine's interface addresses now (getifaddrs / getnameinfo); empty when they cannot be read.
std::vector<InterfaceAddress> currentAddresses();

// The interface that holds the numeric address `host` (an IPv4-mapped IPv6 address counts as its IPv4
// form); none when no interface has it.
std::optional<std::string> interfaceForAddress(const std::string& host);

}  // namespace kelmora::HostInterfaces
