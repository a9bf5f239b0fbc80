#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Which installation this computer is and what it is called, kept in the standard user defaults and
// read afresh at every call (nothing cached). Any thread.
class MacIdentity {
 public:
  static constexpr std::string_view installationIDKey = "macInstanceID";
  static constexpr std::string_view displayNameKey = "kelmoraMacDisplayName";
  static constexpr std::string_view displayNameConfirmedKey = "kelmoraMacDisplayNameConfirmed";
  // The word for this computer when the system has no name for it (catalog key "common.mac").
  static constexpr std::string_view commonMacName = "Mac";

  // The installation identifier: a random UUID in upper case, created and saved at the first read and
  // the same ever after. An empty stored value counts as missing.
  static std::string installationID();

  // The system's computer name, trimmed and cut to 64 characters, or "Mac" when it has none. The
  // form with an argument takes the computer name as given (none when the system has none).
  static std::string systemSuggestedName();
  static std::string systemSuggestedName(std::optional<std::string_view> localizedHostName);

  // The name to advertise: the confirmed name (sanitised on every read), else the system suggestion.
  static std::string displayName();
  static bool isDisplayNameConfirmed();

  // Stores the entered name (sanitised; blank becomes the system suggestion) and the confirmation, and
  // returns the new displayName().
  static std::string confirm(std::string_view enteredName);
};

}  // namespace kelmora
