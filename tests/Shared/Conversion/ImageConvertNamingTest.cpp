// Guards against output names that collide, escape the destination folder, or let the publication delete a
// file that is not its own temporary file.
#include "Shared/Conversion/ImageConvertNaming.hpp"

#include <gtest/gtest.h>

#include "Shared/Conversion/ImageConvertFooterResult.hpp"

namespace kelmora {
namespace {

using namespace ImageConvertNaming;

TEST(ImageConvertNaming, DerivesAndNumbersNames) {
  // Only the last extension is replaced, so "a.b.tiff" keeps its "a.b". Folder parts are dropped,
  // and an empty name becomes "image".
  EXPECT_EQ(destinationFilename("IMG_0001.HEIC", ImageConvertOutputFormat::jpeg), "IMG_0001.jpg");
  EXPECT_EQ(destinationFilename("", ImageConvertOutputFormat::png), "image.png");
  EXPECT_EQ(destinationFilename("a.b.tiff", ImageConvertOutputFormat::webp), "a.b.webp");
  EXPECT_EQ(destinationFilename("../../etc/passwd.jpg", ImageConvertOutputFormat::heic), "passwd.heic");
  // The number goes before the last extension, which puts it between "tar" and "gz" in the third
  // case, or at the end when there is no extension.
  EXPECT_EQ(collisionName("photo.jpg", 3), "photo-3.jpg");
  EXPECT_EQ(collisionName("scan", 2), "scan-2");
  EXPECT_EQ(collisionName("archive.tar.gz", 2), "archive.tar-2.gz");
}

TEST(ImageConvertNaming, RecognisesOnlyOwnTemporaryNames) {
  const std::string own = temporaryName("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
  // The UUID takes 36 of these characters; the other 20 are fixed text.
  EXPECT_EQ(own.size(), 56u);
  struct Case {
    std::string name;
    bool own;
  };
  // The match must cover the whole name: one dot in front or a further extension behind already
  // makes it foreign.
  const Case cases[] = {{own, true},
                        {"." + own, false},
                        {"kelmora-convert-x.tmp.jpg", false},
                        {"photo.tmp", false},
                        {"photo.jpg", false}};
  for (const auto& c : cases) EXPECT_EQ(isConverterTemporaryName(c.name), c.own) << c.name;
}

TEST(ImageConvertNaming, PlannedNamesMustStayInsideTheFolder) {
  for (const char* bad : {"", ".", "..", "a/b.jpg", "../x.jpg"})
    EXPECT_FALSE(isSinglePathComponent(bad)) << bad;
  // The length is passed explicitly because the literal alone would end at the null byte and test
  // only "a".
  EXPECT_FALSE(isSinglePathComponent(std::string("a\0b", 3)));
  EXPECT_TRUE(isSinglePathComponent("IMG 1 (edit).png"));
}

TEST(ImageConvertFooterResult, ParentFoldersOnceInOrder) {
  // Dot segments are resolved before comparing, so "/a/./z.jpg" and "/a/b/../w.jpg" both belong to
  // "/a". Folders keep the order in which they first appear.
  EXPECT_EQ(
      ImageConvertFooterResult::uniqueParentPaths({"/a/x.jpg", "/b/y.jpg", "/a/./z.jpg", "/a/b/../w.jpg"}),
      (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(ImageConvertFooterResult::uniqueParentPaths({}).empty());
}

}  // namespace
}  // namespace kelmora
