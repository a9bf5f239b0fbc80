// Guards against a destination screen that commits an incomplete or unsupported destination, offers
// shootings where only folders belong, applies a folder answer of another computer, or lets two flows
// share their remembered destination.
#include "Shared/TransferDestinations/DestinationConfigurationRules.hpp"

#include <gtest/gtest.h>

namespace kelmora::destination_configuration_rules_test {
namespace {

namespace Rules = DestinationConfigurationRules;
using W = DestinationConfigurationWorkflow;
using K = TransferDestinationKind;
using C = DestinationConfigurationCommit;
using B = DestinationConfigurationBlock;
// The dereference relies on the literal being a well-formed UUID.
const UUID kID = *UUID::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF");

// A connected Mac with no folder chosen, the starting point that the cases below change one
// condition at a time.
DestinationConfigurationDraft macDraft(MacDestinationVariant variant = MacDestinationVariant::folder) {
  DestinationConfigurationDraft d;
  d.kind = K::mac;
  d.macVariant = variant;
  d.macLinkConnected = true;
  return d;
}

// Every row runs a draft through the capabilities of its workflow, so the same draft can commit
// differently: the existing shooting becomes a plain Mac folder under documentation but is blocked
// as incomplete under manual.
TEST(DestinationConfigurationRulesTest, CommitTable) {
  // Requiring a persistent folder turns the missing folder ID into a blocker. Without that flag,
  // the same draft commits as a Mac folder with an empty ID.
  auto persistent = macDraft();
  persistent.requiresPersistentMacFolder = true;
  // Copied before the two fields are set, so the draft above stays the one that isn't ready. The
  // padded " F1 " must arrive in the commit as "F1".
  auto persistentReady = persistent;
  persistentReady.macBrowseReady = true;
  persistentReady.macFolderID = " F1 ";
  auto existing = macDraft(MacDestinationVariant::existingShooting);
  existing.existingShootingSessionID = kID;
  // The shooting ID alone isn't enough for the manual workflow; the shooting must also be in the
  // active library.
  auto existingInLibrary = existing;
  existingInLibrary.existingShootingInActiveLibrary = true;
  auto phone = DestinationConfigurationDraft{};
  phone.kind = K::iPhone;
  phone.iPhoneInstallationID = " P ";
  phone.iPhoneSupportsTransfer = true;
  auto files = DestinationConfigurationDraft{};
  files.kind = K::files;
  files.filesSaveToFiles = true;
  // The folder ID is set but filesAvailable isn't, so this draft is blocked in the table and
  // commits only once the flag is set after the loop.
  auto folder = files;
  folder.filesSaveToFiles = false;
  folder.filesDestinationID = kID;
  auto offline = macDraft();
  offline.macLinkConnected = false;
  struct Row {
    const char* name;
    DestinationConfigurationDraft draft;
    W workflow;
    C want;
    const char* token;
  };
  for (const Row& r : {
           // Documentation doesn't offer existing shootings, so the chosen variant is ignored and
           // the shooting ID must not reach the commit.
           Row{"documentationTreatsShootingAsFolder", existing, W::documentation, C{C::MacFolder{""}},
               "macFolder"},
           Row{"phoneUnsupported", phone, W::documentation, C{C::Blocked{B::unsupportedKind}},
               "blocked.unsupportedKind"},
           Row{"folderWithoutID", macDraft(), W::shooting, C{C::MacFolder{""}}, "macFolder"},
           Row{"persistentNotReady", persistent, W::shooting, C{C::Blocked{B::incomplete}},
               "blocked.incomplete"},
           Row{"persistentReady", persistentReady, W::shooting, C{C::MacFolder{"F1"}}, "macFolder"},
           Row{"offline", offline, W::shooting, C{C::Blocked{B::incomplete}}, "blocked.incomplete"},
           Row{"shootingOutsideLibrary", existing, W::manual, C{C::Blocked{B::incomplete}},
               "blocked.incomplete"},
           Row{"existingShooting", existingInLibrary, W::manual, C{C::ExistingMacShooting{kID}},
               "manualExistingShooting"},
           Row{"phone", phone, W::shooting, C{C::IPhone{"P"}}, "iPhone"},
           Row{"exportWithoutFolder", files, W::shareExtension, C{C::SaveToFiles{}}, "saveToFiles"},
           Row{"folderUnavailable", folder, W::manual, C{C::Blocked{B::incomplete}}, "blocked.incomplete"},
       }) {
    const auto commit = Rules::commit(r.draft, Rules::capabilities(r.workflow));
    EXPECT_EQ(commit, r.want) << r.name;
    // The token names the kind of commit and, for a blocked one, the reason. It carries no folder,
    // phone or shooting ID.
    EXPECT_EQ(Rules::serviceToken(commit), r.token) << r.name;
  }
  // The same draft that was blocked as "folderUnavailable" now commits, which shows that this flag
  // alone held it back.
  folder.filesAvailable = true;
  EXPECT_EQ(Rules::commit(folder, Rules::capabilities(W::manual)), (C{C::FilesFolder{kID}}));
  // Adding to an existing shooting bypasses the transfer router, while an export to Files goes
  // through it.
  EXPECT_FALSE(Rules::usesTransferDestinationRouter({C::ExistingMacShooting{kID}}));
  EXPECT_TRUE(Rules::usesTransferDestinationRouter({C::SaveToFiles{}}));
}

TEST(DestinationConfigurationRulesTest, CapabilitiesAndChoosers) {
  const auto manual = Rules::capabilities(W::manual);
  EXPECT_TRUE(manual.existingMacShooting);
  EXPECT_TRUE(manual.adoptsStoredFilesSelection);
  EXPECT_EQ(Rules::capabilities(W::shareExtension).filesPicker,
            DestinationFilesPickerMode::shareExtensionExport);
  EXPECT_EQ(Rules::capabilities(W::documentation).supportedKinds, (std::vector<K>{K::mac, K::files}));
  // The two flags are independent inputs: with both off only the Mac is offered, the second brings
  // in the stored Files selection, and the first switches to the documentation workflow.
  EXPECT_EQ(Rules::sendDialog(false, false).supportedKinds, std::vector<K>{K::mac});
  EXPECT_TRUE(Rules::sendDialog(false, true).adoptsStoredFilesSelection);
  EXPECT_EQ(Rules::sendDialog(true, false).workflow, W::documentation);
  // Exactly one of the two choosers may show for a Mac under the manual workflow. Comparing them
  // as unequal catches both showing as well as neither.
  for (const auto variant : {MacDestinationVariant::folder, MacDestinationVariant::existingShooting}) {
    EXPECT_NE(Rules::showsMacFolderChooser(manual, K::mac, variant),
              Rules::showsExistingShootingList(manual, K::mac, variant));
  }
  const auto shooting = Rules::capabilities(W::shooting);
  // A draft may still hold the existing-shooting variant in a workflow that doesn't offer it. The
  // folder chooser must appear all the same, or the user would have nothing to choose from.
  EXPECT_TRUE(Rules::showsMacFolderChooser(shooting, K::mac, MacDestinationVariant::existingShooting));
  EXPECT_FALSE(Rules::showsMacFolderChooser(shooting, K::files, MacDestinationVariant::folder));
}

TEST(DestinationConfigurationRulesTest, MemoryAndSelection) {
  // A destination is stored only when the key belongs to the workflow. The manual flow is refused
  // the shooting key, and the share extension is refused the manual one.
  EXPECT_TRUE(Rules::persistsDestination(W::shooting, "captureWindow.lastShootingDestination.v1"));
  EXPECT_FALSE(Rules::persistsDestination(W::manual, "captureWindow.lastShootingDestination.v1"));
  EXPECT_TRUE(Rules::persistsDestination(W::manual, "kelmora.manual.destination.v1"));
  EXPECT_FALSE(Rules::persistsDestination(W::shareExtension, "kelmora.manual.destination.v1"));
  EXPECT_EQ(Rules::resolvedSelection<int>(1, 2, false), 1);
  EXPECT_EQ(Rules::resolvedSelection<int>(std::nullopt, 2, true), 2);
  // A blank answer from the browser counts as no answer, so the earlier folder stays, trimmed from
  // " F0 " to "F0". A real answer replaces it, and with neither there is no folder.
  EXPECT_EQ(Rules::manualFolderBrowserResult({"a"}, " F0 ", " ").second, "F0");
  EXPECT_EQ(Rules::manualFolderBrowserResult({"a"}, "F0", " F1").second, "F1");
  EXPECT_FALSE(Rules::manualFolderBrowserResult({"a"}, std::nullopt, std::nullopt).second);
}

TEST(DestinationConfigurationRulesTest, MacFolderIdentifiers) {
  const std::string lower = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
  // Only an ID in UUID form counts as persistent, so a folder name such as "Pictures" is refused.
  // Surrounding blanks are removed and the small letters are kept.
  EXPECT_EQ(Rules::persistentMacFolderID("  " + lower + " "), lower);
  EXPECT_FALSE(Rules::persistentMacFolderID("Pictures"));
  // "Pictures" isn't a persistent ID, so the last argument is used instead, and only because the
  // Mac named just before it is the same "M". With "N" there, or with a blank Mac as in the last
  // case, nothing is shown.
  EXPECT_EQ(Rules::visibleMacFolderID("M", " M ", "Pictures", "M", lower), lower);
  EXPECT_FALSE(Rules::visibleMacFolderID("M", "M", "Pictures", "N", lower));
  EXPECT_FALSE(Rules::visibleMacFolderID(" ", "M", lower, "M", lower));
  // A validation answer is accepted when nothing contradicts it: absent values raise no objection,
  // but the answer must name its Mac.
  EXPECT_TRUE(Rules::acceptsMacFolderValidation("F", "M", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(Rules::acceptsMacFolderValidation("F", "M", std::nullopt, "N", std::nullopt));
  // A different folder in the third place is enough to refuse the answer, even though the Mac and
  // the last folder both match.
  EXPECT_FALSE(Rules::acceptsMacFolderValidation("F", "M", "G", "M", "F"));
  // A blank Mac counts as absent, not as a different one, and the folder is trimmed before it is
  // compared.
  EXPECT_TRUE(Rules::acceptsMacFolderValidation(" F ", "M", std::nullopt, " ", "F"));
  EXPECT_FALSE(
      Rules::acceptsMacFolderValidation("F", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace kelmora::destination_configuration_rules_test
