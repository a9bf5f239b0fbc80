#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// The one error of the computer's TLS identity code. `status` carries a keychain status for
// `keyGeneration` and `keychain` (see keychainStatus), `detail` the generation failure or, for
// `inconsistent`, the reason the identity was refused.
struct IdentityError {
  enum class Kind {
    keyGeneration,
    keychain,
    inconsistent,
    certificateCreation,
    identityMissing,
    secIdentityWrap,
    fingerprint,
    accessControl,
  };

  Kind kind = Kind::inconsistent;
  std::int32_t status = 0;
  std::string detail;

  static IdentityError keyGeneration(std::int32_t status, std::string detail) {
    return {Kind::keyGeneration, status, std::move(detail)};
  }
  static IdentityError keychain(std::int32_t status) { return {Kind::keychain, status, {}}; }
  static IdentityError inconsistent(std::string reason) { return {Kind::inconsistent, 0, std::move(reason)}; }
  static IdentityError of(Kind kind) { return {kind, 0, {}}; }

  // The catalog key of the user-facing text ("mac.error.tls_keygen", ...).
  std::string_view localizationKey() const;
  // An English sentence with the values, for logs and as the text where the catalog has none. Holds no
  // key material.
  std::string description() const;

  friend bool operator==(const IdentityError&, const IdentityError&) = default;
};

// Status values of keychain outcomes, in the numbering the link's diagnostics have always used.
namespace keychainStatus {
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t param = -50;
}  // namespace keychainStatus

}  // namespace kelmora
