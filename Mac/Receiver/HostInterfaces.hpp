#pragma once

#include <optional>
#include <set>
#include <string>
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
  std::vector<std::string> wired;  // cable-link addresses, else Ethernet link-local ones

  friend bool operator==(const AddressLists&, const AddressLists&) = default;
};

// The address rule, pure: usable addresses of interfaces that are up and not loopback (no "::1", no
// "127.", IPv6 zones cut), wireless ones (`wirelessInterfaces`, "awdl*", "llw*") kept out of `wired`;
// cable entries are interfaces whose name holds "bridge", "thunderbolt", "usb" or "ethernet"; without
// any, `wired` takes the 169.254 addresses of "en*" interfaces. Each list is de-duplicated and ordered
// 169.254 first, then fe80:, then the rest, each group in plain text order.
AddressLists addressLists(const std::vector<InterfaceAddress>& entries,
                          const std::set<std::string>& wirelessInterfaces);

// The machine's interface addresses now (getifaddrs / getnameinfo); empty when they cannot be read.
std::vector<InterfaceAddress> currentAddresses();

// Interfaces that are Wi-Fi (they have /sys/class/net/<name>/wireless), lower-cased.
std::set<std::string> wirelessInterfaces();

// The interface that holds the numeric address `host` (an IPv4-mapped IPv6 address counts as its IPv4
// form); none when no interface has it.
std::optional<std::string> interfaceForAddress(const std::string& host);

enum class LinkMedium { wifi, wired, unknown };
// How the interface reaches the network: Wi-Fi when it is wireless, wired for an Ethernet-type
// interface (USB tethering and Thunderbolt bridges are Ethernet too), unknown for loopback, tunnels and
// everything else.
LinkMedium medium(const std::string& interfaceName);

}  // namespace kelmora::HostInterfaces
