/*
 * Turns an error's kind into a catalog key and, separately, into an English sentence that fills in
 * `status` and `detail` where the kind carries them. Neither switch has a default label, so a
 * compiler that checks enum switches can point out a new kind that lacks a case.
 */
#include "Mac/Security/IdentityError.hpp"

#include <fmt/format.h>

namespace kelmora {

std::string_view IdentityError::localizationKey() const {
  switch (kind) {
    case Kind::keyGeneration:
      return "mac.error.tls_keygen";
    case Kind::keychain:
      return "mac.error.tls_keychain";
    case Kind::inconsistent:
      return "mac.error.tls_inconsistent";
    case Kind::certificateCreation:
      return "mac.error.tls_cert";
    case Kind::identityMissing:
      return "mac.error.tls_missing";
    case Kind::secIdentityWrap:
      return "mac.error.tls_wrap";
    case Kind::fingerprint:
      return "mac.error.tls_fingerprint";
    case Kind::accessControl:
      return "mac.error.tls_acl";
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return "mac.error.tls_inconsistent";
}

std::string IdentityError::description() const {
  switch (kind) {
    case Kind::keyGeneration:
      // With status -50 and detail "no key" this reads "The TLS key could not be created (status
      // -50: no key)."
      return fmt::format("The TLS key could not be created (status {}: {}).", status, detail);
    case Kind::keychain:
      return fmt::format("The keychain could not be read or written (status {}).", status);
    case Kind::inconsistent:
      return fmt::format("The TLS identity in the keychain is inconsistent: {}", detail);
    case Kind::certificateCreation:
      return "The TLS certificate could not be created.";
    case Kind::identityMissing:
      return "The TLS identity is missing.";
    case Kind::secIdentityWrap:
      return "The TLS identity could not be prepared for the network.";
    case Kind::fingerprint:
      return "The fingerprint of the TLS key could not be computed.";
    case Kind::accessControl:
      return "The access control of the TLS key could not be set up.";
  }
  return "The TLS identity failed.";
}

}  // namespace kelmora
