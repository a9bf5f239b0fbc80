// Guards the computer's TLS identity against being replaced or picked at random: a new key while any
// key or certificate exists, a certificate rebuilt for another key, a certificate that does not match
// the tagged key, residue that is quietly deleted, and a reload that yields another fingerprint.

#include "Mac/Security/TLSIdentityManager.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ostream>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/SelfSignedCertificate.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TLSIdentityManagerTest : public ::testing::Test {
 protected:
  // The migration is attempted once per process. Without this reset a test would inherit the
  // attempt of an earlier test in the same process, and its own call would only report the marker.
  void SetUp() override { TLSIdentityManager::resetMigrationAttemptForTesting(); }

  static Bytes certificateFor(const P256PrivateKey& key) {
    return SelfSignedCertificate::make(key, key.publicPoint(), "Kelmora Mac", 10).value();
  }
  // Works from the public point alone, so the expected fingerprint of a key is known without any
  // certificate.
  static KelmoraTLS::Fingerprint fingerprintOf(const P256PrivateKey& key) {
    return KelmoraTLS::publicKeyFingerprint(key.publicPoint());
  }
  void storeKey(const P256PrivateKey& key, const std::string& tag = SecurityNames::keyTag) {
    ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, tag, key.pkcs8Der()));
  }
  void storeCertificate(const Bytes& certificate) {
    ASSERT_TRUE(keychain.add(KeychainItemClass::certificate, SecurityNames::identityLabel, certificate));
  }
  // Asks the keychain anew on each call. One tag can hold several keys, so storing two under it
  // gives 2, not a replacement.
  std::size_t keyCount() {
    return keychain.items(KeychainItemClass::privateKey, SecurityNames::keyTag)->size();
  }
  std::size_t certificateCount() {
    return keychain.items(KeychainItemClass::certificate, SecurityNames::identityLabel)->size();
  }

  // Declared before the keychain: members are initialised in this order, so the sandbox is in
  // place when Keychain::standard() runs, and it is taken down after the keychain object is gone.
  test::XdgSandbox sandbox;
  Keychain keychain = Keychain::standard();
};

TEST_F(TLSIdentityManagerTest, CreatesOnceThenReloadsTheSameIdentity) {
  test::LogCapture log;
  const auto created = TLSIdentityManager::loadOrCreate().value();
  EXPECT_TRUE(log.contains("TLS identity absent for label"));
  EXPECT_TRUE(log.contains(SecurityNames::identityLabel));
  // Creating an identity sets the migration marker as well, so a new key does not count as one
  // still to be migrated.
  EXPECT_TRUE(TLSIdentityManager::hasACLMigrationMarker());
  EXPECT_EQ(keyCount(), 1u);
  EXPECT_EQ(certificateCount(), 1u);

  // The fingerprint is worked out twice more, from the stored private key and from the
  // certificate. All three must agree, or a peer would see another key than the one reported.
  const auto key = P256PrivateKey::fromEncoded(created.identity.privateKey).value();
  EXPECT_EQ(created.fingerprint, fingerprintOf(key));
  EXPECT_EQ(KelmoraTLS::certificateKeyFingerprint(created.identity.certificate), created.fingerprint);

  const auto again = TLSIdentityManager::loadOrCreate().value();
  EXPECT_EQ(again.fingerprint, created.fingerprint);
  EXPECT_EQ(again.identity.certificate, created.identity.certificate);
  // The runtime load takes another entry point to the same stored pair; it must report that pair
  // with its diagnostics and add nothing, which the counts below confirm.
  const auto runtime = TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics().value();
  EXPECT_EQ(runtime.fingerprint, created.fingerprint);
  EXPECT_TRUE(runtime.reconstructed);
  EXPECT_TRUE(runtime.selectedKeyApplicationTagMatches);
  EXPECT_TRUE(runtime.privateKeyAvailable);
  EXPECT_EQ(runtime.signTestResult, "SKIPPED release");
  EXPECT_EQ(keyCount(), 1u);
  EXPECT_EQ(certificateCount(), 1u);
  // The identity is usable as the listener's.
  EXPECT_TRUE(KelmoraTLS::serverParameters(runtime.secIdentity).has_value());
}

TEST_F(TLSIdentityManagerTest, RuntimeLoadCreatesOnAnEmptyKeychain) {
  const auto runtime = TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics().value();
  // The plain load finds the same fingerprint afterwards, which shows that the runtime load stored
  // what it created and did not just return it.
  EXPECT_EQ(TLSIdentityManager::loadOrCreate().value().fingerprint, runtime.fingerprint);
  EXPECT_TRUE(TLSIdentityManager::hasACLMigrationMarker());
}

// A lone key is the one incomplete state that is repaired. The fingerprint depends only on the
// public key, so a certificate rebuilt for that key leaves the identity the same.
TEST_F(TLSIdentityManagerTest, KeyWithoutCertificateGetsACertificateForThatSameKey) {
  const auto key = P256PrivateKey::generate().value();
  storeKey(key);
  const auto loaded = TLSIdentityManager::loadOrCreate().value();
  EXPECT_EQ(loaded.fingerprint, fingerprintOf(key));
  EXPECT_EQ(keyCount(), 1u);
  ASSERT_EQ(certificateCount(), 1u);
  // The second load reads the pair that the first one completed, so the rebuilt certificate has to
  // match the key when it is read back too.
  EXPECT_EQ(TLSIdentityManager::loadOrCreate().value().fingerprint, fingerprintOf(key));
}

// One keychain inventory that loading has to refuse, with the exact detail it must give.
struct ResidueCase {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores,
  // and it must differ from row to row.
  const char* name;
  int keys;                    // keys stored under the tag
  int certificates;            // certificates of the first key under the label
  bool certificateOfOtherKey;  // the one certificate belongs to a key stored nowhere
  bool otherKeyUnderOtherTag;  // ... or to a key kept under another tag
  const char* reason;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ResidueCase& row, std::ostream* out) {
  *out << row.name;
}

class TLSIdentityResidue : public TLSIdentityManagerTest,
                           public ::testing::WithParamInterface<ResidueCase> {};

// Builds the row's inventory, loads through both entry points, and then compares the keychain with
// what was stored. A refusal that cleaned up or created anything would show in the counts.
TEST_P(TLSIdentityResidue, FailsClosedAndChangesNothing) {
  const auto& row = GetParam();
  const auto key = P256PrivateKey::generate().value();
  const auto other = P256PrivateKey::generate().value();
  // Only the first key is the one the certificates are made for; each further one is generated
  // fresh, so two keys under the tag are really different keys.
  for (int i = 0; i < row.keys; ++i) storeKey(i == 0 ? key : P256PrivateKey::generate().value());
  for (int i = 0; i < row.certificates; ++i)
    storeCertificate(certificateFor(row.certificateOfOtherKey ? other : key));
  // This separates the last two rows. A certificate whose key is nowhere gives no identity at all;
  // with its key under another tag the identity exists, but its key is not the tagged one.
  if (row.otherKeyUnderOtherTag) storeKey(other, "app.kelmora.mac.tls-key.OLDTEAM");
  // Counts certificates under every label, so one that was stored under a different label during
  // the attempts would be noticed too.
  const auto before = keychain.allItems(KeychainItemClass::certificate).value().size();

  // The second attempt must fail for the same reason as the first: a refusal is no step towards
  // repair, and it leaves the inventory as it found it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto loaded = TLSIdentityManager::loadOrCreate();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, IdentityError::Kind::inconsistent);
    EXPECT_EQ(loaded.error().detail, row.reason);
    EXPECT_FALSE(TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics().has_value());
  }
  EXPECT_EQ(keyCount(), static_cast<std::size_t>(row.keys));
  EXPECT_EQ(certificateCount(), static_cast<std::size_t>(row.certificates));
  EXPECT_EQ(keychain.allItems(KeychainItemClass::certificate).value().size(), before);
  EXPECT_FALSE(TLSIdentityManager::hasACLMigrationMarker());
}

// The first three rows fail on their counts, 0 keys with 1 certificate, 1 with 2 and 2 with 0, and
// the message repeats them. The last two have the loadable counts of 1 and 1 and fail because the
// certificate does not belong to the tagged key.
INSTANTIATE_TEST_SUITE_P(
    Inventory, TLSIdentityResidue,
    ::testing::Values(
        ResidueCase{
            "certificateOnly", 0, 1, false, false,
            "Kelmora keychain residue not uniquely loadable (keys=0 certs=1) — fail closed, no rotation"},
        ResidueCase{
            "twoCertificates", 1, 2, false, false,
            "Kelmora keychain residue not uniquely loadable (keys=1 certs=2) — fail closed, no rotation"},
        ResidueCase{
            "twoKeys", 2, 0, false, false,
            "Kelmora keychain residue not uniquely loadable (keys=2 certs=0) — fail closed, no rotation"},
        ResidueCase{"certificateOfAKeyStoredNowhere", 1, 1, true, false,
                    "Kelmora certificate present but identity unavailable (OSStatus -25300) — fail closed"},
        ResidueCase{"certificateOfAnotherStoredKey", 1, 1, true, true,
                    "Kelmora-labeled certificate does not match tagged key public key — fail closed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TLSIdentityManagerTest, UnreadableKeyFailsClosed) {
  // Two bytes that are no PKCS#8 key: the item is counted, but no key can be read from it. It must
  // not be taken for an absent key, which would lead to a new one.
  ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, SecurityNames::keyTag, Bytes{'n', 'o'}));
  const auto loaded = TLSIdentityManager::loadOrCreate();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().detail, "Kelmora key count is 1 but key ref missing — fail closed");
  EXPECT_EQ(certificateCount(), 0u);
}

// Calls the creating step directly, without loadOrCreate before it, so the refusal has to come
// from that step's own look at the keychain.
TEST_F(TLSIdentityManagerTest, CreateRefusesWhileResidueExists) {
  storeCertificate(certificateFor(P256PrivateKey::generate().value()));
  const auto created = TLSIdentityManager::createAndStore();
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().detail, "refusing to create while keychain residue exists");
  EXPECT_EQ(keyCount(), 0u);
}

// No key is stored here, so the upgrade is a matter of the defaults alone: the marker moves to the
// current value, the old gate entry goes, and no key is made.
TEST_F(TLSIdentityManagerTest, MigrationUpgradesTheEarlierMarkerWithoutTouchingTheKey) {
  auto defaults = Defaults::standard();
  defaults->setString(SecurityNames::aclPolicyMarkerKey, SecurityNames::aclPolicyMarkerV1);
  defaults->setBool(SecurityNames::aclAutoRewriteGateKey, true);
  EXPECT_TRUE(TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(false));
  EXPECT_EQ(defaults->string(SecurityNames::aclPolicyMarkerKey), SecurityNames::aclPolicyMarkerCurrent);
  EXPECT_FALSE(defaults->contains(SecurityNames::aclAutoRewriteGateKey));
  EXPECT_EQ(keyCount(), 0u);
}

TEST_F(TLSIdentityManagerTest, MigrationTightensTheKeyFilesOnceAndKeepsTheFingerprint) {
  const auto key = P256PrivateKey::generate().value();
  storeKey(key);
  storeCertificate(certificateFor(key));
  // Opens the folder and the key file wider than allowed, so that the modes read below can only
  // come from the migration.
  ASSERT_EQ(::chmod(keychain.folder().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((keychain.folder() / (SecurityNames::keyTag + ".key")).c_str(), 0644), 0);

  EXPECT_TRUE(TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(false));
  EXPECT_TRUE(TLSIdentityManager::hasACLMigrationMarker());
  struct stat info {};
  ASSERT_EQ(::stat((keychain.folder() / (SecurityNames::keyTag + ".key")).c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions: 0600
  // for the key file, 0700 for its folder.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(keychain.folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Tightening changes the files' modes and not the key, so phones that know this fingerprint
  // still recognise the computer.
  EXPECT_EQ(TLSIdentityManager::loadOrCreate().value().fingerprint, fingerprintOf(key));
}

TEST_F(TLSIdentityManagerTest, MigrationRefusesTwoKeysAndRunsOncePerProcess) {
  storeKey(P256PrivateKey::generate().value());
  storeKey(P256PrivateKey::generate().value());
  EXPECT_FALSE(TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(false));
  EXPECT_FALSE(TLSIdentityManager::hasACLMigrationMarker());
  // Takes away the reason for the first refusal: one key is left under the tag. The second refusal
  // therefore comes from the attempt already made in this process, not from the inventory.
  ASSERT_TRUE(keychain.removeAll(KeychainItemClass::privateKey, SecurityNames::keyTag));
  storeKey(P256PrivateKey::generate().value());
  // The second call of the process only reports the marker state, even when forced.
  EXPECT_FALSE(TLSIdentityManager::migrateLegacyOwnerACLIfNeeded(true));
  EXPECT_FALSE(TLSIdentityManager::hasACLMigrationMarker());
}

}  // namespace
}  // namespace kelmora
