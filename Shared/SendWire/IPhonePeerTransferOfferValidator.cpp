/*
 * Judges a received offer against the offer limits and returns a tidied copy, or nothing when any
 * check fails. All checks run before the copy is made, so the normalising steps can rely on them.
 * A refusal does not say which check failed. A separate helper compares two offer identifiers by
 * their parsed value.
 */
#include "Shared/SendWire/IPhonePeerTransferOfferValidator.hpp"

#include <algorithm>

#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::IPhonePeerTransferOfferValidator {
namespace {

namespace Limits = IPhonePeerTransferOfferLimits;

bool withinCharacters(std::string_view text, std::size_t limit) {
  // Counting stops being needed once the bytes are few enough: a character takes at least one byte.
  return text.size() <= limit || graphemeClusterCount(text) <= limit;
}

// Expects text that is already trimmed; otherwise a text of spaces alone would count as present.
bool presentText(std::string_view trimmed, std::size_t limit) {
  return !trimmed.empty() && withinCharacters(trimmed, limit);
}

// An absent count passes, because both counts are optional.
bool countWithin(const std::optional<std::int64_t>& count, std::int64_t itemCount) {
  return !count || (*count >= 0 && *count <= itemCount);
}

}  // namespace

bool offerIDsMatch(std::string_view a, std::string_view b) {
  const auto left = UUID::parse(a);
  const auto right = UUID::parse(b);
  // Both texts must parse, so two identical but malformed identifiers do not match.
  return left && right && *left == *right;
}

IPhonePeerTransferOfferValidation validate(const IPhonePeerTransferOffer& offer) {
  if (!offer.offerUUID()) return std::nullopt;
  const auto installationID = trimmingWhitespaceAndNewlines(offer.senderInstallationID);
  if (!presentText(installationID, Limits::maxInstallationIDLength)) return std::nullopt;
  const auto displayName = trimmingWhitespaceAndNewlines(offer.senderDisplayName);
  if (!presentText(displayName, Limits::maxDisplayNameLength)) return std::nullopt;
  // This runs before the optional counts are checked, since itemCount is their upper bound.
  if (offer.itemCount < 1 || offer.itemCount > Limits::maxItemCount) return std::nullopt;
  if (offer.totalByteCount < 0 || offer.totalByteCount > Limits::maxTotalByteCount) return std::nullopt;
  if (offer.mediaTypes.size() > Limits::maxMediaTypesCount) return std::nullopt;
  // An empty list passes, as all_of is true for it, but a blank entry refuses the whole offer.
  if (!std::all_of(offer.mediaTypes.begin(), offer.mediaTypes.end(), [](const std::string& type) {
        return presentText(trimmingWhitespaceAndNewlines(type), Limits::maxMediaTypeLength);
      }))
    return std::nullopt;
  // The version is measured untrimmed, and unlike the names it may be empty.
  if (offer.appVersion && !withinCharacters(*offer.appVersion, Limits::maxAppVersionLength))
    return std::nullopt;
  std::optional<PeerPlatform> platform;
  if (offer.senderPlatform) {
    platform = PeerPlatformText::parse(offer.senderPlatform);
    // An absent platform is accepted, but one that is given and cannot be read refuses the offer.
    if (!platform) return std::nullopt;
  }
  if (!countWithin(offer.photoLibraryCompatibleCount, offer.itemCount)) return std::nullopt;
  if (!countWithin(offer.otherFileCount, offer.itemCount)) return std::nullopt;
  // Both counts are already known to lie between 0 and itemCount, at most 500, so the sum cannot
  // overflow. For 10 items, 7 and 3 pass while 7 and 2 are refused.
  if (offer.photoLibraryCompatibleCount && offer.otherFileCount &&
      *offer.photoLibraryCompatibleCount + *offer.otherFileCount != offer.itemCount)
    return std::nullopt;

  IPhonePeerTransferOffer normalised = offer;
  normalised.senderInstallationID = std::string(installationID);
  // Already within 64 characters after the check above; the cut keeps the rule in one place.
  normalised.senderDisplayName =
      std::string(prefixGraphemeClusters(displayName, Limits::maxDisplayNameLength));
  // Only surrounding blanks go; letter case, order and duplicates stay as sent.
  for (auto& type : normalised.mediaTypes) type = std::string(trimmingWhitespaceAndNewlines(type));
  if (normalised.appVersion)
    normalised.appVersion =
        std::string(prefixGraphemeClusters(*normalised.appVersion, Limits::maxAppVersionLength));
  // Replaces the sender's spelling with the standard text for the parsed platform.
  if (platform) normalised.senderPlatform = std::string(PeerPlatformText::rawValue(*platform));
  // An explicit false becomes absent, so offers differing only in that way compare equal after
  // validation.
  if (!normalised.supportsResume.value_or(false)) normalised.supportsResume.reset();
  return normalised;
}

}  // namespace kelmora::IPhonePeerTransferOfferValidator
