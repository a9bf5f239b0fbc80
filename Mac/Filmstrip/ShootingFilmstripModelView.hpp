#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"
#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripSelectionOrigin.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

class FilmstripScrollHardware;
class ShootingWorkspaceRemoval;
class ShootingWorkspaceThumbnails;

// The workspace as the filmstrip's views reach it: the published values they read and bind, the
// selection, filter, mark and order calls they make, and the thumbnail and removal components. The
// workspace implements it over its model, so the strip knows nothing else of the model.
//
// Threads: main queue only, like the model behind it.
//
// Lifetime: the view holds the model weakly. Every member but lock(), thumbnails() and removal() expects
// the model to live: a holder that outlives it (a part whose workspace outlives it does not) calls lock()
// first and acts only on its answer.
class ShootingFilmstripModelView {
 public:
  virtual ~ShootingFilmstripModelView() = default;

  // This view with the model kept alive for as long as the answer is held; null once the model is gone.
  virtual std::shared_ptr<ShootingFilmstripModelView> lock() = 0;
  // The components, each null once it is gone.
  virtual std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails() const = 0;
  virtual std::shared_ptr<ShootingWorkspaceRemoval> removal() const = 0;

  // ---- The model's published values ----
  // Sent after any published value of the model changed.
  virtual const Signal<>& objectWillChange() const = 0;
  virtual const Published<std::vector<ShootingFilmstripItem>>& filmstripItems() const = 0;
  virtual const Published<std::optional<std::string>>& selectedPhotoID() const = 0;
  virtual const Published<std::set<std::string>>& selectedPhotoIDs() const = 0;
  virtual const Published<std::map<std::string, PhotoCropGeometry>>& photoCrops() const = 0;
  virtual const Published<ShootingFilmstripSort>& filmstripSort() const = 0;
  virtual const Published<std::optional<UUID>>& reviewingLiveSessionID() const = 0;
  virtual const Published<bool>& liveGroupBrowseEnabled() const = 0;
  virtual const Published<std::vector<LiveShootingAttribute>>& liveAttributeCatalog() const = 0;
  virtual const Published<std::optional<std::string>>& latestReceivedPhotoID() const = 0;
  virtual const Published<bool>& followLatest() const = 0;
  virtual const Published<ShootingReviewFilter>& reviewFilter() const = 0;
  virtual const Published<PhotoSelectionSlice>& selectionFilter() const = 0;
  virtual const Logger& log() const = 0;

  // ---- Filters ----
  // The visible photos in strip order with their grouping, as pointers into `filmstripItems`, valid
  // until the array is next set.
  struct VisibleOrder {
    std::vector<const ShootingFilmstripItem*> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };
  // The same as copies.
  struct VisibleLayout {
    std::vector<ShootingFilmstripItem> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };
  virtual VisibleOrder visibleFilmstripOrder() const = 0;
  virtual VisibleLayout visibleFilmstripLayout() const = 0;
  virtual FilmstripGroupingMode filmstripGroupingMode() const = 0;
  virtual void setFilmstripGroupingMode(const FilmstripGroupingMode& mode) = 0;
  // The sort the user picked; the filters, which own it, publish it.
  virtual void setFilmstripSort(ShootingFilmstripSort sort) = 0;
  virtual void updateReviewFilter(ShootingReviewFilter filter) = 0;
  virtual void clearReviewAndSelectionFilters() = 0;

  // ---- Selection, the visible window and the reveal it asks for ----
  virtual void selectOnlyPhoto(const std::string& id, FilmstripSelectionOrigin origin) = 0;
  virtual void togglePhotoSelection(const std::string& id, FilmstripSelectionOrigin origin) = 0;
  virtual void selectPhotoRange(const std::string& id, bool adding, FilmstripSelectionOrigin origin) = 0;
  virtual void prepareContextSelection(const std::string& id) = 0;
  virtual void clearPhotoSelection() = 0;
  virtual void noteFilmstripClickWithoutSelection() = 0;
  virtual FilmstripSelectionOrigin filmstripSelectionOrigin() const = 0;
  virtual std::int64_t lastFilmstripNavDelta() const = 0;
  virtual std::int64_t filmstripEnsureVisibleGeneration() const = 0;
  virtual std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration() const = 0;
  virtual void clearFilmstripEnsureVisiblePending() = 0;
  virtual FilmstripMinimalScrollPolicy::Decision filmstripMinimalScrollDecision(
      const std::string& photoID) const = 0;
  virtual void noteFilmstripViewport(std::int64_t firstIndex, std::int64_t visibleCount,
                                     bool fromScrollProbe) = 0;
  virtual void syncFilmstripViewportFromScrollOffset() = 0;
  // Where the model reads the strip's scroll position from; once `hardware` is gone it reads none.
  virtual void readScrollFrom(std::weak_ptr<const FilmstripScrollHardware> hardware) = 0;

  // ---- Marks and the manual order ----
  virtual void applyPick(const std::set<std::string>& ids) = 0;
  virtual void applyReject(const std::set<std::string>& ids) = 0;
  virtual void reorderVisibleFilmstrip(const std::vector<std::string>& moving,
                                       const std::optional<std::string>& before) = 0;
};

}  // namespace kelmora
