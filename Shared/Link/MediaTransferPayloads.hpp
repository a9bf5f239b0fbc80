#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// Records of one file sent from a phone: mediaHeader (3), then raw mediaChunk frames (4) in byte order,
// then mediaComplete (5, payload not read); answered by transferAck (6) or transferNack (7).

// What a sent item is; on the wire its case name. Any other text (letter case included) fails the record.
enum class MediaKind { photo, video, livePhoto, other };
inline constexpr EnumName<MediaKind> mediaKindNames[] = {
    {MediaKind::photo, "photo"},
    {MediaKind::video, "video"},
    {MediaKind::livePhoto, "livePhoto"},
    {MediaKind::other, "other"},
};

// mediaHeader (3), sent once before the bytes of each file.
struct MediaHeaderPayload {
  std::string assetID;
  std::string filename;  // proposed by the phone; becomes a path only through the safe-name rules
  MediaKind kind = MediaKind::photo;
  Date createdAt;
  std::uint64_t byteCount = 0;  // the exact number of bytes the following chunks carry in all
  std::optional<std::string> uti;
  std::optional<std::string> subfolder;
  std::optional<std::string> namePrefix;
  std::optional<std::uint32_t> sequenceNumber;
  std::optional<std::string> livePhotoPairID;
  std::optional<std::string> destinationID;

  friend bool operator==(const MediaHeaderPayload&, const MediaHeaderPayload&) = default;
};

// transferAck (6), after a file was saved. The fallback message is present only with the fallback flag.
struct TransferAckPayload {
  std::string assetID;
  std::optional<std::string> savedPath;
  std::optional<bool> usedFallbackSaveDirectory;
  std::optional<std::string> effectiveSaveDirectoryPath;
  std::optional<std::string> fallbackMessage;

  friend bool operator==(const TransferAckPayload&, const TransferAckPayload&) = default;
};

// transferNack (7), when a file is refused or cannot be saved. `assetID` is empty when no header was read;
// `reason` is a sentence for the user and never names a local path.
struct TransferNackPayload {
  std::string assetID;
  std::string reason;

  friend bool operator==(const TransferNackPayload&, const TransferNackPayload&) = default;
};

void to_json(nlohmann::json& j, const MediaKind& value);
void from_json(const nlohmann::json& j, MediaKind& value);
void to_json(nlohmann::json& j, const MediaHeaderPayload& value);
void from_json(const nlohmann::json& j, MediaHeaderPayload& value);
void to_json(nlohmann::json& j, const TransferAckPayload& value);
void from_json(const nlohmann::json& j, TransferAckPayload& value);
void to_json(nlohmann::json& j, const TransferNackPayload& value);
void from_json(const nlohmann::json& j, TransferNackPayload& value);

}  // namespace kelmora
