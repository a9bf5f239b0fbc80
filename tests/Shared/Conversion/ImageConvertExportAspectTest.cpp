// Guards against size fields that take signs, blanks or fractions as pixel values, overflow on huge
// typed values, link images whose ratios differ, ignore a photo's orientation or crop, or show the wrong
// headline and folder line for a finished run.
#include "Shared/Conversion/ImageConvertExportAspect.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "Shared/Conversion/ImageConvertFooterResult.hpp"
#include "Shared/Conversion/ImageConvertListSelectionLogic.hpp"

namespace kelmora {
namespace {

namespace A = ImageConvertExportAspect;
using Link = A::Link;

TEST(ImageConvertExportAspect, ParsesOnlyPositiveDecimalPixels) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Blanks around the number are trimmed, but one inside it refuses the text. The largest 64-bit
  // value still reads, and one more gives no value instead of wrapping. The last two rows are
  // digits outside ASCII, which are refused as well.
  for (const Case& c : {Case{"800", 800}, Case{"  800 ", 800}, Case{"\t1200\n", 1200}, Case{"00012", 12},
                        Case{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                        Case{"9223372036854775808", std::nullopt}, Case{"0", std::nullopt},
                        Case{"", std::nullopt}, Case{"+800", std::nullopt}, Case{"-5", std::nullopt},
                        Case{"8 00", std::nullopt}, Case{"800px", std::nullopt}, Case{"1.5", std::nullopt},
                        Case{"\u0663", std::nullopt}, Case{"\uff18\uff10\uff10", std::nullopt}}) {
    EXPECT_EQ(A::parsePositivePixel(c.text), c.value) << c.text;
  }
}

TEST(ImageConvertExportAspect, LinkedPixelRoundsHalfAwayAndStaysInRange) {
  // The last argument tells which side was typed. With true it is the width: 1600 * 4000 / 6000 =
  // 1066.67, rounded to 1067. With false it is the height: 1600 * 6000 / 4000 = 2400.
  EXPECT_EQ(A::linkedPixel(1600, 6000, 4000, true), 1067);
  EXPECT_EQ(A::linkedPixel(1600, 6000, 4000, false), 2400);
  EXPECT_EQ(A::linkedPixel(1200, 6000, 4000, true), 800);
  EXPECT_EQ(A::linkedPixel(1, 3000, 2000, true), 1);
  EXPECT_EQ(A::linkedPixel(3, 2, 1, false), 6);
  EXPECT_EQ(A::linkedPixel(500, 0, 0, true), 500) << "sources below 1 count as 1";
  EXPECT_EQ(A::linkedPixel(std::numeric_limits<std::int64_t>::max(), 1, 10, true),
            std::numeric_limits<std::int64_t>::max())
      << "a quotient beyond the 64-bit range is capped instead of overflowing";
}

TEST(ImageConvertExportAspect, ExportSizeIsUprightAndCropped) {
  // Orientation 6 is a quarter turn and swaps the sides; 3 is a half turn and keeps them.
  EXPECT_EQ(A::exportSize(4000, 3000, 6, std::nullopt), (A::PixelSize{3000, 4000}));
  EXPECT_EQ(A::exportSize(4000, 3000, 3, std::nullopt), (A::PixelSize{4000, 3000}));
  EXPECT_FALSE(A::exportSize(0, 3000, 1, std::nullopt));
  // The crop applies to the upright picture. 4000x3000 turned is 3000x4000, and half its width
  // leaves 1500x4000. Cropping before turning would give 3000x2000.
  PhotoCropGeometry leftHalf;
  leftHalf.right = 0.5;
  EXPECT_EQ(A::exportSize(4000, 3000, 6, leftHalf), (A::PixelSize{1500, 4000}));
}

TEST(ImageConvertExportAspect, LinksOnlyEqualRatiosOfKnownSizes) {
  using S = std::optional<A::PixelSize>;
  // A lone unknown size makes the link unavailable, while an unknown size beside a known one
  // counts as mixed, because equal ratios can't be shown.
  EXPECT_EQ(A::link({}, 0), Link::unavailable());
  EXPECT_EQ(A::link({S{}}, 1), Link::unavailable());
  EXPECT_EQ(A::link({A::PixelSize{4000, 3000}}, 1), Link::linked(4000, 3000));
  // Both sizes are 4:3, so they link, and the link carries the first size.
  EXPECT_EQ(A::link({A::PixelSize{4000, 3000}, A::PixelSize{2000, 1500}}, 2), Link::linked(4000, 3000));
  EXPECT_EQ(A::link({A::PixelSize{4000, 3000}, A::PixelSize{3000, 4000}}, 2), Link::mixed());
  EXPECT_EQ(A::link({A::PixelSize{4000, 3000}, S{}}, 2), Link::mixed());
  EXPECT_EQ(A::link({A::PixelSize{0, 0}}, 1), Link::mixed());
  EXPECT_TRUE(A::sameAspect({6, 4}, {3, 2}));
  EXPECT_FALSE(A::sameAspect({6, 4}, {0, 2}));
}

TEST(ImageConvertFooterResult, HeadlineAndFolderLineFollowTheRun) {
  using H = ImageConvertFooterResult::Headline::Kind;
  using F = ImageConvertFooterResult::FolderLine::Kind;
  struct Case {
    ImageConvertFooterResult result;
    H headline;
  };
  // Cancelling comes first, and partial needs successes as well as failures. Success needs the
  // full total: 2 of 3 without a failure is still failed, and so is an empty run.
  for (const Case& c : {Case{{0, 0, 3, true, {}}, H::cancelled}, Case{{3, 1, 4, false, {}}, H::partial},
                        Case{{0, 2, 2, false, {}}, H::failed}, Case{{2, 0, 3, false, {}}, H::failed},
                        Case{{5, 0, 5, false, {}}, H::success}, Case{{0, 0, 0, false, {}}, H::failed}}) {
    EXPECT_EQ(c.result.headline().kind, c.headline) << c.result.succeeded << "/" << c.result.total;
    EXPECT_EQ(c.result.showsSuccessMark(), c.headline == H::success);
  }
  // The numbers in the headline are succeeded, total and failed, in that order, which differs from
  // the order in the result.
  EXPECT_EQ((ImageConvertFooterResult{3, 1, 4, false, {}}.headline()),
            (ImageConvertFooterResult::Headline{H::partial, 3, 4, 1}));

  EXPECT_EQ(ImageConvertFooterResult::displayPath("/Users/Shared/Pictures/Export"),
            "Users \u203a Shared \u203a Pictures \u203a Export");
  // The leading Volumes is dropped only when something follows it, and only once, so a disk that
  // is itself called Volumes keeps its name.
  EXPECT_EQ(ImageConvertFooterResult::displayPath("/Volumes/Card/Export"), "Card \u203a Export");
  EXPECT_EQ(ImageConvertFooterResult::displayPath("/Volumes/Volumes/x"), "Volumes \u203a x");
  EXPECT_EQ(ImageConvertFooterResult::displayPath("/Volumes"), "Volumes");
  // The root has no components to join, so it is shown as it is instead of as an empty text.
  EXPECT_EQ(ImageConvertFooterResult::displayPath("/"), "/");

  // The line depends on the distinct parent folders of the written files. One folder gives both
  // the text to show and the real path; two give only the kind multiple, and no files give none.
  EXPECT_EQ((ImageConvertFooterResult{1, 0, 1, false, {"/Volumes/Card/Export/a.jpg"}}.folderLine()),
            (ImageConvertFooterResult::FolderLine{F::single, "Card \u203a Export", "/Volumes/Card/Export"}));
  EXPECT_EQ((ImageConvertFooterResult{2, 0, 2, false, {"/a/x.jpg", "/b/y.jpg"}}.folderLine().kind),
            F::multiple);
  EXPECT_EQ((ImageConvertFooterResult{0, 2, 2, false, {}}.folderLine().kind), F::none);
}

TEST(ImageConvertListSelectionLogic, PreviewStepsThroughTheSelectionOrTheWholeList) {
  namespace S = ImageConvertListSelectionLogic;
  const std::vector<std::string> list{"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
  using Q = S::NavigationQueue;
  // The queue follows the order of the list, not that of the selection, and the index points into
  // the queue: i5 is second among i2, i5, i7.
  EXPECT_EQ(S::navigationQueue(list, {"i7", "i2", "i5"}, "i5"), (Q{{"i2", "i5", "i7"}, 1}));
  // A current item outside the selection starts the queue at its first entry.
  EXPECT_EQ(S::navigationQueue(list, {"i7", "i2", "i5"}, "i9"), (Q{{"i2", "i5", "i7"}, 0}));
  // A single selected item opens the whole list and sets the start itself, so the index is 4 for
  // i4 and not 8 for i8.
  EXPECT_EQ(S::navigationQueue(list, {"i4"}, "i8"), (Q{list, 4}));
  EXPECT_EQ(S::navigationQueue(list, {}, "i8"), (Q{list, 8}));
  EXPECT_EQ(S::navigationQueue(list, {}, "gone"), (Q{list, 0}));
  // A selected name that is no longer in the list falls back to the whole list from its start.
  EXPECT_EQ(S::navigationQueue(list, {"gone"}, std::nullopt), (Q{list, 0}));
  // Unlike navigationQueue, previewQueue does not widen an empty selection to the whole list.
  EXPECT_TRUE(S::previewQueue(list, {}).empty());
}

}  // namespace
}  // namespace kelmora
