/*
 * Checks a manifest in two stages: its identifier, item count and claimed total against the offer,
 * then one walk over the items that adds up component sizes and counts files and media. The sums
 * are compared with the claims after the walk. The first failed check ends the run, and the result
 * does not tell which rule broke.
 */
#include "Shared/SendWire/IPhonePeerManifestValidator.hpp"

#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferValidator.hpp"

namespace kelmora::IPhonePeerManifestValidator {
namespace {

bool isMediaItemKind(std::string_view kind) {
  return kind == IPhonePeerItemKind::image || kind == IPhonePeerItemKind::video ||
         kind == IPhonePeerItemKind::livePhoto;
}

// Plain "file" is left out, so a media item holding such a component is refused.
bool isMediaComponentKind(std::string_view kind) {
  return kind == IPhonePeerComponentKind::image || kind == IPhonePeerComponentKind::video ||
         kind == IPhonePeerComponentKind::pairedVideo;
}

}  // namespace

bool offerIDsMatch(std::string_view a, std::string_view b) {
  return IPhonePeerTransferOfferValidator::offerIDsMatch(a, b);
}

IPhonePeerManifestValidation validate(const IPhonePeerMediaManifest& manifest,
                                      const IPhonePeerTransferOffer& offer,
                                      const IPhonePeerReceiveDestination& destination,
                                      PeerPlatform senderPlatform, std::optional<std::uint16_t> protocolMax) {
  constexpr auto invalid = IPhonePeerManifestValidation::invalid;
  const bool toPhotoLibrary = std::holds_alternative<IPhonePeerPhotoLibrary>(destination);

  if (!offerIDsMatch(manifest.offerID, offer.offerID)) return invalid;
  if (static_cast<std::int64_t>(manifest.items.size()) != offer.itemCount) return invalid;
  // Bounding the claim here also bounds the real sum, which must equal it in the end.
  if (manifest.totalByteCount < 0 ||
      manifest.totalByteCount > IPhonePeerTransferOfferLimits::maxTotalByteCount)
    return invalid;
  if (manifest.totalByteCount != offer.totalByteCount) return invalid;

  std::int64_t mediaItems = 0;
  std::int64_t fileItems = 0;
  std::int64_t runningTotal = 0;
  for (const auto& item : manifest.items) {
    const bool isFile = item.kind == IPhonePeerItemKind::file;
    if (!isFile && !isMediaItemKind(item.kind)) return invalid;
    if (isFile) {
      // An absent `protocolMax` counts as too old: a Mac that states 10 may send files, one that
      // states 9 or nothing may not.
      const bool senderMaySendFiles =
          senderPlatform == PeerPlatform::macos && protocolMax && *protocolMax >= 10;
      if (!senderMaySendFiles || toPhotoLibrary) return invalid;
    }
    if (item.components.empty()) return invalid;
    // An item counts once however many components it has: a livePhoto with an image and a
    // pairedVideo adds 1 to `mediaItems`.
    ++(isFile ? fileItems : mediaItems);
    for (const auto& component : item.components) {
      const bool kindFits =
          isFile ? component.kind == IPhonePeerComponentKind::file : isMediaComponentKind(component.kind);
      // Negative sizes must go before the addition, or 150 and -50 would pass for a total of 100.
      if (!kindFits || component.byteCount < 0) return invalid;
      // A total that leaves the 64-bit range cannot equal a permitted total.
      if (__builtin_add_overflow(runningTotal, component.byteCount, &runningTotal)) return invalid;
    }
  }
  if (runningTotal != manifest.totalByteCount) return invalid;
  // An absent count is not checked, but a count of 0 is, and then admits no file item.
  if (offer.otherFileCount && *offer.otherFileCount != fileItems) return invalid;
  if (offer.photoLibraryCompatibleCount && *offer.photoLibraryCompatibleCount != mediaItems) return invalid;
  if (toPhotoLibrary && fileItems > 0) return invalid;
  return IPhonePeerManifestValidation::ok;
}

}  // namespace kelmora::IPhonePeerManifestValidator
