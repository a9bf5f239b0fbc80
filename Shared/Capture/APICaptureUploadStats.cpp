/*
 * Converts record statuses to and from their texts and tallies the tracked uploads. Both
 * conversions use one name table, so they cannot disagree.
 */
#include "Shared/Capture/APICaptureUploadStats.hpp"

#include <array>

namespace kelmora {

namespace {

// Indexed by the enumerator's number in both directions, so the order must match RecordStatus.
constexpr std::array<std::string_view, 5> kStatusNames = {"queued", "uploading", "succeeded", "failed",
                                                          "paused"};

}  // namespace

std::string_view rawValue(APICaptureUploadStats::RecordStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}

std::optional<APICaptureUploadStats::RecordStatus> recordStatusFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i)
    if (kStatusNames[i] == text) return static_cast<APICaptureUploadStats::RecordStatus>(i);
  return std::nullopt;
}

APICaptureUploadStats APICaptureUploadStats::make(const std::set<UUID>& trackedUploadIDs,
                                                  const std::vector<Record>& records) {
  APICaptureUploadStats stats;
  for (const Record& record : records) {
    if (!trackedUploadIDs.contains(record.id)) continue;
    switch (record.status) {
      case RecordStatus::queued:
      case RecordStatus::uploading:
      // A failed upload still counts as open, so one queued, one failed and one paused record give
      // pending 2 and succeeded 0.
      case RecordStatus::failed:
        ++stats.pending;
        break;
      case RecordStatus::succeeded:
        ++stats.succeeded;
        break;
      case RecordStatus::paused:
        break;
    }
  }
  return stats;
}

}  // namespace kelmora
