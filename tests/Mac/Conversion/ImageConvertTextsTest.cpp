// Guards against a finished run's summary picking the wrong rule (a cancelled run read as a success, a
// partial run without the failed file's name, the total passed where the third count belongs) or the
// wrong plural, and a running job's step text naming the wrong step or format. The expected texts are
// the catalogue's own English, so a rule that picks another key or puts its arguments in another order
// fails here.
#include "Mac/Conversion/ImageConvertTexts.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertExportPhaseCopy.hpp"

namespace kelmora {
namespace {

struct SummaryCase {
  const char* name;
  std::int64_t succeeded, failed, total;
  bool cancelled;
  std::optional<std::string> lastFailed;
  const char* expected;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageConvertSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ImageConvertSummaryTest, FirstMatchingRuleGivesItsText) {
  const auto& c = GetParam();
  EXPECT_EQ(ImageConvertTexts::summary(c.succeeded, c.failed, c.total, c.cancelled, c.lastFailed),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ImageConvertSummaryTest,
    ::testing::Values(
        SummaryCase{"CancelledAfterAllFinishedStillReadsCancelled", 5, 0, 5, true, std::nullopt,
                    "Cancelled after 5 converted images."},
        SummaryCase{"CancelledCountsOnlyTheConverted", 1, 2, 4, true, "b.jpg",
                    "Cancelled after 1 converted image."},
        SummaryCase{"AllConverted", 5, 0, 5, false, std::nullopt, "5 images converted."},
        SummaryCase{"OneConverted", 1, 0, 1, false, std::nullopt, "1 image converted."},
        SummaryCase{"PartialWithTheLastFailedName", 3, 2, 5, false, "IMG_7.jpg",
                    "3 of 5 images converted.\n\u201cIMG_7.jpg\u201d could not be converted."},
        SummaryCase{"PartialWithoutAName", 3, 2, 5, false, std::nullopt, "3 of 5 images converted."},
        SummaryCase{"PartialWithAnEmptyName", 3, 2, 5, false, "", "3 of 5 images converted."},
        SummaryCase{"OnlyFailuresWithAName", 0, 4, 4, false, "x.png",
                    "\u201cx.png\u201d could not be converted."},
        SummaryCase{"OnlyFailuresWithoutANameSkipsNothing", 0, 4, 4, false, std::nullopt,
                    "0 converted, 4 failed, 0 skipped."},
        SummaryCase{"EmptyRun", 0, 0, 0, false, std::nullopt, "0 converted, 0 failed, 0 skipped."},
        SummaryCase{"NotEverythingConvertedWithoutFailures", 2, 0, 5, false, std::nullopt,
                    "2 converted, 0 failed, 0 skipped."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageConvertExportPhaseCopyTest, EveryStepAndFormatHasItsText) {
  using P = ImageConvertExportPhase;
  using F = ImageConvertOutputFormat;
  const struct {
    P phase;
    std::optional<F> format;
    const char* expected;
  } cases[] = {
      {P::idle, std::nullopt, "Preparing…"},
      {P::preparing, F::png, "Preparing…"},
      {P::developingRAW, std::nullopt, "Developing RAW…"},
      {P::editing, std::nullopt, "Applying edits…"},
      {P::developingAndEditing, std::nullopt, "Developing RAW with edits…"},
      {P::scaling, F::jpeg, "Scaling…"},
      {P::compressing, F::jpeg, "Compressing JPEG…"},
      {P::compressing, F::png, "Compressing PNG…"},
      {P::compressing, F::webp, "Compressing WebP…"},
      {P::compressing, F::heic, "Compressing HEIC…"},
      {P::compressing, F::tiff, "Writing TIFF…"},
      {P::compressing, std::nullopt, "Compressing…"},
      {P::optimizingQuality, F::jpeg, "Finding the quality for the size limit…"},
      {P::saving, F::heic, "Saving…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageConvertExportPhaseCopy::title(c.phase, c.format), c.expected)
        << "phase " << static_cast<int>(c.phase) << ", format "
        << (c.format ? static_cast<int>(*c.format) : -1);
  }
}

}  // namespace
}  // namespace kelmora
