// Guards against a manual send enabled into a shooting outside the computer's library, with a group of
// another shooting, with nothing to send or while a transfer runs, and a picker that keeps a stale pick.
#include "Shared/LiveSend/ManualDestinationSelection.hpp"

#include <gtest/gtest.h>

namespace kelmora::manual_destination_selection_test {
namespace {

namespace Defaults = ManualDestinationDefaults;
const UUID kLib = *UUID::parse("00000000-0000-4000-8000-0000000000AA");
const UUID kS = *UUID::parse("00000000-0000-4000-8000-000000000001");
const UUID kG = *UUID::parse("00000000-0000-4000-8000-000000000002");
const auto kLive = ShootingWorkflow::liveShooting;

TEST(ManualDestinationDefaultsTest, ValidationTable) {
  struct Row {
    const char* name;
    bool connected;
    std::optional<UUID> library, session, group;
    std::int64_t photos;
    bool running, enabled;
  };
  for (const Row& r : {Row{"ready", true, kLib, kS, std::nullopt, 3, false, true},
                       Row{"readyWithGroup", true, kLib, kS, kG, 3, false, true},
                       Row{"foreignGroup", true, kLib, kS, kS, 3, false, false},
                       Row{"noPhotos", true, kLib, kS, std::nullopt, 0, false, false},
                       Row{"running", true, kLib, kS, std::nullopt, 3, true, false},
                       Row{"noLibrary", true, std::nullopt, kS, std::nullopt, 3, false, false},
                       Row{"offline", false, kLib, kS, std::nullopt, 3, false, false},
                       Row{"outsideLibrary", true, kLib, kG, std::nullopt, 3, false, false}}) {
    const auto v = Defaults::validation(kLive, false, r.connected, r.library, r.session, {kS}, r.group, {kG},
                                        r.photos, r.running);
    EXPECT_EQ(v.enabled, r.enabled) << r.name;
    EXPECT_EQ(Defaults::shootingTransferEnabled(r.connected, r.library, r.session, {kS}, r.group, {kG},
                                                r.photos, r.running),
              r.enabled)
        << r.name;
  }
  const auto folder = Defaults::validation(ShootingWorkflow::saveToFolder, true, false, std::nullopt,
                                           std::nullopt, {}, kG, {}, 0, true);
  EXPECT_TRUE(folder.enabled);
  EXPECT_FALSE(folder.sessionInActiveLibrary);
  EXPECT_FALSE(folder.groupValid);
  EXPECT_EQ(folder.logLine(),
            "MANUAL DESTINATION VALIDATION workflow=folder connected=false library=none selectedSession=none "
            "sessionInActiveLibrary=false selectedGroup=" +
                kG.string() + " groupValid=false photoCount=0 transferRunning=true enabled=true");
  const auto noGroup = Defaults::validation(kLive, false, true, kLib, kS, {kS}, std::nullopt, {}, 1, false);
  EXPECT_TRUE(noGroup.logLine().find(" selectedGroup=nil ") != std::string::npos);
}

TEST(ManualDestinationDefaultsTest, ListsAndAssignment) {
  EXPECT_TRUE(Defaults::showsShootingList(kLive));
  EXPECT_FALSE(Defaults::showsGroupList(kLive, kS, 1, 3));
  EXPECT_TRUE(Defaults::showsGroupList(kLive, kS, 0, 3));
  EXPECT_FALSE(Defaults::showsGroupList(kLive, std::nullopt, 0, 3));
  EXPECT_TRUE(Defaults::showsAttributeList(kLive, kS, 1));
  EXPECT_FALSE(Defaults::showsAttributeList(ShootingWorkflow::saveToFolder, kS, 1));
  EXPECT_EQ(Defaults::captureAssignmentMode(0, 2), LiveExternalCaptureAssignmentMode::legacyGroups);
  EXPECT_EQ(Defaults::initialWorkflow, ShootingWorkflow::saveToFolder);
}

TEST(ManualDestinationSelectionTest, LibraryUpdatesAndLabels) {
  namespace Sel = ManualDestinationSelection;
  EXPECT_FALSE(Sel::validatedGroup(kG, {}));
  EXPECT_EQ(Sel::afterLibraryUpdate({kS, kG}, {}, {{kS, {kG}}}), (ManualShootingSelection{}));
  EXPECT_EQ(Sel::afterLibraryUpdate({kS, kG}, {kS}, {}), (ManualShootingSelection{kS, std::nullopt}));
  EXPECT_EQ(Sel::afterLibraryUpdate({kS, kG}, {kS}, {{kS, {kG}}}), (ManualShootingSelection{kS, kG}));
  EXPECT_EQ(ManualLibraryLabel::resolvedName("  ", std::nullopt, "On this Mac"), "On this Mac");
  EXPECT_EQ(ManualLibraryLabel::resolvedName(" Studio ", false, "Local"), "Studio");
  EXPECT_EQ(ManualLibraryLabel::resolvedName("Studio", true, "Local"), "Local");
}

}  // namespace
}  // namespace kelmora::manual_destination_selection_test
