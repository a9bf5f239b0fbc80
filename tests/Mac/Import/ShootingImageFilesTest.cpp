// Guards against an import that takes the wrong files or takes them in the wrong order: names sorted
// by code point (IMG_10 before IMG_9), a subfolder's files moved to the end, hidden staging files or
// foreign formats taken in, a link loop walked for ever, or a Live Photo's identifier missed in a
// still or a video.
#include "Mac/Import/ShootingImageFiles.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(fs::relative(file, root).string());
  return out;
}

TEST(ShootingImageFiles, MediaNamesAreTheSevenStillAndThreeVideoExtensions) {
  for (const char* name : {"a.JPEG", "a.jpg", "b.HEIC", "c.png", "d.tif", "e.TIFF", "f.DNG", "g.mov", "h.MP4",
                           "i.M4V", ".hidden.jpg"}) {
    EXPECT_TRUE(ShootingImageFiles::isMediaName(name)) << name;
  }
  for (const char* name : {"a.CR2", "b.pdf", "c.gif", "d.heif", "noextension", "e.jpg.txt", "f."}) {
    EXPECT_FALSE(ShootingImageFiles::isMediaName(name)) << name;
  }
}

TEST(ShootingImageFiles, TheWalkKeepsFileManagerOrderSkipsHiddenEntriesAndEndsLinkLoops) {
  testing::ImageFixtures fixtures;
  const fs::path root = fixtures.folder() / "picked";
  for (const char* name :
       {"IMG_10.JPG", "IMG_9.JPG", "b.jpg", "A.jpg", "x.jpg", "z.mov", "sub/a.jpg", "sub/deeper/c.png",
        ".importing-leftover.jpg", ".hidden/inside.jpg", "notes.txt", "raw.CR2"}) {
    touch(root / name);
  }
  fs::create_directory_symlink("..", root / "sub" / "loop");  // back to the picked folder
  fs::create_directory(root / "empty.jpg");                   // a folder with a media name holds nothing
  const auto files = ShootingImageFiles::mediaFiles({root});
  EXPECT_EQ(relative(files, root),
            (std::vector<std::string>{"A.jpg", "b.jpg", "IMG_9.JPG", "IMG_10.JPG", "sub/a.jpg",
                                      "sub/deeper/c.png", "x.jpg", "z.mov"}));

  // Picked files keep the same order; a hidden file picked itself is kept, a missing one gives nothing.
  const auto picked = ShootingImageFiles::mediaFiles(
      {root / "IMG_10.JPG", root / ".importing-leftover.jpg", root / "gone.jpg", root / "IMG_9.JPG"});
  EXPECT_EQ(relative(picked, root),
            (std::vector<std::string>{".importing-leftover.jpg", "IMG_9.JPG", "IMG_10.JPG"}));
}

TEST(ShootingImageFiles, ContentIdentifiersOfStillsAndVideosAreTrimmed) {
  testing::ImageFixtures fixtures;
  const std::string id = "1F2E3D4C-0000-4000-8000-ABCDEF012345";
  const auto jpeg = fixtures.twoTone("still.jpg");
  fixtures.setLivePhotoIdentifier(jpeg, id);
  const auto heic = fixtures.twoTone("still.heic");
  fixtures.setLivePhotoIdentifier(heic, " " + id + " ");
  const auto blank = fixtures.twoTone("blank.jpg");
  fixtures.setLivePhotoIdentifier(blank, "   ");
  const auto plain = fixtures.twoTone("plain.jpg");
  const auto video = fixtures.livePhotoVideo("clip.MOV", id);
  const auto plainVideo = fixtures.video("plain.mp4", 0);
  // exiftool, not our reader, says what the files carry.
  ASSERT_EQ(testing::ImageFixtures::readTag(jpeg, "Apple:MediaGroupUUID"), id);
  ASSERT_EQ(testing::ImageFixtures::readTag(video, "Keys:ContentIdentifier"), id);

  std::map<std::string, std::optional<std::string>> found;
  std::thread([&] {
    for (const auto& file : {jpeg, heic, blank, plain, video, plainVideo})
      found[file.filename().string()] = ShootingImageFiles::contentIdentifier(file);
  }).join();
  EXPECT_EQ(found["still.jpg"], id);
  EXPECT_EQ(found["still.heic"], id);
  EXPECT_EQ(found["blank.jpg"], std::nullopt);
  EXPECT_EQ(found["plain.jpg"], std::nullopt);
  EXPECT_EQ(found["clip.MOV"], id);
  EXPECT_EQ(found["plain.mp4"], std::nullopt);
}

}  // namespace
}  // namespace kelmora
