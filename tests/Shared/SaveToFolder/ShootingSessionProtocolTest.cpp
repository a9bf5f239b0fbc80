// Guards the save-to-folder records against keys the phone does not write or read (misspelt, wrongly
// optional), nulls not read as absent, enumeration texts accepted loosely, and equality that confuses an
// absent text with an empty one.
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

#include <gtest/gtest.h>

#include "Shared/Json/JsonCoding.hpp"
#include "tests/Shared/Link/RecordCodingTable.hpp"

namespace kelmora {
namespace {

using nlohmann::json;
using test::recordCase;

// Must stay in upper case: encoding writes UUIDs that way, and the last test compares its output
// with this text.
const json sessionText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const json date = "2024-05-17T08:09:10Z";

// Has every key of the record, the optional ones included; minimalRecord() leaves those out.
json fullRecord() {
  return {{"sessionID", sessionText},
          {"sourcePhotoIdentity", "file:IMG_1.HEIC"},
          {"sourceFilename", "IMG_1.HEIC"},
          {"sourceCreationDate", date},
          {"sourceFileSize", 4096},
          {"destinationMacID", "M-1"},
          {"destinationID", "D-1"},
          {"destinationPath", "/home/a/Pictures/Event/W_001.HEIC"},
          {"transferredAt", date},
          {"status", "received"},
          {"transport", "photoKitBackgroundUpload"},
          {"retryCount", 0},
          {"error", "none"}};
}
// Drops the source's filename, creation date and file size as well as transferredAt and error. The
// destination ID and path are empty texts but still present, because those keys are required.
json minimalRecord() {
  return {{"sessionID", sessionText},       {"sourcePhotoIdentity", "p"},
          {"destinationMacID", "M"},        {"destinationID", ""},
          {"destinationPath", ""},          {"status", "queued"},
          {"transport", "imageCaptureUSB"}, {"retryCount", 2}};
}
json lease() {
  return {{"sessionID", sessionText},
          {"transport", "imageCaptureUSB"},
          {"state", "usbActive"},
          {"generation", 3},
          {"issuedAt", date}};
}
// The counts agree with each other: 1 queued, 1 transferring, 2 received and 1 failed make 5, and
// the 2 remaining are those queued or transferring.
json progress() {
  return {{"total", 5}, {"queued", 1}, {"transferring", 1}, {"received", 2}, {"failed", 1}, {"remaining", 2}};
}
json wire() {
  return {{"sessionID", sessionText},    {"startedAt", date},         {"sourceDeviceID", "P-1"},
          {"sourceDisplayName", "Anna"}, {"destinationMacID", "M-1"}, {"destinationID", "D-1"},
          {"subfolder", "Wedding"},      {"filenamePrefix", "W"},     {"state", "active"}};
}
// Derived from wire() so the two can't drift apart; subfolder and filenamePrefix are the only
// optional keys.
json wireMinimal() {
  auto j = wire();
  j.erase("subfolder");
  j.erase("filenamePrefix");
  return j;
}
// An answer without a session: sessionID, lease and progress are absent, and the three keys left
// are required.
json capabilityMinimal() {
  return {
      {"usbImageCaptureAvailable", true}, {"accessRestricted", false}, {"selectedTransport", "foreground"}};
}
json capability() {
  auto j = capabilityMinimal();
  j["sessionID"] = sessionText;
  j["lease"] = lease();
  j["progress"] = progress();
  return j;
}

TEST(ShootingSessionProtocol, RecordsKeepTheirKeysAndRefuseMissingOrWrongOnes) {
  // Each case pairs a full record with its smallest valid form; where both are the same, no key is
  // optional. The transfer record adds two bad numbers: a fraction for a count, and
  // 9223372036854775808, one more than a signed 64-bit integer can hold. The latter is parsed from
  // text because it doesn't fit a signed literal.
  const std::vector<test::RecordCase> cases = {
      recordCase<ShootingTransferRecord>(
          "transferRecord", fullRecord(), minimalRecord(),
          {{"retryCount", 1.5}, {"sourceFileSize", json::parse("9223372036854775808")}}),
      recordCase<ShootingTransportLease>("lease", lease(), lease()),
      recordCase<ShootingCameraRollExclusion>(
          "exclusion", {{"sessionID", sessionText}, {"captureID", "C"}, {"cameraRollFilename", "IMG_2.JPG"}},
          {{"sessionID", sessionText}, {"captureID", "C"}, {"cameraRollFilename", "IMG_2.JPG"}}),
      recordCase<ShootingSessionWire>("wire", wire(), wireMinimal()),
      recordCase<ShootingSessionSyncRequestPayload>("syncRequest",
                                                    {{"sessionID", sessionText}, {"sourceDeviceID", "P-1"}},
                                                    {{"sessionID", sessionText}, {"sourceDeviceID", "P-1"}}),
      recordCase<ShootingSessionProgress>("progress", progress(), progress()),
      recordCase<ShootingCapabilityPayload>("capability", capability(), capabilityMinimal()),
      recordCase<ShootingSessionSyncPayload>(
          "sync",
          {{"session", wire()}, {"records", {fullRecord(), minimalRecord()}}, {"capability", capability()}},
          {{"records", json::array()}, {"capability", capabilityMinimal()}}),
      recordCase<ShootingPhotoReceivedPayload>("photoReceived",
                                               {{"record", fullRecord()}, {"progress", progress()}},
                                               {{"record", minimalRecord()}}),
  };
  for (const auto& c : cases) test::checkRecord(c);
}

TEST(ShootingSessionProtocol, EnumerationTextsAreExact) {
  const struct {
    const char* key;
    // A wrong capital, a plausible word that is not a state, and an empty text must each fail the
    // decoding instead of falling back to some default.
    const char* text;
  } refused[] = {{"state", "Active"}, {"state", "paused"}, {"state", ""}};
  for (const auto& c : refused) {
    auto j = wire();
    j[c.key] = c.text;
    EXPECT_FALSE(decodeJson<ShootingSessionWire>(j.dump()).has_value()) << c.text;
  }
  // The accepted texts go through decoding and encoding, so two states swapped or written
  // differently would show.
  for (const char* state : {"starting", "active", "ending", "completed", "interrupted"}) {
    auto j = wire();
    j["state"] = state;
    EXPECT_EQ(encodeJsonValue(decodeJson<ShootingSessionWire>(j.dump()).value()).value()["state"], state);
  }
  auto record = fullRecord();
  // An abbreviation is no substitute for the full "imageCaptureUSB".
  record["transport"] = "usb";
  EXPECT_FALSE(decodeJson<ShootingTransferRecord>(record.dump()).has_value());
  auto l = lease();
  // Differs from the accepted "usbActive" in one capital only.
  l["state"] = "usbactive";
  EXPECT_FALSE(decodeJson<ShootingTransportLease>(l.dump()).has_value());
}

TEST(ShootingSessionProtocol, AbsentAndEmptySubfolderDiffer) {
  auto absent = decodeJson<ShootingSessionWire>(wireMinimal().dump()).value();
  // A copy that differs in this one field, so the inequality can come from nothing else.
  auto empty = absent;
  empty.subfolder = "";
  EXPECT_NE(absent, empty);
  // The empty text is written out as such; leaving the key out would turn it into an absent one at
  // the other end.
  EXPECT_EQ(encodeJsonValue(empty).value()["subfolder"], "");
  // Zero counts are written too. All six keys are required on reading, so a writer that skipped
  // zeros would produce a record the reader refuses.
  EXPECT_EQ(encodeJsonValue(ShootingSessionProgress::zero()).value(), (json{{"total", 0},
                                                                            {"queued", 0},
                                                                            {"transferring", 0},
                                                                            {"received", 0},
                                                                            {"failed", 0},
                                                                            {"remaining", 0}}));
  // UUIDs are written in upper case whatever the phone sent.
  auto lower = wire();
  lower["sessionID"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
  EXPECT_EQ(encodeJsonValue(decodeJson<ShootingSessionWire>(lower.dump()).value()).value()["sessionID"],
            sessionText);
}

}  // namespace
}  // namespace kelmora
