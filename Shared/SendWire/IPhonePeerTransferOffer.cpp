/*
 * Builds this computer's offer from a list of items, converts offers to and from JSON, and answers
 * questions about where a received batch may go. Those answers prefer the explicit counts in the
 * offer and fall back on the media types when both counts are absent. Media types are trimmed,
 * lower-cased and merged before any comparison, while the offer itself stays unchanged. Decoding
 * applies none of the offer limits; that is left to the validator.
 */
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// Only ASCII letters can lower-case into the ASCII media-type words, so ASCII folding matches them
// exactly as full Unicode lower-casing would.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::set<std::string> normalisedMediaTypes(const std::vector<std::string>& mediaTypes) {
  std::set<std::string> out;
  // " JPEG" and "jpeg" merge into one entry. A blank type becomes an empty entry, which matches no
  // table and so makes allIn false.
  for (const auto& type : mediaTypes) out.insert(asciiLower(trimmingWhitespaceAndNewlines(type)));
  return out;
}

template <std::size_t N>
bool allIn(const std::set<std::string>& types, const std::string_view (&table)[N]) {
  // all_of is true for an empty range, so without this line an offer naming no media types would
  // count as photos.
  if (types.empty()) return false;
  return std::all_of(types.begin(), types.end(), [&](const std::string& type) {
    // The table entries are folded too, because "livePhoto" has a capital letter and would
    // otherwise never equal a normalised type.
    return std::any_of(std::begin(table), std::end(table),
                       [&](std::string_view entry) { return asciiLower(entry) == type; });
  });
}

}  // namespace

IPhonePeerTransferOffer IPhonePeerTransferOffer::makeLocal(std::string senderInstallationID,
                                                           std::string senderDisplayName,
                                                           const std::vector<IPhonePeerManifestItem>& items) {
  IPhonePeerTransferOffer offer;
  offer.offerID = UUID::random().string();
  offer.senderInstallationID = std::move(senderInstallationID);
  offer.senderDisplayName = std::move(senderDisplayName);
  offer.itemCount = static_cast<std::int64_t>(items.size());
  std::int64_t files = 0;
  for (const auto& item : items) {
    if (item.kind == IPhonePeerItemKind::file) ++files;
    // Bytes are summed per component but items are counted whole: a live photo with parts of 3000
    // and 5000 bytes adds 8000 bytes and one item.
    for (const auto& component : item.components) offer.totalByteCount += component.byteCount;
  }
  // The outer loop runs over the kinds, not the items, which fixes the order and lists each kind
  // once however many items share it.
  for (auto kind : {IPhonePeerItemKind::image, IPhonePeerItemKind::livePhoto, IPhonePeerItemKind::video,
                    IPhonePeerItemKind::file}) {
    if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.kind == kind; }))
      offer.mediaTypes.emplace_back(kind);
  }
  offer.appVersion = PeerAppInfo::local().appVersion;
  // Every item that is not a file counts as compatible. Two images, a video and a file give 4 - 1
  // = 3 here and 1 below, so the two counts add up to itemCount as the validator requires.
  offer.photoLibraryCompatibleCount = offer.itemCount - files;
  offer.otherFileCount = files;
  offer.senderPlatform = std::string(PeerPlatformText::rawValue(PeerPlatform::macos));
  return offer;
}

PeerPlatform IPhonePeerTransferOffer::resolvedSenderPlatform() const {
  return PeerPlatformText::parse(senderPlatform).value_or(PeerPlatform::ios);
}

bool IPhonePeerTransferOffer::isMacOSSender() const {
  // An empty optional never equals a value, so an absent or unreadable platform gives false here
  // without any default.
  return PeerPlatformText::parse(senderPlatform) == PeerPlatform::macos;
}

bool IPhonePeerTransferOffer::isPhotosOnly() const {
  return allIn(normalisedMediaTypes(mediaTypes), IPhonePeerTransferOfferLimits::photoMediaTypes);
}

// The tests run from strongest to weakest evidence: the item count, a "file" media type, the count
// of other files, the count of compatible items, and last the media types alone.
bool IPhonePeerTransferOffer::photosDestinationEnabled() const {
  if (itemCount < 1) return false;
  const auto types = normalisedMediaTypes(mediaTypes);
  // A "file" type rules the photo library out even when otherFileCount says 0.
  if (types.contains("file")) return false;
  // When present, this count settles the answer and photoLibraryCompatibleCount is not looked at.
  if (otherFileCount) return *otherFileCount == 0;
  if (!photoLibraryCompatibleCount)
    return allIn(types, IPhonePeerTransferOfferLimits::photoLibraryCompatibleMediaTypes);
  // Some compatible items are not enough: 7 of 10 gives false, 10 of 10 gives true.
  return *photoLibraryCompatibleCount == itemCount;
}

// The differences saturate instead of overflowing: a count outside the offer's limits fails validation
// anyway, but these readers are also used on offers that were never validated.
std::int64_t IPhonePeerTransferOffer::resolvedOtherFileCount() const {
  if (otherFileCount) return *otherFileCount;
  // With neither count given the batch is treated as a whole: either no item is an other file or
  // all of them are.
  if (!photoLibraryCompatibleCount) return photosDestinationEnabled() ? 0 : itemCount;
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(itemCount, *photoLibraryCompatibleCount, &difference)) return 0;
  // Ten items with 7 compatible give 3. With 12 compatible the difference is -2, which is raised
  // to 0.
  return std::max<std::int64_t>(difference, 0);
}

// Mirrors resolvedOtherFileCount with the two counts exchanged. When neither is present, both
// methods rest on photosDestinationEnabled, so their results add up to itemCount.
std::int64_t IPhonePeerTransferOffer::resolvedPhotoLibraryCompatibleCount() const {
  if (photoLibraryCompatibleCount) return *photoLibraryCompatibleCount;
  if (!otherFileCount) return photosDestinationEnabled() ? itemCount : 0;
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(itemCount, *otherFileCount, &difference)) return 0;
  return std::max<std::int64_t>(difference, 0);
}

void to_json(nlohmann::json& j, const IPhonePeerTransferOffer& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.field("senderInstallationID", v.senderInstallationID);
  w.field("senderDisplayName", v.senderDisplayName);
  w.field("itemCount", v.itemCount);
  w.field("totalByteCount", v.totalByteCount);
  w.field("mediaTypes", v.mediaTypes);
  w.optional("appVersion", v.appVersion);
  w.optional("photoLibraryCompatibleCount", v.photoLibraryCompatibleCount);
  w.optional("otherFileCount", v.otherFileCount);
  w.optional("senderPlatform", v.senderPlatform);
  w.optional("supportsResume", v.supportsResume);
}

void from_json(const nlohmann::json& j, IPhonePeerTransferOffer& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  r.required("senderInstallationID", v.senderInstallationID);
  r.required("senderDisplayName", v.senderDisplayName);
  r.required("itemCount", v.itemCount);
  r.required("totalByteCount", v.totalByteCount);
  r.required("mediaTypes", v.mediaTypes);
  r.optional("appVersion", v.appVersion);
  r.optional("photoLibraryCompatibleCount", v.photoLibraryCompatibleCount);
  r.optional("otherFileCount", v.otherFileCount);
  r.optional("senderPlatform", v.senderPlatform);
  r.optional("supportsResume", v.supportsResume);
}

}  // namespace kelmora
