// The key's access control: on this platform owner-only file access of the keychain stands in for the
// access list of the key, and the one-time marker records that the key's access was brought up to date.

#include <atomic>

#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Keychain/Keychain.hpp"

namespace kelmora {

namespace {

std::atomic<bool> migrationAttemptedThisProcess{false};

bool markerEquals(const std::string& value) {
  const auto stored = Defaults::standard()->string(SecurityNames::aclPolicyMarkerKey);
  return stored && *stored == value;
}

}  // namespace

void TLSIdentityManager::resetMigrationAttemptForTesting() {
  migrationAttemptedThisProcess = false;
}

void TLSIdentityManager::storeACLMigrationMarker() {
  auto defaults = Defaults::standard();
  defaults->setString(SecurityNames::aclPolicyMarkerKey, SecurityNames::aclPolicyMarkerCurrent);
  // A marker not written makes the next start check the key's access again; the key itself is not touched.
  (void)defaults->flush();
}

bool TLSIdentityManager::hasACLMigrationMarker() {
  return markerEquals(SecurityNames::aclPolicyMarkerCurrent);
}

bool TLSIdentityManager::hasV1ACLMigrationMarker() {
  return markerEquals(SecurityNames::aclPolicyMarkerV1);
}

void TLSIdentityManager::clearAutoRewriteGate() {
  Defaults::standard()->remove(SecurityNames::aclAutoRewriteGateKey);
}

bool TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(bool /*forceInspect*/) {
  if (migrationAttemptedThisProcess.exchange(true)) return hasACLMigrationMarker();
  if (hasACLMigrationMarker()) return true;
  if (hasV1ACLMigrationMarker()) {
    storeACLMigrationMarker();
    clearAutoRewriteGate();
    return true;
  }
  auto keys = Keychain::standard().items(KeychainItemClass::privateKey, SecurityNames::keyTag);
  if (!keys || keys->size() != 1) return false;
  // The key file stays byte for byte as it is (its fingerprint is pinned by phones); only the owner and
  // modes of the folder and items are checked and tightened.
  auto keychain = Keychain::standard();
  if (!keychain.ensurePrivateAccess()) return false;
  storeACLMigrationMarker();
  clearAutoRewriteGate();
  return true;
}

}  // namespace kelmora
