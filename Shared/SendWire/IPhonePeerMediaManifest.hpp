#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Records of the media phase of a send: the manifest (0xA5), raw mediaChunk frames (0xA6), the completion
// (0xA7) and the receiver's final acknowledgement (0xA8). Every record repeats the offer's identifier.

// Item kinds: "image", "video" and "livePhoto" are media items, "file" a plain file. Component kinds:
// "image", "video" and "pairedVideo" in media items, "file" in file items. Exact, case-sensitive texts.
namespace IPhonePeerItemKind {
inline constexpr std::string_view image = "image";
inline constexpr std::string_view video = "video";
inline constexpr std::string_view livePhoto = "livePhoto";
inline constexpr std::string_view file = "file";
}  // namespace IPhonePeerItemKind

namespace IPhonePeerComponentKind {
inline constexpr std::string_view image = "image";
inline constexpr std::string_view video = "video";
inline constexpr std::string_view pairedVideo = "pairedVideo";
inline constexpr std::string_view file = "file";
}  // namespace IPhonePeerComponentKind

// One file of an item; exactly `byteCount` bytes of it follow in chunk frames.
struct IPhonePeerManifestComponent {
  std::string kind;
  std::string filename;
  std::int64_t byteCount = 0;

  friend bool operator==(const IPhonePeerManifestComponent&, const IPhonePeerManifestComponent&) = default;
};

struct IPhonePeerManifestItem {
  std::int64_t index = 0;  // position in the manifest, from 0
  std::string kind;
  std::vector<IPhonePeerManifestComponent> components;  // in sending order; at least one
  std::optional<std::string> logicalID;

  friend bool operator==(const IPhonePeerManifestItem&, const IPhonePeerManifestItem&) = default;
};

struct IPhonePeerMediaManifest {
  std::string offerID;
  std::vector<IPhonePeerManifestItem> items;
  std::int64_t totalByteCount = 0;

  friend bool operator==(const IPhonePeerMediaManifest&, const IPhonePeerMediaManifest&) = default;
};

struct IPhonePeerTransferComplete {
  std::string offerID;
  std::int64_t itemCount = 0;
  std::int64_t totalByteCount = 0;  // bytes sent in chunk frames

  friend bool operator==(const IPhonePeerTransferComplete&, const IPhonePeerTransferComplete&) = default;
};

struct IPhonePeerFinalAck {
  std::string offerID;
  bool success = false;
  std::int64_t writtenItemCount = 0;
  std::optional<std::string> error;

  friend bool operator==(const IPhonePeerFinalAck&, const IPhonePeerFinalAck&) = default;
};

// The payload sizes in which a component of `byteCount` bytes is sent: full chunks of mediaChunkSize and
// a shorter last one; none for an empty (or negative) count. A chunk never spans two components.
std::vector<std::int64_t> iPhonePeerChunkLengths(std::int64_t byteCount);

void to_json(nlohmann::json& j, const IPhonePeerManifestComponent& value);
void from_json(const nlohmann::json& j, IPhonePeerManifestComponent& value);
void to_json(nlohmann::json& j, const IPhonePeerManifestItem& value);
void from_json(const nlohmann::json& j, IPhonePeerManifestItem& value);
void to_json(nlohmann::json& j, const IPhonePeerMediaManifest& value);
void from_json(const nlohmann::json& j, IPhonePeerMediaManifest& value);
void to_json(nlohmann::json& j, const IPhonePeerTransferComplete& value);
void from_json(const nlohmann::json& j, IPhonePeerTransferComplete& value);
void to_json(nlohmann::json& j, const IPhonePeerFinalAck& value);
void from_json(const nlohmann::json& j, IPhonePeerFinalAck& value);

}  // namespace kelmora
