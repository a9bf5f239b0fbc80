#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora {

// One file received from a paired phone, as the received history keeps it.
//
// JSON: keys are the field names; `receivedAt` is seconds since 2001-01-01 (a number, not ISO text);
// `id` upper-case UUID text. Only "deviceID" is required: an absent "id" reads as a fresh random id,
// "receivedAt" as the distant past, texts as "", `usedFallback` as false.
struct ReceivedTransferRecord {
  UUID id = UUID::random();
  std::string deviceID;
  std::string filename;
  std::string finalPath;  // normalised plain path of the saved file
  Date receivedAt;
  bool usedFallback = false;
  std::optional<std::uint64_t> fileSize;
  std::optional<MediaKind> kind;
  std::optional<std::string> livePhotoPairID;

  // The date that stands for "never" (year 1 of the common era, as the platform's distant past).
  static Date distantPast();

  friend bool operator==(const ReceivedTransferRecord&, const ReceivedTransferRecord&) = default;
};

void to_json(nlohmann::json& j, const ReceivedTransferRecord& value);
void from_json(const nlohmann::json& j, ReceivedTransferRecord& value);

}  // namespace kelmora
