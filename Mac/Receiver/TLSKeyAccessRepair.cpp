/*
 * Reports how the key's access migration went by comparing the identity's fingerprint from before
 * and after it, and maps each outcome to a status key.
 */
#include "Mac/Receiver/TLSKeyAccessRepair.hpp"

#include <optional>

#include "Mac/Security/TLSIdentityManager.hpp"

namespace kelmora {
namespace {

std::optional<KelmoraTLS::Fingerprint> currentFingerprint() {
  auto loaded = TLSIdentityManager::loadOrCreate();
  if (!loaded) return std::nullopt;
  return loaded->fingerprint;
}

}  // namespace

std::string_view statusKey(TLSKeyAccessRepairOutcome outcome) {
  switch (outcome) {
    case TLSKeyAccessRepairOutcome::failed:
      return "mac.status.acl_failed";
    case TLSKeyAccessRepairOutcome::repaired:
      return "mac.status.acl_repaired";
    case TLSKeyAccessRepairOutcome::updated:
      return "mac.status.acl_updated";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn about an unhandled new one.
  return "mac.status.acl_updated";
}

TLSKeyAccessRepairOutcome migrateTLSPrivateKeyAccessControl() {
  const auto before = currentFingerprint();
  const bool ok = TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(true);
  const auto after = currentFingerprint();
  if (!ok) return TLSKeyAccessRepairOutcome::failed;
  // Both must be present: comparing the bare optionals would count two failed loads as equal.
  if (before && after && *before == *after) return TLSKeyAccessRepairOutcome::repaired;
  return TLSKeyAccessRepairOutcome::updated;
}

}  // namespace kelmora
