/*
 * Reads and writes this computer's identifier and display name in the user defaults. A stored name
 * is sanitised again when read, and if nothing is left the name falls back to the system's host
 * name and then to a fixed word.
 */
#include "Mac/Security/MacIdentity.hpp"

#include "Mac/Security/LocalHostName.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Identity/ComputerDisplayName.hpp"

namespace kelmora {

std::string MacIdentity::installationID() {
  auto defaults = Defaults::standard();
  if (auto stored = defaults->string(installationIDKey); stored && !stored->empty()) return *stored;
  const std::string created = UUID::random().string();
  defaults->setString(installationIDKey, created);
  // Phones know this computer by the identifier; write it now rather than risk a second one after a crash.
  (void)defaults->flush();
  return created;
}

std::string MacIdentity::systemSuggestedName(std::optional<std::string_view> hostName) {
  return ComputerDisplayName::sanitized(hostName, commonMacName);
}

std::string MacIdentity::systemSuggestedName() {
  const auto hostName = localizedHostName();
  // The view points into the local `hostName`, which therefore has to stay alive until the call
  // returns.
  return systemSuggestedName(hostName ? std::optional<std::string_view>(*hostName) : std::nullopt);
}

std::string MacIdentity::displayName() {
  const auto stored = Defaults::standard()->string(displayNameKey);
  auto name =
      ComputerDisplayName::sanitized(stored ? std::optional<std::string_view>(*stored) : std::nullopt, "");
  if (!name.empty()) return name;
  return systemSuggestedName();
}

bool MacIdentity::isDisplayNameConfirmed() {
  return Defaults::standard()->boolValue(displayNameConfirmedKey).value_or(false);
}

std::string MacIdentity::confirm(std::string_view enteredName) {
  // The suggestion is an argument and so is computed on every call, even when the entered name is
  // usable; this call can therefore block on the host name lookup.
  const auto value = ComputerDisplayName::sanitized(enteredName, systemSuggestedName());
  auto defaults = Defaults::standard();
  defaults->setString(displayNameKey, value);
  defaults->setBool(displayNameConfirmedKey, true);
  return displayName();
}

}  // namespace kelmora
