// Guards the pairing memory against losing pairings (a damaged token map wiped at the next write, one bad
// entry emptying a map, legacy tokens dropped before they are safe), against tokens that match loosely,
// and against names loaded unrepaired.

#include "Mac/Receiver/PairedDeviceTrustStore.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "Mac/Receiver/TLSKeyAccessRepair.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crypto/P256PrivateKey.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using Map = PairedDeviceTrustStore::Map;
using Bytes = std::vector<std::uint8_t>;

// Builds the store again and again over one keychain and one set of defaults, so that each load()
// stands for a restart and shows what really reached storage. Tests seed or read that storage
// behind the store's back: the tokens are one JSON object in a single keychain secret, the names a
// dictionary in the defaults under pairedNames. A symlink planted at the secret's path makes the
// keychain fail on demand. The last test leaves the store aside and runs the TLS key access repair
// on the same keychain.
class PairedDeviceTrustStoreTest : public ::testing::Test {
 protected:
  // A new store knows only what it reads from the keychain and the defaults, so comparing it with
  // an older one tells stored state from state held in memory.
  std::unique_ptr<PairedDeviceTrustStore> load() {
    return std::make_unique<PairedDeviceTrustStore>(keychain, Defaults::standard());
  }
  // Two layers: value() unwraps the result of the read itself, while the empty optional inside it
  // means that the account holds no secret.
  std::optional<std::string> storedSecret(std::string_view account) {
    auto bytes = keychain.secret(PairedDeviceTrustStore::tokenService, account).value();
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // A fatal assertion leaves only this helper, not the calling test, which is marked as failed but
  // runs on.
  void storeSecret(std::string_view text) {
    ASSERT_TRUE(keychain.setSecret(PairedDeviceTrustStore::tokenService, PairedDeviceTrustStore::tokenAccount,
                                   Bytes(text.begin(), text.end())));
  }
  std::filesystem::path secretFile() {
    return keychain.folder() / (std::string(PairedDeviceTrustStore::tokenService) + "@" +
                                std::string(PairedDeviceTrustStore::tokenAccount) + ".secret");
  }

  // Must stay declared before the keychain: members are constructed in this order, so the sandbox
  // is in place when Keychain::standard() runs, and it is torn down last.
  test::XdgSandbox sandbox;
  Keychain keychain = Keychain::standard();
};

TEST_F(PairedDeviceTrustStoreTest, TokensSurviveARestartAndMatchOnlyExactly) {
  auto store = load();
  const auto token = store->issueToken("dev-A").value();
  EXPECT_TRUE(UUID::parse(token).has_value());
  store->setToken("dev-B", "secret-b");

  auto reloaded = load();
  EXPECT_EQ(reloaded->pairedTokens(), (Map{{"dev-A", token}, {"dev-B", "secret-b"}}));
  EXPECT_TRUE(reloaded->matches("dev-A", token));
  EXPECT_FALSE(reloaded->matches("dev-A", "secret-b"));  // another device's token
  // One blank too many, then one character too few: neither a trimmed nor a partial token may
  // pass.
  EXPECT_FALSE(reloaded->matches("dev-B", "secret-b "));
  EXPECT_FALSE(reloaded->matches("dev-B", "secret-"));
  // dev-C has no token at all, and an empty offer must not count as equal to that absence.
  EXPECT_FALSE(reloaded->matches("dev-C", ""));
  EXPECT_FALSE(reloaded->matches(" dev-B", "secret-b"));  // IDs are used untrimmed

  reloaded->setToken("dev-D", "");
  EXPECT_FALSE(reloaded->matches("dev-D", ""));  // a blank token never admits

  // A fresh pairing replaces the old token; the old one stops matching.
  const auto renewed = reloaded->issueToken("dev-A").value();
  EXPECT_NE(renewed, token);
  // Both checks load afresh, so the old token is shown to be gone from the keychain and not just
  // from the memory of this store.
  EXPECT_FALSE(load()->matches("dev-A", token));
  EXPECT_TRUE(load()->matches("dev-A", renewed));
  EXPECT_FALSE(Defaults::standard()->contains("pairedTokens"));  // secrets never in the defaults
}

TEST_F(PairedDeviceTrustStoreTest, LegacyDefaultsTokensAreTakenOverOnceAndSkipBadEntries) {
  auto defaults = Defaults::standard();
  // One entry for each case: old-1 is plain text and moves over, old-2 is a number and is dropped,
  // and "both" also exists in the keychain, whose token wins.
  ASSERT_TRUE(defaults->setDictionary(
      "pairedTokens", nlohmann::json{{"old-1", "tok-1"}, {"old-2", 42}, {"both", "legacy-token"}}));
  storeSecret(R"({"both":"keychain-token"})");

  auto store = load();
  EXPECT_EQ(store->pairedTokens(), (Map{{"both", "keychain-token"}, {"old-1", "tok-1"}}));
  // The key goes as a whole, the unusable old-2 with it. From here on the keychain is the only
  // source of tok-1, which the fresh load below proves to be there.
  EXPECT_FALSE(defaults->contains("pairedTokens"));
  EXPECT_TRUE(load()->matches("old-1", "tok-1"));  // admitted with its old token after the upgrade
}

TEST_F(PairedDeviceTrustStoreTest, LegacyTokensStayInTheDefaultsWhileTheKeychainCannotTakeThem) {
  auto defaults = Defaults::standard();
  ASSERT_TRUE(defaults->setDictionary("pairedTokens", nlohmann::json{{"old-1", "tok-1"}}));
  std::filesystem::create_directories(keychain.folder());
  // A link to a directory sits where the secret's file belongs, so the keychain cannot store the
  // map. The folder has to be created first, as no secret has been written yet.
  std::filesystem::create_directory_symlink(sandbox.root(), secretFile());

  auto store = load();
  EXPECT_FALSE(store->tokensPersisted());
  // The defaults still hold the only stored copy of tok-1; removing it now would unpair old-1 at
  // the next start.
  EXPECT_TRUE(defaults->contains("pairedTokens"));
}

TEST_F(PairedDeviceTrustStoreTest, DamagedTokenMapIsKeptAsideBeforeItIsRewritten) {
  storeSecret("{not json");
  auto store = load();
  EXPECT_TRUE(store->pairedTokens().empty());
  EXPECT_EQ(storedSecret(PairedDeviceTrustStore::tokenAccount), "{not json");  // loading changes nothing

  // The first write moves the damaged text to a numbered account and only then is the usual
  // account free for the new map.
  store->setToken("dev-A", "t");
  EXPECT_TRUE(store->tokensPersisted());
  EXPECT_EQ(storedSecret("pairedTokens.unreadable-1"), "{not json");
  EXPECT_EQ(load()->pairedTokens(), (Map{{"dev-A", "t"}}));

  // One entry that is no text costs only that entry.
  storeSecret(R"({"dev-A":"t","dev-B":{"x":1},"dev-C":"u"})");
  EXPECT_EQ(load()->pairedTokens(), (Map{{"dev-A", "t"}, {"dev-C", "u"}}));
}

TEST_F(PairedDeviceTrustStoreTest, TokenMapThatCannotBeReadIsNeverOverwritten) {
  std::filesystem::create_directories(keychain.folder());
  const auto target = sandbox.root() / "elsewhere";
  std::filesystem::create_directory(target);
  std::filesystem::create_directory_symlink(target, secretFile());

  auto store = load();
  store->issueToken("dev-A");
  EXPECT_FALSE(store->tokensPersisted());
  // A write that renamed a new file over the path would leave a plain file here. The link still
  // standing shows that nothing replaced the secret that could not be read.
  EXPECT_TRUE(std::filesystem::is_symlink(secretFile()));
  EXPECT_TRUE(store->matches("dev-A", *store->token("dev-A")));  // this run still knows it
}

TEST_F(PairedDeviceTrustStoreTest, StoredNamesAreRepairedOnLoad) {
  // An IP address, a blank name and an empty one all become "iPhone"; other names pass through
  // unchanged.
  const struct {
    const char* stored;
    const char* loaded;
  } cases[] = {
      {"192.168.1.20", "iPhone"},
      {"   \n", "iPhone"},
      {"", "iPhone"},
      {"  Anna's Phone ", "  Anna's Phone "},  // user-facing: kept as stored, blanks included
      {"Bob", "Bob"},
  };
  Map stored;
  Map expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The index makes the IDs, dev-0 to dev-4, so both maps have the same keys and differ only in
    // the repaired values.
    stored.emplace("dev-" + std::to_string(i), cases[i].stored);
    expected.emplace("dev-" + std::to_string(i), cases[i].loaded);
  }
  EXPECT_EQ(PairedDeviceTrustStore::sanitizedPairedNames(stored), expected);

  nlohmann::json object(stored);
  // An array is no name, so the load drops this entry and the result still equals expected. It is
  // added to the JSON only, since a Map holds nothing but strings.
  object["dev-bad"] = nlohmann::json::array();
  ASSERT_TRUE(Defaults::standard()->setDictionary("pairedNames", object));
  auto store = load();
  EXPECT_EQ(store->pairedNames(), expected);
  // Loading does not write the repaired map back.
  EXPECT_EQ(Defaults::standard()->dictionary("pairedNames"), object);
}

TEST_F(PairedDeviceTrustStoreTest, NameChangesPersistAndNotifyAndForgetRemovesBoth) {
  auto store = load();
  int notified = 0;
  store->setOnNamesChanged([&] { ++notified; });
  store->issueToken("dev-A");
  store->issueToken("dev-B");
  store->setName("dev-A", "Zoe");
  store->setName("dev-B", "Adam");
  // One call for each setName; issuing the two tokens before did not notify.
  EXPECT_EQ(notified, 2);
  // Sorted by name: by ID, Zoe of dev-A would come first.
  EXPECT_EQ(store->pairedDeviceNames(), (std::vector<std::string>{"Adam", "Zoe"}));
  EXPECT_EQ(load()->pairedNames(), (Map{{"dev-A", "Zoe"}, {"dev-B", "Adam"}}));

  store->removeToken("dev-B");  // unpair: the name stays
  EXPECT_FALSE(store->isPaired("dev-B"));
  EXPECT_EQ(store->name("dev-B"), "Adam");

  store->forget("dev-A");
  EXPECT_FALSE(load()->isPaired("dev-A"));
  EXPECT_FALSE(load()->name("dev-A").has_value());
  // removeToken left the count at 2 because the name stayed; forget took a name away and raised it
  // to 3.
  EXPECT_EQ(notified, 3);

  store->forget("");  // nothing
  EXPECT_EQ(notified, 3);

  store->issueToken("dev-C");
  // At this point dev-B has a name without a token and dev-C a token without a name, so both maps
  // have something to lose.
  store->clearAll();
  auto reloaded = load();
  EXPECT_TRUE(reloaded->pairedTokens().empty());
  EXPECT_TRUE(reloaded->pairedNames().empty());
  EXPECT_TRUE(reloaded->pairedDeviceNames().empty());
}

TEST_F(PairedDeviceTrustStoreTest, KeyAccessRepairReportsByFingerprint) {
  // Reset before each of the three repairs, so that an earlier attempt in this process does not
  // decide the outcome.
  TLSIdentityManager::resetMigrationAttemptForTesting();
  // Creates the identity that confirms the key, which is what sets "repaired" apart from "updated"
  // below.
  ASSERT_TRUE(TLSIdentityManager::loadOrCreate().has_value());
  EXPECT_EQ(migrateTLSPrivateKeyAccessControl(), TLSKeyAccessRepairOutcome::repaired);
  EXPECT_EQ(statusKey(TLSKeyAccessRepairOutcome::repaired), "mac.status.acl_repaired");

  // A second key: the identity no longer loads, so nothing confirms the key; the access stays private.
  TLSIdentityManager::resetMigrationAttemptForTesting();
  ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, SecurityNames::keyTag,
                           P256PrivateKey::generate().value().pkcs8Der()));
  EXPECT_EQ(migrateTLSPrivateKeyAccessControl(), TLSKeyAccessRepairOutcome::updated);

  // Without the access marker the migration inspects the keys, refuses two, and the status says so.
  TLSIdentityManager::resetMigrationAttemptForTesting();
  // With the marker present the same two keys gave "updated"; taking it away is the only change
  // that leads to "failed".
  Defaults::standard()->remove(SecurityNames::aclPolicyMarkerKey);
  EXPECT_EQ(migrateTLSPrivateKeyAccessControl(), TLSKeyAccessRepairOutcome::failed);
  EXPECT_EQ(statusKey(TLSKeyAccessRepairOutcome::failed), "mac.status.acl_failed");
}

}  // namespace
}  // namespace kelmora
