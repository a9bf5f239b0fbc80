/*
 * Loads, repairs or creates the TLS identity, a private key with a self-signed certificate, that
 * the keychain holds under fixed names. The number of tagged keys and labelled certificates picks
 * the path: one of each is validated, a key alone gets a new certificate, an empty keychain
 * permits creation, and other combinations are errors, so an existing key is not silently
 * replaced. Fingerprints of the public key tie the certificate to the key before an identity is
 * handed out. A stored marker and a per-process flag limit how often the key's access is checked.
 * The probe at the end works with separate names and its own run object.
 */
#include "Mac/Security/TLSIdentityManager.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/SelfSignedCertificate.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Shared/Crypto/CertificatePublicKey.hpp"

namespace kelmora {

namespace {

using Fingerprint = KelmoraTLS::Fingerprint;
using Bytes = std::vector<std::uint8_t>;

const Logger& identityLog() {
  static const Logger log(std::string(SecurityNames::reverseDomainIdentifier) + ".mac", "TLSIdentity");
  return log;
}

// Keychain outcomes in the status numbering of the diagnostics.
std::int32_t statusOf(KeychainError error) {
  switch (error) {
    case KeychainError::invalidName:
      return keychainStatus::param;
    case KeychainError::unreadable:
      return -26275;  // the item cannot be decoded
    case KeychainError::permission:
      return -61;  // no write permission
    case KeychainError::io:
      return -36;  // I/O error
  }
  // Reached only for a value outside the enumerators above, which is then reported as an I/O
  // error.
  return -36;
}

IdentityError inconsistent(std::string reason) {
  return IdentityError::inconsistent(std::move(reason));
}

// Fingerprints the public key inside the certificate, not the certificate's bytes. A newly issued
// certificate for the same key therefore gives the same value, which is what makes recovery
// possible. Empty when no fingerprint can be derived.
std::optional<Fingerprint> certificateFingerprint(const Bytes& certificate) {
  return KelmoraTLS::certificateKeyFingerprint(certificate);
}

// Gives the value that certificateFingerprint() must return for a certificate belonging to this
// key.
Fingerprint keyFingerprint(const P256PrivateKey& key) {
  return KelmoraTLS::publicKeyFingerprint(key.publicPoint());
}

// No match is a successful empty list, while a failed query is an error. Callers depend on the
// difference: an unreadable keychain must not look like a missing key, because a missing key leads
// to creating a new one.
std::expected<std::vector<KeychainItem>, IdentityError> copyAllMatchingKeys(std::string_view tag) {
  auto items = Keychain::standard().items(KeychainItemClass::privateKey, tag);
  if (!items) return std::unexpected(IdentityError::keychain(statusOf(items.error())));
  return std::move(*items);
}

// Serves both the inventory and the read-back after a save, so a save is judged by the same label
// query that the next load will use.
std::expected<std::vector<KeychainItem>, IdentityError> copyAllMatchingCertificates(std::string_view label) {
  auto items = Keychain::standard().items(KeychainItemClass::certificate, label);
  if (!items) return std::unexpected(IdentityError::keychain(statusOf(items.error())));
  return std::move(*items);
}

// Takes the reference of one item rather than the label, so other certificates under the same
// label stay in place.
void deleteCertificateByValueRef(std::string_view reference) {
  // Its callers fail closed either way; a certificate that cannot go is seen by the next load's label query,
  // which fails closed on more than one.
  (void)Keychain::standard().remove(KeychainItemClass::certificate, reference);
}

// The identity for a certificate: the private key anywhere in the keychain whose public point is the
// certificate's, as an identity is rebuilt from a certificate. The status says why none was found.
std::expected<TLSIdentity, std::int32_t> identityFromCertificate(const Bytes& certificate) {
  const auto point = certificatePublicKeyRepresentation(certificate);
  if (!point) return std::unexpected(keychainStatus::param);
  // The search covers keys under other tags too. That is why callers pass the result through
  // validatedKelmoraIdentity(), which ties the certificate to the tagged key.
  auto keys = Keychain::standard().allItems(KeychainItemClass::privateKey);
  if (!keys) return std::unexpected(statusOf(keys.error()));
  for (const auto& item : *keys) {
    auto key = P256PrivateKey::fromEncoded(item.data);
    // An item that does not decode as a P-256 key is skipped, so one unrelated or damaged entry
    // does not hide a matching key further on.
    if (!key) continue;
    const auto own = key->publicPoint();
    // With both end iterators given, std::equal also compares the lengths, so a shorter point
    // cannot match as a prefix.
    if (std::equal(point->begin(), point->end(), own.begin(), own.end()))
      return TLSIdentity{*key, certificate};
  }
  return std::unexpected(keychainStatus::itemNotFound);
}

// Links three things through two comparisons: the identity's certificate must carry the same
// public key as the labelled certificate, and the labelled certificate the same one as the tagged
// key. The last field of the result can be a plain true because that line is reached only when
// both comparisons hold.
std::expected<LoadedIdentity, IdentityError> validatedKelmoraIdentity(const TLSIdentity& identity,
                                                                      const P256PrivateKey& expectedKey,
                                                                      const Bytes& expectedCertificate,
                                                                      bool reconstructed) {
  const auto labelled = certificateFingerprint(expectedCertificate);
  const auto presented = certificateFingerprint(identity.certificateDer);
  // A fingerprint that cannot be computed counts as a mismatch; the optionals are tested before
  // they are dereferenced.
  if (!labelled || !presented || !KelmoraTLS::fingerprintsEqual(*labelled, *presented)) {
    return std::unexpected(inconsistent(
        "reconstructed identity certificate is not the Kelmora-labeled certificate — fail closed"));
  }
  if (!KelmoraTLS::fingerprintsEqual(keyFingerprint(expectedKey), *labelled)) {
    return std::unexpected(
        inconsistent("Kelmora-labeled certificate does not match tagged key public key — fail closed"));
  }
  return LoadedIdentity{identity, reconstructed, true};
}

// Adds the certificate, then reads it back by label and accepts exactly one item with the expected
// fingerprint. If the query returns 2, for example, the item just added is removed by its own
// reference, the older one stays, and the error carries count=2.
std::expected<void, IdentityError> persistKelmoraCertificate(const Bytes& certificate,
                                                             const Fingerprint& expected) {
  auto added =
      Keychain::standard().add(KeychainItemClass::certificate, SecurityNames::identityLabel, certificate);
  if (!added) return std::unexpected(IdentityError::keychain(statusOf(added.error())));
  auto found = copyAllMatchingCertificates(SecurityNames::identityLabel);
  if (!found) return std::unexpected(found.error());
  if (found->size() == 1) {
    const auto stored = certificateFingerprint(found->front().data);
    if (!stored || !KelmoraTLS::fingerprintsEqual(*stored, expected)) {
      deleteCertificateByValueRef(added->reference);
      return std::unexpected(
          inconsistent("labeled certificate public-key fingerprint mismatch after save — fail closed"));
    }
    return {};
  }
  // Covers both no item and several items under the label; neither could be loaded again as one
  // key with one certificate.
  deleteCertificateByValueRef(added->reference);
  return std::unexpected(inconsistent(
      fmt::format("certificate not findable by production label query after save (count={}) — fail closed",
                  found->size())));
}

// Issues a new certificate for the existing key, so the fingerprint stays the same. The order
// matters: the certificate is compared with the key before it is stored, then stored, then the
// identity is rebuilt from the keychain and validated.
std::expected<LoadedIdentity, IdentityError> recoverCertificatePreservingPrivateKey(
    const P256PrivateKey& key) {
  const Fingerprint keyPrint = keyFingerprint(key);
  auto certificate = SelfSignedCertificate::make(key, key.publicPoint(), SelfSignedCertificate::macCommonName,
                                                 SelfSignedCertificate::macValidityYears);
  if (!certificate) return std::unexpected(certificate.error());
  const auto certificatePrint = certificateFingerprint(*certificate);
  if (!certificatePrint) return std::unexpected(IdentityError::of(IdentityError::Kind::fingerprint));
  // Nothing has been written yet, so a mismatch here needs no cleanup.
  if (!KelmoraTLS::fingerprintsEqual(*certificatePrint, keyPrint)) {
    return std::unexpected(inconsistent(
        "recovered certificate public-key fingerprint does not match existing Kelmora key — fail closed"));
  }
  if (auto stored = persistKelmoraCertificate(*certificate, keyPrint); !stored)
    return std::unexpected(stored.error());

  // From here on the certificate just added is removed again whenever a check fails.
  auto storedReference = [&]() -> std::string {
    // persistKelmoraCertificate() returns no reference, so the item is found by its exact bytes
    // under the label.
    auto items = copyAllMatchingCertificates(SecurityNames::identityLabel);
    if (!items) return {};
    for (const auto& item : *items) {
      if (item.data == *certificate) return item.reference;
    }
    return {};
  };
  // Uses the same lookup as loadIdentity(), so success shows that the stored key can be found from
  // this certificate.
  auto identity = identityFromCertificate(*certificate);
  if (!identity) {
    deleteCertificateByValueRef(storedReference());
    return std::unexpected(inconsistent(fmt::format(
        "certificate stored but identity unavailable (OSStatus {}) — fail closed", identity.error())));
  }
  auto validated = validatedKelmoraIdentity(*identity, key, *certificate, true);
  if (!validated) {
    deleteCertificateByValueRef(storedReference());
    return std::unexpected(validated.error());
  }
  auto identityPrint = TLSIdentityManager::fingerprint(validated->identity);
  if (!identityPrint) return std::unexpected(identityPrint.error());
  if (!KelmoraTLS::fingerprintsEqual(*identityPrint, keyPrint)) {
    deleteCertificateByValueRef(storedReference());
    return std::unexpected(
        inconsistent("recovered identity fingerprint changed vs existing key — fail closed"));
  }
  // Counted once more after the checks, because a load accepts only a single labelled certificate
  // and recovery should not report success in a state that the next load would reject.
  auto again = copyAllMatchingCertificates(SecurityNames::identityLabel);
  if (!again) return std::unexpected(again.error());
  if (again->size() == 1) return validated;
  deleteCertificateByValueRef(storedReference());
  return std::unexpected(inconsistent(fmt::format(
      "certificate not findable by label after recovery (count={}) — fail closed, no silent re-recovery",
      again->size())));
}

// Ensures private access to the keychain before the key is written. The key is returned only after
// it was stored, so no certificate is issued for a key that exists in memory alone.
std::expected<P256PrivateKey, IdentityError> generatePrivateKey() {
  if (auto access = TLSIdentityManager::makePrivateKeyAccess(); !access)
    return std::unexpected(access.error());
  auto key = P256PrivateKey::generate();
  if (!key)
    return std::unexpected(IdentityError::keyGeneration(keychainStatus::param, "key generation failed"));
  auto stored =
      Keychain::standard().add(KeychainItemClass::privateKey, SecurityNames::keyTag, key->pkcs8Der());
  if (!stored) {
    // The error carries both the numeric status and the keychain error's own name.
    const auto status = statusOf(stored.error());
    return std::unexpected(IdentityError::keyGeneration(status, std::string(toString(stored.error()))));
  }
  return std::move(*key);
}

}  // namespace

std::expected<void, IdentityError> TLSIdentityManager::makePrivateKeyAccess() {
  auto keychain = Keychain::standard();
  if (auto access = keychain.ensurePrivateAccess(); !access) {
    return std::unexpected(IdentityError::of(IdentityError::Kind::accessControl));
  }
  return {};
}

// Reads only the certificate and does not consult the private key. That the two belong together is
// established earlier by validatedKelmoraIdentity().
std::expected<Fingerprint, IdentityError> TLSIdentityManager::fingerprint(const TLSIdentity& identity) {
  auto print = certificateFingerprint(identity.certificateDer);
  if (!print) return std::unexpected(IdentityError::of(IdentityError::Kind::fingerprint));
  return *print;
}

// Counts and contents are filled separately. The key and certificate are set only when there is
// exactly one item and it can be decoded, so a count of 1 with empty contents means a damaged
// item, which loadIdentity() reports as an error instead of treating it as absent.
std::expected<KelmoraKeychainInventory, IdentityError> TLSIdentityManager::kelmoraKeychainInventory() {
  auto keys = copyAllMatchingKeys(SecurityNames::keyTag);
  if (!keys) return std::unexpected(keys.error());
  auto certificates = copyAllMatchingCertificates(SecurityNames::identityLabel);
  if (!certificates) return std::unexpected(certificates.error());
  KelmoraKeychainInventory inventory;
  inventory.keyCount = keys->size();
  inventory.certificateCount = certificates->size();
  if (keys->size() == 1) {
    if (auto key = P256PrivateKey::fromEncoded(keys->front().data)) inventory.key = std::move(*key);
  }
  if (certificates->size() == 1 && certificatePublicKeyRepresentation(certificates->front().data)) {
    inventory.certificate = certificates->front().data;
  }
  return inventory;
}

// Has three results: an error, an empty optional when nothing is stored, or a validated identity.
// With keys=1 and certs=0 a certificate is recovered; keys=0 with certs=1, or keys=2 with certs=1,
// is an error. Loading can therefore write to the keychain.
std::expected<std::optional<LoadedIdentity>, IdentityError> TLSIdentityManager::loadIdentity() {
  auto inventory = kelmoraKeychainInventory();
  if (!inventory) return std::unexpected(inventory.error());
  const auto keys = inventory->keyCount;
  const auto certificates = inventory->certificateCount;
  // Only this state tells the callers that they may create an identity.
  if (keys == 0 && certificates == 0) return std::optional<LoadedIdentity>();
  if (keys == 1 && certificates == 1) {
    if (!inventory->key || !inventory->certificate) {
      return std::unexpected(inconsistent("Kelmora key/cert count is 1 but refs missing — fail closed"));
    }
    auto identity = identityFromCertificate(*inventory->certificate);
    if (!identity) {
      return std::unexpected(inconsistent(
          fmt::format("Kelmora certificate present but identity unavailable (OSStatus {}) — fail closed",
                      identity.error())));
    }
    auto validated = validatedKelmoraIdentity(*identity, *inventory->key, *inventory->certificate, true);
    if (!validated) return std::unexpected(validated.error());
    return std::optional(std::move(*validated));
  }
  if (keys == 1 && certificates == 0) {
    if (!inventory->key)
      return std::unexpected(inconsistent("Kelmora key count is 1 but key ref missing — fail closed"));
    auto recovered = recoverCertificatePreservingPrivateKey(*inventory->key);
    if (!recovered) return std::unexpected(recovered.error());
    return std::optional(std::move(*recovered));
  }
  // Picking one of several keys, or creating a key beside a leftover certificate, could change the
  // fingerprint that phones have pinned, so the counts are reported and nothing is altered.
  return std::unexpected(inconsistent(fmt::format(
      "Kelmora keychain residue not uniquely loadable (keys={} certs={}) — fail closed, no rotation", keys,
      certificates)));
}

// Takes its own inventory instead of relying on the caller's. The key is stored first and the
// certificate second, because a key without a certificate can be recovered, while a certificate
// without a key cannot.
std::expected<IdentityAndFingerprint, IdentityError> TLSIdentityManager::createAndStore() {
  auto inventory = kelmoraKeychainInventory();
  if (!inventory) return std::unexpected(inventory.error());
  // A single leftover item is enough to refuse: a second key under the same tag would make later
  // loads fail with keys=2.
  if (inventory->keyCount != 0 || inventory->certificateCount != 0) {
    return std::unexpected(inconsistent("refusing to create while keychain residue exists"));
  }
  auto key = generatePrivateKey();
  if (!key) return std::unexpected(key.error());
  // A failure from here on leaves the new key behind; the next load recovers a certificate for it.
  auto certificate =
      SelfSignedCertificate::make(*key, key->publicPoint(), SelfSignedCertificate::macCommonName,
                                  SelfSignedCertificate::macValidityYears);
  if (!certificate) return std::unexpected(certificate.error());
  const auto certificatePrint = certificateFingerprint(*certificate);
  if (!certificatePrint) return std::unexpected(IdentityError::of(IdentityError::Kind::fingerprint));
  // The expected fingerprint comes from the certificate itself, so this step only proves that it
  // was stored intact. The comparison with the key follows in validatedKelmoraIdentity().
  if (auto stored = persistKelmoraCertificate(*certificate, *certificatePrint); !stored) {
    return std::unexpected(stored.error());
  }
  auto identity = identityFromCertificate(*certificate);
  if (!identity) {
    // Removing the certificate by matching bytes brings the keychain back to a key alone, the
    // state from which loadIdentity() can recover.
    auto items = copyAllMatchingCertificates(SecurityNames::identityLabel);
    if (items) {
      for (const auto& item : *items) {
        if (item.data == *certificate) deleteCertificateByValueRef(item.reference);
      }
    }
    return std::unexpected(inconsistent(
        fmt::format("SecIdentityCreateWithCertificate failed after create (OSStatus {})", identity.error())));
  }
  auto validated = validatedKelmoraIdentity(*identity, *key, *certificate, true);
  if (!validated) return std::unexpected(validated.error());
  auto print = fingerprint(validated->identity);
  if (!print) return std::unexpected(print.error());
  // The new key was stored after private access had been ensured, so the marker can be set without
  // a separate check.
  storeACLMigrationMarker();
  return IdentityAndFingerprint{validated->identity.tlsIdentity(), *print};
}

// Creates only when the load succeeded and found nothing. A load error is passed on, because
// creating then could place a second key beside one that is merely unreadable or inconsistent.
std::expected<IdentityAndFingerprint, IdentityError> TLSIdentityManager::loadOrCreate() {
  auto loaded = loadIdentity();
  if (!loaded) return std::unexpected(loaded.error());
  // The outer result is known to be good here; this tests the optional inside it.
  if (*loaded) {
    (void)migrateLegacyOwnerACLIfNeeded(false);
    auto print = fingerprint((*loaded)->identity);
    if (!print) return std::unexpected(print.error());
    return IdentityAndFingerprint{(*loaded)->identity.tlsIdentity(), *print};
  }
  identityLog().error(
      "TLS identity absent for label. Creating a new key for the current signature. Keys stored under older "
      "labels "
      "stay in the keychain and are not deleted.",
      {logPublic("label", SecurityNames::identityLabel)});
  auto created = createAndStore();
  if (!created) return std::unexpected(created.error());
  storeACLMigrationMarker();
  return created;
}

// After creating, the identity is loaded again, so the diagnostic fields describe what the
// keychain returns and not the objects still in memory.
std::expected<RuntimeLoadResult, IdentityError> TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics() {
  auto loaded = loadIdentity();
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) {
    auto created = createAndStore();
    if (!created) return std::unexpected(created.error());
    storeACLMigrationMarker();
    loaded = loadIdentity();
    if (!loaded) return std::unexpected(loaded.error());
    // Creation reported success but the reload found nothing. This ends with an error instead of a
    // second attempt at creating.
    if (!*loaded) return std::unexpected(IdentityError::of(IdentityError::Kind::identityMissing));
  }
  (void)migrateLegacyOwnerACLIfNeeded(false);
  auto print = fingerprint((*loaded)->identity);
  if (!print) return std::unexpected(print.error());
  RuntimeLoadResult result;
  result.secIdentity = (*loaded)->identity.tlsIdentity();
  result.fingerprint = *print;
  result.reconstructed = (*loaded)->reconstructed;
  result.selectedKeyApplicationTagMatches = (*loaded)->selectedKeyApplicationTagMatches;
  return result;
}

// The key's access control: on this platform owner-only file access of the keychain stands in for the
// access list of the key, and the one-time marker records that the key's access was brought up to date.

namespace {

// Shared by all callers in the process and not persisted, so each start may try once more.
std::atomic<bool> migrationAttemptedThisProcess{false};

// A marker that was never stored equals no value, so both marker queries answer false on a first
// start.
bool markerEquals(const std::string& value) {
  const auto stored = Defaults::standard()->string(SecurityNames::aclPolicyMarkerKey);
  return stored && *stored == value;
}

}  // namespace

// Resets only the flag in memory; a stored marker still makes the next call return early.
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

// Returns whether the key's access is recorded as up to date. The cheap answers come first: an
// earlier attempt in this process, then the current marker, then the older one; only after those
// is the keychain touched.
bool TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(bool /*forceInspect*/) {
  // exchange() returns the previous value, so of several simultaneous callers just one sees false
  // and does the work. The others answer from the marker, which may still be absent while that
  // work is running.
  if (migrationAttemptedThisProcess.exchange(true)) return hasACLMigrationMarker();
  if (hasACLMigrationMarker()) return true;
  // The older marker is accepted as proof and replaced by the current one without checking the
  // keychain again.
  if (hasV1ACLMigrationMarker()) {
    storeACLMigrationMarker();
    clearAutoRewriteGate();
    return true;
  }
  auto keys = Keychain::standard().items(KeychainItemClass::privateKey, SecurityNames::keyTag);
  // With no key, or more than one, no marker is written, so a later start looks again.
  if (!keys || keys->size() != 1) return false;
  // The key file stays byte for byte as it is (its fingerprint is pinned by phones); only the owner and
  // modes of the folder and items are checked and tightened.
  auto keychain = Keychain::standard();
  // The marker is stored only after this succeeds; a failure leaves it absent and the next start
  // repeats the check.
  if (!keychain.ensurePrivateAccess()) return false;
  storeACLMigrationMarker();
  clearAutoRewriteGate();
  return true;
}

// The throwaway-key probe behind "--tls-acl-probe". It never touches the real key, certificate, pairings
// or listener, and its listener is reachable from this computer only.

namespace {

constexpr std::string_view probeCommonName = "Kelmora ACL Probe";
constexpr int probeValidityYears = 1;

// Copies the queue into the lambda because callers pass temporaries such as the result of
// DispatchQueue::serial().
CallbackExecutor executorOf(const DispatchQueue& queue) {
  return [queue](std::function<void()> work) { queue.async(std::move(work)); };
}

std::string queueLabel(std::string_view suffix) {
  return std::string(SecurityNames::reverseDomainIdentifier) + std::string(suffix);
}

// One probe run: its listener, the one connection it accepted and the loopback client. A later probe
// replaces the run before; a run ends (and closes everything) once the client's handshake ended.
struct ProbeRun : std::enable_shared_from_this<ProbeRun> {
  // Guards the fields below, which the starting thread and the handlers on several queues share.
  // It is not recursive, so it must be released before finish() or close() is called.
  std::mutex mutex;
  std::shared_ptr<TlsListener> listener;
  std::shared_ptr<TlsConnection> serverConnection;
  std::shared_ptr<TlsConnection> client;
  std::function<void(TLSIdentityManager::ProbeOutcome, std::uint16_t)> onFinished;
  std::uint16_t port = 0;
  // Set once and not reset. Handlers test it under the mutex before they store a connection in the
  // run.
  bool finished = false;

  // May be called from the starting thread, the listener's queue or the client's queue, and the
  // callback runs on whichever thread reports first. If the client becomes ready and the listener
  // fails afterwards, the second call returns without effect.
  void finish(TLSIdentityManager::ProbeOutcome outcome) {
    std::function<void(TLSIdentityManager::ProbeOutcome, std::uint16_t)> callback;
    std::uint16_t boundPort = 0;
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      callback = std::move(onFinished);
      boundPort = port;
    }
    close();
    if (callback) callback(outcome, boundPort);
  }

  // Also called directly when a newer probe takes over, so it must cope with handles that were
  // never set or were already moved out.
  void close() {
    std::shared_ptr<TlsListener> l;
    std::shared_ptr<TlsConnection> s;
    std::shared_ptr<TlsConnection> c;
    {
      std::lock_guard lock(mutex);
      l = std::move(listener);
      s = std::move(serverConnection);
      c = std::move(client);
    }
    if (l) l->cancel();
    if (s) s->cancel();
    if (c) c->cancel();
  }
};

std::mutex& currentRunMutex() {
  static std::mutex mutex;
  return mutex;
}
// The owning pointer to the latest run. It stays set after the run has finished, until the next
// probe replaces it.
std::shared_ptr<ProbeRun>& currentRun() {
  static std::shared_ptr<ProbeRun> run;
  return run;
}

// Any early exit must go through finish(), or the callback would wait for a handshake that never
// starts.
void startProbeLoopbackClient(const std::shared_ptr<ProbeRun>& run, std::uint16_t port) {
  auto parameters =
      KelmoraTLS::clientParameters(KelmoraTLS::ProvisionalTrust{[](const KelmoraTLS::Fingerprint&) {}});
  if (!parameters) return run->finish(TLSIdentityManager::ProbeOutcome::ended);
  auto client = TlsConnection::makeClient(NetworkEndpoint{"127.0.0.1", port}, *parameters);
  std::weak_ptr<ProbeRun> weak = run;
  client->setStateHandler([weak](const ConnectionState& state) {
    auto run = weak.lock();
    if (!run) return;
    switch (state.kind) {
      // Ready means that the TLS handshake succeeded with the new key, which is the full success
      // of the probe.
      case ConnectionState::Kind::ready:
        run->finish(TLSIdentityManager::ProbeOutcome::handshakeCompleted);
        break;
      case ConnectionState::Kind::waiting:
      case ConnectionState::Kind::failed:
        run->finish(TLSIdentityManager::ProbeOutcome::ended);
        break;
      default:
        break;
    }
  });
  {
    // A run that finished in the meantime must not gain a new client, since its close() may
    // already have run and would not cancel it.
    std::lock_guard lock(run->mutex);
    if (run->finished) return;
    run->client = client;
  }
  client->start(executorOf(DispatchQueue::serial(queueLabel(".tls.acl-probe.client"))));
}

// Everything the listener needs is prepared before start(): certificate, TLS parameters, both
// handlers and the stored port. Handlers may fire as soon as it starts.
bool startThrowawayProbeListener(const std::shared_ptr<ProbeRun>& run, const P256PrivateKey& key) {
  auto certificate = SelfSignedCertificate::make(key, key.publicPoint(), probeCommonName, probeValidityYears);
  if (!certificate) return false;
  // The listener below serves this certificate from memory; the keychain's copy is only what the probe
  // removes again.
  (void)Keychain::standard().add(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel,
                                 *certificate);
  auto parameters = KelmoraTLS::serverParameters(TlsIdentity{key.pkcs8Der(), *certificate});
  if (!parameters) return false;
  auto listener = TlsListener::make(*parameters, NetworkEndpoint{"127.0.0.1", 0});
  if (!listener) return false;
  // The run owns the listener, so its handlers hold the run weakly. A handler that fires after the
  // run is gone finds nothing to lock and returns or cancels its connection.
  std::weak_ptr<ProbeRun> weak = run;
  const auto serverQueue = DispatchQueue::serial(queueLabel(".tls.acl-probe.server-conn"));
  (*listener)->setNewConnectionHandler([weak, serverQueue](std::shared_ptr<TlsConnection> connection) {
    auto run = weak.lock();
    if (!run) return connection->cancel();
    std::shared_ptr<TlsListener> listenerToClose;
    {
      std::lock_guard lock(run->mutex);
      // One handshake is all the probe needs; nobody else gets a second connection.
      if (run->finished || run->serverConnection) return connection->cancel();
      run->serverConnection = connection;
      // The accepted connection continues on its own; only the listening side is closed, once the
      // lock is released.
      listenerToClose = std::move(run->listener);
    }
    if (listenerToClose) listenerToClose->cancel();
    // The server side reports nothing, as the client's handler already decides the outcome.
    connection->setStateHandler([](const ConnectionState&) {});
    connection->start(executorOf(serverQueue));
  });
  // Read before start() so that the state handler can capture it by value and need not reach back
  // into the listener that owns it.
  const std::uint16_t port = (*listener)->port();
  (*listener)->setStateHandler([weak, port](const ListenerState& state) {
    auto run = weak.lock();
    if (!run) return;
    if (state.kind == ListenerState::Kind::ready) {
      startProbeLoopbackClient(run, port);
    } else if (state.kind == ListenerState::Kind::failed) {
      run->finish(TLSIdentityManager::ProbeOutcome::ended);
    }
  });
  {
    std::lock_guard lock(run->mutex);
    run->listener = *listener;
    run->port = port;
  }
  (*listener)->start(executorOf(DispatchQueue::serial(queueLabel(".tls.acl-probe"))));
  return true;
}

}  // namespace

// The new run is registered first, then old probe items are cleared, and only then is a key
// generated and stored. Failures go through finish(), so the callback hears of them even before
// this method returns.
void TLSIdentityManager::runBrandNewKeyACLProbe(bool startThrowawayListener,
                                                std::function<void(ProbeOutcome, std::uint16_t)> onFinished) {
  auto run = std::make_shared<ProbeRun>();
  run->onFinished = std::move(onFinished);
  {
    std::lock_guard lock(currentRunMutex());
    // The previous run is closed before its owning pointer is overwritten, so its listener and
    // connections are cancelled explicitly and not merely released.
    if (currentRun()) currentRun()->close();
    currentRun() = run;
  }
  auto keychain = Keychain::standard();
  // Leftovers of an earlier probe, removed again by the next one; this probe uses only the items it adds
  // below.
  (void)keychain.removeAll(KeychainItemClass::privateKey, SecurityNames::probeKeyTag);
  (void)keychain.removeAll(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel);
  if (!makePrivateKeyAccess()) return run->finish(ProbeOutcome::ended);
  auto key = P256PrivateKey::generate();
  if (!key) return run->finish(ProbeOutcome::ended);
  if (!keychain.add(KeychainItemClass::privateKey, SecurityNames::probeKeyTag, key->pkcs8Der())) {
    return run->finish(ProbeOutcome::ended);
  }
  // A caller that only wants to know whether a key can be created and stored stops here, and no
  // port is opened.
  if (!startThrowawayListener) return run->finish(ProbeOutcome::keyCreated);
  if (!startThrowawayProbeListener(run, *key)) run->finish(ProbeOutcome::ended);
}

}  // namespace kelmora
