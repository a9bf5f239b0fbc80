#include "Mac/Security/TLSIdentityManager.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/SelfSignedCertificate.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "Platform/Log/Logger.hpp"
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
  return -36;
}

IdentityError inconsistent(std::string reason) {
  return IdentityError::inconsistent(std::move(reason));
}

std::optional<Fingerprint> certificateFingerprint(const Bytes& certificate) {
  return KelmoraTLS::certificateKeyFingerprint(certificate);
}

Fingerprint keyFingerprint(const P256PrivateKey& key) {
  return KelmoraTLS::publicKeyFingerprint(key.publicPoint());
}

std::expected<std::vector<KeychainItem>, IdentityError> copyAllMatchingKeys(std::string_view tag) {
  auto items = Keychain::standard().items(KeychainItemClass::privateKey, tag);
  if (!items) return std::unexpected(IdentityError::keychain(statusOf(items.error())));
  return std::move(*items);
}

std::expected<std::vector<KeychainItem>, IdentityError> copyAllMatchingCertificates(std::string_view label) {
  auto items = Keychain::standard().items(KeychainItemClass::certificate, label);
  if (!items) return std::unexpected(IdentityError::keychain(statusOf(items.error())));
  return std::move(*items);
}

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
  auto keys = Keychain::standard().allItems(KeychainItemClass::privateKey);
  if (!keys) return std::unexpected(statusOf(keys.error()));
  for (const auto& item : *keys) {
    auto key = P256PrivateKey::fromEncoded(item.data);
    if (!key) continue;
    const auto own = key->publicPoint();
    if (std::equal(point->begin(), point->end(), own.begin(), own.end()))
      return TLSIdentity{*key, certificate};
  }
  return std::unexpected(keychainStatus::itemNotFound);
}

std::expected<LoadedIdentity, IdentityError> validatedKelmoraIdentity(const TLSIdentity& identity,
                                                                      const P256PrivateKey& expectedKey,
                                                                      const Bytes& expectedCertificate,
                                                                      bool reconstructed) {
  const auto labelled = certificateFingerprint(expectedCertificate);
  const auto presented = certificateFingerprint(identity.certificateDer);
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
  deleteCertificateByValueRef(added->reference);
  return std::unexpected(inconsistent(
      fmt::format("certificate not findable by production label query after save (count={}) — fail closed",
                  found->size())));
}

std::expected<LoadedIdentity, IdentityError> recoverCertificatePreservingPrivateKey(
    const P256PrivateKey& key) {
  const Fingerprint keyPrint = keyFingerprint(key);
  auto certificate = SelfSignedCertificate::make(key, key.publicPoint(), SelfSignedCertificate::macCommonName,
                                                 SelfSignedCertificate::macValidityYears);
  if (!certificate) return std::unexpected(certificate.error());
  const auto certificatePrint = certificateFingerprint(*certificate);
  if (!certificatePrint) return std::unexpected(IdentityError::of(IdentityError::Kind::fingerprint));
  if (!KelmoraTLS::fingerprintsEqual(*certificatePrint, keyPrint)) {
    return std::unexpected(inconsistent(
        "recovered certificate public-key fingerprint does not match existing Kelmora key — fail closed"));
  }
  if (auto stored = persistKelmoraCertificate(*certificate, keyPrint); !stored)
    return std::unexpected(stored.error());

  // From here on the certificate just added is removed again whenever a check fails.
  auto storedReference = [&]() -> std::string {
    auto items = copyAllMatchingCertificates(SecurityNames::identityLabel);
    if (!items) return {};
    for (const auto& item : *items) {
      if (item.data == *certificate) return item.reference;
    }
    return {};
  };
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
  auto again = copyAllMatchingCertificates(SecurityNames::identityLabel);
  if (!again) return std::unexpected(again.error());
  if (again->size() == 1) return validated;
  deleteCertificateByValueRef(storedReference());
  return std::unexpected(inconsistent(fmt::format(
      "certificate not findable by label after recovery (count={}) — fail closed, no silent re-recovery",
      again->size())));
}

std::expected<P256PrivateKey, IdentityError> generatePrivateKey() {
  if (auto access = TLSIdentityManager::makePrivateKeyAccess(); !access)
    return std::unexpected(access.error());
  auto key = P256PrivateKey::generate();
  if (!key)
    return std::unexpected(IdentityError::keyGeneration(keychainStatus::param, "key generation failed"));
  auto stored =
      Keychain::standard().add(KeychainItemClass::privateKey, SecurityNames::keyTag, key->pkcs8Der());
  if (!stored) {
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

std::expected<Fingerprint, IdentityError> TLSIdentityManager::fingerprint(const TLSIdentity& identity) {
  auto print = certificateFingerprint(identity.certificateDer);
  if (!print) return std::unexpected(IdentityError::of(IdentityError::Kind::fingerprint));
  return *print;
}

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

std::expected<std::optional<LoadedIdentity>, IdentityError> TLSIdentityManager::loadIdentity() {
  auto inventory = kelmoraKeychainInventory();
  if (!inventory) return std::unexpected(inventory.error());
  const auto keys = inventory->keyCount;
  const auto certificates = inventory->certificateCount;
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
  return std::unexpected(inconsistent(fmt::format(
      "Kelmora keychain residue not uniquely loadable (keys={} certs={}) — fail closed, no rotation", keys,
      certificates)));
}

std::expected<IdentityAndFingerprint, IdentityError> TLSIdentityManager::createAndStore() {
  auto inventory = kelmoraKeychainInventory();
  if (!inventory) return std::unexpected(inventory.error());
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
  if (auto stored = persistKelmoraCertificate(*certificate, *certificatePrint); !stored) {
    return std::unexpected(stored.error());
  }
  auto identity = identityFromCertificate(*certificate);
  if (!identity) {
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
  storeACLMigrationMarker();
  return IdentityAndFingerprint{validated->identity.tlsIdentity(), *print};
}

std::expected<IdentityAndFingerprint, IdentityError> TLSIdentityManager::loadOrCreate() {
  auto loaded = loadIdentity();
  if (!loaded) return std::unexpected(loaded.error());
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

std::expected<RuntimeLoadResult, IdentityError> TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics() {
  auto loaded = loadIdentity();
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) {
    auto created = createAndStore();
    if (!created) return std::unexpected(created.error());
    storeACLMigrationMarker();
    loaded = loadIdentity();
    if (!loaded) return std::unexpected(loaded.error());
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

}  // namespace kelmora
