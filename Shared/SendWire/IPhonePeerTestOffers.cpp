/*
 * Builds ready-made transfer offers whose counts and media types are fixed, so that only the
 * sender details and the offer identifier differ between calls. The three public functions pass
 * their constants to one shared helper, which fills the common fields, and then add the media
 * types and any optional counts themselves.
 */
#include "Shared/SendWire/IPhonePeerTestOffers.hpp"

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {
namespace {

// Sets only the fields common to the test offers. mediaTypes stays empty and the optional counts,
// platform and resume flag stay absent, so an offer from here is not resume capable.
IPhonePeerTransferOffer fixedTestOffer(std::string senderInstallationID, std::string senderDisplayName,
                                       std::optional<std::string> appVersion, std::int64_t itemCount,
                                       std::int64_t totalByteCount) {
  IPhonePeerTransferOffer offer;
  offer.offerID = UUID::random().string();
  offer.senderInstallationID = std::move(senderInstallationID);
  offer.senderDisplayName = std::move(senderDisplayName);
  offer.appVersion = std::move(appVersion);
  offer.itemCount = itemCount;
  offer.totalByteCount = totalByteCount;
  return offer;
}

}  // namespace

IPhonePeerTransferOffer IPhonePeerPhase4TestOffer::make(std::string senderInstallationID,
                                                        std::string senderDisplayName,
                                                        std::optional<std::string> appVersion) {
  // The unqualified itemCount and totalByteCount are looked up in the namespace of the function
  // being defined: 3 and 12345678 here, 10 and 84000000 in the two Mac offers.
  auto offer = fixedTestOffer(std::move(senderInstallationID), std::move(senderDisplayName),
                              std::move(appVersion), itemCount, totalByteCount);
  // Neither optional count is set, so the photo destination is judged by media type alone; "image"
  // qualifies, and all 3 items resolve as photo-library compatible.
  offer.mediaTypes = {"image"};
  return offer;
}

IPhonePeerTransferOffer IPhonePeerMacTestOffer::mixed(std::string senderInstallationID,
                                                      std::string senderDisplayName,
                                                      std::optional<std::string> appVersion) {
  auto offer = fixedTestOffer(std::move(senderInstallationID), std::move(senderDisplayName),
                              std::move(appVersion), itemCount, totalByteCount);
  offer.mediaTypes = {"image", "file"};
  // The two counts must add up to itemCount, here 7 + 3 = 10, or the offer validator refuses the
  // offer. Change them together.
  offer.photoLibraryCompatibleCount = 7;
  offer.otherFileCount = 3;
  offer.senderPlatform = "macos";
  return offer;
}

IPhonePeerTransferOffer IPhonePeerMacTestOffer::photosOnly(std::string senderInstallationID,
                                                           std::string senderDisplayName,
                                                           std::optional<std::string> appVersion) {
  auto offer = fixedTestOffer(std::move(senderInstallationID), std::move(senderDisplayName),
                              std::move(appVersion), itemCount, totalByteCount);
  offer.mediaTypes = {"image"};
  offer.photoLibraryCompatibleCount = 10;
  offer.otherFileCount = 0;
  offer.senderPlatform = "macos";
  return offer;
}

}  // namespace kelmora
