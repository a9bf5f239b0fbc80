// Guards against link records that the phone cannot read or that read what the phone did not mean:
// keys misspelt or wrongly optional, nulls not taken as absent, numbers accepted outside their range,
// dates written with fractions or offsets.
#include <gtest/gtest.h>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"
#include "tests/Shared/Link/RecordCodingTable.hpp"

namespace kelmora {
namespace {

using nlohmann::json;
using test::recordCase;

// Written in the exact form the encoder produces, whole seconds with a Z, so it can be compared as
// text after a round trip.
const json date = "2024-05-17T08:09:10Z";
// This is 2^63, one more than a signed 64-bit integer can hold. Parsing it from text keeps it an
// exact unsigned number instead of a rounded floating-point one.
const json tooBigForInt64 = json::parse("9223372036854775808");

// Each row names a record and gives one JSON object with its optional keys filled in and one
// without them. Some rows add key and value pairs that the record must refuse. Those are a list
// and not an object, because the same key may appear twice, as "protocolVersion" does with 70000
// and -1.
std::vector<test::RecordCase> linkRecords() {
  // The full objects also probe upper limits. In "mediaHeader" the byte count is 2^64 - 1 and the
  // sequence number 2^32 - 1, and the refused values then go one past the latter, to 4294967296,
  // below zero and to a fraction. A required text may still be empty, as "assetID" is in
  // "transferNack". Where both objects have the same keys, the record has no optional ones.
  return {
      recordCase<HelloPayload>("hello",
                               {{"deviceName", "Anna's phone"},
                                {"deviceID", "D-1"},
                                {"protocolVersion", 10},
                                {"pairingToken", "t"},
                                {"appVersion", "3.1"},
                                {"appBuild", "310"},
                                {"protocolMin", 9},
                                {"protocolMax", 10},
                                {"platform", "ios"}},
                               {{"deviceName", "Anna's phone"}, {"deviceID", "D-1"}, {"protocolVersion", 10}},
                               {{"protocolVersion", 70000},
                                {"protocolVersion", -1},
                                {"protocolMin", 65536},
                                {"protocolMax", 2.5}}),
      recordCase<HelloAckPayload>("helloAck",
                                  {{"deviceName", "Studio"},
                                   {"macInstanceID", "M-1"},
                                   {"protocolVersion", 10},
                                   {"requiresPairing", false},
                                   {"saveDirectoryPath", "/home/a/Pictures/Kelmora"},
                                   {"effectiveSaveDirectoryPath", "/tmp/x"},
                                   {"usingFallbackSaveDirectory", true},
                                   {"saveDirectoryMessage", "gone"},
                                   {"servicePort", 51000},
                                   {"hostAddresses", {"192.168.1.2", "fe80::1"}},
                                   {"wiredHostAddresses", {"172.20.10.1"}},
                                   {"appVersion", "1.0"},
                                   {"appBuild", "1"},
                                   {"protocolMin", 10},
                                   {"protocolMax", 10},
                                   {"platform", "macos"},
                                   {"negotiatedProtocol", 10}},
                                  {{"deviceName", "Studio"},
                                   {"macInstanceID", "M-1"},
                                   {"protocolVersion", 10},
                                   {"requiresPairing", true}},
                                  {{"servicePort", 65536}, {"negotiatedProtocol", -3}}),
      recordCase<PairRequestPayload>("pairRequest",
                                     {{"pin", "123456"}, {"deviceID", "D"}, {"deviceName", "P"}},
                                     {{"pin", "123456"}, {"deviceID", "D"}, {"deviceName", "P"}}),
      recordCase<PairResultPayload>("pairResult",
                                    {{"success", false}, {"pairingToken", "t"}, {"reason", "code_mismatch"}},
                                    {{"success", true}}),
      recordCase<SaveDirectoryInfoPayload>(
          "saveDirectoryInfo",
          {{"configuredPath", "/a"}, {"effectivePath", "/b"}, {"usingFallback", true}, {"message", "m"}},
          {{"configuredPath", "/a"}, {"effectivePath", "/a"}, {"usingFallback", false}}),
      recordCase<SpeedProbeAckPayload>("speedProbeAck", {{"bytesReceived", 100000}}, {{"bytesReceived", 0}},
                                       {{"bytesReceived", tooBigForInt64}, {"bytesReceived", 0.5}}),
      recordCase<UnpairPayload>("unpair", {{"deviceID", "D"}}, {{"deviceID", "D"}}),
      recordCase<DeviceDisplayNameUpdatePayload>(
          "deviceDisplayNameUpdate",
          {{"type", "DeviceDisplayNameUpdate"}, {"deviceID", "D"}, {"name", "Ben"}, {"timestamp", date}},
          {{"type", "DeviceDisplayNameUpdate"}, {"deviceID", "D"}, {"name", "Ben"}, {"timestamp", date}}),
      recordCase<DeviceDisplayNameUpdateAckPayload>(
          "deviceDisplayNameUpdateAck",
          {{"type", "DeviceDisplayNameUpdateAck"}, {"status", "ok"}, {"deviceID", ""}},
          {{"type", "DeviceDisplayNameUpdateAck"}, {"status", "error"}, {"deviceID", "D"}}),
      recordCase<MediaHeaderPayload>(
          "mediaHeader",
          {{"assetID", "A"},
           {"filename", "IMG_1.HEIC"},
           {"kind", "livePhoto"},
           {"createdAt", date},
           {"byteCount", 18446744073709551615u},
           {"uti", "public.heic"},
           {"subfolder", "Wedding"},
           {"namePrefix", "W"},
           {"sequenceNumber", 4294967295u},
           {"livePhotoPairID", "P"},
           {"destinationID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}},
          {{"assetID", "A"}, {"filename", "a.jpg"}, {"kind", "photo"}, {"createdAt", date}, {"byteCount", 0}},
          {{"byteCount", -1}, {"byteCount", 1.5}, {"sequenceNumber", 4294967296u}}),
      recordCase<TransferAckPayload>("transferAck",
                                     {{"assetID", "A"},
                                      {"savedPath", "/p/a.jpg"},
                                      {"usedFallbackSaveDirectory", true},
                                      {"effectiveSaveDirectoryPath", "/p"},
                                      {"fallbackMessage", "m"}},
                                     {{"assetID", "A"}}),
      recordCase<TransferNackPayload>("transferNack", {{"assetID", ""}, {"reason", "Not paired."}},
                                      {{"assetID", ""}, {"reason", "Not paired."}}),
      recordCase<FolderListRequestPayload>("folderListRequest", {{"parentBrowseID", "B"}}, json::object()),
      recordCase<FolderBrowseEntryPayload>(
          "folderBrowseEntry",
          {{"browseID", "B"},
           {"displayName", "Jobs"},
           {"canBrowse", true},
           {"canSelect", false},
           {"breadcrumb", "Pictures / Jobs"},
           {"isRoot", false}},
          {{"browseID", "B"}, {"displayName", "Jobs"}, {"canBrowse", true}, {"canSelect", true}}),
      recordCase<FolderListResponsePayload>(
          "folderListResponse",
          {{"parentBrowseID", "P"},
           {"breadcrumb", "Pictures"},
           {"entries",
            {{{"browseID", "B"}, {"displayName", "Jobs"}, {"canBrowse", true}, {"canSelect", true}}}},
           {"truncated", true},
           {"error", "folderGone"}},
          {{"entries", json::array()}, {"truncated", false}}),
      recordCase<FolderResolveRequestPayload>("folderResolveRequest",
                                              {{"browseID", "B"}, {"destinationID", "D"}}, json::object()),
      recordCase<FolderResolveResponsePayload>("folderResolveResponse",
                                               {{"browseID", "B"},
                                                {"destinationID", "D"},
                                                {"displayName", "Jobs"},
                                                {"breadcrumb", "P / Jobs"},
                                                {"canWrite", true},
                                                {"error", "folderNotWritable"}},
                                               json::object()),
  };
}

// A new link record is covered by adding a row to linkRecords(). A key renamed or made optional in
// a payload has to be changed in its row too, since the rows spell the keys out independently of
// the payload types.
TEST(LinkPayloadsTest, EveryRecordCodesByItsKeyTable) {
  for (const auto& c : linkRecords()) test::checkRecord(c);
}

TEST(LinkPayloadsTest, ValuesTheRecordsReadStrictly) {
  // Builds a header that is valid except perhaps for its kind, so a failure to decode can only
  // come from the kind.
  const auto header = [](json kind) {
    return json{{"assetID", "A"}, {"filename", "f"}, {"kind", kind}, {"createdAt", date}, {"byteCount", 0}}
        .dump();
  };
  // Kinds are matched exactly, case included. The text is well-formed JSON, so the error has to be
  // invalidValue and not a syntax error, and an unknown kind is not quietly turned into
  // MediaKind::other.
  for (const char* bad : {"Photo", "PHOTO", "image", ""})
    EXPECT_EQ(decodeJson<MediaHeaderPayload>(header(bad)).error().kind, JsonErrorKind::invalidValue) << bad;
  // Also proves that the rest of the header is acceptable, without which the refusals above would
  // show nothing about the kind.
  EXPECT_EQ(decodeJson<MediaHeaderPayload>(header("other"))->kind, MediaKind::other);

  // Dates are read with any offset or fraction but always written in whole UTC seconds.
  auto update = decodeJson<DeviceDisplayNameUpdatePayload>(
      R"({"type":"x","deviceID":"D","name":"N","timestamp":"2024-05-17T10:09:10.750+02:00"})");
  // Stops here on failure, because the next check reads the decoded value.
  ASSERT_TRUE(update.has_value());
  // 10:09:10.750 at +02:00 is 08:09:10.750 in UTC. The fraction is dropped and not rounded, which
  // would have given second 11.
  EXPECT_EQ(encodeJsonValue(*update)->at("timestamp"), "2024-05-17T08:09:10Z");
  // One unreadable date refuses the whole record; it is not replaced by a default.
  EXPECT_FALSE(decodeJson<DeviceDisplayNameUpdatePayload>(
                   R"({"type":"x","deviceID":"D","name":"N","timestamp":"17 May 2024"})")
                   .has_value());
}

TEST(LinkPayloadsTest, VersionFactsOfHelloAndAnswer) {
  // A peer may write null for an optional key instead of leaving it out, and both must read as
  // absent.
  auto hello = decodeJson<HelloPayload>(
      R"({"deviceName":"P","deviceID":"D","protocolVersion":7,"pairingToken":null})");
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(hello->pairingToken, std::nullopt);
  // Only the version that was sent is passed on. The missing limits stay empty here, so that
  // PeerAppInfo::protocolRange() can tell them from limits the peer really stated.
  EXPECT_EQ(hello->peerAppInfo(),
            (PeerAppInfo{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7, std::nullopt}));

  auto ack = decodeJson<HelloAckPayload>(
      R"({"deviceName":"S","macInstanceID":"M","protocolVersion":10,"requiresPairing":false})");
  // The answer above names no platform, yet its facts say "macos". A hello without a platform gets
  // no such default, as the check before this one shows.
  EXPECT_EQ(ack->peerAppInfo().platform, "macos");

  // The registered version is shared by the whole process and is read when makeLocal() builds the
  // hello.
  setLocalApplicationVersion("2.0", "200");
  const auto local = HelloPayload::makeLocal("Phone", "D", std::nullopt);
  // The whole object is compared, so a missing pairing token must leave no key behind, not even
  // one holding null. The protocol version and both limits are 10, the one version this build
  // speaks.
  EXPECT_EQ(*encodeJsonValue(local), (json{{"deviceName", "Phone"},
                                           {"deviceID", "D"},
                                           {"protocolVersion", 10},
                                           {"appVersion", "2.0"},
                                           {"appBuild", "200"},
                                           {"protocolMin", 10},
                                           {"protocolMax", 10},
                                           {"platform", "macos"}}));
  // Clears the shared version again. Other tests in the same process, such as the one for the
  // local record in ProtocolCompatibilityTest, expect to start with none registered.
  setLocalApplicationVersion(std::nullopt, std::nullopt);

  HelloAckPayload answer;
  // The message is taken over only together with the fallback flag; without the flag it is dropped
  // even though the caller supplied one.
  answer.setSaveDirectory({"/a", "/a", false, "ignored without fallback"});
  // The field is optional, and an empty one would not equal false. This therefore checks that the
  // answer states outright that no fallback is in use.
  EXPECT_EQ(answer.usingFallbackSaveDirectory, false);
  EXPECT_EQ(answer.saveDirectoryMessage, std::nullopt);
  // Reuses the same answer, so a second call has to replace what the first one stored.
  answer.setSaveDirectory({"/a", "/b", true, "why"});
  EXPECT_EQ(answer.saveDirectoryMessage, "why");
}

TEST(LinkPayloadsTest, BuiltAnswersCarryExactlyTheirKeys) {
  // These comparisons fail on surplus keys as well as missing ones: a success must carry no
  // reason, and the failure below no token.
  EXPECT_EQ(*encodeJsonValue(PairResultPayload::succeeded("tok")),
            (json{{"success", true}, {"pairingToken", "tok"}}));
  // Pairing reasons travel in lower case with underscores, while the folder reasons further down
  // use camel case. The two spellings must not be unified, since the peer compares the text.
  EXPECT_EQ(*encodeJsonValue(PairResultPayload::failed(PairResultReason::codeMismatch)),
            (json{{"success", false}, {"reason", "code_mismatch"}}));
  // A failed listing still sends an empty "entries" and a false "truncated", because both keys are
  // required when the record is read.
  EXPECT_EQ(*encodeJsonValue(FolderListResponsePayload::failed(MacFolderBrowseReason::unauthorized)),
            (json{{"entries", json::array()}, {"truncated", false}, {"error", "unauthorized"}}));
  // The reference that was asked for is echoed so the answer can be matched to its request. The
  // destination was not given and leaves no key.
  EXPECT_EQ(*encodeJsonValue(
                FolderResolveResponsePayload::failed(MacFolderBrowseReason::invalidBrowseReference, "B")),
            (json{{"browseID", "B"}, {"error", "invalidBrowseReference"}}));
  // The type text is filled in by make(), so callers supply only the status and the device.
  EXPECT_EQ(
      *encodeJsonValue(DeviceDisplayNameUpdateAckPayload::make(DeviceDisplayNameUpdateAckPayload::ok, "D")),
      (json{{"type", "DeviceDisplayNameUpdateAck"}, {"status", "ok"}, {"deviceID", "D"}}));

  // Only the exact text "ok" counts as success; other case or a leading blank makes it a failure.
  // Spelling out std::pair in the first element gives the others their type, as bare braces alone
  // could not be deduced.
  for (const auto& [status, ok] : {std::pair{"ok", true}, {"OK", false}, {"error", false}, {" ok", false}})
    EXPECT_EQ(DeviceDisplayNameUpdateAckPayload::make(status, "D").isOK(), ok) << status;
}

TEST(LinkPayloadsTest, RecordsTravelInFramesBothWays) {
  // The number is the one in the expected JSON text below, so a change here has to be made there
  // as well.
  const SpeedProbeAckPayload ack{100000};
  // Encoding covers both steps at once, the record to JSON and the JSON into a frame with its
  // message type.
  const auto frame = FrameCodec::encodeJSON(MessageType::speedProbeAck, ack);
  ASSERT_TRUE(frame.has_value());
  FrameParser parser;
  // The frame is handed over in one piece, so a single append has to return it complete.
  const auto frames = parser.append(*frame);
  // Exactly one frame must come out; the lines below index the first and would read past the end
  // of an empty result.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, MessageType::speedProbeAck);
  // Compares the text itself, so the JSON must be compact, with no blanks or line breaks.
  EXPECT_EQ(payloadText(frames[0].payload), R"({"bytesReceived":100000})");
  EXPECT_EQ(decodeLinkPayload<SpeedProbeAckPayload>(frames[0].payload), ack);
  // An empty payload is not an empty object. It fails as a syntax error even before the record's
  // required keys matter.
  EXPECT_EQ(decodeLinkPayload<SpeedProbeAckPayload>(std::span<const std::uint8_t>{}).error().kind,
            JsonErrorKind::syntax);
}

}  // namespace
}  // namespace kelmora
