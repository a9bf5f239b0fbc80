#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The values that differ between a development build and a release build, so the two can run side by
// side without sharing a Bonjour service, folders or the TLS identity in the keychain. Value type.
struct KelmoraEnvironment {
  enum class Flavor { debug, release };

  Flavor flavor = Flavor::release;
  std::string displayName;
  std::string mainBonjourServiceType;
  std::string applicationSupportDirectoryName;
  std::string picturesFolderName;
  std::string macTLSKeychainLabel;
  std::string macTLSKeyTag;

  static const KelmoraEnvironment& release();
  static const KelmoraEnvironment& debug();
  // The environment of this application: the release record.
  static const KelmoraEnvironment& current();

  friend bool operator==(const KelmoraEnvironment&, const KelmoraEnvironment&) = default;
};

// "debug" / "release".
std::string_view rawValue(KelmoraEnvironment::Flavor flavor);
// The flavor of exactly "debug" or "release"; none for any other text.
std::optional<KelmoraEnvironment::Flavor> flavorFromRawValue(std::string_view text);

}  // namespace kelmora
