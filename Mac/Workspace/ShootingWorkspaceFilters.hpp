#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/PublishedBy.hpp"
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
class ShootingWorkspaceHistory;
class ShootingWorkspaceSelection;
struct ShootingWorkspaceModelValues;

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

  // What the filters read. `observed` is the model, told of every change of the values below;
  // `defaults` is the model's, resolved when the model is made.
  struct View {
    ObservableObject& observed;
    const ShootingWorkspaceModelValues& model;
    const ShootingWorkspaceHistory& history;
    const std::shared_ptr<Defaults>& defaults;
    ShootingWorkspaceSelection& selection;
  };

  explicit ShootingWorkspaceFilters(View view) : view_(view) {}

 private:
  // Before the published values, which are made over it.
  View view_;

 public:
  // ---- Published state (main queue; written here alone) ----
  // The review filter (picks, rejects, ratings, colours) and the culling slice the strip shows.
  PublishedBy<ShootingWorkspaceFilters, ShootingReviewFilter> reviewFilter{view_.observed,
                                                                           ShootingReviewFilter::all};
  PublishedBy<ShootingWorkspaceFilters, PhotoSelectionSlice> selectionFilter{view_.observed,
                                                                             PhotoSelectionSlice::all};
  // The selection workspace of the shown shooting: its culling marks, cursors and saved comparisons.
  PublishedBy<ShootingWorkspaceFilters, PhotoSelectionMap> liveSelections{view_.observed};
  PublishedBy<ShootingWorkspaceFilters, std::map<std::string, PhotoSelectionCursor>> liveSelectionCursors{
      view_.observed};
  PublishedBy<ShootingWorkspaceFilters, std::map<std::string, PhotoComparisonDefinition>>
      liveSelectionComparisons{view_.observed};
  PublishedBy<ShootingWorkspaceFilters, ShootingFilmstripSort> filmstripSort{view_.observed,
                                                                             ShootingFilmstripSort::manual};
  // The grouping mode kept per library shooting, by its ID.
  PublishedBy<ShootingWorkspaceFilters, std::map<std::string, std::string>> filmstripGroupingModes{
      view_.observed};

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
  void setFilmstripSort(ShootingFilmstripSort sort) { filmstripSort = sort; }
  // The grouping modes as the user defaults last kept them (the model is made).
  void restoreGroupingModes();
  // A shooting opens or closes: both filters show every photo again, and the selection workspace is
  // the shooting's (empty on a close). Nothing is reconciled; the opening selects afresh.
  void resetReviewFilter() { reviewFilter = ShootingReviewFilter::all; }
  void resetSelectionFilter() { selectionFilter = PhotoSelectionSlice::all; }
  void showSelectionWorkspace(PhotoSelectionWorkspace workspace);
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
  // The window's writes by name (ShootingWorkspaceKeyPaths): the value's own assignment.
  friend class ShootingWorkspaceKeyPathWrite;
  template <class T>
  static void assignByName(PublishedBy<ShootingWorkspaceFilters, T>& value, T given) {
    value = std::move(given);
  }
};

}  // namespace kelmora
