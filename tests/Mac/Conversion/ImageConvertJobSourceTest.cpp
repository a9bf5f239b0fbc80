// Guards against jobs that convert under the wrong name, leak attributes the user turned off, or report a
// cancelled render as a broken file.
#include "Mac/Conversion/ImageConvertJobSource.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Conversion/ConversionFixtures.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using P = ImageConvertExportPhase;

// Builds conversion jobs from a render callback or from a file on disk, runs them in a temporary
// folder, and checks the written file, the reported phases and the error. The helper fixes the
// names and one attribute, so the tests vary only the settings and the render. A job takes a
// cancel question and a phase callback when it is built, and either an output URL or an error
// comes out.
ImageConvertJobSource shootingJob(const test::TempDir& dir, ImageConvertSettings settings,
                                  ImageConvertJobSource::Render render) {
  return ImageConvertJobSource::shooting("P1", "Export 01.jpg", "IMG_0001.HEIC", nullptr, "IMG_0001.HEIC",
                                         dir.path(), settings, {{"Team", "Blue"}}, std::nullopt, std::nullopt,
                                         std::move(render));
}

TEST(ImageConvertJobSource, ShootingJobUsesTheExportNameAndOnlyWantedAttributes) {
  test::TempDir dir;
  auto settings = ImageConvertSettings::highQuality();
  std::vector<P> phases;
  // The render reports its own phase before returning pixels. Finding that phase first in the list
  // shows that the job passes its phase callback on to the render.
  auto render = [](const std::function<bool()>&, const std::function<void(P)>& onPhase) {
    onPhase(P::developingRAW);
    return testing::patternBitmap(16, 12);
  };
  auto job = shootingJob(dir, settings, render);
  EXPECT_EQ(job.displayName, "Export 01.jpg");
  auto r = job.build([] { return false; }, [&](P p, auto, auto) { phases.push_back(p); });
  ASSERT_TRUE(r.outputURL);
  EXPECT_EQ(r.outputURL->filename(), "Export 01.jpg");
  EXPECT_EQ(phases.front(), P::developingRAW);
  EXPECT_EQ(testing::exifTag(*r.outputURL, "IPTC:Keywords"), "Team:Blue");

  settings.includeKelmoraAttributes = false;
  // The first output is still in the folder, so the same export name now becomes "Export
  // 01-2.jpg".
  auto without = shootingJob(dir, settings, render).build([] { return false; }, {});
  ASSERT_TRUE(without.outputURL);
  EXPECT_EQ(without.outputURL->filename(), "Export 01-2.jpg");
  EXPECT_TRUE(testing::exifTag(*without.outputURL, "IPTC:Keywords").empty());
}

TEST(ImageConvertJobSource, FailedRendersAndFilesAreTold) {
  test::TempDir dir;
  auto nothing = [](const std::function<bool()>&, const std::function<void(P)>&) { return ImageBitmapRef(); };
  bool cancel = false;
  auto job = shootingJob(dir, ImageConvertSettings::highQuality(), nothing);
  int asked = 0;
  // The first question gets no in both runs, because ++asked is then 1. With cancel false the
  // later answers are no as well, so the missing bitmap counts as a decode failure. With cancel
  // true they are yes, and the same missing bitmap must be told as a cancellation.
  EXPECT_EQ(job.build([&] { return ++asked > 1 && cancel; }, {}).error, ImageConvertError::decodeFailed);
  cancel = true;
  // Without this reset the second run would be cancelled from its first question.
  asked = 0;
  EXPECT_EQ(job.build([&] { return ++asked > 1 && cancel; }, {}).error, ImageConvertError::cancelled);

  testing::writeFile(dir / "broken.jpg", {1, 2, 3});
  auto local =
      ImageConvertJobSource::standalone(dir / "broken.jpg", dir.path(), ImageConvertSettings::highQuality());
  EXPECT_EQ(local.displayName, "broken.jpg");
  std::vector<P> phases;
  EXPECT_EQ(local.build([] { return false; }, [&](P p, auto, auto) { phases.push_back(p); }).error,
            ImageConvertError::decodeFailed);
  EXPECT_EQ(phases, std::vector<P>{P::preparing});
  // A yes at the first question wins over the broken file, which gave decodeFailed just above.
  EXPECT_EQ(local.build([] { return true; }, {}).error, ImageConvertError::cancelled);
}

}  // namespace
}  // namespace kelmora
