#pragma once

#include <string_view>

namespace kelmora {

// The settings action that checks and repairs the owner-only access of the computer's TLS key.
enum class TLSKeyAccessRepairOutcome {
  failed,    // the access could not be made private
  repaired,  // access private, and the key loaded before and after with the same fingerprint
  updated,   // access private, but the key failed to load before or after (or changed)
};

// The catalog key of the status line: "mac.status.acl_failed", "mac.status.acl_repaired",
// "mac.status.acl_updated".
std::string_view statusKey(TLSKeyAccessRepairOutcome outcome);

// Loads the identity, runs the access migration with a forced inspection, loads the identity again and
// compares the two fingerprints. Blocking keychain I/O; main queue. The caller restarts a running
// listener afterwards so it serves the current identity. Never changes the key.
TLSKeyAccessRepairOutcome migrateTLSPrivateKeyAccessControl();

}  // namespace kelmora
