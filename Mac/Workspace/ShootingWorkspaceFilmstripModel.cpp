/*
 * Lets the filmstrip's views work on the workspace through one interface, with no state of its
 * own. Reads hand back the workspace's own published values by reference, so an observer of the
 * strip and an observer of the model watch the same object. Commands go straight to the part that
 * owns the value: filters, selection, marks or order. Those references do not keep anything alive,
 * so a holder that may outlast the workspace first calls lock() and works through its answer.
 */
#include "Mac/Workspace/ShootingWorkspaceFilmstripModel.hpp"

#include "Mac/Filmstrip/FilmstripScrollHardware.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

namespace kelmora {

namespace {

using Model = ImageCaptureBackgroundShootingService;

// An instance has to be owned by a shared_ptr before lock() is called: shared_from_this() throws
// std::bad_weak_ptr on an object that no shared_ptr owns. The factory at the end is the one place
// here that makes it.
class ShootingWorkspaceFilmstripModel final
    : public ShootingFilmstripModelView,
      public std::enable_shared_from_this<ShootingWorkspaceFilmstripModel> {
 public:
  // Dereferences the model and four topics at once, so the workspace must have all of them when
  // this runs. The workspace itself is not kept. The model is bound twice, as a plain reference
  // for the calls and as a weak pointer that can tell whether the reference still holds.
  explicit ShootingWorkspaceFilmstripModel(const ShootingWorkspaceAssembly& workspace)
      : model_(*workspace.model()),
        filters_(*workspace.topics().filters()),
        selection_(*workspace.topics().selection()),
        marks_(*workspace.topics().marks()),
        order_(*workspace.topics().order()),
        weakModel_(workspace.model()),
        thumbnails_(workspace.thumbnails()),
        removal_(workspace.removal()) {}

  // Null once the model is gone, and then no other member that goes through the references may be
  // called. Otherwise the returned pointer keeps the model alive until its last copy is dropped,
  // so take it for a piece of work and let it go, or the workspace's model cannot end.
  std::shared_ptr<ShootingFilmstripModelView> lock() override {
    auto model = weakModel_.lock();
    if (!model) return nullptr;
    // The answer keeps both the model and this view alive.
    struct Held {
      // Declared before the view so that it is destroyed after it: members go in reverse order,
      // and the view refers into the model.
      std::shared_ptr<Model> model;
      std::shared_ptr<ShootingWorkspaceFilmstripModel> view;
    };
    auto held = std::make_shared<Held>(Held{std::move(model), shared_from_this()});
    // The aliasing constructor: the pointer points at this view but shares its count with `held`.
    // Copies therefore count for the model and the view together, and the last one releases both.
    return std::shared_ptr<ShootingFilmstripModelView>(held, this);
  }
  // Null once the workspace has let its thumbnails go, even while the model lives on: lock() holds
  // the model and this view, not the thumbnails or the removal. Test each answer before use.
  std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails() const override { return thumbnails_.lock(); }
  std::shared_ptr<ShootingWorkspaceRemoval> removal() const override { return removal_.lock(); }

  const Signal<>& objectWillChange() const override { return model_.objectWillChange(); }
  // A reference into the selection, as with the other published values below. It stays good for as
  // long as the model does, not for as long as this view does.
  const Published<std::vector<ShootingFilmstripItem>>& filmstripItems() const override {
    return selection_.filmstripItems;
  }
  const Published<std::optional<std::string>>& selectedPhotoID() const override {
    return selection_.selectedPhotoID;
  }
  const Published<std::set<std::string>>& selectedPhotoIDs() const override {
    return selection_.selectedPhotoIDs;
  }
  const Published<std::map<std::string, PhotoCropGeometry>>& photoCrops() const override {
    return model_.history().photoCrops;
  }
  const Published<ShootingFilmstripSort>& filmstripSort() const override { return filters_.filmstripSort; }
  const Published<std::optional<UUID>>& reviewingLiveSessionID() const override {
    return model_.history().reviewingLiveSessionID;
  }
  const Published<bool>& liveGroupBrowseEnabled() const override { return model_.liveGroupBrowseEnabled; }
  const Published<std::vector<LiveShootingAttribute>>& liveAttributeCatalog() const override {
    return model_.liveAttributeCatalog;
  }
  const Published<std::optional<std::string>>& latestReceivedPhotoID() const override {
    return model_.intake().latestReceivedPhotoID;
  }
  const Published<bool>& followLatest() const override { return selection_.followLatest; }
  const Published<ShootingReviewFilter>& reviewFilter() const override { return filters_.reviewFilter; }
  const Published<PhotoSelectionSlice>& selectionFilter() const override { return filters_.selectionFilter; }
  const Logger& log() const override { return model_.log(); }

  // Only the outer struct changes type here. The items are still pointers into `filmstripItems`,
  // so use them up before anything sets that array again.
  VisibleOrder visibleFilmstripOrder() const override {
    auto order = filters_.visibleFilmstripOrder();
    return {std::move(order.items), std::move(order.grouping)};
  }
  // Holds copies of the items, so it may be kept across a change of the strip, at the price of
  // copying each visible item on every call.
  VisibleLayout visibleFilmstripLayout() const override {
    auto layout = filters_.visibleFilmstripLayout();
    return {std::move(layout.items), std::move(layout.grouping)};
  }
  FilmstripGroupingMode filmstripGroupingMode() const override { return filters_.filmstripGroupingMode(); }
  void setFilmstripGroupingMode(const FilmstripGroupingMode& mode) override {
    filters_.setFilmstripGroupingMode(mode);
  }
  void setFilmstripSort(ShootingFilmstripSort sort) override { filters_.setFilmstripSort(sort); }
  void updateReviewFilter(ShootingReviewFilter filter) override { filters_.updateReviewFilter(filter); }
  void clearReviewAndSelectionFilters() override { filters_.clearReviewAndSelectionFilters(); }

  void selectOnlyPhoto(const std::string& id, FilmstripSelectionOrigin origin) override {
    selection_.selectOnlyPhoto(id, origin);
  }
  void togglePhotoSelection(const std::string& id, FilmstripSelectionOrigin origin) override {
    selection_.togglePhotoSelection(id, origin);
  }
  void selectPhotoRange(const std::string& id, bool adding, FilmstripSelectionOrigin origin) override {
    selection_.selectPhotoRange(id, adding, origin);
  }
  void prepareContextSelection(const std::string& id) override { selection_.prepareContextSelection(id); }
  void clearPhotoSelection() override { selection_.clearPhotoSelection(); }
  void noteFilmstripClickWithoutSelection() override { selection_.noteFilmstripClickWithoutSelection(); }
  FilmstripSelectionOrigin filmstripSelectionOrigin() const override {
    return selection_.filmstripSelectionOrigin();
  }
  std::int64_t lastFilmstripNavDelta() const override { return selection_.lastFilmstripNavDelta(); }
  std::int64_t filmstripEnsureVisibleGeneration() const override {
    return selection_.filmstripEnsureVisibleGeneration();
  }
  std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration() const override {
    return selection_.filmstripEnsureVisiblePendingGeneration();
  }
  void clearFilmstripEnsureVisiblePending() override { selection_.clearFilmstripEnsureVisiblePending(); }
  FilmstripMinimalScrollPolicy::Decision filmstripMinimalScrollDecision(
      const std::string& photoID) const override {
    return selection_.filmstripMinimalScrollDecision(photoID);
  }
  void noteFilmstripViewport(std::int64_t firstIndex, std::int64_t visibleCount,
                             bool fromScrollProbe) override {
    selection_.noteFilmstripViewport(firstIndex, visibleCount, fromScrollProbe);
  }
  void syncFilmstripViewportFromScrollOffset() override {
    selection_.syncFilmstripViewportFromScrollOffset();
  }
  // Gives the model a closure that reads the scroll position on demand. The closure captures the
  // hardware weakly, so the model does not keep a closed strip's scroll view alive.
  void readScrollFrom(std::weak_ptr<const FilmstripScrollHardware> hardware) override {
    model_.setScrollProbe(
        [hardware = std::move(hardware)]() -> std::optional<Model::Components::ScrollProbe> {
          // Locked for the length of the read, so the hardware cannot go away between the test and
          // read().
          const auto held = hardware.lock();
          if (!held) return std::nullopt;
          const auto probe = held->read();
          // A missing reading and vanished hardware give the same answer, none, so the model has
          // one case to handle.
          if (!probe) return std::nullopt;
          return Model::Components::ScrollProbe{probe->offset, probe->itemStride};
        });
  }

  void applyPick(const std::set<std::string>& ids) override { marks_.applyPick(ids); }
  void applyReject(const std::set<std::string>& ids) override { marks_.applyReject(ids); }
  void reorderVisibleFilmstrip(const std::vector<std::string>& moving,
                               const std::optional<std::string>& before) override {
    order_.reorderVisibleFilmstrip(moving, before);
  }

 private:
  // Read and written directly while the model lives (the views that do so live no longer than their
  // workspace); lock() answers whether it still does.
  Model& model_;
  // References without a check of their own; they are good only while `weakModel_` can still be
  // locked.
  ShootingWorkspaceFilters& filters_;
  ShootingWorkspaceSelection& selection_;
  ShootingWorkspaceMarks& marks_;
  ShootingWorkspaceOrder& order_;
  // The same model as `model_`. Weak, because an owning pointer here would let a filmstrip view
  // hold the whole workspace open.
  std::weak_ptr<Model> weakModel_;
  std::weak_ptr<ShootingWorkspaceThumbnails> thumbnails_;
  std::weak_ptr<ShootingWorkspaceRemoval> removal_;
};

}  // namespace

// Uses make_shared because lock() needs the object to be shared from the start. The pointer
// returned owns the view alone; it does not hold the model.
std::shared_ptr<ShootingFilmstripModelView> makeShootingWorkspaceFilmstripModel(
    const ShootingWorkspaceAssembly& workspace) {
  return std::make_shared<ShootingWorkspaceFilmstripModel>(workspace);
}

}  // namespace kelmora
