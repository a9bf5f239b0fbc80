// Guards against the shown phase going backwards, wrong run outcomes, scaled sizes that enlarge or overflow,
// and RAW or foreign files slipping into the standalone list.
#include <limits>

#include <gtest/gtest.h>

#include "Shared/Conversion/ImageConvertExportPhase.hpp"
#include "Shared/Conversion/ImageConvertProgress.hpp"
#include "Shared/Conversion/ImageConvertScaling.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

namespace kelmora {
namespace {

using P = ImageConvertExportPhase;

TEST(ImageConvertExportPhaseLogic, NeverMovesBackButAllowsSameRank) {
  struct Case {
    P current, incoming;
    bool applied;
  };
  // A phase is applied when its rank is equal or higher. Repeating optimizingQuality is therefore
  // fine, while saving refuses to fall back to it.
  const Case cases[] = {
      {P::scaling, P::preparing, false},
      {P::developingRAW, P::editing, true},
      {P::optimizingQuality, P::optimizingQuality, true},
      {P::idle, P::saving, true},
      {P::compressing, P::scaling, false},
      {P::saving, P::optimizingQuality, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageConvertExportPhaseLogic::shouldApplyPhase(c.current, c.incoming), c.applied)
        << rawValue(c.current) << " <- " << rawValue(c.incoming);
  }
  EXPECT_EQ(ImageConvertExportPhaseLogic::rawRenderPhase(true), P::developingAndEditing);
  EXPECT_EQ(ImageConvertExportPhaseLogic::rawRenderPhase(false), P::developingRAW);
}

TEST(ImageConvertExportFinishKind, ClassifiesRuns) {
  struct Case {
    std::int64_t succeeded, failed, total;
    bool cancelled;
    ImageConvertExportFinishKind kind;
  };
  using K = ImageConvertExportFinishKind;
  // Cancelling outranks the counts, even with 5 of 5 done. After that, failures decide and not the
  // total: 3 of 5 without a failure is allSucceeded. An empty run has no success and counts as
  // allFailed.
  const Case cases[] = {{0, 0, 0, false, K::allFailed}, {3, 0, 5, false, K::allSucceeded},
                        {3, 2, 5, false, K::partial},   {0, 5, 5, false, K::allFailed},
                        {5, 0, 5, true, K::cancelled},  {5, 0, 5, false, K::allSucceeded}};
  for (const auto& c : cases) EXPECT_EQ(classify(c.succeeded, c.failed, c.total, c.cancelled), c.kind);

  ImageConvertProgress progress;
  // A total of zero must give 0 instead of dividing by zero.
  EXPECT_EQ(progress.fraction(), 0.0);
  progress.total = 5;
  // 7 of 5 would be 1.4, so the fraction is capped at 1.
  progress.completed = 7;
  EXPECT_EQ(progress.fraction(), 1.0);
}

TEST(ImageConvertScaling, FitsBoundsWithoutEnlargingOrOverflowing) {
  struct Case {
    std::int64_t w, h;
    std::optional<std::int64_t> maxW, maxH;
    std::int64_t outW, outH;
  };
  // A double can't hold this value exactly, so the unbounded row comes back unchanged only if the
  // size skips floating point.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The tighter bound sets the scale for both sides: 4000x3000 within 1600x1600 shrinks by 0.4 to
  // 1600x1200. With only a height of 1000, the width is 4000 * 1000 / 3000, rounded to 1333.
  // Bounds of zero or less are ignored, and no side drops below 1: a width of 1 scaled by 0.02
  // stays 1.
  const Case cases[] = {
      {4000, 3000, 1600, 1600, 1600, 1200},
      {3000, 4000, 1600, 1600, 1200, 1600},
      {1000, 800, 1600, 1600, 1000, 800},
      {4000, 3000, std::nullopt, 1000, 1333, 1000},
      {1, 5000, std::nullopt, 100, 1, 100},
      {4000, 3000, 0, -5, 4000, 3000},
      {0, 0, 1600, 1600, 1, 1},
      {kMax, kMax, std::nullopt, std::nullopt, kMax, kMax},
      {kMax, 2, 1, std::nullopt, 1, 1},
  };
  for (const auto& c : cases) {
    auto size = ImageConvertScaling::targetSize(c.w, c.h, c.maxW, c.maxH, true);
    EXPECT_EQ(size, (ImageConvertScaling::Size{c.outW, c.outH})) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(ImageConvertExportPhaseLogic::needsScale(1600, 1200, 1600, 1600));
  EXPECT_FALSE(ImageConvertExportPhaseLogic::needsScale(1600, 1200, std::nullopt, std::nullopt));
  // One pixel over the bound is enough.
  EXPECT_TRUE(ImageConvertExportPhaseLogic::needsScale(1601, 1200, 1600, 1600));
  // An empty side needs scaling even without bounds, since targetSize raises it to 1.
  EXPECT_TRUE(ImageConvertExportPhaseLogic::needsScale(0, 10, std::nullopt, std::nullopt));
}

TEST(ImageConvertStandaloneInput, AcceptsImagesButNotRawOrOthers) {
  struct Case {
    const char* name;
    bool allowed, raw;
  };
  // Case is ignored, and only the last path component counts, so "dir.jpg/file" has no extension.
  // A leading dot starts a hidden name, not an extension. RAW files are refused but still
  // recognised, which lets a caller tell them from foreign files.
  const Case cases[] = {{"IMG_1.JPG", true, false},    {"/a/b/photo.heif", true, false},
                        {"IMG_2.CR3", false, true},    {"x.DNG", false, true},
                        {"noextension", false, false}, {"archive.zip", false, false},
                        {".jpg", false, false},        {"dir.jpg/file", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ImageConvertStandaloneInput::isAllowedFilename(c.name), c.allowed) << c.name;
    EXPECT_EQ(ImageConvertStandaloneInput::isRawFilename(c.name), c.raw) << c.name;
  }
}

TEST(ImageConvertExportDisplayName, HidesInternalUUIDNames) {
  using ImageConvertExportDisplayName::cameraOriginalIfPresent;
  EXPECT_EQ(cameraOriginalIfPresent("/x/Originals/IMG_1234.JPG"), "IMG_1234.JPG");
  // A UUID is recognised in either case, with or without an extension, and yields no name at all,
  // the same as an empty or absent path.
  EXPECT_EQ(cameraOriginalIfPresent("/x/3f2504e0-4f89-41d3-9a0c-0305e82c3301.heic"), std::nullopt);
  EXPECT_EQ(cameraOriginalIfPresent("3F2504E0-4F89-41D3-9A0C-0305E82C3301"), std::nullopt);
  EXPECT_EQ(cameraOriginalIfPresent(""), std::nullopt);
  EXPECT_EQ(cameraOriginalIfPresent(std::nullopt), std::nullopt);
  // The last group has 11 digits instead of 12, so this is an ordinary name and must not be
  // hidden.
  EXPECT_FALSE(
      ImageConvertExportDisplayName::isInternalStorageFilename("3F2504E0-4F89-41D3-9A0C-0305E82C330"));
}

}  // namespace
}  // namespace kelmora
