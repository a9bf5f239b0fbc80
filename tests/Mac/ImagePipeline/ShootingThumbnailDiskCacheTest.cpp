// Guards against cache removals that reach beyond the one shooting or library they name (another
// library's thumbnails, the other cache, or a folder a symbolic link points to).
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(FileSystem::writeAtomically(file, std::string_view("jpeg")));
}

TEST(ShootingDiskCaches, RemoveOnlyTheNamedShootingOrLibrary) {
  test::XdgSandbox sandbox;
  const UUID libraryA = UUID::random(), libraryB = UUID::random();
  const UUID one = UUID::random(), two = UUID::random();
  const fs::path thumbs = sandbox.cacheHome() / "Kelmora" / "ShootingThumbnails";
  const fs::path previews = sandbox.cacheHome() / "Kelmora" / "ShootingPreviews";
  ASSERT_EQ(ShootingThumbnailDiskCache::root(), thumbs);
  ASSERT_EQ(ShootingPreviewDiskCache::root(), previews);
  for (const UUID& library : {libraryA, libraryB}) {
    for (const UUID& session : {one, two}) touch(thumbs / library.string() / session.string() / "p_1.jpg");
  }
  for (const UUID& session : {one, two}) touch(previews / session.string() / "p_1.jpg");
  // A link inside a doomed folder loses only itself, never what it points to.
  const fs::path outside = sandbox.root() / "keep" / "photo.jpg";
  touch(outside);
  fs::create_directory_symlink(outside.parent_path(), thumbs / libraryA.string() / one.string() / "link");

  ShootingThumbnailDiskCache::removeSession(libraryA, one);
  EXPECT_FALSE(fs::exists(thumbs / libraryA.string() / one.string()));
  EXPECT_TRUE(fs::exists(thumbs / libraryA.string() / two.string()));
  EXPECT_TRUE(fs::exists(thumbs / libraryB.string() / one.string()));
  EXPECT_TRUE(fs::exists(previews / one.string()));
  EXPECT_TRUE(fs::exists(outside));

  ShootingThumbnailDiskCache::removeLibrary(libraryB);
  EXPECT_FALSE(fs::exists(thumbs / libraryB.string()));
  EXPECT_TRUE(fs::exists(thumbs / libraryA.string() / two.string()));

  ShootingPreviewDiskCache::removeSession(two);
  EXPECT_FALSE(fs::exists(previews / two.string()));
  EXPECT_TRUE(fs::exists(previews / one.string()));

  // Folders that are not there are fine.
  ShootingThumbnailDiskCache::removeSession(UUID::random(), UUID::random());
  ShootingThumbnailDiskCache::removeLibrary(UUID::random());
  ShootingPreviewDiskCache::removeSession(UUID::random());
}

}  // namespace
}  // namespace kelmora
