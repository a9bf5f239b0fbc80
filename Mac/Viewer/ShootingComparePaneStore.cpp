/*
 * Keeps the binding and bitmap of the left and right compare panes in step as photos are assigned
 * and results come in. prepareAssignment issues a ticket and sets what shows meanwhile.
 * applyLoadResult accepts results by that ticket, possibly more than once, so a placeholder can be
 * followed by a developed bitmap. applyViewerImage takes no ticket and matches on the photo alone.
 * At an unchanged revision a developed bitmap gives way only to another developed one.
 */
#include "Mac/Viewer/ShootingComparePaneStore.hpp"

#include <algorithm>

namespace kelmora {

namespace {

using Tier = ShootingCompareDisplay::Tier;

// The same bitmap object (by id, never by address).
bool sameImage(const std::optional<ShootingDisplayImage>& a, const ShootingDisplayImage& b) {
  // A missing bitmap counts as different, even when both sides lack one.
  return a && a->bitmap && b.bitmap && a->bitmap->id() == b.bitmap->id();
}

// Relies on the order of the Tier enumerators, as does the `<` in applyViewerImage.
Tier higher(Tier a, Tier b) {
  return std::max(a, b);
}

}  // namespace

const ShootingComparePaneStore::Binding& ShootingComparePaneStore::binding(ShootingCompareSide side) const {
  return side == ShootingCompareSide::left ? left.value() : right.value();
}

const std::optional<ShootingDisplayImage>& ShootingComparePaneStore::image(ShootingCompareSide side) const {
  return side == ShootingCompareSide::left ? images->left : images->right;
}

void ShootingComparePaneStore::clearAll() {
  left = ShootingCompareDisplay::clearedBinding();
  right = ShootingCompareDisplay::clearedBinding();
  images = SideImages{};
}

void ShootingComparePaneStore::setBinding(ShootingCompareSide side, Binding binding,
                                          std::optional<ShootingDisplayImage> image) {
  (side == ShootingCompareSide::left ? left : right) = std::move(binding);
  // Both sides are published as one value, so the other pane's bitmap is carried over in a copy.
  // The parameters are copies as well, which lets callers pass image(side) while it is being
  // replaced.
  SideImages next = images.value();
  (side == ShootingCompareSide::left ? next.left : next.right) = std::move(image);
  images = std::move(next);
}

ShootingComparePaneStore::Preparation ShootingComparePaneStore::prepareAssignment(
    ShootingCompareSide side, const std::optional<std::string>& photoID, const std::string& desiredRevision,
    const std::optional<ShootingDisplayImage>& placeholder) {
  // A copy, because setBinding replaces the published value and the old ticket is still returned
  // after it.
  const Binding current = binding(side);
  if (!photoID || photoID->empty()) {
    setBinding(side, ShootingCompareDisplay::clearedBinding(), std::nullopt);
    return {false, current.loadTicket};
  }
  if (ShootingCompareDisplay::shouldSkipRedundantAssign(photoID, current, desiredRevision)) {
    return {false, current.loadTicket};
  }
  const std::int64_t ticket = ShootingCompareDisplay::nextTicket(current.loadTicket);
  // The same photo at a new revision keeps its bitmap and tier. Going from "r1" to "r2", the
  // binding already says "r2" while the "r1" bitmap stays up, so a developed one is not swapped
  // for an "r2" placeholder in applyLoadResult.
  if (current.photoID == photoID && current.hasImage && image(side)) {
    setBinding(side, Binding{photoID, desiredRevision, ticket, current.tier, true, true}, image(side));
  } else {
    setBinding(side,
               Binding{photoID, desiredRevision, ticket, Tier::placeholder, placeholder.has_value(), true},
               placeholder);
  }
  return {true, ticket};
}

void ShootingComparePaneStore::applyLoadResult(ShootingCompareSide side, std::int64_t ticket,
                                               const std::string& photoID,
                                               const std::optional<ShootingDisplayImage>& result,
                                               const std::string& revision, Tier tier) {
  Binding b = binding(side);
  if (!ShootingCompareDisplay::acceptsLoadResult(ticket, b.loadTicket, photoID, b.photoID)) return;
  // A failed load only ends the loading state; whatever the pane shows stays, and so does its
  // ticket.
  if (!result) {
    b.isLoading = false;
    setBinding(side, b, image(side));
    return;
  }
  if (revision == b.editRevision && sameImage(image(side), *result)) {
    b.tier = higher(b.tier, tier);
    b.isLoading = ShootingCompareDisplay::stillProcessingAfterApply(b.tier);
    b.loadTicket = ticket;
    setBinding(side, b, image(side));
    return;
  }
  if (b.hasImage && revision == b.editRevision && b.tier == Tier::developed && tier != Tier::developed) {
    b.isLoading = false;
    setBinding(side, b, image(side));
    return;
  }
  const Tier next = higher(b.tier, tier);
  setBinding(side,
             Binding{b.photoID, revision, ticket, next, true,
                     ShootingCompareDisplay::stillProcessingAfterApply(next)},
             result);
}

void ShootingComparePaneStore::applyViewerImage(ShootingCompareSide side, const std::string& photoID,
                                                const ShootingDisplayImage& viewerImage,
                                                const std::string& revision, Tier tier) {
  Binding b = binding(side);
  if (!b.photoID || *b.photoID != photoID) return;
  if (b.hasImage && b.editRevision == revision) {
    if (sameImage(image(side), viewerImage)) {
      if (b.tier < tier) {
        b.tier = tier;
        b.isLoading = ShootingCompareDisplay::stillProcessingAfterApply(tier);
        setBinding(side, b, image(side));
      }
      return;
    }
    if (b.tier == Tier::developed && tier != Tier::developed) return;
  }
  const Tier next = higher(b.tier, tier);
  // The pane's own ticket is kept, so a load still under way can land after the viewer's image.
  setBinding(side,
             Binding{b.photoID, revision, b.loadTicket, next, true,
                     ShootingCompareDisplay::stillProcessingAfterApply(next)},
             viewerImage);
}

}  // namespace kelmora
