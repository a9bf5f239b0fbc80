#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"

namespace kelmora {

// The sender's offer of a batch (transferOffer, 0xA2). A receiver judges it with
// IPhonePeerTransferOfferValidator before showing it to its user.
struct IPhonePeerTransferOffer {
  std::string offerID;  // canonical UUID text, repeated by every later record of the send
  std::string senderInstallationID;
  std::string senderDisplayName;
  std::int64_t itemCount = 0;
  std::int64_t totalByteCount = 0;
  std::vector<std::string> mediaTypes;
  std::optional<std::string> appVersion;
  std::optional<std::int64_t> photoLibraryCompatibleCount;
  std::optional<std::int64_t> otherFileCount;
  std::optional<std::string> senderPlatform;
  std::optional<bool> supportsResume;

  // This computer's offer for the items of `manifest`: a fresh offer identifier, the item kinds present
  // once each in the order image, livePhoto, video, file; counts of file and other items; platform
  // "macos"; no resume. The manifest's offerID is not read (the caller copies offerID into it).
  static IPhonePeerTransferOffer makeLocal(std::string senderInstallationID, std::string senderDisplayName,
                                           const std::vector<IPhonePeerManifestItem>& items);

  bool isResumeCapable() const { return supportsResume.value_or(false); }
  std::optional<UUID> offerUUID() const { return UUID::parse(offerID); }
  // iOS when the platform is absent or unreadable.
  PeerPlatform resolvedSenderPlatform() const;
  bool isMacOSSender() const;

  // Every normalised media type is a photo type (and there is at least one).
  bool isPhotosOnly() const;
  // Whether the photo library may be offered as the destination.
  bool photosDestinationEnabled() const;
  std::int64_t resolvedOtherFileCount() const;
  std::int64_t resolvedPhotoLibraryCompatibleCount() const;

  friend bool operator==(const IPhonePeerTransferOffer&, const IPhonePeerTransferOffer&) = default;
};

void to_json(nlohmann::json& j, const IPhonePeerTransferOffer& value);
void from_json(const nlohmann::json& j, IPhonePeerTransferOffer& value);

}  // namespace kelmora
