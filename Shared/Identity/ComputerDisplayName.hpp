#pragma once

#include <optional>
#include <string>
#include <string_view>

// The rules for this computer's own advertised name. Pure; any thread.
namespace kelmora::ComputerDisplayName {

// What the receiver does with its Bonjour registration when the display name changed.
struct BonjourRefresh {
  std::string serviceName;
  std::string txtDisplayName;
  bool cancelsConnections = false;
  bool changesMacInstanceID = false;
  // The running registration keeps its instance name and only its TXT record is updated.
  bool updatesExistingRegistration = false;

  friend bool operator==(const BonjourRefresh&, const BonjourRefresh&) = default;
};

// `name` trimmed and cut to 64 characters (trimmed again); when that is empty, `fallback` trimmed
// (not cut).
std::string sanitized(std::optional<std::string_view> name, std::string_view fallback);

// Whether `name` (or the computer name inside a Bonjour instance name) is a bare model name such as
// "Mac mini", or a host name a fresh Linux install gives ("localhost", "debian", "ubuntu", "fedora"), in
// any letter case. A name that merely contains one is not generic.
bool isGenericComputerName(std::string_view name);

BonjourRefresh bonjourRefresh(bool listenerIsRunning, std::optional<std::string_view> registeredServiceName,
                              std::string_view displayName, std::string_view macInstanceID);

}  // namespace kelmora::ComputerDisplayName
