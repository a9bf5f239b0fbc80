// Guards against the library catalog and the real store disagreeing on which library is open, or the
// catalog leaving a library while one of its shootings is active.

#include <gtest/gtest.h>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(LiveShootingStoreLibraryAccess, CatalogSwitchesTheRealStoreAndIsRefusedWhileAShootingIsActive) {
  test::TempDir dir;
  const auto defaultPackage = dir / "Pictures" / "Kelmora Library.kelmoralibrary";
  const auto other = dir / "Volumes" / "Other.kelmoralibrary";
  ASSERT_TRUE(LibraryManifestStorage::ensure(defaultPackage));
  ASSERT_TRUE(LibraryManifestStorage::ensure(other));
  LiveShootingStore store{{defaultPackage, std::nullopt}};
  LiveShootingStoreLibraryAccess access{store};
  ShootingLibraryCatalog catalog{access, dir / "Support", defaultPackage};

  ASSERT_TRUE(catalog.openLibrary(other));
  EXPECT_EQ(store.root(), other);
  EXPECT_FALSE(access.hasActiveShooting());

  ASSERT_TRUE(store.save(test::makeShooting("live", 1'000, LiveShootingLifecycle::active)));
  EXPECT_TRUE(access.hasActiveShooting());
  EXPECT_EQ(catalog.openLibrary(defaultPackage).error(), ShootingLibraryCatalogError::activeShooting);
  EXPECT_EQ(store.root(), other);
  catalog.flushSaves();
}

}  // namespace
}  // namespace kelmora
