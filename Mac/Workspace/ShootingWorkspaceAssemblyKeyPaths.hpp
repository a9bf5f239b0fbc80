#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Mac/CameraTransfer/ImageCaptureAvailability.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"

namespace kelmora {

// One published value of the workspace, wherever it lives (the model or one of its components), reached
// by name: the window binds its controls through these, and code that picks a value at run time reads
// and writes through them. A write is the property's own assignment: the value goes through its
// Published (and through the model's setter where it has one, e.g. advanceAfterRating writes its user
// default, or through the viewer's part that owns a viewer value); the key path adds no check of its own.
// Observers of the model hear objectWillChange before the property's subscribers get the value; for a
// component's value the key path sends the model's objectWillChange first, so one subscription to the model
// covers every key path. Main queue.
template <class T>
struct ShootingWorkspaceKeyPath {
  std::string_view name;
  const Published<T>& (*published)(const ShootingWorkspaceAssembly&);
  void (*assign)(ShootingWorkspaceAssembly&, T);

  const T& read(const ShootingWorkspaceAssembly& workspace) const { return published(workspace).value(); }
  void write(ShootingWorkspaceAssembly& workspace, T value) const { assign(workspace, std::move(value)); }
  [[nodiscard]] Subscription subscribe(const ShootingWorkspaceAssembly& workspace,
                                       std::function<void(const T&)> callback,
                                       SubscribeOptions options = {}) const {
    return published(workspace).subscribe(std::move(callback), options);
  }
};

namespace ShootingWorkspaceKeyPaths {

// A write by name is the property's own assignment, but the viewer's values are written only by the
// viewer's part that owns each, so the viewer hands such a write on.
template <class Owner, class T>
void assignPublished(Owner&, Published<T>& published, std::type_identity_t<T> value) {
  published = std::move(value);
}
template <class T>
void assignPublished(ShootingWorkspaceViewer& viewer, const Published<T>& published,
                     std::type_identity_t<T> value) {
  viewer.assign(published, std::move(value));
}
// The model's own values are const to everyone else, so such a write goes through the model; a
// topic's are written by that topic alone, so such a write goes to it.
template <class T>
void assignPublished(ImageCaptureBackgroundShootingService& model, const Published<T>& published,
                     std::type_identity_t<T> value) {
  model.assign(published, std::move(value));
}
template <class T>
void assignPublished(ShootingWorkspaceSelection& selection, const Published<T>& published,
                     std::type_identity_t<T> value) {
  selection.assign(published, std::move(value));
}
template <class T>
void assignPublished(ShootingWorkspaceHistory& history, const Published<T>& published,
                     std::type_identity_t<T> value) {
  history.assign(published, std::move(value));
}
template <class T>
void assignPublished(ShootingWorkspaceIntake& intake, const Published<T>& published,
                     std::type_identity_t<T> value) {
  intake.assign(published, std::move(value));
}
template <class T>
void assignPublished(ShootingWorkspaceFilters& filters, const Published<T>& published,
                     std::type_identity_t<T> value) {
  filters.assign(published, std::move(value));
}

// Where a key path of each owner reads its value (a topic's values are the model's), who writes it, and
// whether it is a component's, whose write tells the model's observers first.
#define KELMORA_WORKSPACE_KEY_HOLDER_model(w) (w).model()
#define KELMORA_WORKSPACE_KEY_HOLDER_selection(w) (w).model()
#define KELMORA_WORKSPACE_KEY_HOLDER_filters(w) (w).model()
#define KELMORA_WORKSPACE_KEY_HOLDER_intake(w) (w).model()
#define KELMORA_WORKSPACE_KEY_HOLDER_history(w) (w).model()
#define KELMORA_WORKSPACE_KEY_HOLDER_edits(w) (w).edits()
#define KELMORA_WORKSPACE_KEY_HOLDER_viewer(w) (w).viewer()
#define KELMORA_WORKSPACE_KEY_HOLDER_removal(w) (w).removal()
#define KELMORA_WORKSPACE_KEY_WRITER_model(w) *(w).model()
#define KELMORA_WORKSPACE_KEY_WRITER_selection(w) (w).model()->selection()
#define KELMORA_WORKSPACE_KEY_WRITER_filters(w) (w).model()->filters()
#define KELMORA_WORKSPACE_KEY_WRITER_intake(w) (w).model()->intake()
#define KELMORA_WORKSPACE_KEY_WRITER_history(w) (w).model()->history()
#define KELMORA_WORKSPACE_KEY_WRITER_edits(w) *(w).edits()
#define KELMORA_WORKSPACE_KEY_WRITER_viewer(w) *(w).viewer()
#define KELMORA_WORKSPACE_KEY_WRITER_removal(w) *(w).removal()
#define KELMORA_WORKSPACE_KEY_COMPONENT_model false
#define KELMORA_WORKSPACE_KEY_COMPONENT_selection false
#define KELMORA_WORKSPACE_KEY_COMPONENT_filters false
#define KELMORA_WORKSPACE_KEY_COMPONENT_intake false
#define KELMORA_WORKSPACE_KEY_COMPONENT_history false
#define KELMORA_WORKSPACE_KEY_COMPONENT_edits true
#define KELMORA_WORKSPACE_KEY_COMPONENT_viewer true
#define KELMORA_WORKSPACE_KEY_COMPONENT_removal true

using CropMap = std::map<std::string, PhotoCropGeometry>;
using CursorMap = std::map<std::string, PhotoSelectionCursor>;
using ComparisonMap = std::map<std::string, PhotoComparisonDefinition>;
using IDSet = std::set<std::string>;
using Items = std::vector<ShootingFilmstripItem>;
using Attributes = std::vector<LiveShootingAttribute>;
using Versions = std::vector<ShootingPhotoVersion>;
using OptionalText = std::optional<std::string>;

// name, type, owner (model, selection, filters, history, intake, edits, viewer, removal)
#define KELMORA_WORKSPACE_KEY_PATHS(X)                                        \
  X(availability, ImageCaptureAvailability, model)                            \
  X(transferringCount, std::int64_t, model)                                   \
  X(errorCount, std::int64_t, model)                                          \
  X(reviewFilter, ShootingReviewFilter, filters)                              \
  X(selectionFilter, PhotoSelectionSlice, filters)                            \
  X(liveSelections, PhotoSelectionMap, filters)                               \
  X(liveSelectionCursors, CursorMap, filters)                                 \
  X(liveSelectionComparisons, ComparisonMap, filters)                         \
  X(filmstripItems, Items, selection)                                         \
  X(liveGroupBrowse, LiveGroupBrowseFilter, model)                            \
  X(filmstripSort, ShootingFilmstripSort, filters)                            \
  X(liveGroupBrowseEnabled, bool, model)                                      \
  X(attributeBrowse, LiveShootingAttributeBrowseFilter, model)                \
  X(liveAttributeCatalog, Attributes, model)                                  \
  X(reviewingLiveSessionID, std::optional<UUID>, history)                     \
  X(whiteBalanceRevision, std::int64_t, edits)                                \
  X(whiteBalanceProgress, std::optional<ShootingWhiteBalanceProgress>, edits) \
  X(whiteBalanceProgressShown, bool, edits)                                   \
  X(whiteBalanceProgressNotice, OptionalText, edits)                          \
  X(rawPreviewNotice, OptionalText, viewer)                                   \
  X(suggestedFileNeutralTemperature, std::optional<double>, edits)            \
  X(shootingPreviewActive, bool, edits)                                       \
  X(shootingPreviewBalance, std::optional<ShootingWhiteBalance>, edits)       \
  X(shootingPreviewCommitShowsBusy, bool, edits)                              \
  X(liveReviewTitle, OptionalText, history)                                   \
  X(selectedPhotoID, OptionalText, selection)                                 \
  X(selectedPhotoIDs, IDSet, selection)                                       \
  X(latestReceivedPhotoID, OptionalText, intake)                              \
  X(followLatest, bool, selection)                                            \
  X(destinationLabel, std::string, model)                                     \
  X(largePreview, std::optional<ShootingDisplayImage>, viewer)                \
  X(inspectionPreview, std::optional<ShootingDisplayImage>, viewer)           \
  X(viewerPreviewTier, ShootingPreviewTier, viewer)                           \
  X(loadingOriginalResolution, bool, viewer)                                  \
  X(depthAvailability, KelmoraDepthAvailability, edits)                       \
  X(depthEdit, std::optional<KelmoraDepthEdit>, edits)                        \
  X(depthPreview, ImageBitmapRef, edits)                                      \
  X(depthPreviewID, OptionalText, edits)                                      \
  X(depthAperture, float, edits)                                              \
  X(depthInteractionStatus, KelmoraDepthInteractionStatus, edits)             \
  X(photoCrops, CropMap, history)                                             \
  X(workspaceSuppressed, bool, model)                                         \
  X(session, std::optional<ShootingSessionWire>, model)                       \
  X(lastExternalEditMessage, OptionalText, removal)                           \
  X(sourceRelayConnected, bool, model)                                        \
  X(developDisplayRevision, std::int64_t, edits)                              \
  X(depthBlurStrengthScale, float, edits)                                     \
  X(lightroomVersionPickCandidates, Versions, removal)                        \
  X(diagnosticFileCount, std::int64_t, model)

#define KELMORA_WORKSPACE_KEY_PATH(name_, type_, owner_)                                              \
  inline constexpr ShootingWorkspaceKeyPath<type_> name_{                                             \
      #name_,                                                                                         \
      [](const ShootingWorkspaceAssembly& w) -> const Published<type_>& {                             \
        return KELMORA_WORKSPACE_KEY_HOLDER_##owner_(w)->name_;                                       \
      },                                                                                              \
      [](ShootingWorkspaceAssembly& w, type_ value) {                                                 \
        if constexpr (KELMORA_WORKSPACE_KEY_COMPONENT_##owner_) w.model()->objectWillChange().send(); \
        assignPublished(KELMORA_WORKSPACE_KEY_WRITER_##owner_(w),                                     \
                        KELMORA_WORKSPACE_KEY_HOLDER_##owner_(w)->name_, std::move(value));           \
      }};
KELMORA_WORKSPACE_KEY_PATHS(KELMORA_WORKSPACE_KEY_PATH)
#undef KELMORA_WORKSPACE_KEY_PATH
#undef KELMORA_WORKSPACE_KEY_HOLDER_model
#undef KELMORA_WORKSPACE_KEY_HOLDER_selection
#undef KELMORA_WORKSPACE_KEY_HOLDER_filters
#undef KELMORA_WORKSPACE_KEY_HOLDER_intake
#undef KELMORA_WORKSPACE_KEY_HOLDER_history
#undef KELMORA_WORKSPACE_KEY_HOLDER_edits
#undef KELMORA_WORKSPACE_KEY_HOLDER_viewer
#undef KELMORA_WORKSPACE_KEY_HOLDER_removal
#undef KELMORA_WORKSPACE_KEY_WRITER_model
#undef KELMORA_WORKSPACE_KEY_WRITER_selection
#undef KELMORA_WORKSPACE_KEY_WRITER_filters
#undef KELMORA_WORKSPACE_KEY_WRITER_intake
#undef KELMORA_WORKSPACE_KEY_WRITER_history
#undef KELMORA_WORKSPACE_KEY_WRITER_edits
#undef KELMORA_WORKSPACE_KEY_WRITER_viewer
#undef KELMORA_WORKSPACE_KEY_WRITER_removal
#undef KELMORA_WORKSPACE_KEY_COMPONENT_model
#undef KELMORA_WORKSPACE_KEY_COMPONENT_selection
#undef KELMORA_WORKSPACE_KEY_COMPONENT_filters
#undef KELMORA_WORKSPACE_KEY_COMPONENT_intake
#undef KELMORA_WORKSPACE_KEY_COMPONENT_history
#undef KELMORA_WORKSPACE_KEY_COMPONENT_edits
#undef KELMORA_WORKSPACE_KEY_COMPONENT_viewer
#undef KELMORA_WORKSPACE_KEY_COMPONENT_removal

// The model keeps this one behind its setter, which also writes the user default.
inline constexpr ShootingWorkspaceKeyPath<bool> advanceAfterRating{
    "advanceAfterRating",
    [](const ShootingWorkspaceAssembly& w) -> const Published<bool>& {
      return w.model()->advanceAfterRating();
    },
    [](ShootingWorkspaceAssembly& w, bool value) { w.model()->setAdvanceAfterRating(value); }};

// Every name reachable, in the order above.
#define KELMORA_WORKSPACE_KEY_NAME(name_, type_, owner_) std::string_view(#name_),
inline constexpr std::string_view names[] = {KELMORA_WORKSPACE_KEY_PATHS(KELMORA_WORKSPACE_KEY_NAME)
                                                 std::string_view("advanceAfterRating")};
#undef KELMORA_WORKSPACE_KEY_NAME
#undef KELMORA_WORKSPACE_KEY_PATHS

}  // namespace ShootingWorkspaceKeyPaths

}  // namespace kelmora
