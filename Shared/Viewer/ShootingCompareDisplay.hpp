#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The decisions behind a compare pane's bitmap: when to load, when a reassignment is pointless, which
// results may be applied and how far a pane has come. Pure; any thread.
namespace ShootingCompareDisplay {

// Ordered: placeholder < preview < developed. Raw values are the case names.
enum class Tier { placeholder, preview, developed };
std::string_view rawValue(Tier tier);

struct PaneBinding {
  std::optional<std::string> photoID;
  std::string editRevision;
  std::int64_t loadTicket = 0;
  Tier tier = Tier::placeholder;
  bool hasImage = false;
  bool isLoading = false;
  friend bool operator==(const PaneBinding&, const PaneBinding&) = default;
};

PaneBinding clearedBinding();
// Plus one, wrapping at the end of the 64-bit range.
std::int64_t nextTicket(std::int64_t after);
bool shouldRequestLoad(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                       std::string_view desiredRevision);
bool needsSharedPipelineDevelop(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                                std::string_view desiredRevision);
bool shouldSkipRedundantAssign(const std::optional<std::string>& assignedPhotoID, const PaneBinding& binding,
                               std::string_view desiredRevision);
bool needsComparePathAfterLosingSelectionOwnership(bool selectionOwnsPane,
                                                   const std::optional<std::string>& assignedPhotoID,
                                                   const PaneBinding& binding,
                                                   std::string_view desiredRevision);
bool acceptsLoadResult(std::int64_t resultTicket, std::int64_t bindingTicket, std::string_view resultPhotoID,
                       const std::optional<std::string>& assignedPhotoID);
bool shouldKeepVisibleImageDuringUpgrade(const PaneBinding& binding,
                                         const std::optional<std::string>& assignedPhotoID,
                                         std::string_view desiredRevision);
bool focusedPipelineMayApply(const std::optional<std::string>& assignedPhotoID,
                             const std::optional<std::string>& selectedPhotoID);
// Steps `delta` through `visibleIDs` from the anchor (the last photo when the anchor is absent or not
// listed), clamped to the ends.
std::optional<std::string> relativePhotoID(const std::optional<std::string>& anchorID, int delta,
                                           const std::vector<std::string>& visibleIDs);
bool stillProcessingAfterApply(Tier tier);
bool isSettledDisplayTier(Tier tier);

}  // namespace ShootingCompareDisplay

namespace ShootingViewerSwap {
// A viewer keeps its image rather than swap to an incoming placeholder of the same photo.
bool keepsDisplayedImage(bool samePhoto, bool hasDisplayedImage, bool incomingIsPlaceholder);
}  // namespace ShootingViewerSwap

}  // namespace kelmora
