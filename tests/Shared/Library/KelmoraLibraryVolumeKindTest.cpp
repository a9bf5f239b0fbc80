// Guards the volume classification that decides slow-volume warnings: a network volume must never be
// taken for a local one, whatever else the platform reports.
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

#include <gtest/gtest.h>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {
namespace {

using Kind = KelmoraLibraryVolumeKind;

TEST(KelmoraLibraryVolumeKind, Classification) {
  struct Case {
    VolumeFacts facts;
    Kind expected;
  };
  // A first fact of false gives network even when the third is true. Otherwise a second fact of
  // false or a third of true is enough for external, even beside unreported facts. Local needs all
  // three to be reported as true, true, false; with the second one missing the answer stays
  // unknown.
  const Case cases[] = {
      {{false, true, false}, Kind::network},        {{false, std::nullopt, true}, Kind::network},
      {{true, true, true}, Kind::external},         {{std::nullopt, false, std::nullopt}, Kind::external},
      {{true, false, false}, Kind::external},       {{true, true, false}, Kind::local},
      {{true, std::nullopt, false}, Kind::unknown}, {{}, Kind::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyVolume(c.facts), c.expected) << static_cast<int>(c.expected);
  }
}

TEST(KelmoraLibraryVolumeKind, PoliciesAndJsonForm) {
  for (Kind kind : {Kind::local, Kind::external, Kind::network, Kind::unknown}) {
    // Unknown counts as not slow here, so a volume that could not be classified brings no warning
    // or confirmation.
    const bool slow = kind == Kind::external || kind == Kind::network;
    EXPECT_EQ(storesPreviewDiskCache(kind), slow);
    EXPECT_EQ(confirmsLiveStart(kind), slow);
    EXPECT_EQ(showsPerformanceWarning(kind), slow);
  }
  EXPECT_EQ(*encodeJson(Kind::network), "\"network\"");
  EXPECT_EQ(*decodeJson<Kind>("\"external\""), Kind::external);
  // Names are matched with their case, so the capital L makes this one unreadable.
  EXPECT_FALSE(decodeJson<Kind>("\"Local\""));
}

}  // namespace
}  // namespace kelmora
