// Guards the phone's destination records and rules that this computer only carries: a raw text that
// decodes loosely, or equality that ignores order or case, would make both sides disagree.
#include "Shared/Folders/DestinationConfiguration.hpp"

#include <gtest/gtest.h>

#include "Shared/Folders/FolderPendingAdmission.hpp"
#include "Shared/Folders/LinkPathPreference.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {
namespace {

// Each raw text is matched whole and with its case: "Shooting" with a capital and
// "share_extension" in snake case give nullopt, not the nearest workflow.
TEST(DestinationConfiguration, RawTextsAreExact) {
  EXPECT_EQ(destinationConfigurationWorkflowFromRaw("shareExtension"),
            DestinationConfigurationWorkflow::shareExtension);
  EXPECT_EQ(destinationConfigurationWorkflowFromRaw("Shooting"), std::nullopt);
  EXPECT_EQ(destinationConfigurationWorkflowFromRaw("share_extension"), std::nullopt);
  // In JSON a variant is its raw text in quotes, in both directions. The shorter "shooting" fails
  // to decode although "existingShooting" is accepted, so part of a name is not enough.
  EXPECT_EQ(decodeJson<MacDestinationVariant>("\"existingShooting\""),
            MacDestinationVariant::existingShooting);
  EXPECT_FALSE(decodeJson<MacDestinationVariant>("\"shooting\""));
  EXPECT_EQ(encodeJson(MacDestinationVariant::folder), "\"folder\"");

  EXPECT_EQ(LinkPathPreferences::fromRaw("wifi"), LinkPathPreference::wifi);
  // The empty text is refused like a misspelt one. It does not turn into automatic, so a default
  // is left to the caller.
  for (const char* text : {"WiFi", "Wi-Fi", "Cable", ""})
    EXPECT_EQ(LinkPathPreferences::fromRaw(text), std::nullopt);
  // Pins automatic as the first entry of allCases, so reordering the list fails here.
  EXPECT_EQ(LinkPathPreferences::allCases.front(), LinkPathPreference::automatic);
}

TEST(DestinationConfiguration, EqualityIsExact) {
  using Commit = DestinationConfigurationCommit;
  EXPECT_NE(Commit{Commit::MacFolder{"abc"}}, Commit{Commit::MacFolder{"ABC"}});
  EXPECT_EQ(Commit{Commit::SaveToFiles{}}, Commit{Commit::SaveToFiles{}});
  DestinationConfigurationCapabilities a;
  // a and b hold the same two kinds in opposite order, and must differ.
  a.supportedKinds = {TransferDestinationKind::mac, TransferDestinationKind::files};
  auto b = a;
  b.supportedKinds = {TransferDestinationKind::files, TransferDestinationKind::mac};
  EXPECT_NE(a, b);
  // Checked while compiling, so two equal keys stop the build instead of failing a run.
  static_assert(DestinationMemoryKeys::areDistinct);
}

// Starts from the one admitted combination, then flips one argument at a time, so a failure names
// the condition that was ignored.
TEST(FolderPendingAdmission, AllThreeConditionsMustHold) {
  EXPECT_TRUE(FolderPendingAdmission::include(true, false, false));
  EXPECT_FALSE(FolderPendingAdmission::include(false, false, false));
  EXPECT_FALSE(FolderPendingAdmission::include(true, true, false));
  EXPECT_FALSE(FolderPendingAdmission::include(true, false, true));
}

}  // namespace
}  // namespace kelmora
