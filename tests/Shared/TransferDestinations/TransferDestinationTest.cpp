// Guards against a send into a folder of another computer or without a persistent identifier, names
// taken from the wrong place, and stored destinations that read back changed or with a key missing.
#include "Shared/TransferDestinations/TransferDestination.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/StringCatalog.hpp"
#include "Shared/TransferDestinations/FilesFolderPresentation.hpp"

namespace kelmora::transfer_destination_test {
namespace {

using Kind = FilesStorageProvider::Kind;
// Lower case here, while the JSON fixtures spell the same identifier in upper case. The snapshot
// test expects this exact spelling back, so trimming a folder ID must not also change its case.
constexpr std::string_view kFolderID = "6f9619ff-8b86-4011-b42d-00c04fc964ff";

// The display name is cut out of the Bonjour name: "Kelmora (Studio)-3F2A" gives "Studio", without
// the prefix and the suffix after the bracket. The full Bonjour name is kept beside it unchanged.
TEST(TransferDestinationTest, NamesFromDiscovery) {
  DiscoveredMac mac("Kelmora (Studio)-3F2A", {}, "MAC-1", "");
  EXPECT_EQ(MacTransferDestination::from(mac),
            (MacTransferDestination{"MAC-1", "Studio", "Kelmora (Studio)-3F2A"}));
  // Two spaces are not an empty string, so this advertised name wins over "Studio" and is passed
  // on untrimmed.
  mac.advertisedDisplayName = "  ";
  EXPECT_EQ(MacTransferDestination::from(mac).displayName, "  ");
  DiscoveredIPhonePeer peer("Kelmora (Ann)", {}, "PHONE-1", std::nullopt, std::nullopt, std::nullopt, 8, {});
  EXPECT_EQ(IPhoneTransferDestination::from(peer), (IPhoneTransferDestination{"PHONE-1", "Ann"}));
  EXPECT_TRUE(peer.supportsIPhonePeerMedia());
  // Only protocolMax changes between the two checks, which puts the limit for peer media between 7
  // and 8.
  peer.protocolMax = 7;
  EXPECT_FALSE(peer.supportsIPhonePeerMedia());
}

// The selection is padded with spaces on purpose of the test: comparing and snapshotting must
// trim, while the stored fields stay as they were given.
TEST(RemoteMacFolderSelectionTest, BelongingAndSnapshots) {
  const RemoteMacFolderSelection selection{" MAC-1 ", std::string(" ") + std::string(kFolderID), " Shoot ",
                                           " "};
  // Both sides are trimmed before comparing, but case counts, so "mac-1" is another computer.
  EXPECT_TRUE(selection.belongsToMac("MAC-1 "));
  EXPECT_FALSE(selection.belongsToMac("mac-1"));
  // A blank or absent ID names no computer and must not match.
  EXPECT_FALSE(selection.belongsToMac(" "));
  EXPECT_FALSE(selection.belongsToMac(std::nullopt));
  // The breadcrumb is blank, so the display name takes its place, here still with its own spaces.
  EXPECT_EQ(selection.displayBreadcrumb(), " Shoot ");

  EXPECT_FALSE(selection.sendSnapshot("MAC-2"));
  // The snapshot is the trimmed form: " MAC-1 " becomes "MAC-1", and the blank breadcrumb is
  // filled from the trimmed name, "Shoot".
  const auto snapshot = selection.sendSnapshot(" MAC-1");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*snapshot, (RemoteMacFolderSelection{"MAC-1", std::string(kFolderID), "Shoot", "Shoot"}));

  // A selection that names no computer adopts the one it is sent to. If the target is unknown as
  // well, a snapshot still results, with its ID absent.
  const RemoteMacFolderSelection foreign{std::nullopt, std::string(kFolderID), "Shoot", "Mac › Shoot"};
  EXPECT_EQ(foreign.sendSnapshot("MAC-3")->macInstanceID, "MAC-3");
  EXPECT_FALSE(foreign.sendSnapshot(std::nullopt)->macInstanceID);
  // "Pictures" does not parse as a UUID, so there is no persistent identifier to send to and no
  // snapshot. A blank display name refuses it too, even with a valid identifier.
  EXPECT_FALSE((RemoteMacFolderSelection{"MAC-1", "Pictures", "P", "P"}).sendSnapshot("MAC-1"));
  EXPECT_FALSE((RemoteMacFolderSelection{"MAC-1", std::string(kFolderID), " ", " "}).sendSnapshot("MAC-1"));
}

// Leaves the provider fields at their defaults, so each case below sets just the ones it is about.
FilesFolderDestination folder() {
  FilesFolderDestination f;
  f.id = *UUID::parse(kFolderID);
  f.displayName = "Shoot";
  return f;
}

TEST(FilesFolderPresentationTest, ProvidersAndNames) {
  namespace P = FilesFolderPresentation;
  // A default-constructed catalog returns the key itself, which is why the blank folder further
  // down is expected to be called "destination.folder".
  const StringCatalog keys;
  auto f = folder();
  EXPECT_EQ(P::storageProvider(f), FilesStorageProvider::of(Kind::other));
  EXPECT_TRUE(P::needsDisplayProviderAssignment(f));
  EXPECT_TRUE(P::allowsManualDisplayProviderAssignment(f));
  // The manual choice outranks the recorded kind: iCloudDrive is stored, yet dropbox is shown.
  // Nothing needs assigning any more, but the user may still change the choice.
  f.providerKindRaw = "iCloudDrive";
  f.manualProviderKindRaw = "dropbox";
  EXPECT_EQ(P::storageProvider(f), FilesStorageProvider::of(Kind::dropbox));
  EXPECT_FALSE(P::needsDisplayProviderAssignment(f));
  EXPECT_TRUE(P::allowsManualDisplayProviderAssignment(f));

  // A "named" provider is recognised by its display name after trimming and without regard to
  // case. The breadcrumb then drops the leading provider part, so "SharePoint › Team › Shoot" is
  // shown as "Team › Shoot".
  auto sp = folder();
  sp.providerKindRaw = "named";
  sp.providerDisplayName = "  sharepoint ";
  sp.lastKnownPathDescription = "SharePoint › Team › Shoot";
  const auto presented = P::displayPresentation(sp, keys);
  EXPECT_EQ(presented.provider, FilesStorageProvider::of(Kind::sharePoint));
  EXPECT_EQ(presented.rowBreadcrumb, "Team › Shoot");

  auto blank = folder();
  blank.displayName = "  ";
  EXPECT_EQ(P::displayPresentation(blank, keys).folderName, "destination.folder");

  // Both resolutions are available and differ only in their two flags, so availability alone must
  // not make a folder usable.
  EXPECT_FALSE((FilesFolderResolution{f.id, FilesFolderAvailability::available, true, {}, false}).isUsable());
  EXPECT_TRUE((FilesFolderResolution{f.id, FilesFolderAvailability::available, false, {}, true}).isUsable());
}

// Hides the record type behind two functions, so that records of different types fit in one vector
// and go through the same loop.
struct RecordFixture {
  const char* name;
  std::string json;
  std::vector<const char*> required;
  std::function<bool(const nlohmann::json&)> decodes;
  std::function<std::optional<nlohmann::json>(const nlohmann::json&)> roundTrip;
};

// T appears in no parameter and must be named by the caller. The two lambdas capture nothing; they
// carry the type only.
template <class T>
RecordFixture fixture(const char* name, std::string json, std::vector<const char*> required) {
  return {name, std::move(json), std::move(required),
          [](const nlohmann::json& j) { return decodeJsonValue<T>(j).has_value(); },
          [](const nlohmann::json& j) -> std::optional<nlohmann::json> {
            auto v = decodeJsonValue<T>(j);
            // A failed decode gives an empty optional, which then differs from the parsed text and
            // fails the comparison instead of being dereferenced.
            if (!v) return std::nullopt;
            return encodeJsonValue(*v).value();
          }};
}

TEST(TransferDestinationJsonTest, HandWrittenFixturesRoundTripAndNeedTheirKeys) {
  const std::vector<RecordFixture> fixtures{
      fixture<MacTransferDestination>(
          "mac", R"J({"macInstanceID":"MAC-1","displayName":"Studio","bonjourName":"Kelmora (Studio)"})J",
          {"displayName"}),
      fixture<IPhoneTransferDestination>("iPhone", R"({"installationID":"P-1","displayName":"Ann"})",
                                         {"displayName"}),
      fixture<RemoteMacFolderSelection>(
          "remoteFolder",
          R"({"macInstanceID":"MAC-1","destinationID":"6F9619FF-8B86-4011-B42D-00C04FC964FF","displayName":"Shoot","breadcrumb":"Pictures › Shoot"})",
          {"destinationID", "displayName", "breadcrumb"}),
      fixture<FilesFolderDestination>(
          "filesFolder",
          R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","displayName":"Shoot","bookmarkData":"AAEC",)"
          R"("lastKnownPathDescription":"iCloud Drive › Shoot","createdAt":"2026-12-17T06:00:00Z",)"
          R"("updatedAt":"2026-12-17T06:05:00Z","providerKindRaw":"named","providerDisplayName":"Box",)"
          R"("manualProviderKindRaw":"dropbox","manualProviderDisplayName":"Drop"})",
          {"id", "displayName", "bookmarkData", "createdAt", "updatedAt"}),
  };
  // Parsed values are compared, not text, so key order does not matter. The spelling of a value
  // does: an identifier or date has to be written back exactly as the fixture has it.
  for (const auto& f : fixtures) {
    const auto parsed = parseJsonText(f.json);
    ASSERT_TRUE(parsed) << f.name;
    EXPECT_EQ(f.roundTrip(*parsed), *parsed) << f.name;
    for (const char* key : f.required) {
      // A fresh copy for each key, so exactly one key is missing at a time.
      auto damaged = *parsed;
      damaged.erase(key);
      EXPECT_FALSE(f.decodes(damaged)) << f.name << " without " << key;
    }
    auto wrongKind = *parsed;
    // Each fixture holds displayName as a string; a number there must fail the decode, not be
    // converted.
    wrongKind["displayName"] = 5;
    EXPECT_FALSE(f.decodes(wrongKind)) << f.name;
  }
  // Absent optionals leave their key out altogether; they are not written as null.
  EXPECT_EQ(encodeJson(MacTransferDestination{std::nullopt, "Studio", std::nullopt}).value(),
            R"({"displayName":"Studio"})");
}

}  // namespace
}  // namespace kelmora::transfer_destination_test
