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
#include "Mac/Workspace/ShootingWorkspaceKeyPathWrite.hpp"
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

// The viewer's values are written only by the viewer's part that owns each, and the model's only by the
// model: such an owner takes the write itself.
template <class Owner, class T>
void assignPublished(Owner&, Published<T>& published, std::type_identity_t<T> value) {
  published = std::move(value);
}
template <class Owner, class ValueOwner, class T>
void assignPublished(Owner&, PublishedBy<ValueOwner, T>& published, std::type_identity_t<T> value) {
  ShootingWorkspaceKeyPathWrite::assign(published, std::move(value));
}
template <class Owner, class T>
requires requires(Owner& owner, const Published<T>& published, T value) {
  owner.assign(published, std::move(value));
}
void assignPublished(Owner& owner, const Published<T>& published, std::type_identity_t<T> value) {
  owner.assign(published, std::move(value));
}

// The value as a Published, wherever it is held.
template <class T>
const Published<T>& publishedOf(const Published<T>& value) {
  return value;
}
template <class Owner, class T>
const Published<T>& publishedOf(const PublishedBy<Owner, T>& value) {
  return value.published();
}

// Each owner of the table below: what holds its values (a topic's are the model's), who writes them,
// and whether it is a component, whose write tells the model's observers first.
namespace Owners {
using W = ShootingWorkspaceAssembly;
struct OfTheModel {
  static auto& holder(const W& w) { return *w.model(); }
  static constexpr bool component = false;
};
struct model : OfTheModel {
  static auto& writer(W& w) { return *w.model(); }
};
// A topic holds and writes its own values.
struct selection {
  static auto& holder(const W& w) { return w.model()->selection(); }
  static auto& writer(W& w) { return w.model()->selection(); }
  static constexpr bool component = false;
};
struct filters {
  static auto& holder(const W& w) { return w.model()->filters(); }
  static auto& writer(W& w) { return w.model()->filters(); }
  static constexpr bool component = false;
};
struct history {
  static auto& holder(const W& w) { return w.model()->history(); }
  static auto& writer(W& w) { return w.model()->history(); }
  static constexpr bool component = false;
};
struct intake {
  static auto& holder(const W& w) { return w.model()->intake(); }
  static auto& writer(W& w) { return w.model()->intake(); }
  static constexpr bool component = false;
};
// A component holds and writes its own values.
template <auto Component>
struct OfAComponent {
  static auto& holder(const W& w) { return *(w.*Component)(); }
  static auto& writer(W& w) { return holder(w); }
  static constexpr bool component = true;
};
using edits = OfAComponent<&W::edits>;
using viewer = OfAComponent<&W::viewer>;
using removal = OfAComponent<&W::removal>;
}  // namespace Owners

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

#define KELMORA_WORKSPACE_KEY_PATH(name_, type_, owner_)                                               \
  inline constexpr ShootingWorkspaceKeyPath<type_> name_{                                              \
      #name_,                                                                                          \
      [](const ShootingWorkspaceAssembly& w) -> const Published<type_>& {                              \
        return publishedOf(Owners::owner_::holder(w).name_);                                           \
      },                                                                                               \
      [](ShootingWorkspaceAssembly& w, type_ value) {                                                  \
        if constexpr (Owners::owner_::component) w.model()->objectWillChange().send();                 \
        assignPublished(Owners::owner_::writer(w), Owners::owner_::holder(w).name_, std::move(value)); \
      }};
KELMORA_WORKSPACE_KEY_PATHS(KELMORA_WORKSPACE_KEY_PATH)
#undef KELMORA_WORKSPACE_KEY_PATH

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
