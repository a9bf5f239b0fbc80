#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Security/IdentityError.hpp"
#include "Platform/Network/TlsParameters.hpp"
#include "Shared/Crypto/P256PrivateKey.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"

namespace kelmora {

// What one look into the keychain found of the computer's identity: how many private keys under the
// key tag and certificates under the identity label, and each item itself when exactly one exists
// and it can be read.
struct KelmoraKeychainInventory {
  std::size_t keyCount = 0;
  std::size_t certificateCount = 0;
  std::optional<P256PrivateKey> key;
  std::optional<std::vector<std::uint8_t>> certificate;
};

// A private key with the certificate it belongs to, rebuilt from the keychain at each load.
struct TLSIdentity {
  P256PrivateKey privateKey;
  std::vector<std::uint8_t> certificateDer;

  // The form the network layer reads (PKCS#8 key, DER certificate). Secret: never logged.
  TlsIdentity tlsIdentity() const { return {privateKey.pkcs8Der(), certificateDer}; }
};

struct LoadedIdentity {
  TLSIdentity identity;
  bool reconstructed = false;
  bool selectedKeyApplicationTagMatches = false;
};

struct RuntimeLoadResult {
  TlsIdentity secIdentity;
  KelmoraTLS::Fingerprint fingerprint{};
  bool reconstructed = false;
  bool selectedKeyApplicationTagMatches = false;
  bool privateKeyAvailable = true;
  std::string signTestResult = "SKIPPED release";
};

struct IdentityAndFingerprint {
  TlsIdentity identity;
  KelmoraTLS::Fingerprint fingerprint{};
};

// The computer's one persistent TLS identity: a P-256 key and its self-signed certificate in the
// user's keychain (Keychain::standard()). Paired phones pin the key's fingerprint, so the identity is
// never replaced behind the user's back: a key is created only when neither a key nor a certificate
// of the computer exists; a missing certificate is rebuilt only for the existing key; every other
// irregular state fails closed with `inconsistent` and changes nothing. The key is never deleted; a
// certificate only when it was just added and its checks failed.
//
// Static operations without cache: every call reads the keychain afresh. Called on the main queue
// (listener start, the settings action, the send client); blocking file I/O of a few small files.
class TLSIdentityManager {
 public:
  // Loads (and on first use creates) the identity; used by the settings action and the send client.
  static std::expected<IdentityAndFingerprint, IdentityError> loadOrCreate();
  // The same for the listener start, with the facts it logs.
  static std::expected<RuntimeLoadResult, IdentityError> loadOrCreateWithRuntimeDiagnostics();

  // Checks and repairs the owner-only access of the keychain that holds the key, once per process;
  // true when the access marker is present afterwards. Never fails, never changes the key.
  static bool migrateLegacyOwnerACLIfNeeded(bool forceInspect);

  // Forgets that this process tried the migration already; for tests that run several in one process.
  static void resetMigrationAttemptForTesting();

  // The access marker in the standard user defaults.
  static void storeACLMigrationMarker();
  static bool hasACLMigrationMarker();
  static bool hasV1ACLMigrationMarker();
  static void clearAutoRewriteGate();

  // Prepares owner-only access for a new key: the keychain folder 0700, its items 0600, all ours.
  static std::expected<void, IdentityError> makePrivateKeyAccess();

  enum class ProbeOutcome { ended, keyCreated, handshakeCompleted };
  // The "--tls-acl-probe" diagnostic: replaces the probe's throwaway key and certificate (never the real
  // ones) with a fresh pair made under the same access policy and, with `startThrowawayListener`, runs
  // one TLS handshake with it over 127.0.0.1: a listener on the loopback address only, which accepts
  // one connection and is closed with the client once that handshake ended. Failures end the probe
  // silently. `onFinished`, when given, runs once on a probe queue with how far the probe got and the
  // port its listener had (0 without one), after the listener and client were closed.
  static void runBrandNewKeyACLProbe(bool startThrowawayListener,
                                     std::function<void(ProbeOutcome, std::uint16_t port)> onFinished = {});

  // The pieces of the load, exposed for their checks.
  static std::expected<KelmoraKeychainInventory, IdentityError> kelmoraKeychainInventory();
  static std::expected<std::optional<LoadedIdentity>, IdentityError> loadIdentity();
  static std::expected<IdentityAndFingerprint, IdentityError> createAndStore();
  // SHA-256 of the public point in the identity's certificate.
  static std::expected<KelmoraTLS::Fingerprint, IdentityError> fingerprint(const TLSIdentity& identity);
};

}  // namespace kelmora
