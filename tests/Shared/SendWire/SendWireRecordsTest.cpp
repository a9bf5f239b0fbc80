// Guards against send-wire records that a phone would misread: keys misspelt or wrongly optional,
// destinations decoded without their folder, reasons read loosely, and a chunk plan that mixes
// components or sends empty chunks.
#include <gtest/gtest.h>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"
#include "Shared/SendWire/IPhonePeerHandshakeJson.hpp"
#include "Shared/SendWire/IPhonePeerHelloPayload.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"
#include "tests/Shared/Link/RecordCodingTable.hpp"

namespace kelmora {
namespace {

using nlohmann::json;
using std::nullopt;
using test::recordCase;

// The records below share this one offer ID, so their objects differ only in the keys under test.
const json offerID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
// A folder with every key present, optional ones included. The bookmark text is base64 for the
// bytes 0, 1, 2 and 255, so it needs both the slash of the standard alphabet and the padding to be
// read properly.
const json folder = {{"id", "0E5D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"},
                     {"displayName", "Shoots"},
                     {"bookmarkData", "AAEC/w=="},
                     {"lastKnownPathDescription", "On My iPhone / Shoots"},
                     {"createdAt", "2024-01-02T03:04:05Z"},
                     {"updatedAt", "2024-01-02T03:04:06Z"},
                     {"providerKindRaw", "local"},
                     {"providerDisplayName", "On My iPhone"},
                     {"manualProviderKindRaw", "x"},
                     {"manualProviderDisplayName", "y"}};
const json component = {{"kind", "image"}, {"filename", "a.heic"}, {"byteCount", 10}};

// Builds the table that the first test walks. Each case gives a name, an object with every key,
// and an object reduced to the keys a sender must write; some add a last table of values that the
// named key cannot hold. A new field on a record has to be added here too, in the full object and,
// if required, in the reduced one.
std::vector<test::RecordCase> sendWireRecords() {
  // This is 2^63, one more than a signed 64-bit integer can hold. It is parsed from text because
  // the value does not fit a signed literal, and a reader that merely cast it would get a negative
  // byte count.
  const json tooBig = json::parse("9223372036854775808");
  return {
      recordCase<IPhonePeerHelloPayload>(
          "hello",
          {{"installationID", "I"},
           {"displayName", "Studio"},
           {"appVersion", "1.0"},
           {"platform", "macos"},
           {"protocolMin", 10},
           {"protocolMax", 10}},
          {{"installationID", "I"}, {"displayName", "Studio"}, {"platform", "ios"}},
          {{"protocolMax", 65536}}),
      recordCase<IPhonePeerTransferOffer>("transferOffer",
                                          {{"offerID", offerID},
                                           {"senderInstallationID", "I"},
                                           {"senderDisplayName", "Studio"},
                                           {"itemCount", 2},
                                           {"totalByteCount", 30},
                                           {"mediaTypes", {"image", "file"}},
                                           {"appVersion", "1.0"},
                                           {"photoLibraryCompatibleCount", 1},
                                           {"otherFileCount", 1},
                                           {"senderPlatform", "macos"},
                                           {"supportsResume", true}},
                                          {{"offerID", offerID},
                                           {"senderInstallationID", "I"},
                                           {"senderDisplayName", "S"},
                                           {"itemCount", 1},
                                           {"totalByteCount", 0},
                                           {"mediaTypes", json::array()}},
                                          {{"totalByteCount", tooBig}, {"itemCount", 1.5}}),
      recordCase<IPhonePeerTransferAccept>(
          "transferAccept",
          {{"offerID", offerID},
           {"destinationReady", true},
           {"resume",
            {{"alreadyComplete", false},
             {"components",
              {{{"itemIndex", 0}, {"componentIndex", 1}, {"completedBytes", 5}, {"logicalID", "L"}}}}}}},
          {{"offerID", offerID}}),
      recordCase<IPhonePeerResumeComponent>(
          "resumeComponent",
          {{"itemIndex", 0}, {"componentIndex", 1}, {"completedBytes", 5}, {"logicalID", "L"}},
          {{"itemIndex", 0}, {"componentIndex", 1}, {"completedBytes", 5}}, {{"completedBytes", tooBig}}),
      recordCase<IPhonePeerTransferReject>("transferReject", {{"offerID", offerID}, {"reason", "busy"}},
                                           {{"offerID", offerID}}),
      recordCase<FilesFolderDestination>("filesFolder", folder,
                                         {{"id", folder["id"]},
                                          {"displayName", "Shoots"},
                                          {"bookmarkData", ""},
                                          {"createdAt", folder["createdAt"]},
                                          {"updatedAt", folder["updatedAt"]}}),
      recordCase<IPhonePeerReceiveDestination>("destination",
                                               {{"kind", "filesFolder"}, {"filesFolder", folder}},
                                               {{"kind", "filesFolder"}, {"filesFolder", folder}}),
      recordCase<IPhonePeerMediaManifest>(
          "mediaManifest",
          {{"offerID", offerID},
           {"items",
            {{{"index", 0}, {"kind", "livePhoto"}, {"components", {component}}, {"logicalID", "L"}}}},
           {"totalByteCount", 10}},
          {{"offerID", offerID}, {"items", json::array()}, {"totalByteCount", 0}},
          {{"totalByteCount", -0.5}}),
      recordCase<IPhonePeerManifestItem>(
          "manifestItem", {{"index", 0}, {"kind", "image"}, {"components", {component}}, {"logicalID", "L"}},
          {{"index", 3}, {"kind", "file"}, {"components", json::array()}}),
      recordCase<IPhonePeerManifestComponent>("manifestComponent", component, component,
                                              {{"byteCount", tooBig}}),
      recordCase<IPhonePeerTransferComplete>(
          "transferComplete", {{"offerID", offerID}, {"itemCount", 1}, {"totalByteCount", 10}},
          {{"offerID", offerID}, {"itemCount", 1}, {"totalByteCount", 10}}),
      recordCase<IPhonePeerFinalAck>(
          "finalAck",
          {{"offerID", offerID}, {"success", false}, {"writtenItemCount", 0}, {"error", "disk full"}},
          {{"offerID", offerID}, {"success", true}, {"writtenItemCount", 2}}),
  };
}

// The table holds the expectations and checkRecord applies them, so a new record type needs only a
// new entry, not a new test.
TEST(SendWireRecordsTest, EveryRecordCodesByItsKeyTable) {
  for (const auto& c : sendWireRecords()) test::checkRecord(c);
}

// The kind decides which alternative is built and whether the folder key matters at all.
TEST(SendWireRecordsTest, DestinationNeedsItsFolderAndAKnownKind) {
  // The number 7 is no folder, yet decoding succeeds: for the photo library the folder key is not
  // interpreted, so stray content under it does no harm.
  EXPECT_TRUE(std::holds_alternative<IPhonePeerPhotoLibrary>(
      *decodeJson<IPhonePeerReceiveDestination>(R"({"kind":"photoLibrary","filesFolder":7})")));
  // Only the kind is written, with no null folder key beside it.
  EXPECT_EQ(*encodeJsonValue(IPhonePeerReceiveDestination{IPhonePeerPhotoLibrary{}}),
            (json{{"kind", "photoLibrary"}}));
  // A known kind without its folder is reported as a missing key, while a kind outside the known
  // set is an invalid value. The two errors must stay distinct.
  EXPECT_EQ(decodeJson<IPhonePeerReceiveDestination>(R"({"kind":"filesFolder"})").error().kind,
            JsonErrorKind::missingKey);
  EXPECT_EQ(decodeJson<IPhonePeerReceiveDestination>(R"({"kind":"iCloud"})").error().kind,
            JsonErrorKind::invalidValue);
  // The shared folder is const, so the damage is done on a copy.
  auto badBookmark = folder;
  badBookmark["bookmarkData"] = "not base64!";
  // The bookmark is still a JSON string here, so the type is right and only its content is
  // refused.
  EXPECT_EQ(decodeJson<FilesFolderDestination>(badBookmark.dump()).error().kind, JsonErrorKind::invalidValue);
  // The last byte, 255, shows that the high bit survives and the bytes are kept unsigned.
  EXPECT_EQ(decodeJson<FilesFolderDestination>(folder.dump())->bookmarkData,
            (std::vector<std::uint8_t>{0, 1, 2, 255}));
}

// White space around a reason is dropped, but the rest must match a known word in full and in the
// same case.
TEST(SendWireRecordsTest, RejectReasonsReadExactly) {
  using R = IPhonePeerRejectReason;
  // An absent reason and an unknown one both give nullopt, so a caller cannot tell them apart from
  // the result. The last entry starts with a valid word and goes on, which a comparison of
  // prefixes would wrongly accept.
  const std::pair<std::optional<std::string>, std::optional<R>> cases[] = {
      {"busy", R::busy},
      {"  busy", R::busy},
      {"busy\n", R::busy},
      {"Busy", nullopt},
      {"", nullopt},
      {nullopt, nullopt},
      {"timeout", R::timeout},
      {"invalidOffer", R::invalidOffer},
      {"userDeclined", R::userDeclined},
      {"busy" + std::string(40, 'x'), nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(iPhonePeerRejectReasonFromWire(text), expected) << text.value_or("<none>");
  // The question is answered with the same trimming as above, so a leading space does not hide a
  // busy phone. A reject without a reason is not taken as busy.
  EXPECT_TRUE((IPhonePeerTransferReject{"id", " busy"}).isBusy());
  EXPECT_FALSE((IPhonePeerTransferReject{"id", nullopt}).isBusy());

  // Readiness needs an explicit true. A missing flag counts as not ready, the same as false.
  EXPECT_FALSE((IPhonePeerTransferAccept{"id", nullopt, nullopt}).isDestinationReady());
  EXPECT_FALSE((IPhonePeerTransferAccept{"id", false, nullopt}).isDestinationReady());
  EXPECT_TRUE((IPhonePeerTransferAccept{"id", true, nullopt}).isDestinationReady());
}

// Progress comes from the other device, so the sums have to cope with repeated, negative and
// enormous counts.
TEST(SendWireRecordsTest, ResumeProgressSums) {
  // Item 0, component 0 is listed twice. The first entry wins, so the answer is 10, neither the
  // later 99 nor the sum 109.
  const IPhonePeerResumeProgress progress{
      false, {{0, 0, 10, nullopt}, {0, 0, 99, nullopt}, {1, 0, -5, nullopt}, {2, 1, 7, nullopt}}};
  EXPECT_EQ(progress.completedBytes(0, 0), 10);
  EXPECT_EQ(progress.completedBytes(2, 1), 7);
  // A component that is not listed has simply made no progress, so the result is 0 rather than an
  // error.
  EXPECT_EQ(progress.completedBytes(5, 5), 0);
  // A negative count adds nothing: 10 + 0 + 7 gives 17, where plain addition would give 12.
  EXPECT_EQ((IPhonePeerResumeProgress{false, {{0, 0, 10, nullopt}, {1, 0, -5, nullopt}, {2, 0, 7, nullopt}}})
                .totalCompletedBytes(),
            17);
  // Adding two maximal counts would overflow a signed integer, which is undefined behaviour in
  // C++. The total stops at the maximum instead.
  const auto huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(
      (IPhonePeerResumeProgress{false, {{0, 0, huge, nullopt}, {1, 0, huge, nullopt}}}).totalCompletedBytes(),
      huge);
  EXPECT_EQ(IPhonePeerResumeProgress::empty().totalCompletedBytes(), 0);
}

TEST(SendWireRecordsTest, ThisComputersHelloAndOffer) {
  // The application version is held outside the payload, so it is cleared first; a version set
  // earlier in the same process would otherwise appear in the hello compared below.
  setLocalApplicationVersion(nullopt, nullopt);
  const auto hello = IPhonePeerHelloPayload::makeLocal("MAC-1", "Studio");
  // The whole object is compared, which also proves that the unset version leaves no key behind,
  // not even a null one.
  EXPECT_EQ(*encodeJsonValue(hello), (json{{"installationID", "MAC-1"},
                                           {"displayName", "Studio"},
                                           {"platform", "macos"},
                                           {"protocolMin", 10},
                                           {"protocolMax", 10}}));

  // Acceptable despite the capital letters and trailing space in the platform and the absent
  // lowest protocol version.
  const IPhonePeerHelloPayload phone{"PHONE-1", "Anna", nullopt, "iOS ", nullopt, 10};
  EXPECT_TRUE(phone.isAcceptableReceiverAck("MAC-1"));
  // An answer carrying the caller's own installation ID is refused, since a device must not take
  // itself for the receiver.
  EXPECT_FALSE(phone.isAcceptableReceiverAck("PHONE-1"));
  // An ID of nothing but white space counts as no ID.
  EXPECT_FALSE(
      (IPhonePeerHelloPayload{" ", "Anna", nullopt, "ios", nullopt, 10}).isAcceptableReceiverAck("MAC-1"));
  // Everything here matches the accepted phone except the platform, so the platform alone causes
  // the refusal.
  EXPECT_FALSE((IPhonePeerHelloPayload{"PHONE-1", "Anna", nullopt, "macos", nullopt, 10})
                   .isAcceptableReceiverAck("MAC-1"));

  // Makes an item with a single component of the given size. A live photo is a kind of item only,
  // so its component is called an image.
  const auto item = [](std::string kind, std::int64_t bytes) {
    return IPhonePeerManifestItem{0, kind, {{kind == "livePhoto" ? "image" : kind, "f", bytes}}, "L"};
  };
  // The kinds arrive out of order and video comes twice, so the offer has to remove repeats and
  // sort them. The bytes are 5 + 7 + 1 + 2 + 3 = 18.
  const auto offer = IPhonePeerTransferOffer::makeLocal(
      "MAC-1", "Studio",
      {item("file", 5), item("video", 7), item("image", 1), item("video", 2), item("livePhoto", 3)});
  EXPECT_TRUE(offer.offerUUID().has_value());
  EXPECT_EQ(offer.itemCount, 5);
  EXPECT_EQ(offer.totalByteCount, 18);
  // The order is fixed, not that of first appearance, which would have started with file.
  EXPECT_EQ(offer.mediaTypes, (std::vector<std::string>{"image", "livePhoto", "video", "file"}));
  // One image, one live photo and two videos make 4; the remaining file is counted apart, and the
  // two counts add up to the item count.
  EXPECT_EQ(offer.photoLibraryCompatibleCount, 4);
  EXPECT_EQ(offer.otherFileCount, 1);
  EXPECT_EQ(offer.senderPlatform, "macos");
  // Resume support is left absent rather than set to false, so its key stays optional on the wire.
  EXPECT_EQ(offer.supportsResume, nullopt);
  // Each offer gets a fresh ID, and an empty item list still yields an offer.
  EXPECT_NE(IPhonePeerTransferOffer::makeLocal("M", "S", {}).offerID, offer.offerID);
}

// The plan is made from one component's byte count at a time, so a short last chunk is never
// filled up with bytes of the next component.
TEST(SendWireRecordsTest, ChunksNeverSpanOrPadComponents) {
  // Two full chunks of 1048576 take 2097152 bytes, which leaves 902848 for the last.
  EXPECT_EQ(iPhonePeerChunkLengths(3000000), (std::vector<std::int64_t>{1048576, 1048576, 902848}));
  // An exact multiple must not be followed by an empty chunk, and a component of zero bytes gets
  // no chunk at all.
  EXPECT_EQ(iPhonePeerChunkLengths(1048576), (std::vector<std::int64_t>{1048576}));
  EXPECT_EQ(iPhonePeerChunkLengths(10), (std::vector<std::int64_t>{10}));
  EXPECT_TRUE(iPhonePeerChunkLengths(0).empty());
}

// Takes a record the whole way: JSON inside a frame, through the parser and back to an equal
// record.
TEST(SendWireRecordsTest, RecordsTravelInSendWireFrames) {
  const IPhonePeerFinalAck ack{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false, 0, "disk full"};
  const auto frame = IPhonePeerHandshake::encodeJSON(IPhonePeerWireType::finalAck, ack);
  ASSERT_TRUE(frame.has_value());
  IPhonePeerFrameParser parser;
  // The outcome is kept in a variable because the frames below are a reference into it. Taking
  // them from the temporary result would leave that reference dangling.
  auto outcome = parser.append(*frame);
  const auto& frames = std::get<IPhonePeerFrameParser::Frames>(outcome).frames;
  // An assertion that stops the test, since the next lines index the first frame.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, IPhonePeerWireType::finalAck);
  EXPECT_EQ(IPhonePeerHandshake::decodeJSON<IPhonePeerFinalAck>(frames[0].payload), ack);
  // The acknowledgement has an offer ID but neither an item count nor a total, so it cannot be
  // read as a completion record. Choosing the record type by the frame type therefore matters.
  EXPECT_FALSE(IPhonePeerHandshake::decodeJSON<IPhonePeerTransferComplete>(frames[0].payload).has_value());
}

}  // namespace
}  // namespace kelmora
