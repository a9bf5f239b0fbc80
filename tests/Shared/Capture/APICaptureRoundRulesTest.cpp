// Guards the verdicts a capture round is steered by: an upload retried that should not be (a possible
// duplicate at the server), a success lost among duplicate queue entries, or a progress count that
// calls an uncertain upload failed would all mislead the photographer.
#include "Shared/Capture/APICaptureRoundRules.hpp"
#include "Shared/Capture/APICaptureUploadStats.hpp"

#include <gtest/gtest.h>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::apicapture_round_rules_test {
namespace {

using Disposition = APIUploadRetryDisposition;

// Only the last of the sixteen bytes varies, so equal numbers give equal UUIDs and different
// numbers give different ones. The tables below rely on that to repeat an upload on purpose, as
// id(1) does twice in the collapse cases.
UUID id(std::uint8_t n) {
  UUID::Bytes bytes{};
  bytes[15] = n;
  return UUID(bytes);
}

TEST(UploadFailurePolicyTest, DispositionsAndAutomaticRetries) {
  // The pairs sit on the edges of the ranges: 199 and 300 fall just outside success, 299 just
  // inside. A 5xx is not retryable as a class: 500, 502, 503 and 504 are, while 501 and 505 are
  // permanent. Of the 4xx shown, 408 and 429 are retryable and 400 is not.
  const std::pair<int, Disposition> statuses[] = {
      {200, Disposition::succeeded}, {299, Disposition::succeeded}, {300, Disposition::permanent},
      {501, Disposition::permanent}, {408, Disposition::retryable}, {429, Disposition::retryable},
      {500, Disposition::retryable}, {502, Disposition::retryable}, {503, Disposition::retryable},
      {504, Disposition::retryable}, {505, Disposition::permanent}, {400, Disposition::permanent},
      {199, Disposition::permanent}};
  for (const auto& [status, disposition] : statuses)
    EXPECT_EQ(APIUploadFailurePolicy::disposition(status), disposition) << status;
  // After a timeout or a lost connection the server may already hold the upload, so the outcome is
  // unknown rather than retryable. A TLS failure comes before any request is sent and is
  // permanent.
  EXPECT_EQ(APIUploadFailurePolicy::dispositionForTransportKey("api.health.error.timeout"),
            Disposition::unknown);
  EXPECT_EQ(APIUploadFailurePolicy::dispositionForTransportKey("api.health.error.unreachable"),
            Disposition::unknown);
  EXPECT_EQ(APIUploadFailurePolicy::dispositionForTransportKey("api.health.error.tls"),
            Disposition::permanent);
  // The second argument counts the retries already made: with 0 or 2 behind it an upload may go
  // again, with 3 it may not.
  EXPECT_TRUE(APIUploadFailurePolicy::shouldAutoRetry(Disposition::retryable, 0));
  EXPECT_TRUE(APIUploadFailurePolicy::shouldAutoRetry(Disposition::retryable, 2));
  EXPECT_FALSE(APIUploadFailurePolicy::shouldAutoRetry(Disposition::retryable, 3));
  // An unknown outcome is refused even with no retry used, because sending again could store the
  // same photo twice.
  EXPECT_FALSE(APIUploadFailurePolicy::shouldAutoRetry(Disposition::unknown, 0));
}

TEST(UploadQueueCollapseTest, OneKeptEntryPerUpload) {
  using Result = APIUploadQueueCollapse::Result;
  // The two lists are parallel: statuses[i] belongs to ids[i]. A result holds the kept entries, as
  // an index into those lists with a conflict flag, followed by a count of what was collapsed.
  struct Case {
    const char* name;
    std::vector<UUID> ids;
    std::vector<std::string> statuses;
    Result result;
  };
  // In the first case upload 1 appears at 0 as failed and at 2 as succeeded. Index 2 is kept
  // because success wins, yet it stands before upload 2 (index 1) because upload 1 was seen first.
  // Without a success, differing statuses keep the first index and raise the flag, and equal ones
  // leave it down. Lists of different lengths give an empty result instead of reading past the
  // shorter one.
  const Case cases[] = {
      {"successWinsInFirstSeenOrder",
       {id(1), id(2), id(1)},
       {"failed", "queued", "succeeded"},
       {{{2, false}, {1, false}}, 1}},
      {"disagreementIsAConflict", {id(1), id(1)}, {"failed", "queued"}, {{{0, true}}, 1}},
      {"identicalDuplicates", {id(1), id(1)}, {"failed", "failed"}, {{{0, false}}, 1}},
      {"lengthsDiffer", {id(1), id(2), id(3)}, {"a", "b"}, {{}, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(APIUploadQueueCollapse::collapse(c.ids, c.statuses), c.result) << c.name;
}

TEST(RoundProgressTest, CountsMessagesAndRetries) {
  // A ref pairs an image with its upload. Image 13 has no upload yet, and image 14 names upload 9,
  // for which there is no record; both gaps must be survived.
  const std::vector<APICaptureRoundImageRef> images = {{id(10), id(1)}, {id(11), id(2)},
                                                       {id(12), id(3)}, {id(13), std::nullopt},
                                                       {id(14), id(9)}, {id(15), id(4)}};
  const std::vector<APICaptureUploadSnapshot> records = {
      {id(1), "succeeded", Disposition::succeeded, std::nullopt, 201},
      {id(2), "failed", Disposition::permanent, std::nullopt, 400},  // no message: the next one supplies it
      {id(3), "failed", std::nullopt, "server busy", std::nullopt},
      {id(4), "uploading", std::nullopt, std::nullopt, std::nullopt},
  };
  const auto progress = APICaptureRoundProgress::make(images, records);
  // The six images split into 1 + 1 + 1 + 3. Upload 3 has status failed but no disposition, so it
  // is not counted as failed; the conflict below shows this, since the failed count drops to 0
  // once upload 2 leaves it.
  EXPECT_EQ(progress, (APICaptureRoundProgress{1, 1, 1, 3, 6, false, "server busy"}));
  // Image 10 is left out because its upload succeeded, and image 14 because its upload has no
  // record. Image 11 is offered although its failure is permanent, so this list is wider than what
  // shouldAutoRetry lets through. The order is that of the images.
  EXPECT_EQ(APICaptureRoundRules::retryImageIDs(images, records),
            (std::vector<UUID>{id(11), id(12), id(13), id(15)}));

  // A conflicting duplicate turns the failed count into unknown and drops its message.
  auto withConflict = records;
  // Queued here disagrees with the failed entry for upload 2, so neither is believed. The text
  // "again" is not shown either; the message still comes from upload 3.
  withConflict.push_back({id(2), "queued", Disposition::retryable, "again", 503});
  const auto conflicted = APICaptureRoundProgress::make(images, withConflict);
  EXPECT_EQ(conflicted.failed, 0);
  EXPECT_EQ(conflicted.unknown, 2);
  EXPECT_EQ(conflicted.serverMessage, "server busy");

  // Records count only through the images that refer to them, so a round without images equals a
  // default progress whatever the records say.
  EXPECT_EQ(APICaptureRoundProgress::make({}, records), APICaptureRoundProgress{});
  // With image 10 alone in the round, its success is enough; the failed records of other uploads
  // do not hold it back.
  const auto all = APICaptureRoundProgress::make({{id(10), id(1)}}, records);
  EXPECT_TRUE(all.allConfirmed);
}

TEST(RoundRulesTest, SubmitCapturePhaseTextsAndStats) {
  // Submitting needs the collecting phase and at least one photo. Five photos during submitting
  // are still ignored, so a second tap cannot start the same round again.
  EXPECT_EQ(APICaptureRoundRules::decideSubmit(APICaptureRoundPhase::collecting, 0),
            APICaptureSubmitDecision::ignored);
  EXPECT_EQ(APICaptureRoundRules::decideSubmit(APICaptureRoundPhase::submitting, 5),
            APICaptureSubmitDecision::ignored);
  EXPECT_EQ(APICaptureRoundRules::decideSubmit(APICaptureRoundPhase::collecting, 1),
            APICaptureSubmitDecision::start);
  // The arguments are photos taken and the limit: 2 of 3 leaves room, 2 of 2 does not, and an
  // absent limit means there is none.
  EXPECT_TRUE(APICaptureRoundRules::allowsAnotherCapture(2, 3));
  EXPECT_FALSE(APICaptureRoundRules::allowsAnotherCapture(2, 2));
  EXPECT_TRUE(APICaptureRoundRules::allowsAnotherCapture(2, std::nullopt));
  EXPECT_EQ(encodeJson(APICaptureRoundPhase::attention).value(), "\"attention\"");
  // A phase text outside the known set fails to decode; it is not mapped to some default phase.
  EXPECT_FALSE(decodeJson<APICaptureRoundPhase>("\"paused\""));

  using Status = APICaptureUploadStats::RecordStatus;
  // Upload 7 has a record but is not tracked, and upload 3 has two records that disagree. The
  // tracked set decides what is counted: with an empty set the same records give zeros.
  const std::set<UUID> tracked = {id(1), id(2), id(3)};
  const std::vector<APICaptureUploadStats::Record> records = {{id(1), Status::failed},
                                                              {id(2), Status::paused},
                                                              {id(3), Status::succeeded},
                                                              {id(3), Status::queued},
                                                              {id(7), Status::succeeded}};
  EXPECT_EQ(APICaptureUploadStats::make(tracked, records), (APICaptureUploadStats{2, 1}));
  EXPECT_EQ(APICaptureUploadStats::make({}, records), APICaptureUploadStats{});
  EXPECT_EQ(recordStatusFromRawValue("paused"), Status::paused);
  // Raw values are matched with their exact case, and an unknown text gives no value.
  EXPECT_FALSE(recordStatusFromRawValue("Paused"));
}

}  // namespace
}  // namespace kelmora::apicapture_round_rules_test
