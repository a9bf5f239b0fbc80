/*
 * Judges upload results, merges duplicate upload records and derives a round's progress and retry
 * list from them. Records first pass through indexed, which uses collapse to settle on one record
 * per id; make and retryImageIDs then look up each image's record in that map, so both judge
 * duplicates alike. The functions keep no state between calls.
 */
#include "Shared/Capture/APICaptureRoundRules.hpp"

#include <unordered_map>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(APICaptureRoundPhase, kAPICaptureRoundPhaseNames)
KELMORA_JSON_ENUM(APIUploadRetryDisposition, kAPIUploadRetryDispositionNames)

namespace APIUploadFailurePolicy {

APIUploadRetryDisposition disposition(std::int64_t httpStatus) {
  // The whole 2xx range succeeds; of the rest only the listed codes are retryable, so 404 and also
  // 301 are permanent.
  if (httpStatus >= 200 && httpStatus <= 299) return APIUploadRetryDisposition::succeeded;
  switch (httpStatus) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return APIUploadRetryDisposition::retryable;
    default:
      return APIUploadRetryDisposition::permanent;
  }
}

// A timeout or unreachable server gives unknown, which shouldAutoRetry refuses just as it refuses
// permanent.
APIUploadRetryDisposition dispositionForTransportKey(std::string_view transportKey) {
  if (transportKey == "api.health.error.timeout" || transportKey == "api.health.error.unreachable")
    return APIUploadRetryDisposition::unknown;
  return APIUploadRetryDisposition::permanent;
}

bool shouldAutoRetry(APIUploadRetryDisposition disposition, std::int64_t attemptCount) {
  // Counts of 0, 1 and 2 allow another attempt; 3 does not.
  return disposition == APIUploadRetryDisposition::retryable && attemptCount < maxAutomaticAttempts;
}

}  // namespace APIUploadFailurePolicy

namespace APIUploadQueueCollapse {

Result collapse(const std::vector<UUID>& ids, const std::vector<std::string>& statuses) {
  Result result;
  if (ids.size() != statuses.size()) return result;
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<UUID, std::size_t> groupOf;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // groups.size() is read before the new group is added, so it is that group's index. Groups
    // therefore keep the order in which ids first appear, and none is empty, which makes front()
    // valid below.
    const auto [it, inserted] = groupOf.try_emplace(ids[i], groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  for (const auto& group : groups) {
    // Each group keeps one entry: three entries with the same id add 2.
    result.suppressed += static_cast<std::int64_t>(group.size()) - 1;
    std::optional<std::size_t> success;
    // The first success wins whatever the others say: "failed", "succeeded", "queued" keeps the
    // second entry without a conflict.
    for (const std::size_t position : group)
      if (statuses[position] == "succeeded") {
        success = position;
        break;
      }
    if (success) {
      result.kept.push_back({static_cast<std::int64_t>(*success), false});
      continue;
    }
    // Without a success the first entry is kept, and it is a conflict only if the texts differ:
    // "queued", "failed" conflicts, "failed", "failed" does not.
    bool allSame = true;
    for (const std::size_t position : group)
      allSame = allSame && statuses[position] == statuses[group.front()];
    result.kept.push_back({static_cast<std::int64_t>(group.front()), !allSame});
  }
  return result;
}

std::map<UUID, APICaptureUploadSnapshot> indexed(const std::vector<APICaptureUploadSnapshot>& records) {
  std::vector<UUID> ids;
  std::vector<std::string> statuses;
  for (const auto& record : records) {
    ids.push_back(record.id);
    statuses.push_back(record.status);
  }
  std::map<UUID, APICaptureUploadSnapshot> map;
  for (const APIUploadCollapseKeep& keep : collapse(ids, statuses).kept) {
    APICaptureUploadSnapshot record = records[static_cast<std::size_t>(keep.index)];
    if (keep.conflict) {
      // Neither entry can be believed, so the copy becomes a failure of unknown outcome. The
      // message and HTTP status go too, as they belong to just one of the entries.
      record.status = "failed";
      record.disposition = APIUploadRetryDisposition::unknown;
      record.serverMessage.reset();
      record.httpStatus.reset();
    }
    map.insert_or_assign(record.id, std::move(record));
  }
  return map;
}

}  // namespace APIUploadQueueCollapse

APICaptureRoundProgress APICaptureRoundProgress::make(const std::vector<APICaptureRoundImageRef>& images,
                                                      const std::vector<APICaptureUploadSnapshot>& records) {
  const auto map = APIUploadQueueCollapse::indexed(records);
  APICaptureRoundProgress progress;
  for (const APICaptureRoundImageRef& image : images) {
    const APICaptureUploadSnapshot* record = nullptr;
    if (image.uploadRecordID)
      if (const auto it = map.find(*image.uploadRecordID); it != map.end()) record = &it->second;
    // An image with no upload record yet counts as pending. Each image lands in exactly one of the
    // four counts, so they add up to total.
    if (record == nullptr || record->status == "queued" || record->status == "uploading") {
      ++progress.pending;
    } else if (record->status == "succeeded") {
      ++progress.confirmed;
    } else {
      // Any other status, "paused" included, is sorted by disposition; a missing one counts as
      // unknown.
      if (!record->disposition || *record->disposition == APIUploadRetryDisposition::unknown)
        ++progress.unknown;
      else
        ++progress.failed;
      // The first message in image order is kept, not the latest.
      if (!progress.serverMessage && record->serverMessage) progress.serverMessage = record->serverMessage;
    }
  }
  progress.total = static_cast<std::int64_t>(images.size());
  // The test for a positive total keeps an empty round, where 0 equals 0, from counting as
  // confirmed.
  progress.allConfirmed = progress.total > 0 && progress.confirmed == progress.total;
  return progress;
}

namespace APICaptureRoundRules {

bool allowsAnotherCapture(std::int64_t taken, std::optional<std::int64_t> maxPhotos) {
  return !maxPhotos || taken < *maxPhotos;
}

APICaptureSubmitDecision decideSubmit(APICaptureRoundPhase phase, std::int64_t imageCount) {
  return phase == APICaptureRoundPhase::collecting && imageCount >= 1 ? APICaptureSubmitDecision::start
                                                                      : APICaptureSubmitDecision::ignored;
}

std::vector<UUID> retryImageIDs(const std::vector<APICaptureRoundImageRef>& images,
                                const std::vector<APICaptureUploadSnapshot>& records) {
  const auto map = APIUploadQueueCollapse::indexed(records);
  std::vector<UUID> ids;
  for (const APICaptureRoundImageRef& image : images) {
    if (!image.uploadRecordID) {
      // The list holds image ids, not upload record ids; an image never handed to an upload is
      // included.
      ids.push_back(image.id);
      continue;
    }
    const auto it = map.find(*image.uploadRecordID);
    // Any status but success qualifies, so queued and uploading records are listed too.
    if (it != map.end() && it->second.status != "succeeded") ids.push_back(image.id);
  }
  return ids;
}

}  // namespace APICaptureRoundRules

}  // namespace kelmora
