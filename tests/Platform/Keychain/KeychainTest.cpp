// Guards the file keychain against items readable by others, half-written or replaced items, items
// hidden from the inventory (so an unclear state would go unnoticed), links that redirect a read, and
// writes answered as stored before their folder sync made them durable.

#include "Platform/Keychain/Keychain.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/Support/Crypto/ScopedFailingRandom.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(Keychain, StoresItemsOwnerOnlyInAPrivateFolder) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  EXPECT_EQ(keychain.folder(), sandbox.dataHome() / "Kelmora" / "keychain");
  EXPECT_TRUE(keychain.items(KeychainItemClass::privateKey, "tag")->empty());

  const auto added = keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1, 2, 3}).value();
  EXPECT_EQ(added.reference, "tag.key");
  EXPECT_FALSE(added.duplicate);
  EXPECT_EQ(modeOf(keychain.folder()), 0700u);
  EXPECT_EQ(modeOf(keychain.folder() / "tag.key"), 0600u);
  const auto items = keychain.items(KeychainItemClass::privateKey, "tag").value();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, (Bytes{1, 2, 3}));
  // Classes are kept apart although they share the folder.
  EXPECT_TRUE(keychain.items(KeychainItemClass::certificate, "tag")->empty());
}

TEST(Keychain, SeesEveryItemOfANameAndNeverReplacesOne) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  ASSERT_TRUE(keychain.add(KeychainItemClass::certificate, "label", Bytes{1}));
  const auto duplicate = keychain.add(KeychainItemClass::certificate, "label", Bytes{1}).value();
  EXPECT_TRUE(duplicate.duplicate);
  EXPECT_EQ(duplicate.reference, "label.crt");
  const auto second = keychain.add(KeychainItemClass::certificate, "label", Bytes{2}).value();
  EXPECT_EQ(second.reference, "label-2.crt");
  // A name that merely starts like ours is another item.
  ASSERT_TRUE(keychain.add(KeychainItemClass::certificate, "label.other", Bytes{3}));

  auto items = keychain.items(KeychainItemClass::certificate, "label").value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data, Bytes{1});
  EXPECT_EQ(items[1].data, Bytes{2});
  EXPECT_EQ(keychain.allItems(KeychainItemClass::certificate)->size(), 3u);

  ASSERT_TRUE(keychain.remove(KeychainItemClass::certificate, "label.crt"));
  ASSERT_TRUE(keychain.remove(KeychainItemClass::certificate, "label.crt"));  // gone already: fine
  items = keychain.items(KeychainItemClass::certificate, "label").value();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].reference, "label-2.crt");
  ASSERT_TRUE(keychain.removeAll(KeychainItemClass::certificate, "label"));
  EXPECT_TRUE(keychain.items(KeychainItemClass::certificate, "label")->empty());
  EXPECT_EQ(keychain.items(KeychainItemClass::certificate, "label.other")->size(), 1u);
  // No temporary files are left behind.
  for (const auto& entry : std::filesystem::directory_iterator(keychain.folder())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// Its temporary name is drawn: without the random source the add fails and leaves nothing behind.
TEST(Keychain, AFailingRandomSourceFailsTheAddInsteadOfEndingTheProgram) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  {
    test::ScopedFailingRandom broken;
    const auto added = keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), KeychainError::io);
  }
  EXPECT_TRUE(keychain.items(KeychainItemClass::privateKey, "tag")->empty());
  EXPECT_TRUE(keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1}));
}

TEST(Keychain, FailsTheQueryForALinkedItemInsteadOfFollowingIt) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1}));
  const auto elsewhere = sandbox.root() / "elsewhere.key";
  { std::ofstream(elsewhere) << "planted"; }
  std::filesystem::create_symlink(elsewhere, keychain.folder() / "tag-2.key");
  EXPECT_EQ(keychain.items(KeychainItemClass::privateKey, "tag").error(), KeychainError::unreadable);
  EXPECT_EQ(keychain.ensurePrivateAccess().error(), KeychainError::permission);
}

TEST(Keychain, RepairsLooseModes) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  EXPECT_EQ(keychain.ensurePrivateAccess().value(), Keychain::AccessState::alreadyPrivate);
  ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1}));
  EXPECT_EQ(keychain.ensurePrivateAccess().value(), Keychain::AccessState::alreadyPrivate);
  ASSERT_EQ(::chmod(keychain.folder().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((keychain.folder() / "tag.key").c_str(), 0644), 0);
  EXPECT_EQ(keychain.ensurePrivateAccess().value(), Keychain::AccessState::repaired);
  EXPECT_EQ(modeOf(keychain.folder()), 0700u);
  EXPECT_EQ(modeOf(keychain.folder() / "tag.key"), 0600u);
}

TEST(Keychain, SecretsAreReplacedAtomicallyAndNamesChecked) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  EXPECT_FALSE(keychain.secret("app.kelmora", "pairedTokens").value().has_value());
  ASSERT_TRUE(keychain.setSecret("app.kelmora", "pairedTokens", Bytes{'a'}));
  ASSERT_TRUE(keychain.setSecret("app.kelmora", "pairedTokens", Bytes{'b'}));
  EXPECT_EQ(keychain.secret("app.kelmora", "pairedTokens").value(), Bytes{'b'});
  EXPECT_EQ(modeOf(keychain.folder() / "app.kelmora@pairedTokens.secret"), 0600u);
  ASSERT_TRUE(keychain.removeSecret("app.kelmora", "pairedTokens"));
  EXPECT_FALSE(keychain.secret("app.kelmora", "pairedTokens").value().has_value());

  for (std::string_view bad : {"", "..", "a/b", ".hidden"}) {
    EXPECT_EQ(keychain.add(KeychainItemClass::secret, bad, Bytes{1}).error(), KeychainError::invalidName)
        << bad;
  }
  EXPECT_EQ(keychain.remove(KeychainItemClass::privateKey, "x.crt").error(), KeychainError::invalidName);
}

// A crash after an unsynced folder can lose the new item's name: a key, a certificate or the pairing
// tokens the caller was told are stored.
TEST(Keychain, AFolderSyncThatFailsFailsTheWrite) {
  test::XdgSandbox sandbox;
  auto keychain = Keychain::standard();
  ASSERT_TRUE(keychain.add(KeychainItemClass::privateKey, "other", Bytes{9}));
  {
    // The item's own data sync goes first and passes; the folder's fails.
    test::ScopedFileFault fault({FileOperation::fsync, EIO, "keychain", 1});
    const auto added = keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), KeychainError::io);
  }
  // No item is left that a retry would take as already stored, or find beside a new key.
  EXPECT_TRUE(keychain.items(KeychainItemClass::privateKey, "tag")->empty());
  const auto again = keychain.add(KeychainItemClass::privateKey, "tag", Bytes{1}).value();
  EXPECT_FALSE(again.duplicate);
  EXPECT_EQ(again.reference, "tag.key");

  ASSERT_TRUE(keychain.setSecret("app.kelmora", "pairedTokens", Bytes{'a'}));
  {
    test::ScopedFileFault fault({FileOperation::fsync, EIO, "keychain", 1});
    EXPECT_EQ(keychain.setSecret("app.kelmora", "pairedTokens", Bytes{'b'}).error(), KeychainError::io);
  }
  ASSERT_TRUE(keychain.setSecret("app.kelmora", "pairedTokens", Bytes{'b'}));
  EXPECT_EQ(keychain.secret("app.kelmora", "pairedTokens").value(), Bytes{'b'});
}

}  // namespace
}  // namespace kelmora
