#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

// What one send carries: items, one per logical media item, each made of components, one per file
// resource, with every resource's byte count and where that count came from. The offer a send announces
// is derived from it. Plain values; any thread.

enum class PreparedMediaItemKind { image, video, livePhoto, file };
enum class PreparedMediaComponentKind { image, video, pairedVideo, file };
// `fileAttributes` is the size the file system reports and counts as exact; a size taken from a photo
// library's resource description does not.
enum class PreparedByteCountSource { photoKitResourceFileSize, fileAttributes };

inline constexpr EnumName<PreparedMediaItemKind> preparedMediaItemKindNames[] = {
    {PreparedMediaItemKind::image, "image"},
    {PreparedMediaItemKind::video, "video"},
    {PreparedMediaItemKind::livePhoto, "livePhoto"},
    {PreparedMediaItemKind::file, "file"}};
inline constexpr EnumName<PreparedMediaComponentKind> preparedMediaComponentKindNames[] = {
    {PreparedMediaComponentKind::image, "image"},
    {PreparedMediaComponentKind::video, "video"},
    {PreparedMediaComponentKind::pairedVideo, "pairedVideo"},
    {PreparedMediaComponentKind::file, "file"}};
inline constexpr EnumName<PreparedByteCountSource> preparedByteCountSourceNames[] = {
    {PreparedByteCountSource::photoKitResourceFileSize, "photoKitResourceFileSize"},
    {PreparedByteCountSource::fileAttributes, "fileAttributes"}};

KELMORA_JSON_ENUM_DECLARE(PreparedMediaItemKind)
KELMORA_JSON_ENUM_DECLARE(PreparedMediaComponentKind)
KELMORA_JSON_ENUM_DECLARE(PreparedByteCountSource)

std::string_view wireType(PreparedMediaItemKind kind);
bool isPhotoLibraryCompatible(PreparedMediaItemKind kind);

// A kind received from a peer: "image", "video" and "livePhoto" from anyone, "file" only from a computer
// whose protocol allows generic files; none for any other text (exact comparison).
std::optional<PreparedMediaItemKind> parseInboundItemKind(std::string_view rawValue,
                                                          const std::optional<std::string>& senderPlatform,
                                                          std::optional<std::uint16_t> protocolMax);

struct PreparedMediaComponent {
  PreparedMediaComponentKind kind = PreparedMediaComponentKind::file;
  std::int64_t byteCount = 0;
  PreparedByteCountSource byteCountSource = PreparedByteCountSource::fileAttributes;
  std::string sourceLogicalID;
  std::int64_t resourceIndex = 0;
  std::optional<std::string> filename;
  std::optional<std::string> resourceTypeHint;  // a uniform type identifier, e.g. "public.jpeg"

  friend bool operator==(const PreparedMediaComponent&, const PreparedMediaComponent&) = default;
};

struct PreparedTransferItem {
  std::string logicalID;
  PreparedMediaItemKind kind = PreparedMediaItemKind::file;
  std::vector<PreparedMediaComponent> components;

  std::int64_t totalByteCount() const;
  friend bool operator==(const PreparedTransferItem&, const PreparedTransferItem&) = default;
};

struct PreparedTransfer {
  static constexpr std::string_view canonicalMediaTypeOrder[] = {"image", "livePhoto", "video", "file"};

  UUID id;
  std::vector<PreparedTransferItem> items;

  std::int64_t itemCount() const { return static_cast<std::int64_t>(items.size()); }
  std::int64_t totalByteCount() const;
  // The kinds present, each once, in the canonical order.
  std::vector<std::string> mediaTypes() const;
  bool allByteCountsExact() const;

  // The manifest items of this transfer, in order, indexed from 0.
  std::vector<IPhonePeerManifestItem> manifestItems() const;

  // This computer's offer: built by IPhonePeerTransferOffer::makeLocal from the manifest items, so both
  // always agree; `appVersion` replaces the application's own.
  IPhonePeerTransferOffer makeMacOffer(std::string senderInstallationID, std::string senderDisplayName,
                                       std::optional<std::string> appVersion) const;
  // The general builder: no counts, no platform; `supportsResume` only when true; a fresh offer id when
  // none is given.
  IPhonePeerTransferOffer makeOffer(std::string senderInstallationID, std::string senderDisplayName,
                                    std::optional<std::string> appVersion,
                                    std::optional<std::string> offerID = std::nullopt,
                                    bool supportsResume = false) const;

  friend bool operator==(const PreparedTransfer&, const PreparedTransfer&) = default;
};

void to_json(nlohmann::json& j, const PreparedMediaComponent& value);
void from_json(const nlohmann::json& j, PreparedMediaComponent& value);
void to_json(nlohmann::json& j, const PreparedTransferItem& value);
void from_json(const nlohmann::json& j, PreparedTransferItem& value);
void to_json(nlohmann::json& j, const PreparedTransfer& value);
void from_json(const nlohmann::json& j, PreparedTransfer& value);

}  // namespace kelmora
