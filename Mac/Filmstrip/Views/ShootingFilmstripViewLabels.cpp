/*
 * Answers questions about single photos and groups in words and rectangles: accessibility labels
 * and hints, tooltip text, review mark titles and where each mark or group lies. Photos are named
 * by ID and groups by their index in grouping_. An unknown photo or group gives an empty string,
 * false or no rectangle instead of an error. The group texts lean on groupTitle, whose empty
 * result doubles as the range check.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include "Mac/Filmstrip/ShootingFilmstripModelView.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"
#include "Mac/Foundation/Views/ShootingKeyCap.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"

namespace kelmora {

// Children follow the order of the layout entries. A cell is listed only while its photo is in
// bound_, which keeps the list to the photos in or near the viewport instead of the whole strip.
std::vector<ShootingFilmstripView::AccessibleChild> ShootingFilmstripView::accessibleChildren() {
  layoutEngine();
  std::vector<std::pair<int, AccessibleChild>> children;
  const auto& entries = engine_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.kind == FilmstripLayoutEngine::Kind::header ||
        entry.kind == FilmstripLayoutEngine::Kind::marker) {
      children.emplace_back(static_cast<int>(i), AccessibleChild{entry.group, {}});
    } else if (entry.kind == FilmstripLayoutEngine::Kind::cell && bound_.contains(items_[entry.photo].id)) {
      // A group index of -1 marks the child as a photo; a group child carries its index and an
      // empty ID.
      children.emplace_back(static_cast<int>(i), AccessibleChild{-1, items_[entry.photo].id});
    }
  }
  std::vector<AccessibleChild> ordered;
  ordered.reserve(children.size());
  for (auto& child : children) ordered.push_back(std::move(child.second));
  return ordered;
}

// The number is the position in the strip counted from one: a picked photo at index 2 reads "3, ",
// its filename, then the text for chosen. The reject and missing notes follow in that order when
// they apply.
std::string ShootingFilmstripView::accessibilityLabel(const std::string& photoID) {
  const int index = photoIndex(photoID);
  if (index < 0) return {};
  const auto& item = items_[index];
  std::string label = std::to_string(index + 1) + ", " + item.shownFilename();
  if (item.pick) label += ", " + L::text("shooting.selection.viewer.chosen");
  if (item.reject) label += ", " + L::text("shooting.review.reject");
  if (!model_->thumbnails()->missingOriginals().shouldLoad(item.path)) {
    label += ", " + L::text("shooting.history.missing");
  }
  return label;
}

bool ShootingFilmstripView::isSelectedPhoto(const std::string& photoID) const {
  const auto& model = *model_;
  // The primary photo counts as selected even when the set does not contain it.
  return model.selectedPhotoID().value() == photoID || model.selectedPhotoIDs().value().contains(photoID);
}

bool ShootingFilmstripView::carriesMark(const std::string& photoID, Mark mark) const {
  const int index = photoIndex(photoID);
  if (index < 0) return false;
  return mark == Mark::pick ? items_[index].pick : items_[index].reject;
}

std::string ShootingFilmstripView::markTitle(const std::string& photoID, Mark mark) const {
  if (photoIndex(photoID) < 0) return {};
  const bool carries = carriesMark(photoID, mark);
  // The title depends on whether the photo already carries the mark, so it must be asked for again
  // after a mark changes.
  return mark == Mark::pick ? ShootingReviewMarkPair::pickTitle(carries)
                            : ShootingReviewMarkPair::rejectTitle(carries);
}

std::string ShootingFilmstripView::markHelp(const std::string& photoID, Mark mark) const {
  const std::string title = markTitle(photoID, mark);
  if (title.empty()) return {};
  // The key caps read what the keys type on the user's layout at this moment.
  const auto labels = ShootingReviewKeyLabels::current(
      [](std::uint16_t keyCode) { return ShootingReviewKeyCaps::typedCharacter(keyCode); });
  return ShootingReviewKeys::help(title, mark == Mark::pick ? labels.pick : labels.reject);
}

std::optional<QRectF> ShootingFilmstripView::markRect(const std::string& photoID, Mark mark) {
  const auto cell = cellRect(photoID);
  if (!cell) return std::nullopt;
  // The rectangles come from the same painter helpers that the tooltip hit test uses, so both
  // agree on where a mark lies.
  return mark == Mark::pick ? FilmstripThumbPainter::pickRect(*cell)
                            : FilmstripThumbPainter::rejectRect(*cell);
}

std::string ShootingFilmstripView::groupTitle(int group) const {
  if (!grouping_ || group < 0 || group >= static_cast<int>(grouping_->groups.size())) return {};
  const auto& title = grouping_->groups[group].title;
  // A group without a title of its own still gets a text, the one for unassigned photos.
  return title ? *title : L::text("shooting.attributes.filter.unassigned");
}

std::string ShootingFilmstripView::groupHelp(int group) const {
  // Only a vertical strip has group help. The title check also guards the next line, since a
  // non-empty title means grouping_ is set and the index is in range.
  if (!engine_.vertical() || groupTitle(group).empty()) return {};
  return L::format("shooting.filmstrip.group.help", {grouping_->attributeName, groupTitle(group)});
}

std::string ShootingFilmstripView::groupAccessibilityLabel(int group) const {
  const std::string title = groupTitle(group);
  if (title.empty()) return {};
  const auto count = static_cast<std::int64_t>(grouping_->groups[group].photoIDs.size());
  // A marker has no room for the attribute's name: it names its title twice.
  const std::string& first = engine_.vertical() ? grouping_->attributeName : title;
  // A group "Red" of an attribute "Color" with 12 photos passes Color, Red, 12 in a vertical strip
  // and Red, Red, 12 in a horizontal one.
  return L::format("shooting.filmstrip.group.a11y", {first, title, count});
}

std::string ShootingFilmstripView::groupAccessibilityHint(int group) const {
  if (!engine_.vertical() || groupTitle(group).empty()) return {};
  // The hint names what activating the header would do, so a collapsed group offers to expand.
  return L::text(collapsed_.contains(grouping_->groups[group].id()) ? "shooting.filmstrip.group.expand"
                                                                    : "shooting.filmstrip.group.collapse");
}

std::optional<QRectF> ShootingFilmstripView::groupRect(int group) {
  layoutEngine();
  // The pinned header wins over the group's own entry, whose frame may have scrolled out of view
  // while the pinned one is what the user sees.
  if (auto pinned = engine_.pinnedHeader(offset()); pinned && pinned->group == group) {
    return toViewport(pinned->frame);
  }
  for (const auto& entry : engine_.entries()) {
    if (entry.group == group && (entry.kind == FilmstripLayoutEngine::Kind::header ||
                                 entry.kind == FilmstripLayoutEngine::Kind::marker))
      return toViewport(entry.frame);
  }
  return std::nullopt;
}

}  // namespace kelmora
