#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Open and finished uploads among those a capture round tracks.
struct APICaptureUploadStats {
  enum class RecordStatus { queued, uploading, succeeded, failed, paused };

  struct Record {
    UUID id;
    RecordStatus status = RecordStatus::queued;
  };

  std::int64_t pending = 0;    // queued, uploading or failed
  std::int64_t succeeded = 0;  // paused counts in neither

  // Records of untracked uploads are ignored; a tracked id counts once per record.
  static APICaptureUploadStats make(const std::set<UUID>& trackedUploadIDs,
                                    const std::vector<Record>& records);

  bool operator==(const APICaptureUploadStats&) const = default;
};

// "queued", "uploading", ...; fromRawValue takes exactly these five texts.
std::string_view rawValue(APICaptureUploadStats::RecordStatus status);
std::optional<APICaptureUploadStats::RecordStatus> recordStatusFromRawValue(std::string_view text);

}  // namespace kelmora
