// Guards against cache removals that reach beyond the one shooting, library or photo they name
// (another library's thumbnails, the other cache, a photo whose key merely begins alike, or a folder a
// symbolic link points to), meta files read wrongly, and meta or preview writes that leave half a file.
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>

#include "Mac/ImagePipeline/ShootingDiskCacheFolder.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The content is a plain word and no image, which is enough for tests that only look at which
// files exist. A failed ASSERT here leaves this helper but not the calling test; it needs a
// function that returns void.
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
  // These checks use ASSERT so that the test stops before any removal if a cache root does not lie
  // in the sandbox.
  ASSERT_EQ(ShootingThumbnailDiskCache::root(), thumbs);
  ASSERT_EQ(ShootingPreviewDiskCache::root(), previews);
  // Both libraries hold folders for the same two sessions, so a removal that goes by session alone
  // would also hit the other library.
  for (const UUID& library : {libraryA, libraryB}) {
    for (const UUID& session : {one, two}) touch(thumbs / library.string() / session.string() / "p_1.jpg");
  }
  for (const UUID& session : {one, two}) touch(previews / session.string() / "p_1.jpg");
  // A link inside a doomed folder loses only itself, never what it points to.
  const fs::path outside = sandbox.root() / "keep" / "photo.jpg";
  touch(outside);
  // The link sits in the folder removed next. A removal that followed it would delete photo.jpg,
  // which lies outside both caches.
  fs::create_directory_symlink(outside.parent_path(), thumbs / libraryA.string() / one.string() / "link");

  ShootingThumbnailDiskCache::removeSession(libraryA, one);
  EXPECT_FALSE(fs::exists(thumbs / libraryA.string() / one.string()));
  EXPECT_TRUE(fs::exists(thumbs / libraryA.string() / two.string()));
  EXPECT_TRUE(fs::exists(thumbs / libraryB.string() / one.string()));
  // Previews are filed by session alone, without a library, so a thumbnail removal must not reach
  // the folder of the same session there.
  EXPECT_TRUE(fs::exists(previews / one.string()));
  EXPECT_TRUE(fs::exists(outside));

  ShootingThumbnailDiskCache::removeLibrary(libraryB);
  EXPECT_FALSE(fs::exists(thumbs / libraryB.string()));
  // Library A keeps its second session: removing library B must not touch a neighbour, and the
  // earlier removal took only the first session.
  EXPECT_TRUE(fs::exists(thumbs / libraryA.string() / two.string()));

  ShootingPreviewDiskCache::removeSession(two);
  EXPECT_FALSE(fs::exists(previews / two.string()));
  EXPECT_TRUE(fs::exists(previews / one.string()));

  // Folders that are not there are fine.
  ShootingThumbnailDiskCache::removeSession(UUID::random(), UUID::random());
  ShootingThumbnailDiskCache::removeLibrary(UUID::random());
  ShootingPreviewDiskCache::removeSession(UUID::random());
}

// The names are sorted because a directory is listed in no fixed order. A folder that cannot be
// opened gives an empty list instead of an exception.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    found.push_back(it->path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every byte is 128, alpha included, so the image is half-transparent gray. The result is
// dereferenced unchecked, so callers must pass sizes above zero.
ImageBitmapRef gray(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4, 128);
  return *ImageBitmap::fromStraightRGBA(width, height, rgba);
}

TEST(ShootingDiskCaches, EntriesLiveWhereTheirNamesSay) {
  test::XdgSandbox sandbox;
  const UUID library = UUID::random(), session = UUID::random();
  // The part before the first underscore is the photo's key, which removePhoto goes by; the whole
  // identity becomes the file name.
  const std::string identity = "1a47e90b_12_1001_7";
  EXPECT_EQ(ShootingThumbnailDiskCache::file(library, session, identity),
            ShootingThumbnailDiskCache::root() / library.string() / session.string() / (identity + ".jpg"));
  EXPECT_EQ(ShootingPreviewDiskCache::file(session, identity),
            ShootingPreviewDiskCache::root() / session.string() / (identity + ".jpg"));
  EXPECT_EQ(ShootingPreviewDiskCache::metaFile(session, identity),
            ShootingPreviewDiskCache::root() / session.string() / (identity + ".meta"));

  // Nothing has been written yet, so the lookup must find nothing, although file() already gives a
  // path.
  EXPECT_FALSE(ShootingThumbnailDiskCache::lookup(library, session, identity));
  ASSERT_TRUE(ShootingThumbnailDiskCache::write(library, session, identity, *gray(40, 30)));
  EXPECT_EQ(ShootingThumbnailDiskCache::lookup(library, session, identity),
            ShootingThumbnailDiskCache::file(library, session, identity));
  // The written file is read back as an image, which shows that it is a real picture of the width
  // passed in and not just a file in the right place.
  EXPECT_EQ(ImageReader::probe(ShootingThumbnailDiskCache::file(library, session, identity))->width, 40);
  // The total must equal the size of this one file, so a partial file left behind by the write
  // would show up here.
  EXPECT_EQ(ShootingThumbnailDiskCache::folder().totalBytes(),
            fs::file_size(ShootingThumbnailDiskCache::file(library, session, identity)));
  // Identities are ours; anything that could leave the folder is refused.
  for (const char* bad : {"../x", "a/b", "", "Notes"}) {
    EXPECT_FALSE(ShootingThumbnailDiskCache::write(library, session, bad, *gray(4, 4))) << bad;
    EXPECT_FALSE(ShootingPreviewDiskCache::writeMeta(session, bad, {})) << bad;
  }
}

TEST(ShootingDiskCaches, RemovePhotoTakesOnlyThatPhotosKey) {
  test::XdgSandbox sandbox;
  const UUID library = UUID::random(), session = UUID::random();
  const fs::path thumbs = ShootingThumbnailDiskCache::root() / library.string() / session.string();
  const fs::path previews = ShootingPreviewDiskCache::root() / session.string();
  // "abc" has the key 1a47e90b; 1a47e90bff begins alike but is another key.
  for (const fs::path& folder : {thumbs, previews}) {
    // The first three names share the key and must go, whatever numbers follow it and whether they
    // end in .jpg or .meta. In the fourth the key runs on before the underscore, so comparing only
    // the first eight characters would wrongly remove it.
    for (const char* name : {"1a47e90b_1_2_3.jpg", "1a47e90b_1_2_3.meta", "1a47e90b_9_9_9.jpg",
                             "1a47e90bff_1_2_3.jpg", "811c9dc5_1_2_3.jpg"}) {
      touch(folder / name);
    }
  }
  ShootingThumbnailDiskCache::removePhoto(library, session, "abc");
  ShootingPreviewDiskCache::removePhoto(session, "abc");
  // Comparing the full list catches both mistakes at once: a file of the photo left behind and a
  // file of another photo removed.
  for (const fs::path& folder : {thumbs, previews}) {
    EXPECT_EQ(names(folder), (std::vector<std::string>{"1a47e90bff_1_2_3.jpg", "811c9dc5_1_2_3.jpg"}))
        << folder;
  }
  ShootingPreviewDiskCache::removePhoto(UUID::random(), "abc");  // no folder: fine
}

TEST(ShootingDiskCaches, MetaFilesReadAsTheirFourIntegersOrNothing) {
  using Meta = ShootingPreviewDiskCache::Meta;
  // Spaces and line breaks separate the pieces, in runs too, but a tab does not. Each of the first
  // four pieces must be a whole integer with at most one sign, so "5x" and "+-5" fail, and pieces
  // after the fourth are ignored. 9223372036854775808 is one more than a signed 64-bit integer can
  // hold, so it is refused instead of wrapping to a negative number.
  const std::vector<std::pair<std::string, std::optional<Meta>>> cases = {
      {"4000 3000 6 12345678\n", Meta{4000, 3000, 6, 12345678}},
      {"4000 3000 6", std::nullopt},
      {"4000 3000 x 5", std::nullopt},
      {"  4000\n3000 1  99", Meta{4000, 3000, 1, 99}},
      {"+4 -3 1 0 extra pieces", Meta{4, -3, 1, 0}},
      {"4 3 1 9223372036854775808", std::nullopt},
      {"4 3 1 +-5", std::nullopt},
      {"4 3 1 5x", std::nullopt},
      {"4\t3 1 5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ShootingPreviewDiskCache::parseMeta(text), expected) << text;
  }
  // This is the text of the first case above, so what formatMeta writes is known to read back as
  // the same four values.
  EXPECT_EQ(ShootingPreviewDiskCache::formatMeta({4000, 3000, 6, 12345678}), "4000 3000 6 12345678\n");
}

TEST(ShootingDiskCaches, MetaIsWrittenAtomicallyAndReadBack) {
  test::XdgSandbox sandbox;
  const UUID session = UUID::random();
  const std::string identity = "1a47e90b_12_1001_7";
  // A missing file reads as nothing, just like one with bad content, so a caller handles both in
  // the same way.
  EXPECT_EQ(ShootingPreviewDiskCache::readMeta(session, identity), std::nullopt);
  ASSERT_TRUE(ShootingPreviewDiskCache::write(session, identity, *gray(64, 48)));
  // The numbers are stored as given: the meta says 48 by 64 while the image just written is 64 by
  // 48.
  ASSERT_TRUE(ShootingPreviewDiskCache::writeMeta(session, identity, {48, 64, 6, 1234}));
  EXPECT_EQ(ShootingPreviewDiskCache::readMeta(session, identity),
            (ShootingPreviewDiskCache::Meta{48, 64, 6, 1234}));
  EXPECT_TRUE(ShootingPreviewDiskCache::lookup(session, identity));

  // A replacement that fails halfway keeps the old meta and leaves nothing else behind.
  const fs::path folder = ShootingPreviewDiskCache::root() / session.string();
  // The listing is taken before the failures, so that any leftover, under whatever name, makes the
  // later comparison fail.
  const auto before = names(folder);
  // Each round makes another step fail as if the disk were full: writing the data, syncing it, or
  // moving the file into place. The fault ends with its round, so the steps are tested one at a
  // time.
  for (FileOperation operation : {FileOperation::write, FileOperation::fsync, FileOperation::rename}) {
    test::ScopedFileFault fault({operation, ENOSPC, "ShootingPreviews"});
    // This write would replace an existing meta file; the next one would create an image under a
    // new identity. So both an old file to keep and a new file that must not appear are covered.
    EXPECT_FALSE(ShootingPreviewDiskCache::writeMeta(session, identity, {1, 1, 1, 1}));
    EXPECT_FALSE(ShootingPreviewDiskCache::write(session, "2b_1_1_1", *gray(8, 8)));
  }
  EXPECT_EQ(names(folder), before);
  // The names alone would not show a meta file that was overwritten in place, so its content is
  // checked too.
  EXPECT_EQ(ShootingPreviewDiskCache::readMeta(session, identity),
            (ShootingPreviewDiskCache::Meta{48, 64, 6, 1234}));
  // The cache's total covers the image and its meta file alike; counting only the images would
  // make the cache look smaller than it is.
  const std::uint64_t onDisk = fs::file_size(ShootingPreviewDiskCache::file(session, identity)) +
                               fs::file_size(ShootingPreviewDiskCache::metaFile(session, identity));
  EXPECT_EQ(ShootingPreviewDiskCache::folder().totalBytes(), onDisk);

  // A meta file that is not ours reads as nothing.
  ASSERT_TRUE(FileSystem::writeAtomically(ShootingPreviewDiskCache::metaFile(session, identity),
                                          std::string_view("4000 3000")));
  // Two integers instead of four give no result at all, not a meta with the rest filled in. The
  // file was put there directly, since writeMeta writes all four.
  EXPECT_EQ(ShootingPreviewDiskCache::readMeta(session, identity), std::nullopt);
}

}  // namespace
}  // namespace kelmora
