#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

class Defaults;
class ShootingWorkspaceSelection;

// Which of the workspace's photos the filmstrip shows and in what order: the review, selection,
// attribute and group filters over `filmstripItems`, the sort and the attribute grouping. Every order
// is computed afresh from the published values on each call, so no cache can fall behind a publish.
// A filter change hands the photos visible before it to the selection, which keeps or moves the
// selected photos.
//
// Threads: main queue only, as the model whose values it reads. Lifetime: a member of the model; the
// values in its View are the model's and outlive it.
class ShootingWorkspaceFilters {
 public:
  struct VisibleLayout {
    std::vector<ShootingFilmstripItem> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };
  // The visible photos as pointers into `filmstripItems`, valid until the array is next set.
  struct VisibleOrder {
    std::vector<const ShootingFilmstripItem*> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };

  // The model's values the filters read, and those they own and set: the two filters, the sort, the
  // grouping modes and the selection workspace. `defaults` is the model's, resolved when the model is
  // made.
  struct View {
    Published<ShootingReviewFilter>& reviewFilter;
    Published<PhotoSelectionSlice>& selectionFilter;
    const Published<LiveShootingAttributeBrowseFilter>& attributeBrowse;
    const Published<bool>& liveGroupBrowseEnabled;
    const Published<LiveGroupBrowseFilter>& liveGroupBrowse;
    const Published<std::vector<LiveShootingAttribute>>& liveAttributeCatalog;
    const Published<std::optional<UUID>>& reviewingLiveSessionID;
    Published<ShootingFilmstripSort>& filmstripSort;
    Published<std::map<std::string, std::string>>& filmstripGroupingModes;
    Published<PhotoSelectionMap>& liveSelections;
    Published<std::map<std::string, PhotoSelectionCursor>>& liveSelectionCursors;
    Published<std::map<std::string, PhotoComparisonDefinition>>& liveSelectionComparisons;
    const std::shared_ptr<Defaults>& defaults;
    ShootingWorkspaceSelection& selection;
  };

  explicit ShootingWorkspaceFilters(View view) : view_(view) {}

  // Recomputed on every call from filmstripItems, O(n log n).
  VisibleLayout visibleFilmstripLayout() const;
  VisibleOrder visibleFilmstripOrder() const;
  std::vector<std::string> visiblePhotoIDs() const;
  bool passesFilmstripFilters(const ShootingFilmstripItem* item,
                              const std::optional<std::set<std::string>>& completedFavorites) const;
  std::vector<ShootingFilmstripItem> sortedFilmstripItems(
      const std::vector<ShootingFilmstripItem>& items) const;
  std::vector<std::string> sortedFilmstripIDs() const;
  std::set<std::string> completedSelectionUnionIDs() const;
  std::optional<FilmstripAttributeGroupingResult> filmstripGrouping(
      const std::vector<ShootingFilmstripItem>& items) const;
  FilmstripGroupingMode filmstripGroupingMode() const;
  // Kept per shown shooting and written to the user defaults; nothing while no library shooting shows.
  void setFilmstripGroupingMode(const FilmstripGroupingMode& mode);
  // The sort the user picked, or manual when a shooting opens or closes.
  void setFilmstripSort(ShootingFilmstripSort sort) { view_.filmstripSort = sort; }
  // The grouping modes as the user defaults last kept them (the model is made).
  void restoreGroupingModes();
  // A shooting opens or closes: both filters show every photo again, and the selection workspace is
  // the shooting's (empty on a close). Nothing is reconciled; the opening selects afresh.
  void resetReviewFilter() { view_.reviewFilter = ShootingReviewFilter::all; }
  void resetSelectionFilter() { view_.selectionFilter = PhotoSelectionSlice::all; }
  void showSelectionWorkspace(PhotoSelectionWorkspace workspace);
  // A write by name (the window's key paths) of one of the values above, set as it is given.
  void assign(const Published<ShootingFilmstripSort>& value, ShootingFilmstripSort sort) {
    if (&value == &view_.filmstripSort) setFilmstripSort(sort);
  }
  void assign(const Published<ShootingReviewFilter>& value, ShootingReviewFilter filter) {
    if (&value == &view_.reviewFilter) view_.reviewFilter = filter;
  }
  void assign(const Published<PhotoSelectionSlice>& value, PhotoSelectionSlice slice) {
    if (&value == &view_.selectionFilter) view_.selectionFilter = slice;
  }
  void assign(const Published<PhotoSelectionMap>& value, PhotoSelectionMap selections) {
    if (&value == &view_.liveSelections) view_.liveSelections = std::move(selections);
  }
  void assign(const Published<std::map<std::string, PhotoSelectionCursor>>& value,
              std::map<std::string, PhotoSelectionCursor> cursors) {
    if (&value == &view_.liveSelectionCursors) view_.liveSelectionCursors = std::move(cursors);
  }
  void assign(const Published<std::map<std::string, PhotoComparisonDefinition>>& value,
              std::map<std::string, PhotoComparisonDefinition> comparisons) {
    if (&value == &view_.liveSelectionComparisons) view_.liveSelectionComparisons = std::move(comparisons);
  }
  void updateReviewFilter(ShootingReviewFilter filter);
  void updateSelectionFilter(PhotoSelectionSlice slice);
  void clearReviewAndSelectionFilters();
  void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace);
  PhotoSelectionWorkspace liveSelectionWorkspace() const;
  std::int64_t selectionCount(PhotoSelectionSlice slice) const;
  std::set<std::string> favoritePhotoIDs() const;
  std::vector<ShootingFilmstripItem> groupScopedFilmstripItems() const;
  std::optional<UUID> displayedLiveGroupID(const std::string& photoID) const;
  // The item listed under `id`, valid until filmstripItems is next set; null when none is.
  const ShootingFilmstripItem* item(const std::string& id) const;

 private:
  View view_;
};

}  // namespace kelmora
