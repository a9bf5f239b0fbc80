/*
 * Answers, from a pane's assigned photo and its binding, whether to load, whether to skip an
 * assignment and whether a finished load may be applied. The functions hold no state: the caller
 * owns the binding and passes it in. A binding counts as current when both its photo and its edit
 * revision match what is wanted, and only then do its loading flag, image and tier matter. Tickets
 * link a result to the binding that asked for it.
 */
#include "Shared/Viewer/ShootingCompareDisplay.hpp"

#include <algorithm>
#include <limits>

namespace kelmora {

namespace ShootingCompareDisplay {

namespace {

// An empty ID counts as no photo, the same as an absent one.
bool missing(const std::optional<std::string>& id) {
  return !id || id->empty();
}

}  // namespace

std::string_view rawValue(Tier tier) {
  switch (tier) {
    case Tier::placeholder:
      return "placeholder";
    case Tier::preview:
      return "preview";
    case Tier::developed:
      return "developed";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "placeholder";
}

PaneBinding clearedBinding() {
  // The ticket goes back to 0 with the rest, so it does not continue the previous count.
  return PaneBinding{};
}

std::int64_t nextTicket(std::int64_t after) {
  // Adding 1 to the maximum would be signed overflow, which is undefined. Wrapping is harmless to
  // acceptsLoadResult, which tests tickets for equality and not for order.
  if (after == std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::min();
  return after + 1;
}

bool shouldRequestLoad(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                       std::string_view desiredRevision) {
  if (missing(assignedPhotoID)) return false;
  if (!binding.photoID || *binding.photoID != *assignedPhotoID) return true;
  if (binding.editRevision != desiredRevision) return true;
  // Must follow the photo and revision tests. A load under way for revision r1 then doesn't block
  // one for r2, while a second load for the same photo and revision is held back.
  if (binding.isLoading) return false;
  if (!binding.hasImage) return true;
  // An image at preview or developed tier needs no new load, but a placeholder still does.
  return binding.tier == Tier::placeholder;
}

bool needsSharedPipelineDevelop(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                                std::string_view desiredRevision) {
  return shouldRequestLoad(assignedPhotoID, binding, desiredRevision);
}

bool shouldSkipRedundantAssign(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                               std::string_view desiredRevision) {
  if (!assignedPhotoID) return true;
  if (!binding.photoID) return false;
  if (*binding.photoID == *assignedPhotoID && binding.editRevision == desiredRevision) {
    // Stricter than shouldRequestLoad: an idle pane showing a preview gets no new load there, yet
    // its assignment is not skipped here.
    return binding.isLoading || (binding.hasImage && binding.tier == Tier::developed);
  }
  return false;
}

bool needsComparePathAfterLosingSelectionOwnership(bool selectionOwnsPane,
                                                   const std::optional<std::string>& assignedPhotoID,
                                                   const PaneBinding& binding,
                                                   std::string_view desiredRevision) {
  if (selectionOwnsPane || missing(assignedPhotoID)) return false;
  // A different photo or revision gives false here; shouldRequestLoad already answers true for
  // those. What remains is a pane with the right content that hasn't finished.
  if (!binding.photoID || *binding.photoID != *assignedPhotoID) return false;
  if (binding.editRevision != desiredRevision) return false;
  return !binding.hasImage || binding.tier != Tier::developed || binding.isLoading;
}

bool acceptsLoadResult(std::int64_t resultTicket, std::int64_t bindingTicket, std::string_view resultPhotoID,
                       const std::optional<std::string>& assignedPhotoID) {
  // The ticket rejects results of superseded loads, and the photo test rejects one whose pane has
  // since been given another photo.
  return resultTicket == bindingTicket && assignedPhotoID && *assignedPhotoID == resultPhotoID;
}

bool shouldKeepVisibleImageDuringUpgrade(const PaneBinding& binding,
                                         const std::optional<std::string>& assignedPhotoID,
                                         std::string_view) {
  // The revision is ignored on purpose of the result: an image of the same photo from an older
  // edit stays visible. The first test is needed because two absent optionals compare equal.
  return assignedPhotoID && binding.photoID == assignedPhotoID && binding.hasImage;
}

bool focusedPipelineMayApply(const std::optional<std::string>& assignedPhotoID,
                             const std::optional<std::string>& selectedPhotoID) {
  // Two missing IDs don't count as a match.
  return !missing(assignedPhotoID) && !missing(selectedPhotoID) && *assignedPhotoID == *selectedPhotoID;
}

std::optional<std::string> relativePhotoID(const std::optional<std::string>& anchorID, int delta,
                                           const std::vector<std::string>& visibleIDs) {
  if (visibleIDs.empty()) return std::nullopt;
  const auto last = static_cast<std::int64_t>(visibleIDs.size()) - 1;
  std::int64_t anchor = last;
  if (anchorID) {
    const auto found = std::find(visibleIDs.begin(), visibleIDs.end(), *anchorID);
    if (found != visibleIDs.end()) anchor = found - visibleIDs.begin();
  }
  // With five photos, index 3 and a delta of 4 gives 7, clamped to 4. With no anchor and a delta
  // of -1 the result is index 3. The sum is 64-bit, so a large delta can't overflow it.
  const std::int64_t target = std::clamp<std::int64_t>(anchor + delta, 0, last);
  return visibleIDs[static_cast<std::size_t>(target)];
}

bool stillProcessingAfterApply(Tier tier) {
  return tier != Tier::developed;
}

bool isSettledDisplayTier(Tier tier) {
  return tier == Tier::developed;
}

}  // namespace ShootingCompareDisplay

namespace ShootingViewerSwap {

bool keepsDisplayedImage(bool samePhoto, bool hasDisplayedImage, bool incomingIsPlaceholder) {
  return samePhoto && hasDisplayedImage && incomingIsPlaceholder;
}

}  // namespace ShootingViewerSwap

}  // namespace kelmora
